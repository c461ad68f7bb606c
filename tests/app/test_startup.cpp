// Start-up and shutdown: opening the address table when the main window is
// first shown, the hand-over to the converter (and the tables it must never
// get), and the closing sequence with a record still being edited or a
// settings file that cannot be written.
#include "display_support.h"
#include "wait_support.h"

#include "table/error.h"
#include "table/fileio.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <cerrno>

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

// Counts the settings file's rewrites (each is one rename onto "adr.ini"),
// and fails them when asked.
class IniRewrites : public table::fileio::FileSystem {
public:
    IniRewrites() { table::fileio::install(this); }
    ~IniRewrites() override { table::fileio::install(nullptr); }
    int rename(const char* from, const char* to) override
    {
        if (QFileInfo(QFile::decodeName(to)).fileName() == QLatin1String("adr.ini")) {
            ++count;
            if (fail) {
                errno = EIO;
                return -1;
            }
        }
        return FileSystem::rename(from, to);
    }
    int count = 0;
    bool fail = false;
};

QStringList converterCall(const Environment& env)
{
    QFile f(env.programFile(QStringLiteral("called.txt")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const std::vector<Record> kThree{
    {{"NAME", "Meier"}, {"VORNAME", "Hans"}},
    {{"NAME", "Adam"}, {"VORNAME", "Eva"}},
    {{"NAME", "Zeller"}, {"VORNAME", "Udo"}},
};

using Kind = widgets::ScriptedDialogs::Kind;

// The names of the table in the working directory, in NAME order.
QStringList storedNames()
{
    table::Table t;
    t.setTableName(std::string(table::catalogue::kTableFile));
    t.setIndexFiles({"Name.ndx"});
    t.setIndexName("NAME.NDX");
    t.open();
    QStringList names;
    for (long row = 0; row < t.rowCount(); ++row) names << widgets::fromCp1252(t.rowText(row, t.fieldIndex("NAME")));
    return names;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void opensTableAtFirstShow();
    void handsOverToConverter_data();
    void handsOverToConverter();
    void unreadableTableIsNamedAndNotConverted_data();
    void unreadableTableIsNamedAndNotConverted();
    void missingIndexFileIsBuiltAnewAndTold();
    void tableCutShortByAPowerCutIsRepairedWithTheWaitPanel();
    void missingConverterEndsSilently();
    void unwritableSettingsAreToldOnceAndTheProgramEnds();
    void closingWritesTheSettingsOnceInOrder();
    void leavingByMenuKeyAndButton();
    void closingStoresTheRecordBeingEdited_data();
    void closingStoresTheRecordBeingEdited();
    void refusedStoreKeepsTheWindowThenAsks();
    void wrongArgumentsEndBeforeAnyWindow_data();
    void wrongArgumentsEndBeforeAnyWindow();
};

void TestStartup::opensTableAtFirstShow()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    auto w = env.start();
    QVERIFY(w->isVisible());
    QVERIFY(w->Table1.isOpen());
    QCOMPARE(w->windowTitle(), QStringLiteral("Kontaktei von unbekannt"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam")); // NAME.NDX order
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Adam"));
    QTRY_COMPARE(status(*w), QStringLiteral("2/3"));
    QCOMPARE(QApplication::focusWidget(), w->Edit1);
    QCOMPARE(w->Label2->text(), QStringLiteral("Name:"));
    QVERIFY(env.dialogs.calls().isEmpty());
}

void TestStartup::handsOverToConverter_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no table file") << QString();
    QTest::newRow("old layout") << QStringLiteral("old");
    // The installed program: settings and table in the data folder, which
    // the converter is told, so that it works on the same table.
    QTest::newRow("installed") << QStringLiteral("installed");
}

void TestStartup::handsOverToConverter()
{
    QFETCH(QString, damage);
    Environment env;
    installConverter(env);
    if (damage == QLatin1String("old")) makeTable(env.work.path(), kThree, table::catalogue::kOldLayoutFields);
    const bool installed = damage == QLatin1String("installed");
    QTemporaryDir dataFolder;
    const auto reset = qScopeGuard([] {
        app::setSettingsFolder(QString());
        app::setTableFolder(QString());
    });
    if (installed) {
        app::setSettingsFolder(dataFolder.path());
        app::setTableFolder(env.work.path() + QLatin1Char('/'));
    }
    auto w = env.start();
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!w->Table1.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(env.programFile(QStringLiteral("called.txt"))), 5000);
    // Started in the same working directory, without arguments (or with the
    // table's folder the start chose).
    const QStringList call = converterCall(env);
    QCOMPARE(call.value(0), QFileInfo(env.work.path()).canonicalFilePath());
    if (installed) {
        QCOMPARE(call.mid(1),
                 (QStringList{QStringLiteral("2"), QStringLiteral("--dir"), env.work.path() + QLatin1Char('/')}));
        QVERIFY(QFileInfo::exists(dataFolder.filePath(QStringLiteral("adr.ini"))));
        QVERIFY(!QFileInfo::exists(env.programFile(QStringLiteral("adr.ini"))));
    } else {
        QCOMPARE(call.value(1), QStringLiteral("0"));
        QCOMPARE(call.size(), 2);
    }
    QVERIFY(env.dialogs.calls().isEmpty());
    // The closing sequence ran and wrote the window state.
    QCOMPARE(env.ini().readInteger("Fenster1024x768", "Width", -1), w->frameGeometry().width());
    QCOMPARE(env.ini().readInteger("Tabelle1024x768", "col14w", -1), 37);
}

// A table that is there but cannot be read (damaged, a folder, held by
// another program for itself alone) is named, and the program ends; the
// converter, which would put another table in its place, never starts.
void TestStartup::unreadableTableIsNamedAndNotConverted_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("damaged table file") << QStringLiteral("bytes");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
    QTest::newRow("held by another program") << QStringLiteral("held");
}

void TestStartup::unreadableTableIsNamedAndNotConverted()
{
    QFETCH(QString, damage);
    Environment env;
    installConverter(env);
    table::Table holder;
    if (damage == QLatin1String("folder")) {
        QVERIFY(QDir(env.work.path()).mkdir(QStringLiteral("Kontaktei.dbf")));
    } else if (damage == QLatin1String("held")) {
        makeTable(env.work.path(), kThree);
        holder.setTableName(env.workFile(QStringLiteral("Kontaktei.dbf")).toStdString());
        holder.setExclusive(true);
        holder.open();
    } else {
        makeTable(env.work.path(), kThree);
        QFile f(env.workFile(QStringLiteral("Kontaktei.dbf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kaputt");
    }
    auto w = env.start();
    QTRY_VERIFY(!w->isVisible());
    const auto errors = env.dialogs.calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("Kontaktei.dbf")), qPrintable(errors[0].text));
    QCOMPARE(env.dialogs.calls().size(), 1);
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(env.programFile(QStringLiteral("called.txt"))));
    QCOMPARE(env.ini().readInteger("Fenster1024x768", "Width", -1), w->frameGeometry().width());
}

