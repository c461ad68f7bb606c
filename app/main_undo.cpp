// The menu "Bearbeiten": the session's changes taken back and made again
// (Ctrl+Z, Ctrl+Y), the duplicate search, the window of deleted addresses,
// and a backup put back.
#include "app/Doppelte.h"
#include "app/Geloescht.h"
#include "app/Sicherungen.h"
#include "app/main.h"
#include "app/moment.h"

#include "backup/backup.h"
#include "exchange/match.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <exception>
#include <filesystem>

namespace {

enum class UndoKey { None, Undo, Redo };

// Only Ctrl with none of Shift, Alt or Meta counts. Ctrl+Z gives Undo and Ctrl+Shift+Z gives None;
// other modifier bits, such as the keypad flag, are masked out and do not matter.
UndoKey undoKeyOf(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier) return UndoKey::None;
    if (e->key() == Qt::Key_Z) return UndoKey::Undo;
    if (e->key() == Qt::Key_Y) return UndoKey::Redo;
    return UndoKey::None;
}

} // namespace

// Each item runs its handler through run(). The undo list's callback keeps the two items enabled
// only while there is something to take back or make again; the last call sets that state at
// start.
void TForm1::buildEditMenu()
{
    Bearbeiten1 = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    Bearbeiten1->setObjectName(QStringLiteral("Bearbeiten1"));
    Rckgngig1 = Bearbeiten1->addAction(QStringLiteral("&Rückgängig"));
    Rckgngig1->setObjectName(QStringLiteral("Rckgngig1"));
    Rckgngig1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(Rckgngig1, &QAction::triggered, this, [this] { run(&TForm1::Rckgngig1Click); });
    Wiederherstellen1 = Bearbeiten1->addAction(QStringLiteral("&Wiederherstellen"));
    Wiederherstellen1->setObjectName(QStringLiteral("Wiederherstellen1"));
    Wiederherstellen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(Wiederherstellen1, &QAction::triggered, this, [this] { run(&TForm1::Wiederherstellen1Click); });
    Bearbeiten1->addSeparator();
    DoppelteAdressensuchen1 = Bearbeiten1->addAction(QStringLiteral("&Doppelte Adressen suchen..."));
    DoppelteAdressensuchen1->setObjectName(QStringLiteral("DoppelteAdressensuchen1"));
    connect(DoppelteAdressensuchen1, &QAction::triggered, this, [this] { run(&TForm1::DoppelteAdressensuchen1Click); });
    GelschteAdressen1 = Bearbeiten1->addAction(QStringLiteral("&Gelöschte Adressen..."));
    GelschteAdressen1->setObjectName(QStringLiteral("GelschteAdressen1"));
    connect(GelschteAdressen1, &QAction::triggered, this, [this] { run(&TForm1::GelschteAdressen1Click); });
    Sicherungwiederherstellen1 = Bearbeiten1->addAction(QStringLiteral("&Sicherung wiederherstellen..."));
    Sicherungwiederherstellen1->setObjectName(QStringLiteral("Sicherungwiederherstellen1"));
    connect(Sicherungwiederherstellen1, &QAction::triggered, this,
            [this] { run(&TForm1::Sicherungwiederherstellen1Click); });

    undoList.setOnChange([this] { updateUndoActions(); });
    updateUndoActions();
}

void TForm1::updateUndoActions()
{
    Rckgngig1->setEnabled(undoList.canUndo());
    Wiederherstellen1->setEnabled(undoList.canRedo());
}

void TForm1::Rckgngig1Click() { stepUndo(true); }

void TForm1::Wiederherstellen1Click() { stepUndo(false); }

// Does nothing while the table is closed. After the step the search line is unlocked, and the
// window of deleted addresses is reloaded so it shows the new state.
void TForm1::stepUndo(bool back)
{
    if (!Table1.isOpen()) return;
    if (back)
        undoList.undo();
    else
        undoList.redo();
    unlockSearchLine();
    if (deleted_) deleted_->reload();
}

