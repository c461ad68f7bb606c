// The menu "Bearbeiten": changes taken back and made again with the menu
// and the keys (Ctrl+Z / Ctrl+Y in the search entry and the grid, the edit
// boxes keeping them for their typing), the window of deleted addresses, the
// clean-up's question, and a backup put back.
#include "wait_support.h"

#include "app/Doppelte.h"
#include "app/Geloescht.h"
#include "app/Sicherungen.h"
#include "backup/backup.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

using namespace kt_test;

namespace {

// Each record takes its values from one counter, so i = 3 gives Name3, Ort3 and 03; the tests
// compare cells against exactly these values after undo and redo.
std::vector<Record> fivePeople()
{
    std::vector<Record> people;
    for (int i = 1; i <= 5; ++i)
        people.push_back({{"NAME", QStringLiteral("Name%1").arg(i)},
                          {"ORT", QStringLiteral("Ort%1").arg(i)},
                          {"TEL", QStringLiteral("0%1").arg(i)}});
    return people;
}

} // namespace

// Every slot runs on a fresh main window: init starts over with the five people before each test
// and cleanup releases the dialogs, window, environment and wait panel after it, so no undo list,
// scripted answer or open window carries into the next test.
class TestUndo : public CommandTest {
    Q_OBJECT
private slots:
    void init() { startOver(fivePeople()); }
    void cleanup() { finish(); }
    void menuAndItsAccelerators();
    void keysInSearchEntryAndGrid();
    void editBoxKeepsTheKeysForItsTyping();
    void deletedAddressesBroughtBack();
    void cleanUpAsksAndOffersTheList();
    void backupPutBack();
    void duplicatesMergedAsOneStep();

private:
    // Deletes through the table directly, not through a menu command; if the name is not found,
    // QVERIFY returns from this helper before remove runs, so the current record is not deleted
    // instead.
    void removeName(const char* name)
    {
        QVERIFY(w->Table1.locate("NAME", name));
        w->Table1.remove();
    }
};

