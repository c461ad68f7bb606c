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
    enum class Kind { Error, Confirm, Question, Warning, Information, Message, Save, Print, Preview, Font, Choose,
                      Password };

    struct Call {
        Kind kind;
        QString text;     // the message, or the save dialog's title
        QString caption;  // the box's caption
        SaveRequest request; // Save: the request as the caller made it
        PrintRequest print{};  // Print, Preview: the page range offered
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
        int copies = 0;      // Print: the number of copies; 0 keeps the printer's
        bool preview = false;   // Print: the preview button instead of printing
        int choice = 0;         // Choose: the button's index (accept false: the box closed)
        QString password;       // Password: the text typed
        bool remember = false;  // Password: "Passwort merken" checked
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
    void answerChoice(int index);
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
    void warning(QWidget* parent, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    void message(QWidget* parent, const QString& text) override;
    bool save(QWidget* parent, SaveRequest& request) override;
    bool print(QWidget* parent, QPrinter& printer) override;
    // Takes the next answer; the preview paints onto the printer once.
    bool printPages(QWidget* parent, QPrinter& printer, PrintRequest& request) override;
    void preview(QWidget* parent, QPrinter& printer,
                 const std::function<void(QPrinter*)>& paint) override;
    bool font(QWidget* parent, QFont& font, bool effects) override;
    bool fontWithColour(QWidget* parent, QFont& font, QColor& colour) override;
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override;
    bool password(QWidget* parent, const QString& text, QString& password, bool offerRemember,
                  bool& remember) override;

private:
    // The next answer; a cancel when none is queued.
    Answer next();

    std::deque<Answer> answers_;
    QList<Call> calls_;
    int unanswered_ = 0;
};

} // namespace widgets
