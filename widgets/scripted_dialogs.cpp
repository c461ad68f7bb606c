/*
 * Stands in for every dialog. Each method appends a Call that records what was asked, then takes
 * the next queued Answer, or a cancel when the queue is empty, and writes that answer into the
 * caller's arguments. Tests queue answers in the order the dialogs will be asked and inspect
 * calls() afterwards. Errors, warnings, information and messages are only recorded and consume no
 * answer. Progress boxes also take no answer; they count steps and cancel at a preset step.
 */
#include "widgets/scripted_dialogs.h"

#include <QDialog>
#include <QFileInfo>
#include <QPrinter>

namespace widgets {

ScriptedDialogs::ScriptedDialogs() { setDialogs(this); }

ScriptedDialogs::~ScriptedDialogs()
{
    // Only clears the seam while this object is still the installed one, so an implementation
    // installed later stays in place.
    if (&dialogs() == this) setDialogs(nullptr);
}

void ScriptedDialogs::answer(bool accept)
{
    Answer a;
    a.accept = accept;
    push(a);
}

void ScriptedDialogs::answerSave(const QString& fileName, int filterIndex)
{
    Answer a;
    a.fileName = fileName;
    a.filterIndex = filterIndex;
    push(a);
}

void ScriptedDialogs::answerFont(const QFont& font, const QColor& colour)
{
    Answer a;
    a.font = font;
    a.colour = colour;
    push(a);
}

void ScriptedDialogs::answerPrint(const QString& pdfFile)
{
    Answer a;
    a.printFile = pdfFile;
    push(a);
}

void ScriptedDialogs::answerInput(const QString& text)
{
    Answer a;
    a.text = text;
    push(a);
}

void ScriptedDialogs::answerPassword(const QString& password, bool remember)
{
    Answer a;
    a.password = password;
    a.remember = remember;
    push(a);
}

void ScriptedDialogs::answerChoice(int index)
{
    Answer a;
    a.choice = index;
    push(a);
}

bool ScriptedDialogs::inputText(QWidget*, const QString& caption, const QString& label, QString& text)
{
    calls_.append({Kind::Input, label, caption, {}});
    const Answer a = next();
    // A cancel leaves the caller's text as it was.
    if (!a.accept) return false;
    text = a.text;
    return true;
}

int ScriptedDialogs::choose(QWidget*, const QString& caption, const QString& label, const QStringList& items)
{
    Call call{Kind::Choice, label, caption, {}};
    call.items = items;
    calls_.append(call);
    const Answer a = next();
    // Returns -1 for a cancel, which includes the case where no answer was queued.
    return a.accept ? a.choice : -1;
}

void ScriptedDialogs::answerOpen(const QStringList& fileNames)
{
    Answer a;
    a.fileNames = fileNames;
    push(a);
}

void ScriptedDialogs::answerRun(std::function<bool(QDialog&)> work)
{
    Answer a;
    a.work = std::move(work);
    push(a);
}

bool ScriptedDialogs::password(QWidget*, const QString& text, QString& password, bool offerRemember, bool& remember)
{
    calls_.append({Kind::Password, text, QStringLiteral("Passwort"), {}});
    const Answer a = next();
    if (!a.accept) return false;
    password = a.password;
    // The remember flag comes back true only when the caller offered the box and the answer
    // checked it.
    remember = offerRemember && a.remember;
    return true;
}

QList<ScriptedDialogs::Call> ScriptedDialogs::calls(Kind kind) const
{
    QList<Call> r;
    for (const Call& c : calls_)
        if (c.kind == kind) r.append(c);
    return r;
}

void ScriptedDialogs::clear()
{
    answers_.clear();
    calls_.clear();
    unanswered_ = 0;
    cancelAt_ = 0;
    steps_ = 0;
    // Progress objects already handed out keep the cancel step they were created with, but they go
    // on counting into steps_.
    onStep = nullptr;
}

ScriptedDialogs::Answer ScriptedDialogs::next()
{
    // An empty queue yields a default Answer with accept false, so every other field has its
    // default value.
    if (answers_.empty()) {
        ++unanswered_;
        Answer cancel;
        cancel.accept = false;
        return cancel;
    }
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

void ScriptedDialogs::error(QWidget*, const QString& text) { calls_.append({Kind::Error, text, errorCaption(), {}}); }

bool ScriptedDialogs::confirm(QWidget*, const QString& text)
{
    calls_.append({Kind::Confirm, text, confirmCaption(), {}});
    return next().accept;
}

bool ScriptedDialogs::question(QWidget*, const QString& text)
{
    calls_.append({Kind::Question, text, errorCaption(), {}});
    return next().accept;
}

int ScriptedDialogs::choice(QWidget*, const QString& text, const QStringList& buttons)
{
    calls_.append({Kind::Choice, text + QLatin1Char('\n') + buttons.join(QLatin1Char('\n')), errorCaption(), {}});
    // Checks the queue itself rather than relying on next(). Unanswered, three buttons give 2 and
    // an empty list gives -1. A queued answer returns its choice whatever its accept flag says.
    if (answers_.empty()) {
        ++unanswered_;
        return int(buttons.size()) - 1;
    }
    return next().choice;
}

void ScriptedDialogs::warning(QWidget*, const QString& text)
{
    calls_.append({Kind::Warning, text, warningCaption(), {}});
}

void ScriptedDialogs::information(QWidget*, const QString& text)
{
    calls_.append({Kind::Information, text, informationCaption(), {}});
}

void ScriptedDialogs::message(QWidget*, const QString& text)
{
    calls_.append({Kind::Message, text, errorCaption(), {}});
}

bool ScriptedDialogs::open(QWidget*, OpenRequest& request)
{
    calls_.append({Kind::Open, request.title, request.title, {}});
    Answer a = next();
    // An accepted answer that names no files still counts as a cancel.
    if (!a.accept || a.fileNames.isEmpty()) return false;
    request.fileNames = a.fileNames;
    return true;
}

bool ScriptedDialogs::run(QWidget*, QDialog& dialog)
{
    calls_.append({Kind::Run, dialog.objectName(), dialog.windowTitle(), {}});
    Answer a = next();
    if (!a.accept) return false;
    // The work function decides acceptance; without one the dialog is accepted as it stands.
    const bool accepted = a.work ? a.work(dialog) : true;
    dialog.setResult(accepted ? QDialog::Accepted : QDialog::Rejected);
    return accepted;
}

bool ScriptedDialogs::save(QWidget*, SaveRequest& request)
{
    // The request is recorded before anything changes it, so the Call shows what the caller
    // offered.
    calls_.append({Kind::Save, request.title, request.title, request});
    Answer a = next();
    // The type change is applied before the accept check, so a cancelled answer can still switch
    // the type. typeChange may also replace defaultSuffix, which is then used below.
    if (a.filterIndex > 0 && a.filterIndex != request.filterIndex) {
        // The user picks the type first, as in the real dialog.
        request.filterIndex = a.filterIndex;
        if (request.typeChange) request.typeChange(request);
    }
    if (!a.accept) return false;
    request.fileName = a.fileName;
    // A name typed without an extension gets the default one, as the
    // platform's dialog does.
    if (!request.defaultSuffix.isEmpty() && !a.fileName.isEmpty() &&
        !QFileInfo(a.fileName).fileName().contains(QLatin1Char('.')))
        request.fileName += QLatin1Char('.') + request.defaultSuffix;
    return true;
}

bool ScriptedDialogs::print(QWidget*, QPrinter& printer)
{
    calls_.append({Kind::Print, {}, {}, {}});
    Answer a = next();
    if (!a.accept) return false;
    if (!a.printFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.printFile);
    }
    return true;
}

bool ScriptedDialogs::printPages(QWidget*, QPrinter& printer, PrintRequest& request)
{
    Call call{Kind::Print, printer.outputFileName(), {}, {}};
    call.print = request;
    calls_.append(call);
    Answer a = next();
    // Reset before the accept check, so a cancel never asks for a preview.
    request.preview = false;
    if (!a.accept) return false;
    if (!a.printFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(a.printFile);
    }
    if (a.copies > 0) printer.setCopyCount(a.copies);
    // A fromPage above 0 selects a range and takes toPage as given. Otherwise every page is
    // printed with from and to set to 0.
    if (a.fromPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(a.fromPage, a.toPage);
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
    request.preview = a.preview && request.offerPreview;
    return true;
}

void ScriptedDialogs::preview(QWidget*, QPrinter& printer, const std::function<bool(QPrinter*)>& paint)
{
    calls_.append({Kind::Preview, {}, {}, {}});
    // An index stays valid even if paint records further calls and the list grows.
    const qsizetype at = calls_.size() - 1;
    if (!paint(&printer)) calls_[at].ended = true;
}

namespace {

// cancelAt is copied at creation, while the step count is shared with the owner. Once a step
// reaches cancelAt, every later step returns false. For example, with cancelAt 5, step(3) is true,
// step(5) is false, and step(2) after that is also false.
class ScriptedProgress : public Progress {
public:
    ScriptedProgress(ScriptedDialogs& owner, int cancelAt, int& steps)
        : owner_(owner), cancelAt_(cancelAt), steps_(steps)
    {}
    bool step(int done) override
    {
        ++steps_;
        if (owner_.onStep) owner_.onStep(done);
        if (cancelAt_ > 0 && done >= cancelAt_) ended_ = true;
        return !ended_;
    }

private:
    ScriptedDialogs& owner_;
    int cancelAt_;
    int& steps_;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<Progress> ScriptedDialogs::progress(QWidget*, const QString& title, const QString& text, int maximum)
{
    Call call{Kind::Progress, text, title, {}};
    call.maximum = maximum;
    calls_.append(call);
    // The returned object refers to this one and to its step counter.
    return std::make_unique<ScriptedProgress>(*this, cancelAt_, steps_);
}

bool ScriptedDialogs::font(QWidget*, QFont& font, bool)
{
    // The effects flag is ignored; the call records the family of the font offered.
    calls_.append({Kind::Font, font.family(), {}, {}});
    Answer a = next();
    if (!a.accept) return false;
    font = a.font;
    return true;
}

bool ScriptedDialogs::fontWithColour(QWidget*, QFont& font, QColor& colour)
{
    calls_.append({Kind::Font, font.family(), {}, {}});
    Answer a = next();
    if (!a.accept) return false;
    font = a.font;
    // An invalid colour in the answer keeps the caller's colour.
    if (a.colour.isValid()) colour = a.colour;
    return true;
}

} // namespace widgets
