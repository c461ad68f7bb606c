// The four envelope commands on a real QPrinter writing PDF files: the text
// positions against the layout function (read back with pdftotext -bbox),
// the orientation, the stored sender switch against the dialog's unconfirmed
// one, margins taken unconfirmed, the active sender from the menu, the
// recipient from the edit boxes, the preview and a cancelled dialog.
#include "app/optio_umschlag.h"
#include "app_support.h"
#include "pdf_support.h"

#include "widgets/spinedit.h"

#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

const QByteArray kSenders = "[Benutzer1]\r\nName=Anna Alt\r\nStrasse=Amselweg 1\r\nOrt=11111 Aue\r\n"
                            "[Benutzer2]\r\nName=Bernd Berg\r\nStrasse=Birkenweg 2\r\nOrt=22222 Bach\r\n";

const Record kErika{{"VORNAME", "Erika"}, {"NAME", "Muster"},     {"STRASSE", "Hauptweg"}, {"NR", "7a"},
                    {"PLZ", "12345"},     {"ORT", "Musterstadt"}, {"ANRED", "Frau"},       {"LAND", "Deutschland"}};

widgets::ScriptedDialogs::Answer printInto(const QString& file)
{
    widgets::ScriptedDialogs::Answer a;
    a.printFile = file;
    return a;
}

const Word* find(const std::vector<Word>& words, const QString& text)
{
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// Where the layout puts a text on a PDF page of the given orientation, in
// points from the paper's top left corner.
QPointF expectedAt(const envelope::Text& text, QPageLayout::Orientation orientation)
{
    QPrinter reference(QPrinter::HighResolution);
    reference.setOutputFormat(QPrinter::PdfFormat);
    reference.setPageOrientation(orientation);
    const int dpi = reference.resolution();
    const QRect paint = reference.pageLayout().paintRectPixels(dpi);
    const QRect full = reference.pageLayout().fullRectPixels(dpi);
    const double toPoints = 72.0 / dpi;
    return {(paint.left() - full.left() + text.at.x() * dpi / 254.0) * toPoints,
            (paint.top() - full.top() - text.at.y() * dpi / 254.0) * toPoints};
}

envelope::Sheet referenceSheet(const envelope::Format& format, bool printSender, QPageLayout::Orientation orientation)
{
    QPrinter reference(QPrinter::HighResolution);
    reference.setOutputFormat(QPrinter::PdfFormat);
    reference.setPageOrientation(orientation);
    const envelope::Sender sender{QStringLiteral("Anna Alt"), QStringLiteral("Amselweg 1"),
                                  QStringLiteral("11111 Aue")};
    const envelope::Recipient r{QStringLiteral("Erika"), QStringLiteral("Muster"), QStringLiteral("Hauptweg"),
                                QStringLiteral("7a"),    QStringLiteral("12345"),  QStringLiteral("Musterstadt")};
    return envelope::printSheet(format, printSender, sender, r, envelope::deviceOf(reference, reference.resolution()));
}

// Every text's first word stands where the layout puts it.
void compareWithLayout(const QString& pdf, const envelope::Sheet& sheet, QPageLayout::Orientation o)
{
    const std::vector<Word> words = pdfWords(pdf);
    QVERIFY(!words.empty());
    for (const envelope::Text& t : sheet.texts) {
        const QString first = t.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (first.isEmpty()) continue;
        const Word* w = find(words, first);
        QVERIFY2(w, qPrintable(first));
        const QPointF at = expectedAt(t, o);
        const QString where = QStringLiteral("%1 at %2, %3, expected %4, %5")
                                  .arg(first)
                                  .arg(w->xMin)
                                  .arg(w->yMin)
                                  .arg(at.x())
                                  .arg(at.y());
        QVERIFY2(qAbs(w->xMin - at.x()) < 1.5, qPrintable(where));
        QVERIFY2(qAbs(w->yMin - at.y()) < 2.5, qPrintable(where));
    }
}

QStringList texts(const QString& pdf)
{
    QStringList r;
    for (const Word& w : pdfWords(pdf)) r << w.text;
    return r;
}

// The main window over one address with two stored senders, and the
// envelope options dialog, as at program start.
struct Desk {
    explicit Desk(const Record& address = kErika)
    {
        makeTable(env.work.path(), {address});
        writeIni(kSenders);
        w = env.start();
        options = std::make_unique<TForm9>();
    }
    // Runs an envelope command with the print dialog answered by a PDF file.
    QString print(const char* item, const char* file, bool preview = false)
    {
        const QString pdf = env.workFile(QString::fromLatin1(file));
        auto answer = printInto(pdf);
        answer.preview = preview;
        env.dialogs.push(answer);
        action(*w, item)->trigger();
        return pdf;
    }

    Environment env;
    std::unique_ptr<TForm1> w;
    std::unique_ptr<TForm9> options;
};

} // namespace

class TestEnvelopePrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void a6AsTheLayoutPutsIt();
    void a4AcrossTheSheet();
    void storedSwitchDecidesTheSender();
    void unconfirmedMarginsAndTheMenuSender();
    void recipientFromTheEditBoxes();
    void previewAndCancel();
};

void TestEnvelopePrint::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is missing (poppler-utils, scripts/setup-debian.sh)");
}

