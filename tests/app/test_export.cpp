// The export command: its save dialog and file types, the text exports byte
// for byte, the table exports through the engine, and every failure shown
// with the wait panel gone and the dialog kept as the user left it.
#include "wait_support.h"

#include "exchange/csv.h"
#include "exchange/export_text.h"
#include "table/fileio.h"
#include "tests/table/crash_support.h"
#include "widgets/savedialog.h"

#include <QHeaderView>
#include <QMenu>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt_test;

namespace {

// Three addresses whose NAME order (Adam;Riese, Müller, Zeller) differs from
// their ORT order (Aachen, Berlin, Dresden).
const std::vector<Record> kPeople{
    {{"ANRED", "Herr"},
     {"NAME", "Müller"},
     {"VORNAME", "Jürgen"},
     {"STRASSE", "Hauptstraße"},
     {"NR", "5a"},
     {"PLZ", "10115"},
     {"ORT", "Berlin"},
     {"TEL", "030 123"},
     {"GEBDAT", "01.02.1965"}},
    {{"NAME", "Adam;Riese"}, {"VORNAME", "Eva"}, {"ORT", "Dresden"}, {"E_MAIL", "eva@example.de"}},
    {{"NAME", "Zeller"}, {"ZUSATZ", "c/o Amt"}, {"ORT", "Aachen"}, {"LAND", "D"}, {"GEBDAT", "31.12.2000"}},
};

// The expected line of an address: its 15 texts in catalogue order.
QByteArray line(const Record& r, char separator)
{
    QByteArray out;
    for (size_t i = 0; i < table::catalogue::kCatalogue.size(); ++i) {
        if (i > 0) out += separator;
        const auto it = r.find(std::string(table::catalogue::kCatalogue[i]));
        if (it != r.end()) out += QByteArray::fromStdString(widgets::toCp1252(it->second));
    }
    return out + "\r\n";
}

QByteArray lines(std::initializer_list<int> order, char separator)
{
    QByteArray out;
    for (int i : order) out += line(kPeople[size_t(i)], separator);
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// A file layer (table/fileio.h) that fails the text export's calls: the
// create, or the n-th write after writing half of what it was given, or a
// file that vanishes on the first write.
class FailingCalls : public table::fileio::FileSystem {
public:
    enum class Mode { Create, HalfThenFull, Vanish } mode;
    explicit FailingCalls(Mode m) : mode(m) { table::fileio::install(this); }
    ~FailingCalls() override { table::fileio::install(nullptr); }

    int open(const char* path, int flags, mode_t perms) override
    {
        const bool creating = (flags & O_CREAT) && QByteArray(path).endsWith(".txt");
        if (creating && mode == Mode::Create) {
            errno = EACCES;
            return -1;
        }
        const int fd = FileSystem::open(path, flags, perms);
        if (creating) {
            path_ = path;
            fd_ = fd;
        }
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override
    {
        if (fd != fd_) return FileSystem::write(fd, data, size);
        ++writes_;
        if (mode == Mode::Vanish && writes_ == 1) ::unlink(path_.c_str());
        if (mode == Mode::HalfThenFull) {
            if (writes_ > 1) {
                errno = ENOSPC;
                return -1;
            }
            size = size / 2;
        }
        return FileSystem::write(fd, data, size);
    }

private:
    std::string path_;
    int fd_ = -1;
    int writes_ = 0;
};

} // namespace

class TestExport : public CommandTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuItemsAndDialog();
    void textExportsByteForByte();
    void emptyTableGivesAnEmptyFile();
    void addressBeingEditedIsStoredFirst();
    void typeChangeSwitchesTheExtension();
    void tableExportsKeepTheCurrentRecord();
    void vcardAndCsvExports();
    void ownTableFilesAreRefused();
    void writeFailuresAreShownAndNothingIsReset_data();
    void writeFailuresAreShownAndNothingIsReset();
    void finishedTextExportSurvivesAPowerCut();

private:
    // Runs the export command with the dialog answered by name and type.
    void exportTo(const QString& name, int type = 0);
};

void TestExport::init()
{
    startOver(kPeople);
    QVERIFY(w->Table1.isOpen());
}

void TestExport::cleanup() { finish(); }

void TestExport::exportTo(const QString& name, int type)
{
    dialogs->answerSave(name, type);
    action(*w, "Export1")->trigger();
    QVERIFY(!wait->panel.isVisible());
}

void TestExport::menuItemsAndDialog()
{
    QAction* cleanUp = action(*w, "Aufrumen1");
    QAction* exporting = action(*w, "Export1");
    QVERIFY(cleanUp && exporting);
    QCOMPARE(cleanUp->text(), QStringLiteral("&Aufräumen"));
    QCOMPARE(cleanUp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(exporting->text(), QStringLiteral("&Export..."));
    QCOMPARE(exporting->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    const qsizetype at = w->Datei1->actions().indexOf(exporting);
    QVERIFY(at > 0 && w->Datei1->actions().at(at - 1)->isSeparator());

    // The starting folder is read once, at creation.
    env->ini().writeString("Daten", "Dir", widgets::toCp1252(QStringLiteral("/tmp/Ablage für Export/")));
    w.reset();
    w = env->start();
    QCOMPARE(w->SaveDialog1, w->findChild<widgets::SaveDialog*>(QStringLiteral("SaveDialog1")));
    env->ini().writeString("Daten", "Dir", "/anderswo/");

    // Ctrl+S from the search entry; cancelled: nothing happens.
    QTest::keyClick(w->Edit1, Qt::Key_S, Qt::ControlModifier);
    const auto saves = dialogs->calls(widgets::ScriptedDialogs::Kind::Save);
    QCOMPARE(saves.size(), 1);
    const widgets::SaveRequest& r = saves[0].request;
    QCOMPARE(r.title, QStringLiteral("Daten exportieren"));
    QCOMPARE(r.filters, (QStringList{QStringLiteral("Text mit Tabulator (*.txt)"),
                                     QStringLiteral("Text mit Semikolon (*.txt)"), QStringLiteral("Dbase (*.dbf)"),
                                     QStringLiteral("Paradox (*.db)"), QStringLiteral("ASCII gesamte Felder (*.asc)"),
                                     QStringLiteral("vCard (*.vcf)"), QStringLiteral("CSV (*.csv)")}));
    QCOMPARE(r.filterIndex, 1);
    QCOMPARE(r.defaultSuffix, QStringLiteral("txt"));
    QCOMPARE(r.directory, QStringLiteral("/tmp/Ablage für Export/"));
    QVERIFY(r.confirmOverwrite);
    QCOMPARE(env->ini().readString("Daten", "Dir", ""), std::string("/anderswo/"));
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).isEmpty());
}

void TestExport::textExportsByteForByte()
{
    const QString file = env->workFile(QStringLiteral("adressen.txt"));
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);

