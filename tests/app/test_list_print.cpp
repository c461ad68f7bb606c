// "&Liste drucken" on a real QPrinter writing PDF files: the page range the
// print dialog offers, the pages printed, the text positions against the
// layout function (read back with pdftotext -bbox), the cursor afterwards,
// the preview, an empty table and a cancelled dialog; the progress box of a
// long list that ends printing or the preview, with the main window left on
// its record; and the file each kind of job offers.
#include "app/optio_liste.h"
#include "app_support.h"
#include "pdf_support.h"

#include <QCheckBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

std::vector<Record> numbered(int count)
{
    std::vector<Record> r;
    for (int i = 1; i <= count; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        r.push_back(
            {{"NAME", "N" + n}, {"VORNAME", "V" + n}, {"ORT", "O" + QString::number(1000 - i)}, {"TEL", "0" + n}});
    }
    return r;
}

widgets::ScriptedDialogs::Answer printInto(const QString& file, int from = 0, int to = 0)
{
    widgets::ScriptedDialogs::Answer a;
    a.printFile = file;
    a.fromPage = from;
    a.toPage = to;
    return a;
}

} // namespace

class TestListPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesTwoToThreeOfAHundredAndOne();
    void orderOfTheSearchField();
    void allSwitchesOffStillEjectsPages();
    void preview();
    void cancelledDialogPrintsNothing();
    void emptyTableOffersNoPages();
    void longListShowsProgressAndCanBeEnded_data();
    void longListShowsProgressAndCanBeEnded();
    void eachJobOffersItsOwnFile();
};

void TestListPrint::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is missing (poppler-utils, scripts/setup-debian.sh)");
}

void TestListPrint::pagesTwoToThreeOfAHundredAndOne()
{
    Environment env;
    makeTable(env.work.path(), numbered(101));
    auto w = env.start();
    TForm6 options;
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);
    const QString pdf = env.workFile(QStringLiteral("liste.pdf"));
    env.dialogs.push(printInto(pdf, 2, 3));
    QTest::keyClick(w->Edit1, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(env.dialogs.calls(Kind::Error).size(), 0);
    const auto prints = env.dialogs.calls(Kind::Print);
    QCOMPARE(prints.size(), 1);
    QCOMPARE(prints[0].print.minPage, 1);
    QCOMPARE(prints[0].print.maxPage, 3);
    QCOMPARE(pdfPages(pdf), 2);
    // Back on the first record.
    QCOMPARE(w->Table1.currentRow(), 0L);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("N001"));

    // The 51st address opens the first printed page, where the layout puts it.
    QPrinter reference(QPrinter::HighResolution);
    reference.setOutputFormat(QPrinter::PdfFormat);
    const listprint::Printer device = listprint::printerOf(reference, reference.resolution(), 96);
    const listprint::Grid g = listprint::grid(device, options.options());
    const double toPoints = 72.0 / reference.resolution();
    const QRect paint = reference.pageLayout().paintRectPixels(reference.resolution());
    const auto words = pdfWords(pdf);
    QVERIFY(!words.empty());
    QCOMPARE(words.front().text, QStringLiteral("V051"));
    QCOMPARE(words.front().page, 1);
    QVERIFY2(qAbs(words.front().xMin - (paint.left() + g.marginX) * toPoints) < 1.5,
             qPrintable(QString::number(words.front().xMin)));
    QVERIFY2(qAbs(words.front().yMin - (paint.top() + g.marginY) * toPoints) < 2.0,
             qPrintable(QString::number(words.front().yMin)));
    // Row 2, column 3 of that page: the 58th address, at its cell's margin.
    const auto it =
        std::find_if(words.begin(), words.end(), [](const Word& wd) { return wd.text == QStringLiteral("V058"); });
    QVERIFY(it != words.end());
    QCOMPARE(it->page, 1);
    QVERIFY(qAbs(it->xMin - (paint.left() + 2 * g.cellWidth + g.marginX) * toPoints) < 1.5);
    QVERIFY(qAbs(it->yMin - (paint.top() + g.cellHeight + g.marginY) * toPoints) < 2.0);
    // The last page holds the 101st address alone.
    QCOMPARE(words.back().page, 2);
    QCOMPARE(std::count_if(words.begin(), words.end(),
                           [](const Word& wd) { return wd.page == 2 && wd.text.startsWith('V'); }),
             1);
}

void TestListPrint::orderOfTheSearchField()
{
    Environment env;
    makeTable(env.work.path(), numbered(3));
    auto w = env.start();
    TForm6 options;
    action(*w, "Ort2")->trigger();
    const QString pdf = env.workFile(QStringLiteral("ort.pdf"));
    env.dialogs.push(printInto(pdf));
    action(*w, "Listedrucken1")->trigger();
    const auto words = pdfWords(pdf);
    QVERIFY(!words.empty());
    QCOMPARE(words.front().text, QStringLiteral("V003")); // ORT O997 first
    QCOMPARE(current(*w, "NAME"), QStringLiteral("N003"));
}

void TestListPrint::allSwitchesOffStillEjectsPages()
{
    Environment env;
    makeTable(env.work.path(), numbered(101));
    auto w = env.start();
    TForm6 options;
    for (QCheckBox* box : options.CheckBoxes) box->setChecked(false);
    const QString pdf = env.workFile(QStringLiteral("leer.pdf"));
    env.dialogs.push(printInto(pdf));
    action(*w, "Listedrucken1")->trigger();
    QCOMPARE(pdfPages(pdf), 3);
    QVERIFY(pdfWords(pdf).empty());
}

