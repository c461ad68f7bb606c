// The menu "Bearbeiten": the session's changes taken back and made again
// (Ctrl+Z, Ctrl+Y), the window of deleted addresses, and a backup put back.
#include "app/main.h"
#include "app/Geloescht.h"
#include "app/Sicherungen.h"
#include "app/moment.h"

#include "backup/backup.h"
#include "widgets/dbedit.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <exception>
#include <filesystem>

namespace {

// Follows every change of the table for the undo and redo items.
class UndoFollower : public table::TableListener {
public:
    explicit UndoFollower(std::function<void()> changed) : changed_(std::move(changed)) {}
    void recordChanged(const table::RecordChange&) override { changed_(); }

private:
    std::function<void()> changed_;
};

enum class UndoKey { None, Undo, Redo };

UndoKey undoKeyOf(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier)
        return UndoKey::None;
    if (e->key() == Qt::Key_Z)
        return UndoKey::Undo;
    if (e->key() == Qt::Key_Y)
        return UndoKey::Redo;
    return UndoKey::None;
}

} // namespace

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
    GelschteAdressen1 = Bearbeiten1->addAction(QStringLiteral("&Gelöschte Adressen..."));
    GelschteAdressen1->setObjectName(QStringLiteral("GelschteAdressen1"));
    connect(GelschteAdressen1, &QAction::triggered, this, [this] { run(&TForm1::GelschteAdressen1Click); });
    Sicherungwiederherstellen1 = Bearbeiten1->addAction(QStringLiteral("&Sicherung wiederherstellen..."));
    Sicherungwiederherstellen1->setObjectName(QStringLiteral("Sicherungwiederherstellen1"));
    connect(Sicherungwiederherstellen1, &QAction::triggered, this,
            [this] { run(&TForm1::Sicherungwiederherstellen1Click); });

    undoFollower_ = std::make_unique<UndoFollower>([this] { updateUndoActions(); });
    Table1.addListener(undoFollower_.get());
    updateUndoActions();
}

void TForm1::updateUndoActions()
{
    // The items stay enabled while a record is being edited: the edit is
    // stored first and is then the change taken back.
    Rckgngig1->setEnabled(undoList.canUndo() || Table1.modified());
    Wiederherstellen1->setEnabled(undoList.canRedo());
}

void TForm1::Rckgngig1Click()
{
    if (!Table1.isOpen())
        return;
    struct Update {
        TForm1* w;
        ~Update() { w->updateUndoActions(); }
    } update{this};
    undoList.undo();
    unlockSearchLine();
    if (deleted_)
        deleted_->reload();
}

void TForm1::Wiederherstellen1Click()
{
    if (!Table1.isOpen())
        return;
    struct Update {
        TForm1* w;
        ~Update() { w->updateUndoActions(); }
    } update{this};
    undoList.redo();
    unlockSearchLine();
    if (deleted_)
        deleted_->reload();
}

void TForm1::GelschteAdressen1Click()
{
    if (!Table1.isOpen())
        return;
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

bool TForm1::undoKey(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const UndoKey which = undoKeyOf(static_cast<QKeyEvent*>(event));
    if (which == UndoKey::None)
        return false;
    auto* edit = qobject_cast<widgets::DBEdit*>(watched);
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
    return false;
}

void TForm1::Sicherungwiederherstellen1Click()
{
    if (Table1.isOpen())
        Table1.checkBrowseMode();
    auto* window = new TSicherungen(dataFolder(), [this](const std::string& name) { restoreBackup(name); }, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    window->show();
}

std::string TForm1::dataFolder() const
{
    const std::vector<std::string> files = Table1.openedFiles();
    const std::filesystem::path table = std::filesystem::path(files.empty() ? Table1.tableName() : files.front());
    return std::filesystem::absolute(table).parent_path().string();
}

void TForm1::restoreBackup(const std::string& name)
{
    const std::string folder = dataFolder();
    Table1.close();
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
    undoList.clear();
    updateUndoActions();
    if (deleted_)
        deleted_->reload();
    unlockSearchLine();
    if (failure)
        std::rethrow_exception(failure);
}
