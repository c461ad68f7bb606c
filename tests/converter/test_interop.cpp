// An old-layout table written by another engine (Free Pascal's TDbf, with
// index files on the plain fields) converted here and then opened as the
// main program opens it.
#include "converter_support.h"

#include <QProcess>
#include <QStandardPaths>

using namespace kt_test;

class TestInterop : public QObject {
    Q_OBJECT

private slots:
    void tdbfTableConverted();
};

void TestInterop::tdbfTableConverted()
{
    // Without the Free Pascal compiler the writer of the old table cannot be built, so the test is
    // skipped rather than failed.
    if (QStandardPaths::findExecutable("fpc").isEmpty()) QSKIP("fpc is not installed");
    QTemporaryDir build;
    QProcess fpc;
    // The -FE option puts the built program into the temporary build folder, where it is run below
    // by its base name, and -v0 keeps the compiler quiet.
    fpc.start("fpc", {"-v0", "-FE" + build.path(), QStringLiteral(KT_TEST_DATA "/tdbf_oldlayout.pas")});
    QVERIFY(fpc.waitForFinished(120000));
    // A failed build puts the compiler's standard output into the failure message.
    QVERIFY2(fpc.exitCode() == 0, fpc.readAll().constData());

    WorkDir dir;
    QProcess writer;
    // The Pascal writer takes the work folder as its only argument and writes the old-layout table
    // and its index files there.
    writer.start(build.path() + "/tdbf_oldlayout", {dir.path()});
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);
    makeNewTable();

    // 40 addresses, every third from the second deleted by TDbf.
    std::vector<std::string> expected;
    const char* names[] = {"Schmidt",  "meier", "Zander",  "becker", "Wagner",
                           "Hoffmann", "adler", "Neumann", "krause", "Fuchs"};
    // Rows whose position leaves remainder 1 when divided by 3 (1, 4, …, 37) are the deleted ones,
    // so 27 of the 40 stay; row 2, for example, is "Zander02".
    for (int i = 0; i < 40; ++i)
        if (i % 3 != 1) expected.push_back(names[i % 10] + QString::asprintf("%02d", i).toStdString());
    // Upper-cased comparison sorts "adler06" between "Zander" and "becker" names without regard to
    // case.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).toUpper() < QString::fromStdString(b).toUpper();
    });

    widgets::ScriptedDialogs dialogs;
    {
        // The inner block ends the program before the converted files are checked and opened
        // again.
        Program p;
        // Before any conversion the grid shows only the 27 live rows.
        QCOMPARE(p.form1->DBGrid2->model()->rowCount(), int(expected.size()));
        p.form1->show();
        p.form1->Button2Click();
    }
    expectConverted(dialogs, expected);

    // Every field taken over by position.
    table::Table t;
    t.setTableName(std::string(cat::kTableFile));
    t.setIndexFiles(fileNames(cat::kIndexFiles));
    t.setIndexName("NAME.NDX");
    t.open();
    // Row 2's other fields all carry the number 2, so each value shows that the field kept its
    // position.
    QVERIFY(t.locate("NAME", "Zander02"));
    QCOMPARE(t.text("VORNAME"), std::string("Vorname2"));
    QCOMPARE(t.text("STRASSE"), std::string("Weg 2"));
    QCOMPARE(t.text("PLZ"), std::string("10002"));
    QCOMPARE(t.text("ORT"), std::string("Ort2"));
    QCOMPARE(t.text("TEL"), std::string("0302"));
    QCOMPARE(t.text("E_MAIL"), std::string("a2@example.org"));
    QCOMPARE(t.text("RES1"), std::string());
}

QTEST_MAIN(TestInterop)
#include "test_interop.moc"
