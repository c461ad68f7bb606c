// The clean-up command: deleted addresses gone for good and the rest
// renumbered, the window's search state kept, a record being edited stored
// first, and the failures: a store the table refuses, another copy of the
// program holding the table, a pack that cannot write its files, and a table
// that cannot be backed up first.
#include "wait_support.h"

#include "table/fileio.h"
#include "table/pack.h"

#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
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

// While it lives, the engine cannot put a file in another's place (as on a
// folder that has become write-protected).
class NoRenames : public table::fileio::FileSystem {
public:
    NoRenames() { table::fileio::install(this); }
    ~NoRenames() override { table::fileio::install(nullptr); }
    int rename(const char*, const char*) override
    {
        errno = EACCES;
        return -1;
    }
};

} // namespace

class TestCleanup : public CommandTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deletedAddressesAreGoneAndTheRestRenumbered();
    void ctrlAWhileEditingStoresTheChangeFirst();
    void refusedStoreStopsTheCleanUp();
    void secondCopyOfTheProgramKeepsTheTableShared();
    void packThatCannotWriteTellsWhy();
    void tableThatCannotBeBackedUpStaysOpen();

private:
    void removeName(const char* name);
};

void TestCleanup::init()
{
    startOver(tenPeople());
    QVERIFY(w->Table1.isOpen());
}

void TestCleanup::cleanup() { finish(); }

void TestCleanup::removeName(const char* name)
{
    QVERIFY(w->Table1.locate("NAME", name));
    w->Table1.remove();
}

void TestCleanup::deletedAddressesAreGoneAndTheRestRenumbered()
{
    for (const char* name : {"Name02", "Name05", "Name09"}) removeName(name);
    // Search by town, with a search text that stays.
    w->Ort2Click();
    w->Edit1->setText(QStringLiteral("Ort05"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name06"));

    // The question says how many go; "Aufräumen" goes on.
    dialogs->answerChoice(0);
    action(*w, "Aufrumen1")->trigger();
    QCOMPARE(dialogs->calls().size(), 1);
    QCOMPARE(dialogs->calls()[0].kind, widgets::ScriptedDialogs::Kind::Choice);
    QVERIFY2(dialogs->calls()[0].text.startsWith(QStringLiteral("Beim Aufräumen werden 3 gelöschte Adressen")),
             qPrintable(dialogs->calls()[0].text));
    dialogs->clear();
    QVERIFY(!wait->panel.isVisible());
    QVERIFY(wait->full());

    // Same order and search text; the first address of that order current.
    QCOMPARE(w->Table1.indexName(), std::string("ORT.NDX"));
    QCOMPARE(w->Edit1->text(), QStringLiteral("Ort05"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name10"));
    QCOMPARE(w->Table1.rowCount(), 7L);
    std::set<long> numbers;
    for (long row = 0; row < w->Table1.rowCount(); ++row) numbers.insert(w->Table1.rowRecNo(row));
    QCOMPARE(numbers, (std::set<long>{1, 2, 3, 4, 5, 6, 7}));
    QTRY_COMPARE(status(*w), QStringLiteral("7/7"));
    QVERIFY(w->Table1.verify().empty());
    const QByteArray dbf = fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf")));
    for (const char* gone : {"Strasse-von-2 ", "Strasse-von-5 ", "Strasse-von-9 "}) QVERIFY2(!dbf.contains(gone), gone);
    QVERIFY(dbf.contains("Strasse-von-10"));

    // Nothing deleted: the table is written again unchanged, no message.
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);
    action(*w, "Aufrumen1")->trigger();
    QVERIFY(dialogs->calls().isEmpty());
    QCOMPARE(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))), dbf);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Name10"));
}

void TestCleanup::ctrlAWhileEditingStoresTheChangeFirst()
{
    removeName("Name03");
    w->DBEdit1->setFocus(); // NAME
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("-neu"));
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QTRY_VERIFY(!w->Edit1->isEnabled());

    dialogs->answerChoice(0);
    QTest::keyClick(w->DBEdit1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialogs->calls().size(), 1);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QCOMPARE(w->Table1.rowCount(), 9L);
    const QByteArray dbf = fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf")));
    QVERIFY(dbf.contains("Name04-neu"));
    QVERIFY(!dbf.contains("Strasse-von-3 "));
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Name01"));
    // The search line is free again, the focus in the search entry.
    QTRY_VERIFY(w->Edit1->isEnabled());
    QVERIFY(w->DBGrid1->isEnabled());
    QTRY_COMPARE(w->focusWidget(), w->Edit1);
}

// A store the table refuses (a date that does not exist) ends the command
// with its error: nothing is packed, the edit goes on.
void TestCleanup::refusedStoreStopsTheCleanUp()
{
    removeName("Name03");
    w->DBEdit8->setFocus(); // GEBDAT
    QTest::keyClicks(w->DBEdit8, QStringLiteral("31.02.1990"));
    QTest::keyClick(w->DBEdit8, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).size(), 1);
    QCOMPARE(dialogs->panelUp, QList<bool>{false});
    QVERIFY(!wait->panel.isVisible());
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QCOMPARE(w->DBEdit8->text(), QStringLiteral("31.02.1990"));
    QVERIFY(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))).contains("Strasse-von-3 "));
    QTRY_VERIFY(!w->Edit1->isEnabled());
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
            if (fd.symLinkTarget() != tablePath) continue;
            QFile info(proc + QStringLiteral("fdinfo/") + fd.fileName());
            if (info.open(QIODevice::ReadOnly) && info.readAll().contains("lock:")) return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(held, 20000));
    // Ends with the test, also when a check fails.
    auto stop = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished();
    });

    dialogs->answerChoice(0);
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

// The warning names what could not be written, after the engine's code.
void TestCleanup::packThatCannotWriteTellsWhy()
{
    removeName("Name04");
    {
        NoRenames layer;
        dialogs->answerChoice(0);
        action(*w, "Aufrumen1")->trigger();
    }
    const auto warnings = dialogs->calls(widgets::ScriptedDialogs::Kind::Warning);
    QCOMPARE(warnings.size(), 1);
    const QStringList lines = warnings[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString::fromStdString(table::packMessage(table::packresult::kIoError, "Table1")));
    QVERIFY2(lines[1].contains(QStringLiteral("Kontaktei.dbf"), Qt::CaseInsensitive) ||
                 lines[1].contains(QStringLiteral(".ndx"), Qt::CaseInsensitive),
             qPrintable(lines[1]));
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).isEmpty());
    // Nothing lost: the deleted address is still in the file, the table open.
    QVERIFY(w->Table1.isOpen());
    QCOMPARE(w->Table1.rowCount(), 9L);
    QVERIFY(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))).contains("Strasse-von-4 "));
}

// The table file gone under the open table: the backup before the clean-up
// cannot be made, and the command ends there with the table still open.
void TestCleanup::tableThatCannotBeBackedUpStaysOpen()
{
    tick(*w);
    const QString before = status(*w);
    QVERIFY(QFile::rename(env->workFile(QStringLiteral("Kontaktei.dbf")), env->workFile(QStringLiteral("weg.dbf"))));

    action(*w, "Aufrumen1")->trigger();
    const auto errors = dialogs->calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("Kontaktei.dbf")), qPrintable(errors[0].text));
    QVERIFY(w->Table1.isOpen());
    QCOMPARE(w->DBGrid1->model()->rowCount(), 10);
    tick(*w);
    QCOMPARE(status(*w), before);
    QVERIFY(!wait->panel.isVisible());
}

QTEST_MAIN(TestCleanup)
#include "test_cleanup.moc"
