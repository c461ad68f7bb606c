// Start-up and shutdown: opening the address table when the main window is
// first shown, the hand-over to the converter, and the closing sequence.
#include "app_support.h"

#include <QFileInfo>
#include <QToolButton>

using namespace kt_test;

namespace {

// A stand-in converter that records its working directory and arguments.
void installConverter(const Environment& env)
{
    const QString script = env.programFile(QStringLiteral("Umwandlung"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$(dirname \"$0\")/called.tmp\"\n"
            "mv \"$(dirname \"$0\")/called.tmp\" \"$(dirname \"$0\")/called.txt\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList converterCall(const Environment& env)
{
    QFile f(env.programFile(QStringLiteral("called.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const std::vector<Record> kThree{
    {{"NAME", "Meier"}, {"VORNAME", "Hans"}},
    {{"NAME", "Adam"}, {"VORNAME", "Eva"}},
    {{"NAME", "Zeller"}, {"VORNAME", "Udo"}},
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void opensTableAtFirstShow();
    void handsOverToConverter_data();
    void handsOverToConverter();
    void missingConverterEndsSilently();
    void writeErrorWhileClosingKeepsWindowOpen();
    void leavingByMenuKeyAndButton();
    void closingWhileInsertingStoresNothing();
};

void TestStartup::opensTableAtFirstShow()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    auto w = env.start();
    QVERIFY(w->isVisible());
    QVERIFY(w->Table1.isOpen());
    QCOMPARE(w->windowTitle(), QStringLiteral("Kontaktei von unbekannt"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));   // NAME.NDX order
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Adam"));
    tick();
    QCOMPARE(status(*w), QStringLiteral("2/3"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    QCOMPARE(w->Label2->text(), QStringLiteral("Name:"));
    QVERIFY(env.dialogs.calls().isEmpty());
}

void TestStartup::handsOverToConverter_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no table file") << QString();
    QTest::newRow("old layout") << QStringLiteral("old");
    QTest::newRow("index file missing") << QStringLiteral("Tel.ndx");
}

void TestStartup::handsOverToConverter()
{
    QFETCH(QString, damage);
    Environment env;
    installConverter(env);
    if (damage == QLatin1String("old")) {
        makeTable(env.work.path(), kThree, table::catalogue::kOldLayoutFields);
    } else if (!damage.isEmpty()) {
        makeTable(env.work.path(), kThree);
        QVERIFY(QFile::remove(env.workFile(damage)));
    }
    auto w = env.start();
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!w->Table1.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(env.programFile(QStringLiteral("called.txt"))), 5000);
    // Started in the same working directory, without arguments.
    const QStringList call = converterCall(env);
    QCOMPARE(call.value(0), QFileInfo(env.work.path()).canonicalFilePath());
    QCOMPARE(call.value(1), QStringLiteral("0"));
    QCOMPARE(call.size(), 2);
    QVERIFY(env.dialogs.calls().isEmpty());
    // The closing sequence ran and wrote the window state.
    QCOMPARE(env.ini().readInteger("Fenster1024x768", "Width", -1), w->frameGeometry().width());
    QCOMPARE(env.ini().readInteger("Tabelle1024x768", "col14w", -1), 37);
}

void TestStartup::missingConverterEndsSilently()
{
    Environment env;
    auto w = env.start();
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(env.dialogs.calls().isEmpty());
    QCOMPARE(env.ini().readInteger("Fenster1024x768", "Left", -1), w->frameGeometry().left());
}

void TestStartup::writeErrorWhileClosingKeepsWindowOpen()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    auto w = env.start();
    // A folder where the settings file should be: every write fails.
    QVERIFY(QDir(env.program.path()).mkdir(QStringLiteral("adr.ini")));
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(w->Table1.isOpen());
    const auto errors = env.dialogs.calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("kann nicht geschrieben werden")),
             qPrintable(errors[0].text));
    QVERIFY(errors[0].text.contains(env.programFile(QStringLiteral("adr.ini"))));

    // Once the file can be written again, closing works.
    QVERIFY(QDir(env.program.path()).rmdir(QStringLiteral("adr.ini")));
    QVERIFY(w->close());
    QVERIFY(!w->Table1.isOpen());
}

void TestStartup::leavingByMenuKeyAndButton()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    {
        auto w = env.start();
        QTest::keyClick(w->DBEdit1, Qt::Key_F12);   // also from an edit box
        QTRY_VERIFY(!w->isVisible());
    }
    {
        auto w = env.start();
        QCOMPARE(w->ToolButton1->text(), QStringLiteral(" Ende "));
        QCOMPARE(w->ToolButton1->toolTip(), QStringLiteral("Programm beenden"));
        w->ToolButton1->click();
        QTRY_VERIFY(!w->isVisible());
    }
    QVERIFY(env.dialogs.calls().isEmpty());
}

void TestStartup::closingWhileInsertingStoresNothing()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    {
        auto w = env.start();
        QTest::keyClick(w->Edit1, Qt::Key_Insert);
        QTest::keyClicks(w->DBEdit7, QStringLiteral("Frau"));
        QTest::keyClick(w->DBEdit7, Qt::Key_Tab);
        QTest::keyClick(w->DBEdit11, Qt::Key_Tab);
        QTest::keyClicks(w->DBEdit1, QStringLiteral("Neu"));
        QTest::keyClick(w->DBEdit1, Qt::Key_F12);
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(!w->Table1.isOpen());
    }
    QVERIFY(env.dialogs.calls().isEmpty());
    table::Table t;
    t.setTableName(std::string(table::catalogue::kTableFile));
    t.open();
    QCOMPARE(t.recordCount(), 3L);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
