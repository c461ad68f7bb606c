// The one seam for every modal question and dialog, so that tests can answer
// them. Windows call the free functions below; the Qt implementation shows the
// real boxes, a test installs its own Dialogs that answers from a script.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QWidget;
class QPrinter;

namespace widgets {

struct SaveRequest {
    QString title;
    QStringList filters;   // "Text mit Tabulator (*.txt)", ...
    int filterIndex = 1;   // 1-based, as chosen or initially selected
    QString defaultSuffix; // "txt"
    QString directory;
    QString fileName;
    bool confirmOverwrite = true;
    // Called while the dialog is open whenever the user picks another entry
    // of the file-type list, with filterIndex already the new entry; it may
    // set defaultSuffix, which then applies to a name typed without one.
    std::function<void(SaveRequest&)> typeChange;
};

// An open dialog for one or more existing files.
struct OpenRequest {
    QString title;
    QStringList filters; // "Adressen (*.vcf *.csv)", ...
    QString directory;
    QStringList fileNames; // out: the chosen files
};

// A print dialog with a page range.
struct PrintRequest {
    int minPage = 1, maxPage = 1; // the pages the user can choose from
    bool offerPreview = false;    // a preview button beside "Drucken"
    bool preview = false;         // out: the preview was chosen, not printing
};

// The box of a long job, with "Abbrechen": it tells how far the job has come.
class Progress {
public:
    virtual ~Progress() = default;
    // `done` of the maximum are done; false once the user has ended the job.
    virtual bool step(int done) = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The platform's error box: caption the application's title, "OK".
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Caption "Bestätigung", buttons "OK" and "Abbrechen"; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // A question: caption the application's title, buttons "Ja" and "Nein"
    // ("Nein" the default); true for Ja.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // A question with buttons of the caller's (the first the default, the
    // last the one Escape presses); caption the application's title.
    // Returns the position of the button chosen, -1 when the box was closed.
    virtual int choice(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
    // Caption "Warnung", "OK".
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // Caption "Information", "OK".
    virtual void information(QWidget* parent, const QString& text) = 0;
    // A plain message box (caption the application's title, "OK").
    virtual void message(QWidget* parent, const QString& text) = 0;
    // Save dialog; fills fileName and filterIndex; false when cancelled.
    virtual bool save(QWidget* parent, SaveRequest& request) = 0;
    // Open dialog; fills fileNames; false when cancelled.
    virtual bool open(QWidget* parent, OpenRequest& request) = 0;
    // A window's own modal dialog, built and filled by the caller: the Qt
    // implementation runs it (exec), a test answers it through its
    // controls. True when it was accepted.
    virtual bool run(QWidget* parent, QDialog& dialog) = 0;
    // Print dialog on the printer; false when cancelled.
    virtual bool print(QWidget* parent, QPrinter& printer) = 0;
    // Print dialog offering the page range of the request, all pages chosen;
    // the printer holds the chosen range and copies afterwards.
    virtual bool printPages(QWidget* parent, QPrinter& printer, PrintRequest& request) = 0;
    // The print preview of the printer's pages, painted by paint (also when
    // the user prints from the preview). A paint that returns false was
    // ended by the user: the preview closes.
    virtual void preview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter*)>& paint) = 0;
    // The progress box of a long job of `maximum` steps, window-modal over
    // parent (over the open modal dialog, the preview, when there is one);
    // it appears only when the job takes a while.
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& text,
                                               int maximum) = 0;
    // The program's font dialog starting from font, without a colour; false
    // when cancelled. Without effects
    // it offers no underline or strike-out choice.
    virtual bool font(QWidget* parent, QFont& font, bool effects = true) = 0;
    // Font dialog that also offers a colour, underline and strike-out, for
    // the windows whose font settings keep a colour; false when cancelled.
    virtual bool fontWithColour(QWidget* parent, QFont& font, QColor& colour) = 0;
    // A line of text to type, under `label`, "OK" and "Abbrechen"; `text`
    // holds the starting text and receives the typed one; false when
    // cancelled.
    virtual bool inputText(QWidget* parent, const QString& caption, const QString& label, QString& text) = 0;
    // One of `items` to pick from a list, "OK" and "Abbrechen"; the index
    // of the picked item, -1 when cancelled.
    virtual int choose(QWidget* parent, const QString& caption, const QString& label, const QStringList& items) = 0;
    // Asks for a password (caption "Passwort", hidden input, "OK" and
    // "Abbrechen"), with the switch "Passwort &merken" where `offerRemember`
    // is true; false when cancelled.
    virtual bool password(QWidget* parent, const QString& text, QString& password, bool offerRemember,
                          bool& remember) = 0;
};

// Captions of the boxes.
QString errorCaption(); // the application's title
inline QString confirmCaption() { return QStringLiteral("Bestätigung"); }
inline QString warningCaption() { return QStringLiteral("Warnung"); }
inline QString informationCaption() { return QStringLiteral("Information"); }

// The installed implementation (the Qt one unless a test installed another).
Dialogs& dialogs();
// Installs d (not owned); nullptr restores the Qt implementation.
void setDialogs(Dialogs* d);

// Convenience calls through the installed implementation.
inline void showError(QWidget* p, const QString& t) { dialogs().error(p, t); }
inline bool askConfirm(QWidget* p, const QString& t) { return dialogs().confirm(p, t); }
inline bool askYesNo(QWidget* p, const QString& t) { return dialogs().question(p, t); }
inline int askChoice(QWidget* p, const QString& t, const QStringList& b) { return dialogs().choice(p, t, b); }
inline void showWarning(QWidget* p, const QString& t) { dialogs().warning(p, t); }
inline void showInformation(QWidget* p, const QString& t) { dialogs().information(p, t); }
inline void showMessage(QWidget* p, const QString& t) { dialogs().message(p, t); }

} // namespace widgets
