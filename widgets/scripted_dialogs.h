// A Dialogs implementation for tests: answers every question from a queue
// and records every call, so that no test ever blocks on a modal window.
// Constructing one installs it; destroying it restores the Qt dialogs.
#pragma once

#include "widgets/dialogs.h"

#include <QList>
#include <deque>

namespace widgets {

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind {
        Error,
        Confirm,
        Question,
        Warning,
        Information,
        Message,
        Save,
        Print,
        Preview,
        Font,
        Progress,
        Input,
        Choice,
        Open,
        Run,
        Password
    };

    struct Call {
        Kind kind;
        QString text; // the message, the save or open dialog's title, the file the print dialog offers, an input's or a
                      // choice's label, or a run dialog's objectName
        QString caption;      // the box's caption
        SaveRequest request;  // Save: the request as the caller made it
        PrintRequest print{}; // Print, Preview: the page range offered
        int maximum = 0;      // Progress: the steps of the job
        bool ended = false;   // Preview: the paint was ended by the user
        QStringList items{};  // Choice: the items offered
    };

    // One answer to a question (confirm, save, print, font).
    struct Answer {
        bool accept = true;
        QString fileName;    // Save: the chosen file
        int filterIndex = 0; // Save: 1-based, picked before the name is typed; 0 keeps the caller's
        QFont font;          // Font: the chosen font
        QColor colour;       // Font with colour: the chosen colour (invalid keeps the caller's)
        QString printFile;   // Print: a PDF file to print into instead
        int fromPage = 0;    // Print: the chosen page range; 0: all pages
        int toPage = 0;
        int copies = 0;        // Print: the number of copies; 0 keeps the printer's
        bool preview = false;  // Print: the preview button instead of printing
        QString text;          // Input: the typed text
        int choice = 0;        // Choice: the index of the item picked or of the button pressed (-1: closed)
        QStringList fileNames; // Open: the chosen files
        // Run: works the dialog's controls as a user would and returns
        // whether it is accepted; unset accepts it as it stands.
        std::function<bool(QDialog&)> work;
        QString password;      // Password: the text typed
        bool remember = false; // Password: "Passwort merken" checked
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void push(Answer answer) { answers_.push_back(std::move(answer)); }
    // Confirm: true for "OK", false for "Abbrechen"; question: "Ja" or
    // "Nein"; others: accept or cancel.
    void answer(bool accept);
    void answerSave(const QString& fileName, int filterIndex = 0);
    void answerFont(const QFont& font, const QColor& colour = QColor());
    void answerPrint(const QString& pdfFile);
    void answerInput(const QString& text);
    void answerChoice(int index);

    // Progress boxes: "Abbrechen" is pressed when a job reaches this step
    // (0: never); onStep hears of every step, while the job runs.
    void cancelProgressAt(int step) { cancelAt_ = step; }
    std::function<void(int done)> onStep;
    int progressSteps() const { return steps_; }
    void answerOpen(const QStringList& fileNames);
    // The next dialog run through the seam is worked by `work`.
    void answerRun(std::function<bool(QDialog&)> work);
    void answerPassword(const QString& password, bool remember = false);

    const QList<Call>& calls() const { return calls_; }
    QList<Call> calls(Kind kind) const;
    // Questions asked while no answer was queued; they were cancelled.
    int unanswered() const { return unanswered_; }
    int pendingAnswers() const { return int(answers_.size()); }
    void clear();

    void error(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    // Records the text with the buttons after it, one a line; an unanswered
    // one presses the last (Escape's) button.
    int choice(QWidget* parent, const QString& text, const QStringList& buttons) override;
    void warning(QWidget* parent, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    void message(QWidget* parent, const QString& text) override;
    bool save(QWidget* parent, SaveRequest& request) override;
    bool open(QWidget* parent, OpenRequest& request) override;
    bool run(QWidget* parent, QDialog& dialog) override;
    bool print(QWidget* parent, QPrinter& printer) override;
    // Takes the next answer; the preview paints onto the printer once.
    bool printPages(QWidget* parent, QPrinter& printer, PrintRequest& request) override;
    void preview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter*)>& paint) override;
    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& text,
                                       int maximum) override;
    bool font(QWidget* parent, QFont& font, bool effects) override;
    bool fontWithColour(QWidget* parent, QFont& font, QColor& colour) override;
    bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) override;
    int choose(QWidget* parent, const QString& caption, const QString& label, const QStringList& items) override;
    bool password(QWidget* parent, const QString& text, QString& password, bool offerRemember, bool& remember) override;

private:
    // The next answer; a cancel when none is queued.
    Answer next();

    std::deque<Answer> answers_;
    QList<Call> calls_;
    int unanswered_ = 0;
    int cancelAt_ = 0;
    int steps_ = 0;
};

} // namespace widgets