// Checks the menu's title, the texts and key sequences of its two actions, and that a fresh start
// leaves nothing to take back.
void TestUndo::menuAndItsAccelerators()
{
    QMenu* menu = w->findChild<QMenu*>(QStringLiteral("Bearbeiten1"));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("&Bearbeiten"));
    QCOMPARE(action(*w, "Rckgngig1")->text(), QStringLiteral("&Rückgängig"));
    QCOMPARE(action(*w, "Rckgngig1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(action(*w, "Wiederherstellen1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    // No two menus of the bar share an accelerator, nor two shortcuts a key.
    QSet<QChar> letters;
    // Only the first ampersand of each title counts, and the letter after it is lowercased before
    // the comparison; for example "&Bearbeiten" gives amp 0 and the letter b. Titles without an
    // ampersand are skipped.
    for (QAction* a : w->menuBar()->actions()) {
        const int amp = a->text().indexOf(QLatin1Char('&'));
        if (amp < 0) continue;
        const QChar c = a->text().at(amp + 1).toLower();
        QVERIFY2(!letters.contains(c), qPrintable(a->text()));
        letters.insert(c);
    }
    checkNoKeyTwice(*w);
    // Nothing has changed since startOver, so Rückgängig must start disabled.
    QVERIFY(!action(*w, "Rckgngig1")->isEnabled());
}

// Two changes are made, a delete and then an ORT edit. They are taken back in reverse order with
// Ctrl+Z in the search entry, then made again in the original order with Ctrl+Y in the grid.
void TestUndo::keysInSearchEntryAndGrid()
{
    removeName("Name2");
    QVERIFY(w->Table1.locate("NAME", "Name4"));
    w->Table1.edit();
    w->Table1.setText(w->Table1.fieldIndex("ORT"), "Bonn");
    w->Table1.post();
    // With the delete and the posted edit on the list, Rückgängig becomes enabled.
    QVERIFY(action(*w, "Rckgngig1")->isEnabled());

    w->Edit1->setFocus();
    QTest::keyClick(w->Edit1, Qt::Key_Z, Qt::ControlModifier);
    // The most recent change goes first, so the first Ctrl+Z only brings Name4's ORT back from
    // Bonn to Ort4.
    QCOMPARE(current(*w, "ORT"), QStringLiteral("Ort4"));
    QTest::keyClick(w->Edit1, Qt::Key_Z, Qt::ControlModifier);
    // The second Ctrl+Z takes back the delete: five records again, and Name2, the record brought
    // back, is the current one.
    QCOMPARE(w->Table1.recordCount(), 5L);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name2"));
    // Both changes are taken back, so the list has nothing left to undo.
    QVERIFY(!action(*w, "Rckgngig1")->isEnabled());

    w->DBGrid1->setFocus();
    QTest::keyClick(w->DBGrid1, Qt::Key_Y, Qt::ControlModifier);
    // Redo replays in the original order: first the delete, leaving 4 records, then the edit,
    // which gives Name4 Bonn and leaves nothing to make again.
    QCOMPARE(w->Table1.recordCount(), 4L);
    QTest::keyClick(w->DBGrid1, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(w->Table1.locate("NAME", "Name4"));
    QCOMPARE(current(*w, "ORT"), QStringLiteral("Bonn"));
    QVERIFY(!action(*w, "Wiederherstellen1")->isEnabled());
    // An empty verify() result and no dialog calls show that the whole round trip kept the table
    // consistent without showing any message box.
    QVERIFY(w->Table1.verify().empty());
    QVERIFY(dialogs->calls().isEmpty());
}

// In a field edit box, Ctrl+Z and Ctrl+Y act only on the typed text: "xy" goes away and comes
// back, while the earlier delete of Name3 stays.
void TestUndo::editBoxKeepsTheKeysForItsTyping()
{
    removeName("Name3");
    QVERIFY(w->Table1.locate("NAME", "Name1"));
    w->DBEdit1->setFocus();
    // End puts the cursor after Name1, so the typed letters are appended and the expected text is
    // Name1xy.
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("xy"));
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Name1xy"));
    QTest::keyClick(w->DBEdit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Name1"));
    QTest::keyClick(w->DBEdit1, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Name1xy"));
    // The delete was not taken back.
    QCOMPARE(w->Table1.recordCount(), 4L);
}

// Two deletes fill the window's list. Row 1 holds Name4, the second one deleted, and its columns
// 0, 2 and 3 hold NAME, ORT and TEL.
void TestUndo::deletedAddressesBroughtBack()
{
    removeName("Name2");
    removeName("Name4");
    action(*w, "GelschteAdressen1")->trigger();
    TGeloescht* window = w->deletedWindow();
    QVERIFY(window);
    // QTRY_VERIFY polls while the event loop runs, so the window may become visible a moment after
    // the trigger.
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Gelöschte Adressen"));
    QAbstractItemModel* model = window->ListeGeloescht->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Name4"));
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("Ort4"));
    QCOMPARE(model->index(1, 3).data().toString(), QStringLiteral("04"));
    // Zurueckholen stays disabled until a row is selected.
    QVERIFY(!window->Zurueckholen->isEnabled());

    window->ListeGeloescht->selectRow(1);
    QVERIFY(window->Zurueckholen->isEnabled());
    // Bringing Name4 back raises the table from 3 to 4 records and makes Name4 current. Its row
    // leaves the list, so count() is 1.
    QTest::mouseClick(window->Zurueckholen, Qt::LeftButton);
    QCOMPARE(w->Table1.recordCount(), 4L);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name4"));
    QCOMPARE(window->count(), 1);
    QVERIFY(w->Table1.verify().empty());

    // The recall is a change like others: taken back, the list follows.
    action(*w, "Rckgngig1")->trigger();
    // Undoing the recall deletes Name4 again: 3 records, and the open window's list grows back to
    // 2 without being reopened.
    QCOMPARE(w->Table1.recordCount(), 3L);
    QCOMPARE(window->count(), 2);
    QVERIFY(dialogs->calls().isEmpty());
}

// The clean-up first asks a choice question whose text counts the deleted addresses, here 1 after
// Name5. Answer 1 opens the deleted-addresses window instead of cleaning, and answer 2 cancels.
void TestUndo::cleanUpAsksAndOffersTheList()
{
    removeName("Name5");
    // The answer is scripted before the trigger because the question is asked while the action
    // runs.
    dialogs->answerChoice(1); // "Liste zeigen..."
    action(*w, "Aufrumen1")->trigger();
    QCOMPARE(dialogs->calls().size(), 1);
    QVERIFY2(dialogs->calls()[0].text.startsWith(QStringLiteral("Beim Aufräumen wird 1 gelöschte Adresse")),
             qPrintable(dialogs->calls()[0].text));
    QVERIFY(w->deletedWindow());
    QTRY_VERIFY(w->deletedWindow()->isVisible());
    QCOMPARE(w->deletedWindow()->count(), 1);
    // Nothing cleaned, nothing backed up.
    QVERIFY(backup::list(env->work.path().toStdString()).empty());

    dialogs->answerChoice(2); // "Abbrechen"
    action(*w, "Aufrumen1")->trigger();
    // Cancelling leaves the one deleted address in place.
    QCOMPARE(w->deletedWindow()->count(), 1);
}

// Choice 0 carries out the clean-up: one backup with reason Aufräumen and 4 addresses (5 minus
// Name1), no deleted records left and an empty undo list. A new record then makes the table differ
// before the backup is put back.
void TestUndo::backupPutBack()
{
    const std::string folder = env->work.path().toStdString();
    removeName("Name1");
    dialogs->answerChoice(0);
    action(*w, "Aufrumen1")->trigger();
    QCOMPARE(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).size(), 0);
    const auto made = backup::list(folder);
    QCOMPARE(made.size(), size_t(1));
    QCOMPARE(made[0].addresses, 4L);
    QCOMPARE(made[0].reason, std::string("Aufräumen"));
    // The clean-up ends the list.
    QVERIFY(!action(*w, "Rckgngig1")->isEnabled());
    QVERIFY(w->Table1.deletedRecords({}).empty());

    // Neu raises the table to 5 records, so a successful restore shows as a drop back to 4.
    w->Table1.append();
    w->Table1.setText(w->Table1.fieldIndex("NAME"), "Neu");
    w->Table1.post();
    QCOMPARE(w->Table1.recordCount(), 5L);

    action(*w, "Sicherungwiederherstellen1")->trigger();
    auto* window = w->findChild<TSicherungen*>();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    // The window lists the single backup, with its address count, 4, in column 1.
    QCOMPARE(window->ListeSicherungen->topLevelItemCount(), 1);
    QCOMPARE(window->ListeSicherungen->topLevelItem(0)->text(1), QStringLiteral("4"));
    // The scripted yes answers the one confirm box that Wiederherstellen shows.
    dialogs->answer(true);
    QTest::mouseClick(window->Wiederherstellen, Qt::LeftButton);
    QCOMPARE(dialogs->calls(widgets::ScriptedDialogs::Kind::Confirm).size(), 1);
    QCOMPARE(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).size(), 0);
    QVERIFY(w->Table1.isOpen());
    // After the restore the table is open again with the 4 backed-up records, Neu is gone, and the
    // undo list is empty.
    QCOMPARE(w->Table1.recordCount(), 4L);
    QVERIFY(!w->Table1.locate("NAME", "Neu"));
    QVERIFY(!action(*w, "Rckgngig1")->isEnabled());
    // The table as it was before became a backup itself.
    const auto after = backup::list(folder);
    // after[0] holds the 5-record table, so the backup made by the restore is listed ahead of the
    // clean-up's.
    QCOMPARE(after.size(), size_t(2));
    QCOMPARE(after[0].addresses, 5L);
}

