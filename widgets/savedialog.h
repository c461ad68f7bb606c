// A save dialog as a component of its window: it keeps its properties between
// showings, and tells its owner through onTypeChange whenever the user picks
// another file type while it is open. It is shown through the dialog seam, so
// tests answer it like every other dialog.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace widgets {

class SaveDialog : public QObject {
    Q_OBJECT
public:
    explicit SaveDialog(QObject* parent = nullptr);

    QString title;
    // "Label (*.ext)" entries in the order of the file-type list.
    QStringList filters;
    // The selected entry, 1-based: the one shown first, and after execute()
    // (and inside onTypeChange) the one the user picked.
    int filterIndex = 1;
    // Given to a name typed without an extension, without the dot ("txt").
    QString defaultExt;
    QString initialDir;
    // The full path the user confirmed; shown again at the next showing.
    QString fileName;
    // Ask before an existing file is replaced.
    bool overwritePrompt = true;
    // Runs when the user picks another file type in the open dialog.
    std::function<void()> onTypeChange;

    // Shows the dialog modally; true when the user confirmed a name.
    bool execute(QWidget* parent);
};

} // namespace widgets
