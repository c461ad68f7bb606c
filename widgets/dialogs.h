// The one seam for every modal question and dialog, so that tests can answer
// them. Windows call the free functions below; the Qt implementation shows the
// real boxes, a test installs its own Dialogs that answers from a script.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class QPrinter;

namespace widgets {

struct SaveRequest {
    QString title;
    QStringList filters;      // "Text mit Tabulator (*.txt)", ...
    int filterIndex = 1;      // 1-based, as chosen or initially selected
    QString defaultSuffix;    // "txt"
    QString directory;
    QString fileName;
    bool confirmOverwrite = true;
    // Called while the dialog is open whenever the user picks another entry
    // of the file-type list, with filterIndex already the new entry; it may
    // set defaultSuffix, which then applies to a name typed without one.
    std::function<void(SaveRequest&)> typeChange;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The platform's error box: caption the application's title, "OK".
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Caption "Bestätigung", buttons "OK" and "Abbrechen"; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // Caption "Warnung", "OK".
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // Caption "Information", "OK".
    virtual void information(QWidget* parent, const QString& text) = 0;
    // A plain message box (caption the application's title, "OK").
    virtual void message(QWidget* parent, const QString& text) = 0;
    // Save dialog; fills fileName and filterIndex; false when cancelled.
    virtual bool save(QWidget* parent, SaveRequest& request) = 0;
    // Print dialog on the printer; false when cancelled.
    virtual bool print(QWidget* parent, QPrinter& printer) = 0;
    // Font dialog starting from font; false when cancelled.
    virtual bool font(QWidget* parent, QFont& font) = 0;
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
inline void showWarning(QWidget* p, const QString& t) { dialogs().warning(p, t); }
inline void showInformation(QWidget* p, const QString& t) { dialogs().information(p, t); }
inline void showMessage(QWidget* p, const QString& t) { dialogs().message(p, t); }

} // namespace widgets
