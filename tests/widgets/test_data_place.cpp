// Where the table and the settings live: the choice between the portable and
// the installed program, the first start's copies of the shipped tables
// (never over the user's files), and the "--dir" argument with its errors.
#include "widgets/data_place.h"

#include "table/catalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using widgets::data::Facts;
using widgets::data::Place;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

// Every shipped file, the address table's and the converter's.
QStringList shippedNames()
{
    auto name = [](std::string_view n) { return QString::fromLatin1(n.data(), qsizetype(n.size())); };
    QStringList names{name(table::catalogue::kTableFile), name(table::catalogue::kNewTableFile)};
    for (const auto& i : table::catalogue::kIndexFiles) names << name(i.file);
    for (const auto& i : table::catalogue::kNewIndexFiles) names << name(i.file);
    return names;
}

// A stand-in for the installed layout: <prefix>/bin and <prefix>/share/kontaktei
// with each shipped file holding its own name.
struct Prefix {
    QTemporaryDir dir;
    QString bin() const { return dir.path() + QStringLiteral("/bin/"); }
    QString shipped() const { return dir.path() + QStringLiteral("/share/kontaktei/"); }
    Prefix()
    {
        QDir().mkpath(bin());
        QDir().mkpath(shipped());
        for (const QString& name : shippedNames()) writeFile(shipped() + name, "shipped " + name.toUtf8());
    }
};

// Restores the working directory and XDG_DATA_HOME a test changes.
struct Restore {
    QString cwd = QDir::currentPath();
    QByteArray xdg = qgetenv("XDG_DATA_HOME");
    bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    ~Restore()
    {
        QDir::setCurrent(cwd);
        if (hadXdg)
            qputenv("XDG_DATA_HOME", xdg);
        else
            qunsetenv("XDG_DATA_HOME");
    }
};

} // namespace

class TestDataPlace : public QObject {
    Q_OBJECT

private slots:
    void decision_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("hasTable");
        QTest::addColumn<bool>("hasSettings");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("settingsFolder");
        QTest::addColumn<QString>("tableFolder");

