// The command "Tabelle prüfen": the table and its index files checked with
// the wait panel up, a record being edited stored first, and what was found
// told in one box.
#include "wait_support.h"

#include "table/error.h"

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

// The three records are stored as Meier, Adam, Zeller. NAME order puts Adam first, and the check
// must leave that record current.
const std::vector<Record> kThree{
    {{"NAME", "Meier"}, {"TEL", "0301"}},
    {{"NAME", "Adam"}, {"TEL", "0302"}},
    {{"NAME", "Zeller"}, {"TEL", "0303"}},
};

// Overwrites bytes in the middle of a file, in place (the open table keeps
// its mapping of the file).
void scramble(const QString& path)
{
    // The file must be over 600 bytes so that the 64 bytes written at offset 520, ending at byte
    // 583, land inside it instead of growing it. A failing QVERIFY only returns from this helper.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.size() > 600);
    f.seek(520);
    f.write(QByteArray(64, '\xA5'));
}

} // namespace

// Before each test, init restarts the program on kThree and makes sure the check command exists.
// cleanup ends the program again.
class TestCheck : public CommandTest {
    Q_OBJECT
private slots:
    void init()
    {
        startOver(kThree);
        QVERIFY(action(*w, "Tabelleprfen1"));
    }
    void cleanup() { finish(); }
    void allInOrder();
    void editStoredFirst();
    void refusedStoreStopsTheCheck();
    void damagedIndexIsToldAndRepaired();
};

void TestCheck::allInOrder()
{
    action(*w, "Tabelleprfen1")->trigger();
    const auto calls = dialogs->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, Kind::Information);
    QCOMPARE(calls[0].text, QStringLiteral("Die Tabelle und alle Indexdateien sind in Ordnung."));
    QVERIFY(wait->full());
    QVERIFY(!wait->panel.isVisible());
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));
}

// Typing "-neu" starts an edit and locks the search line. The check must store the edit first, and
// a second Table opened on the same file must find the stored name.
void TestCheck::editStoredFirst()
{
    w->DBEdit1->setFocus();
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("-neu"));
    QTRY_VERIFY(!w->Edit1->isEnabled());
    action(*w, "Tabelleprfen1")->trigger();
    QCOMPARE(dialogs->calls(Kind::Information).size(), 1);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam-neu"));
    table::Table other;
    other.setTableName(std::string(table::catalogue::kTableFile));
    other.open();
    QVERIFY(other.locate("NAME", "Adam-neu"));
    // As after every navigator action that ends an edit.
    QVERIFY(w->Edit1->isEnabled());
    QTRY_COMPARE(w->focusWidget(), w->Edit1);
}

// An impossible date makes the store fail. The test expects one error box, shown while the wait
// panel is down, no progress, and the record still in edit.
void TestCheck::refusedStoreStopsTheCheck()
{
    w->DBEdit8->setFocus(); // GEBDAT
    QTest::keyClicks(w->DBEdit8, QStringLiteral("31.02.1990"));
    action(*w, "Tabelleprfen1")->trigger();
    QCOMPARE(dialogs->calls().size(), 1);
    QCOMPARE(dialogs->calls()[0].kind, Kind::Error);
    QCOMPARE(dialogs->panelUp, QList<bool>{false});
    QVERIFY(wait->panel.ProgressBar1->value() <= 0);
    QCOMPARE(w->Table1.state(), table::State::Edit);
}

// verify() must see the damage before the command and none after it, and the table must still
// count its three rows.
void TestCheck::damagedIndexIsToldAndRepaired()
{
    scramble(env->workFile(QStringLiteral("Tel.ndx")));
    QVERIFY(!w->Table1.verify().empty());
    action(*w, "Tabelleprfen1")->trigger();
    const auto infos = dialogs->calls(Kind::Information);
    QCOMPARE(infos.size(), 1);
    const QStringList lines = infos[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Die Prüfung hat Folgendes gefunden und behoben:"));
    QVERIFY2(lines.size() > 1 && infos[0].text.contains(QStringLiteral("Tel.ndx"), Qt::CaseInsensitive),
             qPrintable(infos[0].text));
    QVERIFY(dialogs->calls(Kind::Error).isEmpty());
    QVERIFY(w->Table1.verify().empty());
    w->Telefon2Click();
    QCOMPARE(w->Table1.rowCount(), 3L);
}

QTEST_MAIN(TestCheck)
#include "test_check.moc"