void TestEnvelopePrint::a6AsTheLayoutPutsIt()
{
    Desk desk;
    const QString pdf = desk.print("A6Umschlag1", "a6.pdf");
    QCOMPARE(desk.env.dialogs.calls(Kind::Error).size(), 0);
    QCOMPARE(desk.env.dialogs.calls(Kind::Print).size(), 1);
    QVERIFY(desk.env.dialogs.calls(Kind::Print)[0].print.offerPreview);
    QCOMPARE(pdfPages(pdf), 1);
    const QSizeF page = pdfPageSize(pdf);
    QVERIFY(page.height() > page.width());
    QCOMPARE(texts(pdf), (QStringList{"Abs.:", "Anna", "Alt", "Amselweg", "1", "11111", "Aue", "An", "Erika", "Muster",
                                      "Hauptweg", "7a", "12345", "Musterstadt"}));
    compareWithLayout(pdf, referenceSheet(envelope::defaultFormat(envelope::A6), true, QPageLayout::Portrait),
                      QPageLayout::Portrait);
}

void TestEnvelopePrint::a4AcrossTheSheet()
{
    Desk desk;
    const QString pdf = desk.print("A4Umschlag1", "a4.pdf");
    const QSizeF page = pdfPageSize(pdf);
    QVERIFY2(page.width() > page.height(), qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    compareWithLayout(pdf, referenceSheet(envelope::defaultFormat(envelope::A4), true, QPageLayout::Landscape),
                      QPageLayout::Landscape);
    // The printer's own orientation is back for the next job.
    QCOMPARE(desk.w->printDialogPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

void TestEnvelopePrint::storedSwitchDecidesTheSender()
{
    Desk desk;
    // Unchecked but not confirmed: the sender is still printed.
    desk.options->CheckBoxes[2]->setChecked(false);
    QVERIFY(texts(desk.print("A5Umschlag1", "a5.pdf")).contains(QStringLiteral("Abs.:")));
    // Stored: no sender block, the recipient where it was.
    desk.options->show();
    desk.options->CheckBoxes[2]->setChecked(false);
    desk.options->Button1->click();
    QCOMPARE(desk.env.ini().readBool("Umschlag", "CheckBox3", true), false);
    const QString stored = desk.print("A5Umschlag1", "a5ohne.pdf");
    QCOMPARE(texts(stored).first(), QStringLiteral("An"));
    QVERIFY(!texts(stored).contains(QStringLiteral("Anna")));
    compareWithLayout(stored, referenceSheet(envelope::defaultFormat(envelope::A5), false, QPageLayout::Portrait),
                      QPageLayout::Portrait);
}

void TestEnvelopePrint::unconfirmedMarginsAndTheMenuSender()
{
    Desk desk;
    desk.options->SpinEdits[9]->setValue(150); // wide A6 recipient left
    desk.options->SpinEdits[7]->setValue(20);  // wide A6 sender left
    desk.w->N21->trigger();
    const QString pdf = desk.print("A6breiterUmschlag1", "breit.pdf");
    QVERIFY(texts(pdf).contains(QStringLiteral("Bernd")));
    QVERIFY(!texts(pdf).contains(QStringLiteral("Anna")));
    const std::vector<Word> words = pdfWords(pdf);
    const Word* an = find(words, QStringLiteral("An"));
    QVERIFY(an);
    QVERIFY2(qAbs(an->xMin - 150 * 72 / 25.4) < 1.5, qPrintable(QString::number(an->xMin)));
    const Word* abs = find(words, QStringLiteral("Abs.:"));
    QVERIFY(abs);
    QVERIFY2(qAbs(abs->xMin - 20 * 72 / 25.4) < 1.5, qPrintable(QString::number(abs->xMin)));
}

void TestEnvelopePrint::recipientFromTheEditBoxes()
{
    Record noFirstName = kErika;
    noFirstName["VORNAME"] = QString();
    Desk desk(noFirstName);
    // An unsaved edit is printed as it stands.
    QLineEdit* town = desk.w->fieldEdits[7];
    town->setFocus();
    town->selectAll();
    QTest::keyClicks(town, QStringLiteral("Neustadt"));
    const std::vector<Word> words = pdfWords(desk.print("A6Umschlag1", "ohne.pdf"));
    QVERIFY(find(words, QStringLiteral("Neustadt")));
    QVERIFY(!find(words, QStringLiteral("Musterstadt")));
    // The name line starts at the block's left edge, like "An".
    const Word* an = find(words, QStringLiteral("An"));
    const Word* name = find(words, QStringLiteral("Muster"));
    QVERIFY(an && name);
    QVERIFY2(qAbs(name->xMin - an->xMin) < 1.0, qPrintable(QString::number(name->xMin - an->xMin)));
    // Neither salutation nor country.
    QVERIFY(!find(words, QStringLiteral("Frau")));
    QVERIFY(!find(words, QStringLiteral("Deutschland")));
}

void TestEnvelopePrint::previewAndCancel()
{
    Desk desk;
    desk.env.dialogs.answer(false);
    action(*desk.w, "A6Umschlag1")->trigger();
    QCOMPARE(desk.env.dialogs.calls(Kind::Print).size(), 1);
    QCOMPARE(desk.env.dialogs.calls(Kind::Preview).size(), 0);
    QCOMPARE(QDir(desk.env.work.path()).entryList({QStringLiteral("*.pdf")}).size(), 0);

    const QString pdf = desk.print("A4Umschlag1", "vorschau.pdf", true);
    QCOMPARE(desk.env.dialogs.calls(Kind::Preview).size(), 1);
    // The preview paints the same sheet, across the paper.
    QVERIFY(pdfPageSize(pdf).width() > pdfPageSize(pdf).height());
    QVERIFY(texts(pdf).contains(QStringLiteral("Musterstadt")));
}

QTEST_MAIN(TestEnvelopePrint)
#include "test_envelope_print.moc"
