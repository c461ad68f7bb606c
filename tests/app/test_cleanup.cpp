// The clean-up command: deleted addresses gone for good and the rest
// renumbered, the window's search state kept, and the failures: another
// copy of the program holding the table, and a table that does not open
// again.
#include "wait_support.h"

#include <QProcess>
#include <QScopeGuard>

#include <set>

using namespace kt_test;

namespace {

// Ten addresses Name01..Name10; their towns run the other way (Name10 lives
// in Ort01), and each street names its record.
std::vector<Record> tenPeople()
{
    std::vector<Record> people;
    for (int i = 1; i <= 10; ++i) {
        people.push_back({{"NAME", QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0'))},
                          {"ORT", QStringLiteral("Ort%1").arg(11 - i, 2, 10, QLatin1Char('0'))},
                          {"STRASSE", QStringLiteral("Strasse-von-%1").arg(i)}});
    }
    return people;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestCleanup : public CommandTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deletedAddressesAreGoneAndTheRestRenumbered();
    void ctrlAWhileEditingDropsTheChange();
    void secondCopyOfTheProgramKeepsTheTableShared();
    void tableThatDoesNotOpenAgainStaysClosed();

private:
    void removeName(const char* name);
};

void TestCleanup::init()
{
    startOver(tenPeople());
    QVERIFY(w->Table1.isOpen());
}

void TestCleanup::cleanup()
{
    finish();
}

void TestCleanup::removeName(const char* name)
{
    QVERIFY(w->Table1.locate("NAME", name));
    w->Table1.remove();
}

void TestCleanup::deletedAddressesAreGoneAndTheRestRenumbered()
{
    for (const char* name : {"Name02", "Name05", "Name09"})
        removeName(name);
    // Search by town, with a search text that stays.
    w->Ort2Click();
    w->Edit1->setText(QStringLiteral("Ort05"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name06"));

    action(*w, "Aufrumen1")->trigger();
    QVERIFY(dialogs->calls().isEmpty());
    QVERIFY(!wait->panel.isVisible());
    QVERIFY(wait->full());

    // Same order and search text; the first address of that order current.
    QCOMPARE(w->Table1.indexName(), std::string("ORT.NDX"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("Ort05"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name10"));
    QCOMPARE(w->Table1.rowCount(), 7L);
    std::set<long> numbers;
    for (long row = 0; row < w->Table1.rowCount(); ++row)
        numbers.insert(w->Table1.rowRecNo(row));
    QCOMPARE(numbers, (std::set<long>{1, 2, 3, 4, 5, 6, 7}));
    tick();
    QCOMPARE(status(*w), QStringLiteral("7/7"));
    QVERIFY(w->Table1.verify().empty());
    const QByteArray dbf = fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf")));
    for (const char* gone : {"Strasse-von-2 ", "Strasse-von-5 ", "Strasse-von-9 "})
        QVERIFY2(!dbf.contains(gone), gone);
    QVERIFY(dbf.contains("Strasse-von-10"));

    // Nothing deleted: the table is written again unchanged, no message.
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);
    action(*w, "Aufrumen1")->trigger();
    QVERIFY(dialogs->calls().isEmpty());
    QCOMPARE(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))), dbf);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name10"));
}

void TestCleanup::ctrlAWhileEditingDropsTheChange()
{
    removeName("Name03");
    w->DBEdit1->setFocus();   // NAME
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("-neu"));
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QTRY_VERIFY(!w->Edit1->isEnabled());

    QTest::keyClick(w->DBEdit1, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(dialogs->calls().isEmpty());
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(w->Table1.rowCount(), 9L);
    QVERIFY(!fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))).contains("-neu"));
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Name01"));
    // Locked until the next navigator action.
    tick();
    QVERIFY(!w->Edit1->isEnabled());
    w->DBNavigator1->btnClick(widgets::DBNavigator::Next);
    QVERIFY(w->Edit1->isEnabled());
}

void TestCleanup::secondCopyOfTheProgramKeepsTheTableShared()
{
    removeName("Name04");
    QProcess other;
    other.setWorkingDirectory(env->work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral(KT_PROGRAM), {});
    QVERIFY(other.waitForStarted());
    // Ready once it has the table open with its lock taken.
    const QString tablePath = QFileInfo(env->workFile(QStringLiteral("Kontaktei.dbf"))).canonicalFilePath();
    const QString proc = QStringLiteral("/proc/%1/").arg(other.processId());
    auto held = [&] {
        for (const QFileInfo& fd : QDir(proc + QStringLiteral("fd")).entryInfoList(QDir::System | QDir::Files)) {
            if (fd.symLinkTarget() != tablePath)
                continue;
            QFile info(proc + QStringLiteral("fdinfo/") + fd.fileName());
            if (info.open(QIODevice::ReadOnly) && info.readAll().contains("lock:"))
                return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(held, 20000));
    // Ends with the test, also when a check fails.
    auto stop = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished();
    });

    action(*w, "Aufrumen1")->trigger();
    const auto errors = dialogs->calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("anderen Programm")), qPrintable(errors[0].text));
    QCOMPARE(dialogs->panelUp, QList<bool>{false});
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Warning).isEmpty());

    // Usable shared: the deleted address is still in the file, a change is
    // stored beside the other copy.
    QVERIFY(w->Table1.isOpen());
    QVERIFY(!w->Table1.exclusive());
    QCOMPARE(w->Table1.rowCount(), 9L);
    QVERIFY(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))).contains("Strasse-von-4 "));
    w->Table1.edit();
    w->Table1.setText(w->Table1.fieldIndex("VORNAME"), "Geteilt");
    w->Table1.post();
    QCOMPARE(w->Table1.text("VORNAME"), std::string("Geteilt"));
}

void TestCleanup::tableThatDoesNotOpenAgainStaysClosed()
{
    tick();
    const QString before = status(*w);
    QVERIFY(QFile::remove(env->workFile(QStringLiteral("Ort.ndx"))));

    action(*w, "Aufrumen1")->trigger();
    // The reopening's error while the panel is up, then the exclusive
    // opening's once it is gone.
    const auto errors = dialogs->calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].text.contains(QStringLiteral("ORT.NDX"), Qt::CaseInsensitive), qPrintable(errors[0].text));
    QCOMPARE(dialogs->panelUp, (QList<bool>{true, false}));
    QVERIFY(!w->Table1.isOpen());
    QCOMPARE(w->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(w->DBEdit1->text(), QString());
    tick();
    QCOMPARE(status(*w), before);
    QVERIFY(!wait->panel.isVisible());
}

QTEST_MAIN(TestCleanup)
#include "test_cleanup.moc"
