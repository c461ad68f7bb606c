// The clean-up: the address table packed for good (deleted records removed,
// the rest renumbered from 1, every index rebuilt), with the table open for
// this program alone while it runs; and the check of the table and its index
// files, which puts right what it finds.
#include "app/Geloescht.h"
#include "app/main.h"
#include "app/moment.h"

#include "backup/backup.h"
#include "sync/state.h"
#include "table/pack.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"

#include <QStringList>

#include <exception>

void TForm1::Aufrumen1Click()
{
    // A record still being edited is stored first, as every walk over the
    // table does; a refused store ends the command with its error, the
    // table untouched.
    Table1.checkBrowseMode();
    if (!askBeforeCleanUp()) return;

    TForm2::Scope wait(Form2);
    wait.progress(0, 1);
    // What the clean-up removes stays in a backup; one that cannot be made
    // ends the command with its error, the table untouched.
    backup::beforeChange(dataFolder(), "Aufräumen");
    table::PackResult result;
    std::exception_ptr failure;
    std::vector<long> live; // before the pack, for the sync state's numbers
    std::string statePath;
    try {
        Table1.close();
        Table1.setExclusive(true);
        Table1.open();
        live = davsync::liveRecordNumbers(Table1);
        statePath = davsync::statePathFor(Table1.openedFiles().front());
        result = Table1.pack([&wait](long done, long total) { wait.progress(done, total); });
    } catch (...) {
        // Mostly: another program has the table open. Shown once the table
        // is usable again and the panel is gone.
        failure = std::current_exception();
    }
    Table1.close();
    Table1.setExclusive(false);

    // Also after a failure: the table is used shared again.
    try {
        openTable();
    } catch (const std::exception& e) {
        // The table stays closed: grid and edit boxes empty, the status bar
        // keeps its last text.
        widgets::showError(this, widgets::messageText(e.what()));
    }
    wait.progress(1, 1);
    // As after every navigator action that ends an edit.
    unlockSearchLine();
    if (failure) std::rethrow_exception(failure);
    if (result.ok()) {
        // The record numbers the undo list holds are gone.
        undoList.clear();
        if (deleted_) deleted_->reload();
        // The sync state names records by number: renumbered with them, and
        // those removed stay known, so the next sync deletes them there too.
        try {
            davsync::renumberStateFile(statePath, live);
        } catch (const davsync::SyncError& e) {
            widgets::showWarning(this, e.message());
        }
        return;
    }
    // The engine's code alone does not say which file failed, nor why: its
    // cause follows on a line of its own.
    widgets::showWarning(this, widgets::messageText(table::packMessage(result, "Table1")));
}

bool TForm1::askBeforeCleanUp()
{
    if (!Table1.isOpen()) return true;
    Table1.refresh();
    const size_t going = Table1.deletedRecords({}).size();
    if (going == 0) return true;
    const QString text =
        going == 1 ? QStringLiteral("Beim Aufräumen wird 1 gelöschte Adresse endgültig entfernt.")
                   : QStringLiteral("Beim Aufräumen werden %1 gelöschte Adressen endgültig entfernt.").arg(going);
    const int chosen = widgets::askChoice(
        this, text + QStringLiteral("\n\nVorher wird eine Sicherung der Tabelle angelegt."),
        {QStringLiteral("&Aufräumen"), QStringLiteral("&Liste zeigen..."), QStringLiteral("Abbrechen")});
    if (chosen == 1) GelschteAdressen1Click();
    return chosen == 0;
}

void TForm1::Tabelleprfen1Click()
{
    // A table left closed by a failed clean-up is opened again (rebuilding
    // what it can); a record still being edited is stored first. Either
    // failing ends the command with its error.
    if (!Table1.isOpen()) openTable();
    Table1.checkBrowseMode();

    std::vector<std::string> found;
    {
        TForm2::Scope wait(Form2);
        wait.progress(0, 1);
        found = Table1.check([&wait](long done, long total) { wait.progress(done, total); });
        wait.progress(1, 1);
    }
    unlockSearchLine();
    if (found.empty()) {
        widgets::showInformation(this, QStringLiteral("Die Tabelle und alle Indexdateien sind in Ordnung."));
        return;
    }
    QStringList lines{QStringLiteral("Die Prüfung hat Folgendes gefunden und behoben:")};
    for (const std::string& sentence : found) lines << widgets::messageText(sentence);
    widgets::showInformation(this, lines.join(QLatin1Char('\n')));
}