void TestStartup::missingIndexFileIsBuiltAnewAndTold()
{
    Environment env;
    installConverter(env);
    makeTable(env.work.path(), kThree);
    QVERIFY(QFile::remove(env.workFile(QStringLiteral("Tel.ndx"))));
    auto w = env.start();
    QTRY_COMPARE(env.dialogs.calls(Kind::Information).size(), 1);
    QVERIFY2(env.dialogs.calls(Kind::Information)[0].text.contains(QStringLiteral("Tel.ndx"), Qt::CaseInsensitive),
             qPrintable(env.dialogs.calls(Kind::Information)[0].text));
    QCOMPARE(env.dialogs.calls().size(), 1);
    QVERIFY(w->isVisible());
    QVERIFY(w->Table1.isOpen());
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam"));
    QVERIFY(QFileInfo::exists(env.workFile(QStringLiteral("Tel.ndx"))));
    w->Telefon2Click();
    QCOMPARE(w->Table1.rowCount(), 3L);
    QVERIFY(!QFileInfo::exists(env.programFile(QStringLiteral("called.txt"))));
}

void TestStartup::tableCutShortByAPowerCutIsRepairedWithTheWaitPanel()
{
    WaitPanel wait;
    Environment env;
    installConverter(env);
    makeTable(env.work.path(), kThree);
    {
        // The change flag as a power cut in the middle of a change leaves it.
        QFile dbf(env.workFile(QStringLiteral("Kontaktei.dbf")));
        QVERIFY(dbf.open(QIODevice::ReadWrite));
        dbf.seek(14);
        dbf.write("\x01", 1);
    }
    auto w = env.start();
    QTRY_COMPARE(env.dialogs.calls(Kind::Information).size(), 1);
    QVERIFY2(env.dialogs.calls(Kind::Information)[0].text.contains(QStringLiteral("unterbrochen")),
             qPrintable(env.dialogs.calls(Kind::Information)[0].text));
    QVERIFY(wait.full());
    QVERIFY(!wait.panel.isVisible());
    QVERIFY(w->Table1.isOpen());
    QVERIFY(w->Table1.verify().empty());
    QCOMPARE(w->Table1.rowCount(), 3L);
    QVERIFY(!QFileInfo::exists(env.programFile(QStringLiteral("called.txt"))));
}