void TestListPrint::preview()
{
    Environment env;
    makeTable(env.work.path(), numbered(60));
    auto w = env.start();
    TForm6 options;
    const QString pdf = env.workFile(QStringLiteral("vorschau.pdf"));
    auto answer = printInto(pdf);
    answer.preview = true;
    env.dialogs.push(answer);
    action(*w, "Listedrucken1")->trigger();
    QCOMPARE(env.dialogs.calls(Kind::Preview).size(), 1);
    QVERIFY(env.dialogs.calls(Kind::Print)[0].print.offerPreview);
    // The preview paints the same pages.
    QCOMPARE(pdfPages(pdf), 2);
    QCOMPARE(pdfWords(pdf).front().text, QStringLiteral("V001"));
}

void TestListPrint::cancelledDialogPrintsNothing()
{
    Environment env;
    makeTable(env.work.path(), numbered(5));
    auto w = env.start();
    TForm6 options;
    w->DBNavigator1->btnClick(widgets::DBNavigator::Last);
    env.dialogs.answer(false);
    action(*w, "Listedrucken1")->trigger();
    QCOMPARE(env.dialogs.calls(Kind::Print).size(), 1);
    QCOMPARE(current(*w, "NAME"), QStringLiteral("N005"));
    QCOMPARE(QDir(env.work.path()).entryList({QStringLiteral("*.pdf")}).size(), 0);
}

void TestListPrint::emptyTableOffersNoPages()
{
    Environment env;
    makeTable(env.work.path(), {});
    auto w = env.start();
    TForm6 options;
    action(*w, "Listedrucken1")->trigger();
    QCOMPARE(env.dialogs.calls(Kind::Print).size(), 0);
    const auto infos = env.dialogs.calls(Kind::Information);
    QCOMPARE(infos.size(), 1);
    QVERIFY(infos[0].text.contains(QStringLiteral("keine Adresse")));
    QCOMPARE(env.dialogs.pendingAnswers(), 0);
}

void TestListPrint::longListShowsProgressAndCanBeEnded_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("endAt"); // 0: not ended
    QTest::newRow("preview ended") << true << 5;
    QTest::newRow("preview whole") << true << 0;
    QTest::newRow("printing ended") << false << 5;
    QTest::newRow("printing whole") << false << 0;
}

void TestListPrint::longListShowsProgressAndCanBeEnded()
{
    QFETCH(bool, preview);
    QFETCH(int, endAt);
    Environment env;
    makeTable(env.work.path(), numbered(25));
    auto w = env.start();
    TForm6 options;
    options.SpinEdit1->setValue(1); // one address a page: 25 pages
    options.SpinEdit2->setValue(1);
    QTest::keyClicks(w->Edit1, QStringLiteral("N010"));
    QCOMPARE(current(*w, "NAME"), QStringLiteral("N010"));
    const long row = w->Table1.currentRow();
    const QString pdf = env.workFile(QStringLiteral("lang.pdf"));
    auto answer = printInto(pdf);
    answer.preview = preview;
    env.dialogs.push(answer);
    env.dialogs.cancelProgressAt(endAt);
    QList<long> rows;
    env.dialogs.onStep = [&](int) { rows << w->Table1.currentRow(); };
    action(*w, "Listedrucken1")->trigger();

    QCOMPARE(env.dialogs.calls(Kind::Error).size(), 0);
    const auto boxes = env.dialogs.calls(Kind::Progress);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("Liste drucken"));
    QCOMPARE(boxes[0].maximum, 25);
    QCOMPARE(rows.size(), endAt ? endAt : 25);
    // The main window stays on its record while the pages are made.
    QCOMPARE(rows, QList<long>(rows.size(), row));
    if (preview) {
        QCOMPARE(env.dialogs.calls(Kind::Preview).size(), 1);
        QCOMPARE(env.dialogs.calls(Kind::Preview)[0].ended, endAt > 0);
        // Looking at the pages prints nothing: the record stays current.
        QCOMPARE(current(*w, "NAME"), QStringLiteral("N010"));
    } else {
        // A printout ends on the first record; one ended by the user leaves
        // no half file.
        QCOMPARE(current(*w, "NAME"), QStringLiteral("N001"));
        QCOMPARE(QFile::exists(pdf), endAt == 0);
        if (!endAt) QCOMPARE(pdfPages(pdf), 25);
    }
}

void TestListPrint::eachJobOffersItsOwnFile()
{
    Environment env;
    makeTable(env.work.path(), numbered(3));
    QDir(env.work.path()).mkdir(QStringLiteral("export"));
    const QString folder = env.workFile(QStringLiteral("export"));
    writeIni("[Daten]\r\nDir=" + QFile::encodeName(folder) + "\r\n");
    auto w = env.start();
    TForm6 options;
    // The list into a file of the user's choice.
    const QString mine = env.workFile(QStringLiteral("meine-liste.pdf"));
    env.dialogs.push(printInto(mine));
    action(*w, "Listedrucken1")->trigger();
    QVERIFY(QFile::exists(mine));
    // The envelope does not offer that file but its own, in the export folder.
    env.dialogs.answer(false);
    action(*w, "A6Umschlag1")->trigger();
    env.dialogs.answer(false);
    action(*w, "Listedrucken1")->trigger();
    const auto prints = env.dialogs.calls(Kind::Print);
    QCOMPARE(prints.size(), 3);
    QCOMPARE(prints[1].text, folder + QStringLiteral("/Briefumschlag.pdf"));
    QCOMPARE(prints[2].text, folder + QStringLiteral("/Adressliste.pdf"));
    // Offered, never written unasked.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
}

QTEST_MAIN(TestListPrint)
#include "test_list_print.moc"