    exportTo(file, 1);
    QCOMPARE(fileBytes(file), lines({1, 0, 2}, '\t'));
    // Afterwards: the first address current, the folder stored, the dialog
    // back to an empty name and the first type, the bar was full.
    QCOMPARE(current(*w, "NAME"), QStringLiteral("Adam;Riese"));
    QCOMPARE(env->ini().readString("Daten", "Dir", ""),
             QFile::encodeName(env->work.path() + QLatin1Char('/')).toStdString());
    QCOMPARE(w->SaveDialog1->fileName, QString());
    QCOMPARE(w->SaveDialog1->filterIndex, 1);
    QCOMPARE(w->SaveDialog1->defaultExt, QStringLiteral("txt"));
    QVERIFY(wait->full());

    // A hidden column stays; the semicolon in a name is not quoted (15
    // separators); replacing the file leaves only the new lines.
    action(*w, "Nummer1")->trigger();
    exportTo(file, 2);
    const QByteArray semicolons = fileBytes(file);
    QCOMPARE(semicolons, lines({1, 0, 2}, ';'));
    QCOMPARE(semicolons.split('\n')[0].count(';'), 15);

    // The order of the search field.
    w->Ort2Click();
    exportTo(file, 1);
    QCOMPARE(fileBytes(file), lines({2, 0, 1}, '\t'));

    // A column moved in the grid is exported where it now stands: NAME first.
    w->DBGrid1->horizontalHeader()->moveSection(2, 0);
    exportTo(file, 1);
    QByteArray moved;
    for (int i : {2, 0, 1}) {
        QList<QByteArray> fields = line(kPeople[size_t(i)], '\t').chopped(2).split('\t');
        fields.move(2, 0);
        moved += fields.join('\t') + "\r\n";
    }
    QCOMPARE(fileBytes(file), moved);
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).isEmpty());
}

void TestExport::emptyTableGivesAnEmptyFile()
{
    startOver({});
    const QString file = env->workFile(QStringLiteral("leer.txt"));
    exportTo(file, 2);
    QCOMPARE(fileBytes(file), QByteArray());
    QVERIFY(wait->full());
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).isEmpty());
}

void TestExport::addressBeingEditedIsStoredFirst()
{
    w->DBEdit1->setFocus();
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("-Ries"));
    QCOMPARE(w->Table1.state(), table::State::Edit);
    const QString file = env->workFile(QStringLiteral("a.txt"));
    exportTo(file, 1);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    QVERIFY(fileBytes(file).startsWith("\t\tAdam;Riese-Ries\tEva"));
}