        const QString prog = QStringLiteral("/opt/kt/bin/");
        const QString home = QStringLiteral("/home/anna/.local/share/kontaktei/");
        QTest::newRow("writable with table") << true << true << false << "" << true << prog << "";
        QTest::newRow("writable with settings") << true << false << true << "" << true << prog << "";
        QTest::newRow("writable with both") << true << true << true << "/x" << true << prog << "";
        QTest::newRow("read-only with both") << false << true << true << "" << false << home << home;
        QTest::newRow("writable, neither") << true << false << false << "" << false << home << home;
        QTest::newRow("XDG_DATA_HOME set")
            << false << false << false << "/data/anna/" << false << "/data/anna/kontaktei/"
            << "/data/anna/kontaktei/";
        QTest::newRow("XDG_DATA_HOME relative, ignored") << false << false << false << "daten" << false << home << home;
    }
    void decision()
    {
        QFETCH(bool, writable);
        QFETCH(bool, hasTable);
        QFETCH(bool, hasSettings);
        QFETCH(QString, xdg);
        Facts f;
        f.programFolder = QStringLiteral("/opt/kt/bin/");
        f.programFolderWritable = writable;
        f.hasTable = hasTable;
        f.hasSettings = hasSettings;
        f.xdgDataHome = xdg;
        f.home = QStringLiteral("/home/anna");
        const Place p = widgets::data::decide(f);
        QTEST(p.portable, "portable");
        QTEST(p.settingsFolder, "settingsFolder");
        QTEST(p.tableFolder, "tableFolder");
    }

    // The facts of real folders: the table's name in any letter case, the
    // settings file's as the settings layer writes it.
    void factsOfFolders()
    {
        QTemporaryDir withTable, withSettings, empty;
        writeFile(withTable.filePath(QStringLiteral("KONTAKTEI.DBF")), "x");
        writeFile(withSettings.filePath(QStringLiteral("adr.ini")), "");
        const Facts t = widgets::data::facts(withTable.path());
        QVERIFY(t.programFolderWritable && t.hasTable && !t.hasSettings);
        QCOMPARE(t.programFolder, withTable.path() + QLatin1Char('/'));
        const Facts s = widgets::data::facts(withSettings.path());
        QVERIFY(s.hasSettings && !s.hasTable);
        writeFile(empty.filePath(QStringLiteral("ADR.INI")), ""); // not the settings file's name
        const Facts e = widgets::data::facts(empty.path());
        QVERIFY(!e.hasSettings && !e.hasTable);
        if (::geteuid() != 0) {
            QFile::setPermissions(withTable.path(), QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(!widgets::data::facts(withTable.path()).programFolderWritable);
            QFile::setPermissions(withTable.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void shippedFolderBesideTheProgram()
    {
        QCOMPARE(widgets::data::shippedFolder(QStringLiteral("/usr/bin/")), QStringLiteral("/usr/share/kontaktei/"));
        QCOMPARE(widgets::data::shippedFolder(QStringLiteral("/home/a/.local/bin")),
                 QStringLiteral("/home/a/.local/share/kontaktei/"));
    }

    // The first start: the folder made, every shipped file copied.
    void firstStartCopiesEverything()
    {
        Prefix prefix;
        const QString data = prefix.dir.path() + QStringLiteral("/user/kontaktei/");
        QCOMPARE(widgets::data::prepare(data, prefix.shipped()), QString());
        for (const QString& name : shippedNames()) QCOMPARE(readFile(data + name), "shipped " + name.toUtf8());
        // A second start copies nothing again and fails nothing.
        writeFile(data + QStringLiteral("Name.ndx"), "own");
        QCOMPARE(widgets::data::prepare(data, prefix.shipped()), QString());
        QCOMPARE(readFile(data + QStringLiteral("Name.ndx")), QByteArray("own"));
    }

    // The user's files are never replaced: a table there keeps its own index
    // files (a missing one is rebuilt on open, never the empty shipped one);
    // a stray index file stays too, while the rest of its table arrives.
    void userFilesStay()
    {
        Prefix prefix;
        QTemporaryDir data;
        const QString d = data.path() + QLatin1Char('/');
        writeFile(d + QStringLiteral("kontaktei.DBF"), "own table");
        writeFile(d + QStringLiteral("TEL_N.NDX"), "own index");
        QCOMPARE(widgets::data::prepare(d, prefix.shipped()), QString());
        QCOMPARE(readFile(d + QStringLiteral("kontaktei.DBF")), QByteArray("own table"));
        QVERIFY(!QFile::exists(d + QStringLiteral("Kontaktei.dbf")));
        QVERIFY(!QFile::exists(d + QStringLiteral("Name.ndx")));
        QCOMPARE(readFile(d + QStringLiteral("TEL_N.NDX")), QByteArray("own index"));
        QVERIFY(!QFile::exists(d + QStringLiteral("Tel_n.ndx")));
        QCOMPARE(readFile(d + QStringLiteral("Adr_neu.DBF")), QByteArray("shipped Adr_neu.DBF"));
        QCOMPARE(readFile(d + QStringLiteral("Name_n.ndx")), QByteArray("shipped Name_n.ndx"));
    }

    // Shipped files missing (a broken install) or a data folder that cannot
    // be made: a German message naming the file or folder, and no half table.
    void prepareFailures()
    {
        Prefix prefix;
        QFile::remove(prefix.shipped() + QStringLiteral("Ort.ndx"));
        QTemporaryDir data;
        const QString d = data.path() + QLatin1Char('/');
        const QString error = widgets::data::prepare(d, prefix.shipped());
        QVERIFY2(error.contains(QStringLiteral("Ort.ndx")) &&
                     error.contains(QStringLiteral("kann nicht gelesen werden")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(d + QStringLiteral("Kontaktei.dbf")));
        QVERIFY(!QFile::exists(d + QStringLiteral("Name.ndx")));

        writeFile(d + QStringLiteral("eine Datei"), "");
        const QString blocked = widgets::data::prepare(d + QStringLiteral("eine Datei/kontaktei"), prefix.shipped());
        QVERIFY2(blocked.startsWith(QStringLiteral("Der Datenordner „")), qPrintable(blocked));
    }

    // The installed program at its start: data folder under XDG_DATA_HOME,
    // made and filled, the working directory.
    void settleInstalled()
    {
        Restore restore;
        Prefix prefix;
        const QString xdg = prefix.dir.path() + QStringLiteral("/xdg");
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
        const auto start =
            widgets::data::settle({QStringLiteral("Kontaktei")}, prefix.bin(), QStringLiteral("Kontaktei"));
        QCOMPARE(start.error, QString());
        QVERIFY(!start.place.portable);
        QCOMPARE(start.place.settingsFolder, xdg + QStringLiteral("/kontaktei/"));
        QCOMPARE(QDir::currentPath() + QLatin1Char('/'), start.place.tableFolder);
        QVERIFY(QFile::exists(QStringLiteral("Kontaktei.dbf")));
    }

    // "--dir": the folder becomes the working directory, nothing is copied
    // into it, the settings stay where the mode puts them.
    void settleWithDir()
    {
        Restore restore;
        Prefix prefix;
        QTemporaryDir elsewhere;
        qputenv("XDG_DATA_HOME", QFile::encodeName(prefix.dir.path() + QStringLiteral("/xdg")));
        for (const QStringList& args : {QStringList{QStringLiteral("--dir"), elsewhere.path()},
                                        QStringList{QStringLiteral("--dir=") + elsewhere.path()}}) {
            const auto start = widgets::data::settle(QStringList{QStringLiteral("Umwandlung")} + args, prefix.bin(),
                                                     QStringLiteral("Umwandlung"));
            QCOMPARE(start.error, QString());
            QVERIFY(start.dirGiven);
            QCOMPARE(start.place.tableFolder, elsewhere.path() + QLatin1Char('/'));
            QCOMPARE(QDir::currentPath(), elsewhere.path());
            QCOMPARE(start.place.settingsFolder, prefix.dir.path() + QStringLiteral("/xdg/kontaktei/"));
            QVERIFY(QFileInfo(start.place.settingsFolder).isDir());
            QVERIFY(QDir(elsewhere.path()).isEmpty());
        }
        // Portable with "--dir": the settings stay in the program folder.
        writeFile(prefix.bin() + QStringLiteral("adr.ini"), "");
        const auto start =
            widgets::data::settle({QStringLiteral("Kontaktei"), QStringLiteral("--dir"), elsewhere.path()},
                                  prefix.bin(), QStringLiteral("Kontaktei"));
        QVERIFY(start.place.portable);
        QCOMPARE(start.place.settingsFolder, prefix.bin());
    }

    void argumentErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder missing") << QStringList{QStringLiteral("--dir"), QStringLiteral("<tmp>/fehlt")}
                                        << QStringLiteral("existiert nicht");
        QTest::newRow("a file, not a folder")
            << QStringList{QStringLiteral("--dir"), QStringLiteral("<tmp>/datei")} << QStringLiteral("ist kein Ordner");
        QTest::newRow("no folder after --dir")
            << QStringList{QStringLiteral("--dir")}
            << QStringLiteral("Nach --dir fehlt der Ordner.\nAufruf: Kontaktei [--dir ORDNER]");
        QTest::newRow("empty --dir=") << QStringList{QStringLiteral("--dir=")}
                                      << QStringLiteral("Nach --dir fehlt der Ordner.");
        QTest::newRow("unknown") << QStringList{QStringLiteral("-x")} << QStringLiteral("Unbekannte Angabe „-x“.");
    }
    void argumentErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Restore restore;
        Prefix prefix;
        writeFile(prefix.dir.filePath(QStringLiteral("datei")), "");
        qputenv("XDG_DATA_HOME", QFile::encodeName(prefix.dir.path() + QStringLiteral("/xdg")));
        for (QString& a : args) a.replace(QStringLiteral("<tmp>"), prefix.dir.path());
        const auto start = widgets::data::settle(QStringList{QStringLiteral("Kontaktei")} + args, prefix.bin(),
                                                 QStringLiteral("Kontaktei"));
        QVERIFY2(start.error.contains(message), qPrintable(start.error));
        QVERIFY(start.argumentError);
        QCOMPARE(QDir::currentPath(), restore.cwd);
        // Nothing made for a start that ends at once.
        QVERIFY(!QFile::exists(prefix.dir.path() + QStringLiteral("/xdg")));
    }

    // Kontaktei takes files to import: made absolute against the folder the
    // program was started in, before the table's folder becomes the working
    // directory; options are still checked, and a program that takes no
    // files refuses them.
    void filesOnTheCommandLine()
    {
        Restore restore;
        Prefix prefix;
        QTemporaryDir elsewhere;
        qputenv("XDG_DATA_HOME", QFile::encodeName(prefix.dir.path() + QStringLiteral("/xdg")));
        const QString started = QDir::currentPath();
        const auto start =
            widgets::data::settle({QStringLiteral("Kontaktei"), QStringLiteral("karte.vcf"), QStringLiteral("--dir"),
                                   elsewhere.path(), QStringLiteral("/tmp/b.csv")},
                                  prefix.bin(), QStringLiteral("Kontaktei"), true);
        QCOMPARE(start.error, QString());
        QCOMPARE(start.files, (QStringList{started + QStringLiteral("/karte.vcf"), QStringLiteral("/tmp/b.csv")}));
        QCOMPARE(QDir::currentPath(), elsewhere.path());
        QDir::setCurrent(restore.cwd);

        const auto unknown =
            widgets::data::settle({QStringLiteral("Kontaktei"), QStringLiteral("karte.vcf"), QStringLiteral("-x")},
                                  prefix.bin(), QStringLiteral("Kontaktei"), true);
        QVERIFY(unknown.argumentError);
        QVERIFY2(unknown.error.contains(
                     QStringLiteral("Unbekannte Angabe „-x“.\nAufruf: Kontaktei [--dir ORDNER] [DATEI.vcf ...]")),
                 qPrintable(unknown.error));
        const auto converter = widgets::data::settle({QStringLiteral("Umwandlung"), QStringLiteral("karte.vcf")},
                                                     prefix.bin(), QStringLiteral("Umwandlung"));
        QVERIFY(converter.argumentError);
        QVERIFY(converter.files.isEmpty());
    }

    // A folder the user cannot write (not testable as root, who writes anyway).
    void unwritableDir()
    {
        if (::geteuid() == 0) QSKIP("root writes into read-only folders");
        Restore restore;
        Prefix prefix;
        QTemporaryDir locked;
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
        const auto start = widgets::data::settle({QStringLiteral("Kontaktei"), QStringLiteral("--dir"), locked.path()},
                                                 prefix.bin(), QStringLiteral("Kontaktei"));
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(start.error.startsWith(QStringLiteral("In den Ordner „")), qPrintable(start.error));
        QVERIFY(start.argumentError);
    }
};

QTEST_GUILESS_MAIN(TestDataPlace)
#include "test_data_place.moc"