// Of the four records, the merge window finds one group with two columns, MUELLER and Müller.
// Adler, which shares only the telephone number with them, is not in it.
void TestUndo::duplicatesMergedAsOneStep()
{
    startOver(
        {{{"NAME", QStringLiteral("Müller")}, {"VORNAME", QStringLiteral("Hans")}, {"TEL", QStringLiteral("030 1234")}},
         {{"NAME", QStringLiteral("Adler")}, {"TEL", QStringLiteral("030 1234")}},
         {{"NAME", QStringLiteral("MUELLER")},
          {"VORNAME", QStringLiteral("hans")},
          {"TEL", QStringLiteral("+49 30 1234")},
          {"ORT", QStringLiteral("Bonn")}},
         {{"NAME", QStringLiteral("Zander")}}});
    const auto before = w->Table1.recordCount();
    action(*w, "DoppelteAdressensuchen1")->trigger();
    auto* window = w->findChild<TDoppelte*>();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->groupsLeft(), 1);
    QCOMPARE(window->Vergleich->columnCount(), 2);
    // Columns in the table's order (MUELLER before Müller); the field rows
    // after the row of the join boxes (NAME is catalogue field 2).
    QCOMPARE(window->Vergleich->item(3, 0)->text(), QStringLiteral("MUELLER"));
    QCOMPARE(window->Vergleich->item(3, 1)->text(), QStringLiteral("Müller"));
    // ORT (7) is kept from the one that has it; name and first name are
    // chosen from the second.
    QCOMPARE(window->Vergleich->item(8, 0)->text(), QStringLiteral("Bonn"));
    // choose(row, column) takes column 1, Müller, for rows 2 and 3. ORT and TEL are left as the
    // window filled them.
    window->choose(2, 1);
    window->choose(3, 1);
    QTest::mouseClick(window->Zusammenfuehren, Qt::LeftButton);
    QCOMPARE(dialogs->calls().size(), 0);
    QCOMPARE(window->groupsLeft(), 0);
    // One record fewer. The surviving Müller carries NAME and VORNAME from Müller and ORT and TEL
    // from MUELLER.
    QCOMPARE(w->Table1.recordCount(), before - 1);
    QVERIFY(!w->Table1.locate("NAME", "MUELLER"));
    QVERIFY(w->Table1.locate("NAME", "M\xfcller"));
    QCOMPARE(current(*w, "ORT"), QStringLiteral("Bonn"));
    QCOMPARE(current(*w, "TEL"), QStringLiteral("+49 30 1234"));
    QCOMPARE(current(*w, "VORNAME"), QStringLiteral("Hans"));
    QVERIFY(w->Table1.verify().empty());

    // One step back: both addresses as they were.
    QCOMPARE(w->undoList.undoCount(), size_t(1));
    // The merge is one undo step: a single trigger restores both records with their own values,
    // Müller with an empty ORT and 030 1234, MUELLER with hans, and leaves nothing more to undo.
    action(*w, "Rckgngig1")->trigger();
    QCOMPARE(w->Table1.recordCount(), before);
    QVERIFY(w->Table1.locate("NAME", "M\xfcller"));
    QCOMPARE(current(*w, "ORT"), QString());
    QCOMPARE(current(*w, "TEL"), QStringLiteral("030 1234"));
    QVERIFY(w->Table1.locate("NAME", "MUELLER"));
    QCOMPARE(current(*w, "VORNAME"), QStringLiteral("hans"));
    QVERIFY(!action(*w, "Rckgngig1")->isEnabled());

    // Nothing more to find once merged again: a message.
    action(*w, "Wiederherstellen1")->trigger();
    // Redo merges the pair again, so a fresh search finds no group and reports that in one
    // information box.
    window->close();
    action(*w, "DoppelteAdressensuchen1")->trigger();
    const auto info = dialogs->calls(widgets::ScriptedDialogs::Kind::Information);
    QCOMPARE(info.size(), 1);
    QCOMPARE(info[0].text, QStringLiteral("Es gibt keine doppelten Adressen."));
}

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