void TestStartup::missingConverterEndsSilently()
{
    Environment env;
    auto w = env.start();
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(env.dialogs.calls().isEmpty());
    QCOMPARE(env.ini().readInteger("Fenster1024x768", "Left", -1), w->frameGeometry().left());
}

// A settings file that cannot be written is told once, and the program ends
// all the same: the large displays close, the table closes.
void TestStartup::unwritableSettingsAreToldOnceAndTheProgramEnds()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    Run run(env);
    run.one->show();
    // A folder where the settings file should be: every write fails.
    QVERIFY(QDir(env.program.path()).mkdir(QStringLiteral("adr.ini")));
    QVERIFY(run.w->close());
    const auto errors = env.dialogs.calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(QStringLiteral("kann nicht geschrieben werden")), qPrintable(errors[0].text));
    QVERIFY(errors[0].text.contains(env.programFile(QStringLiteral("adr.ini"))));
    QVERIFY(!run.w->isVisible());
    QVERIFY(!run.w->Table1.isOpen());
    QVERIFY(!run.one->isVisible());
    QVERIFY(!run.two->isVisible());
}

// The closing stores everything in one rewrite of adr.ini, sections and keys
// in the closing's order; a rewrite that fails leaves the file as it was.
void TestStartup::closingWritesTheSettingsOnceInOrder()
{
    const QByteArray before = "[Benutzer1]\r\nName=Anna\r\n[Fenster1024x768]\r\nTop=9\r\n";
    for (const bool fail : {false, true}) {
        Environment env;
        makeTable(env.work.path(), kThree);
        writeIni(before);
        Run run(env);
        IniRewrites rewrites;
        rewrites.fail = fail;
        QVERIFY(run.w->close());
        QCOMPARE(rewrites.count, 1);
        if (fail) {
            QCOMPARE(iniText(), before);
            QCOMPARE(env.dialogs.calls(Kind::Error).size(), 1);
            QVERIFY(!run.one->isVisible());
            continue;
        }
        QVERIFY(env.dialogs.calls().isEmpty());
        // The stored sections and keys one after the other, as they stand.
        QStringList order;
        for (const QByteArray& line : iniText().split('\n')) {
            const QByteArray t = line.trimmed();
            if (t.startsWith('['))
                order << QString::fromLatin1(t);
            else if (t.contains('='))
                order.last() += QLatin1Char(' ') + QString::fromLatin1(t.left(t.indexOf('=')));
        }
        QStringList columns;
        for (int i = 0; i < 15; ++i) columns << QStringLiteral("col%1w").arg(i);
        const QStringList expected{
            QStringLiteral("[Benutzer1] Name"),
            QStringLiteral("[Fenster1024x768] Top Left Height Width"),
            QStringLiteral("[Tabelle1024x768] ") + columns.join(QLatin1Char(' ')),
            QStringLiteral("[Grossanzeige1024x768] Left Top Width Height"),
            QStringLiteral("[Grossanzeige21024x768] Left Top Width Height"),
            QStringLiteral("[Absender] Absender"),
        };
        QCOMPARE(order, expected);
    }
}

void TestStartup::leavingByMenuKeyAndButton()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    {
        auto w = env.start();
        QTest::keyClick(w->DBEdit1, Qt::Key_F12); // also from an edit box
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

// Every way out stores a record still being edited or inserted, as a move
// of the record would; a new record left empty is dropped.
void TestStartup::closingStoresTheRecordBeingEdited_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("new record, F12") << true << QStringLiteral("Neu") << QStringLiteral("F12")
                                     << QStringList{"Adam", "Meier", "Neu", "Zeller"};
    QTest::newRow("changed record, tool button")
        << false << QStringLiteral("-neu") << QStringLiteral("Ende") << QStringList{"Adam-neu", "Meier", "Zeller"};
    QTest::newRow("changed record, close box")
        << false << QStringLiteral("-neu") << QStringLiteral("box") << QStringList{"Adam-neu", "Meier", "Zeller"};
    QTest::newRow("new record left empty")
        << true << QString() << QStringLiteral("box") << QStringList{"Adam", "Meier", "Zeller"};
}