void TestExport::typeChangeSwitchesTheExtension()
{
    const QStringList expected{"txt", "txt", "dbf", "db", "asc", "vcf", "csv"};
    for (int type = 7; type >= 1; --type) {
        w->SaveDialog1->filterIndex = type;
        w->SaveDialog1TypeChange();
        QCOMPARE(w->SaveDialog1->defaultExt, expected[type - 1]);
    }

    // "Dbase (*.dbf)" picked, then a bare name typed.
    exportTo(env->workFile(QStringLiteral("liste")), 3);
    QVERIFY(!QFile::exists(env->workFile(QStringLiteral("liste"))));
    QCOMPARE(fileBytes(env->workFile(QStringLiteral("liste.dbf"))).left(1), QByteArray("\x03"));
    // The next export starts on the first type again.
    exportTo(env->workFile(QStringLiteral("liste")));
    QCOMPARE(fileBytes(env->workFile(QStringLiteral("liste.txt"))), lines({1, 0, 2}, '\t'));
}

void TestExport::tableExportsKeepTheCurrentRecord()
{
    w->Edit1->setText(QStringLiteral("mü"));
    const struct {
        int type;
        const char* name;
        table::CopyKind kind;
    } cases[] = {{3, "a.dbf", table::CopyKind::Dbase},
                 {4, "a.db", table::CopyKind::Paradox},
                 {5, "a.asc", table::CopyKind::Ascii}};
    for (const auto& c : cases) {
        const QString file = env->workFile(QString::fromLatin1(c.name));
        exportTo(file, c.type);
        QVERIFY2(QFileInfo(file).size() > 0, c.name);
        QCOMPARE(current(*w, "NAME"), QStringLiteral("Müller"));
        QVERIFY(w->Table2.tableType == c.kind);
        QCOMPARE(w->Table2.tableName, QFile::encodeName(file).toStdString());
        QCOMPARE(w->SaveDialog1->filterIndex, 1);
        QVERIFY(wait->full());
    }
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).isEmpty());
}

void TestExport::vcardAndCsvExports()
{
    // An address being edited is stored first; the order is the search
    // field's; the current address stays.
    w->Ort2Click();
    w->DBEdit1->setFocus();
    QTest::keyClick(w->DBEdit1, Qt::Key_End);
    QTest::keyClicks(w->DBEdit1, QStringLiteral("x"));
    const QString cards = env->workFile(QStringLiteral("adressen"));
    exportTo(cards, 6);
    QCOMPARE(w->Table1.state(), table::State::Browse);
    const QByteArray vcf = fileBytes(cards + QStringLiteral(".vcf"));
    QVERIFY2(vcf.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"), vcf.constData());
    QCOMPARE(vcf.count("BEGIN:VCARD"), 3);
    // UTF-8, ORT order (Aachen, Berlin, Dresden), the edit stored.
    const qsizetype zeller = vcf.indexOf("N:Zeller;"), mueller = vcf.indexOf("N:M\xc3\xbcller;J\xc3\xbcrgen;;Herr;"),
                    adam = vcf.indexOf("N:Adam\\;Riesex;Eva;");
    QVERIFY2(zeller >= 0 && mueller > zeller && adam > mueller, vcf.constData());
    QVERIFY(vcf.contains("BDAY:1965-02-01"));
    QVERIFY(wait->full());

    const QString csv = env->workFile(QStringLiteral("adressen.csv"));
    exportTo(csv, 7);
    const QList<QByteArray> rows = fileBytes(csv).split('\n');
    QCOMPARE(rows.size(), 5); // header, three addresses, the empty rest after the last CR LF
    QCOMPARE(rows[0] + '\n', exchange::csvHeaderLine());
    QVERIFY2(rows[2].startsWith("Herr,,M\xc3\xbcller,J\xc3\xbcrgen,Hauptstra\xc3\x9f"
                                "e,5a,10115,Berlin,030 123"),
             rows[2].constData());
    // A semicolon needs no quotes with commas between the fields.
    QVERIFY2(rows[3].startsWith(",,Adam;Riesex,Eva,"), rows[3].constData());
    QVERIFY(rows[2].contains(",01.02.1965\r"));
    QCOMPARE(w->SaveDialog1->filterIndex, 1);
    QVERIFY(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).isEmpty());

    // A vCard over the table's own file is refused as a text is.
    const QByteArray table = fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf")));
    exportTo(env->workFile(QStringLiteral("Kontaktei.dbf")), 6);
    QCOMPARE(dialogs->calls(widgets::ScriptedDialogs::Kind::Error).size(), 1);
    QCOMPARE(fileBytes(env->workFile(QStringLiteral("Kontaktei.dbf"))), table);
}