void TForm1::GelschteAdressen1Click()
{
    // A pending edit is stored and the table refreshed before the list of deleted addresses is
    // read. The window is made once and reloaded on each later call; closing it unlocks the search
    // line.
    if (!Table1.isOpen()) return;
    Table1.checkBrowseMode();
    Table1.refresh();
    if (!deleted_) {
        deleted_ = new TGeloescht(Table1, &undoList, this);
        connect(deleted_, &QDialog::finished, this, [this] { unlockSearchLine(); });
    } else {
        deleted_->reload();
    }
    deleted_->show();
    deleted_->raise();
    deleted_->activateWindow();
}

void TForm1::DoppelteAdressensuchen1Click()
{
    if (!Table1.isOpen()) return;
    Table1.checkBrowseMode();
    // findDuplicates returns groups of rows. They are turned into record numbers at once, since a
    // record number names its record whichever row it stands in.
    std::vector<std::vector<long>> groups;
    {
        TForm2::Scope wait(Form2);
        // The search has no finer steps: the wait panel shows 0 of 1, then 1 of 1.
        wait.progress(0, 1);
        for (const exchange::DuplicateGroup& g : exchange::findDuplicates(exchange::tableKeys(Table1))) {
            std::vector<long> recnos;
            for (long row : g.members) recnos.push_back(Table1.rowRecNo(row));
            groups.push_back(std::move(recnos));
        }
        wait.progress(1, 1);
    }
    if (groups.empty()) {
        widgets::showInformation(this, QStringLiteral("Es gibt keine doppelten Adressen."));
        return;
    }
    // Each search makes a new window, deleted when it closes; closing unlocks the search line.
    auto* window = new TDoppelte(Table1, &undoList, std::move(groups), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QDialog::finished, this, [this] { unlockSearchLine(); });
    window->show();
}

bool TForm1::undoKey(QObject* watched, QEvent* event)
{
    // Only the key events for Ctrl+Z and Ctrl+Y are handled; any other event goes on unchanged.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const UndoKey which = undoKeyOf(static_cast<QKeyEvent*>(event));
    if (which == UndoKey::None) return false;
    auto* edit = qobject_cast<widgets::DBEdit*>(watched);
    // Accepting the override hands the key to the widget as a key press; ignoring it lets the
    // menu's shortcut fire. Either way this method returns true, so the event goes no further.
    if (event->type() == QEvent::ShortcutOverride) {
        // The search entry and the grid leave the keys to the menu; an edit
        // box keeps them for its own typing.
        if (edit)
            event->accept();
        else
            event->ignore();
        return true;
    }
    if (edit && which == UndoKey::Redo) {
        // Ctrl+Y in an edit box redoes the typing, as the platform's redo key
        // does.
        QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(edit, &redo);
        return true;
    }
    // A plain Ctrl+Z in an edit box goes on to the box itself, whose own undo handles it.
    return false;
}

// A pending edit is stored first. The window is window-modal, deleted when it closes, and calls
// restoreBackup with the chosen name.
void TForm1::Sicherungwiederherstellen1Click()
{
    if (Table1.isOpen()) Table1.checkBrowseMode();
    auto* window = new TSicherungen(
        dataFolder(), [this](const std::string& name) { restoreBackup(name); }, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    window->show();
}

// The folder of the first opened file, or of the table name while no file is open, made absolute.
std::string TForm1::dataFolder() const
{
    const std::vector<std::string> files = Table1.openedFiles();
    const std::filesystem::path table = std::filesystem::path(files.empty() ? Table1.tableName() : files.front());
    return std::filesystem::absolute(table).parent_path().string();
}

void TForm1::restoreBackup(const std::string& name)
{
    // The folder is taken while the table is still open, so it comes from the opened file; the
    // table is then closed for the restore.
    const std::string folder = dataFolder();
    Table1.close();
    // A failure is held back, so the table is opened again before it goes to the caller.
    std::exception_ptr failure;
    try {
        TForm2::Scope wait(Form2);
        wait.progress(0, 1);
        backup::restore(folder, name);
        wait.progress(1, 1);
    } catch (...) {
        failure = std::current_exception();
    }
    // Also after a failure: the table is opened again as it is now.
    openTable();
    // The undo steps were recorded against the table as it was before the backup, so they are
    // dropped.
    undoList.clear();
    if (deleted_) deleted_->reload();
    unlockSearchLine();
    if (failure) std::rethrow_exception(failure);
}