void TestStartup::closingStoresTheRecordBeingEdited()
{
    QFETCH(bool, insert);
    QFETCH(QString, typed);
    QFETCH(QString, way);
    QFETCH(QStringList, names);
    Environment env;
    makeTable(env.work.path(), kThree);
    {
        auto w = env.start();
        if (insert) QTest::keyClick(w->Edit1, Qt::Key_Insert);
        w->DBEdit1->setFocus();
        QTest::keyClick(w->DBEdit1, Qt::Key_End);
        QTest::keyClicks(w->DBEdit1, typed);
        if (way == QLatin1String("F12"))
            QTest::keyClick(w->DBEdit1, Qt::Key_F12);
        else if (way == QLatin1String("Ende"))
            w->ToolButton1->click();
        else
            w->close();
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(!w->Table1.isOpen());
    }
    QVERIFY(env.dialogs.calls().isEmpty());
    QCOMPARE(storedNames(), names);
}

// A store the table refuses keeps the window open with its error; the next
// close asks whether to leave without it.
void TestStartup::refusedStoreKeepsTheWindowThenAsks()
{
    Environment env;
    makeTable(env.work.path(), kThree);
    auto w = env.start();
    const auto editWithBadDate = [&w] {
        w->DBEdit1->setFocus();
        QTest::keyClick(w->DBEdit1, Qt::Key_End);
        QTest::keyClicks(w->DBEdit1, QStringLiteral("-neu"));
        w->DBEdit8->setFocus();
        QTest::keyClicks(w->DBEdit8, QStringLiteral("31.02.1990"));
    };
    editWithBadDate();
    QVERIFY(!w->close());
    QCOMPARE(env.dialogs.calls(Kind::Error).size(), 1);
    QVERIFY(w->isVisible());
    QCOMPARE(w->Table1.state(), table::State::Edit);
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Adam-neu"));

    // Dropped with Esc, edited anew: the error again, no question yet.
    QTest::keyClick(w->DBEdit8, Qt::Key_Escape);
    editWithBadDate();
    QVERIFY(!w->close());
    QCOMPARE(env.dialogs.calls(Kind::Error).size(), 2);
    QVERIFY(env.dialogs.calls(Kind::Question).isEmpty());

    env.dialogs.answer(false); // "Nein": the window stays
    QVERIFY(!w->close());
    QCOMPARE(env.dialogs.calls(Kind::Question).size(), 1);
    QCOMPARE(env.dialogs.calls(Kind::Question)[0].text,
             QStringLiteral("Die Änderungen am Datensatz konnten nicht gespeichert werden. Ohne Speichern beenden?"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->Table1.state(), table::State::Edit);

    env.dialogs.answer(true); // "Ja": ends without the change
    QVERIFY(w->close());
    QCOMPARE(env.dialogs.calls(Kind::Question).size(), 2);
    QCOMPARE(env.dialogs.calls(Kind::Error).size(), 2);
    QVERIFY(!w->Table1.isOpen());
    QCOMPARE(storedNames(), (QStringList{"Adam", "Meier", "Zeller"}));
}

QTEST_MAIN(TestStartup)
// Both real programs: a "--dir" folder that is missing, or a wrong argument,
// ends the program with code 2 and a German line on stderr, before any window
// and before anything is made in the user's data folder.
void TestStartup::wrongArgumentsEndBeforeAnyWindow_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("/nicht/da/kontaktei");
    QTest::newRow("Kontaktei, missing folder")
        << QStringLiteral(KT_PROGRAM) << QStringList{QStringLiteral("--dir"), missing}
        << QStringLiteral("Der Ordner „/nicht/da/kontaktei“ existiert nicht.");
    QTest::newRow("Kontaktei, unknown argument") << QStringLiteral(KT_PROGRAM) << QStringList{QStringLiteral("--hilfe")}
                                                 << QStringLiteral("Aufruf: Kontaktei [--dir ORDNER]");
    QTest::newRow("Umwandlung, missing folder")
        << QStringLiteral(KT_CONVERTER) << QStringList{QStringLiteral("--dir=") + missing}
        << QStringLiteral("existiert nicht");
    QTest::newRow("Umwandlung, no folder") << QStringLiteral(KT_CONVERTER) << QStringList{QStringLiteral("--dir")}
                                           << QStringLiteral("Nach --dir fehlt der Ordner.");
}

void TestStartup::wrongArgumentsEndBeforeAnyWindow()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    p.setProcessEnvironment(environment);
    p.start(program, args);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".local/share/kontaktei"))));
}

#include "test_startup.moc"