void TestExport::ownTableFilesAreRefused()
{
    QMap<QString, QByteArray> before;
    for (const QString& f : QDir(env->work.path()).entryList(QDir::Files)) before[f] = fileBytes(env->workFile(f));
    const struct {
        int type;
        const char* name;
    } cases[] = {{1, "Kontaktei.dbf"}, {2, "kontaktei.DBF"}, {1, "name.ndx"}, {3, "Kontaktei.dbf"}, {4, "ORT.NDX"}};
    for (const auto& c : cases) {
        dialogs->clear();
        dialogs->panelUp.clear();
        const QString file = env->workFile(QString::fromLatin1(c.name));
        exportTo(file, c.type);
        const auto errors = dialogs->calls(widgets::ScriptedDialogs::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].text.contains(QStringLiteral("gehört zur Adresstabelle")), qPrintable(errors[0].text));
        QCOMPARE(dialogs->panelUp, QList<bool>{false});
        // The dialog keeps what the user chose.
        QCOMPARE(w->SaveDialog1->fileName, file);
        QCOMPARE(w->SaveDialog1->filterIndex, c.type);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(fileBytes(env->workFile(it.key())) == it.value(), qPrintable(it.key()));
    QCOMPARE(QDir(env->work.path()).entryList(QDir::Files).size(), before.size());
    QVERIFY(w->Table1.isOpen());
}

void TestExport::writeFailuresAreShownAndNothingIsReset_data()
{
    QTest::addColumn<int>("mode"); // FailingCalls::Mode, or -1 for a device, -2 for a pipe
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("halfWritten");
    QTest::newRow("write-protected") << int(FailingCalls::Mode::Create) << QStringLiteral("Zugriff verweigert")
                                     << false;
    QTest::newRow("disk full half way") << int(FailingCalls::Mode::HalfThenFull)
                                        << QStringLiteral("Kein Platz auf dem Datenträger") << true;
    QTest::newRow("vanished") << int(FailingCalls::Mode::Vanish) << QStringLiteral("verschwunden") << false;
    QTest::newRow("device") << -1 << QStringLiteral("steht keine gewöhnliche Datei") << false;
    QTest::newRow("pipe") << -2 << QStringLiteral("steht keine gewöhnliche Datei") << false;
}

void TestExport::writeFailuresAreShownAndNothingIsReset()
{
    QFETCH(int, mode);
    QFETCH(QString, message);
    QFETCH(bool, halfWritten);
    std::unique_ptr<FailingCalls> calls;
    QString file = env->workFile(QStringLiteral("x.txt"));
    if (mode == -1) {
        if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
        // A name the dialog leaves as it is, on a device: never written to.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), file));
    } else if (mode == -2) {
        // A pipe nobody reads: refused at once, not waited for.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else {
        calls = std::make_unique<FailingCalls>(FailingCalls::Mode(mode));
    }
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);

    exportTo(file, 2);
    const auto errors = dialogs->calls(widgets::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.contains(message), qPrintable(errors[0].text));
    QCOMPARE(dialogs->panelUp, QList<bool>{false});
    QCOMPARE(w->SaveDialog1->fileName, file);
    QCOMPARE(w->SaveDialog1->filterIndex, 2);
    // The folder was stored before the data.
    QCOMPARE(env->ini().readString("Daten", "Dir", ""),
             QFile::encodeName(exporting::directoryPart(file)).toStdString());
    if (halfWritten) {
        // The lines already written stay; the message counts the whole ones.
        const QByteArray all = lines({1, 0, 2}, ';');
        QCOMPARE(fileBytes(file), all.left(all.size() / 2));
        const int whole = int(all.left(all.size() / 2).count('\n'));
        QVERIFY2(errors[0].text.contains(QStringLiteral("die ersten %1 von 3").arg(whole)), qPrintable(errors[0].text));
    }
    // The table is untouched and still usable.
    QVERIFY(w->Table1.isOpen());
    QCOMPARE(w->Table1.recordCount(), 3L);
    if (mode == -2) QVERIFY(QFileInfo(file).isFile() == false && QFileInfo::exists(file));
}

void TestExport::finishedTextExportSurvivesAPowerCut()
{
    const QString file = env->workFile(QStringLiteral("adressen.txt"));
    const std::string path = QFile::encodeName(file).toStdString();
    kt_test::FileModel model{{{"adressen.txt", std::nullopt}}};
    kt_test::CrashRecorder rec(QFile::encodeName(env->work.path()).toStdString());
    exporting::writeTextExport(w->Table1, {2, 3}, ';', path);
    rec.mark();
    rec.stop();
    model.push_back({{"adressen.txt", kt_test::fileBytes(path)}});
    QVERIFY2(rec.problems().empty(), rec.problems().empty() ? "" : rec.problems().front().c_str());
    // Until the export returned, any part of the file may be there.
    const auto report = kt_test::checkCrashStates(rec, [&](const std::string& d, int synced) {
        return synced == 0 ? std::string() : kt_test::checkWholeFiles(d, synced, model);
    });
    QVERIFY(report.states > 2);
    QVERIFY2(report.failed == 0, report.summary().c_str());
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
