// The address list's layout as a plain function: grid geometry from the
// printer's quantities, the page count, which address lands in which cell,
// the line texts, and the painting's clipping at the cell edges.
#include "app/list_layout.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace listprint;

namespace {

// The printer for the worked example: 600 dpi both ways, a 203 x 289 mm page, 100-dot offsets and
// a 96 dpi screen. workedGeometry's numbers come from these values.
Printer worked()
{
    Printer p;
    p.dpiX = p.dpiY = 600;
    p.widthMm = 203;
    p.heightMm = 289;
    p.offX = p.offY = 100;
    p.screenDpi = 96;
    return p;
}

ListOptions designOptions()
{
    ListOptions o;
    o.font.height = -11; // the dialog's design font
    return o;
}

// Rows are 0-based, so row 0 yields "Name1", "Vorname1" and "01", matching the 1-based texts the
// tests search for.
Address numbered(long row)
{
    Address a;
    a[2] = QStringLiteral("Name%1").arg(row + 1);    // NAME
    a[3] = QStringLiteral("Vorname%1").arg(row + 1); // VORNAME
    a[8] = QStringLiteral("0%1").arg(row + 1);       // TEL
    return a;
}

// Builds count records, each made by numbered from its row index.
Addresses many(long count) { return {count, numbered}; }

} // namespace

class TestListLayout : public QObject {
    Q_OBJECT
private slots:
    void rounding();
    void workedGeometry();
    void marginsUseRoundedDotsPerMillimetre_data();
    void marginsUseRoundedDotsPerMillimetre();
    void positiveFontHeightPrintsDownward();
    void pageCount_data();
    void pageCount();
    void fromPageStartsWithItsFirstAddress();
    void lineTexts();
    void onlyTelephone();
    void allSwitchesOff();
    void largeFontIsCutAtTheCellsBottomEdge();
};

void TestListLayout::rounding()
{
    // roundEven sends halves to the even neighbour (6.5 to 6, 97.5 to 98), while roundAway sends
    // them away from zero (6.5 to 7, -6.5 to -7). Other values round to the nearest whole number.
    QCOMPARE(roundEven(97.5), 98L);
    QCOMPARE(roundEven(6.5), 6L);
    QCOMPARE(roundEven(-6.5), -6L);
    QCOMPARE(roundEven(938.9), 939L);
    QCOMPARE(roundAway(6.5), 7L);
    QCOMPARE(roundAway(-6.5), -7L);
    QCOMPARE(roundAway(8.25), 8L);
}

void TestListLayout::workedGeometry()
{
    const Grid g = grid(worked(), designOptions());
    QCOMPARE(g.cellWidth, 939L);
    QCOMPARE(g.cellHeight, 673L);
    // 120 dots is 5 x 24, where 24 is the rounded dots per millimetre at 600 dpi.
    QCOMPARE(g.marginX, 120L);
    QCOMPARE(g.marginY, 120L);
    // The design height -11 on the 96 dpi screen is 11 x 72 / 96 = 8.25 points, which the expected
    // 8 points matches after rounding.
    QCOMPARE(g.lineHeight, 67L); // 8 points at 600 dpi
    QCOMPARE(g.fontHeight, -67L);
    // cell(1, 2) is row 1, column 2. Its left edge is 2 x 939 = 1878 and its top is 1 x 673 = 673,
    // and the rectangle ends one dot before the next cell.
    QCOMPARE(g.cell(1, 2), QRect(QPoint(1878, 673), QPoint(2817 - 1, 1346 - 1)));

    // Row 2, column 3 holds the 8th address on the first page.
    const Page page = layoutPage(g, designOptions(), many(20), 1);
    const auto it = std::find_if(page.texts.begin(), page.texts.end(),
                                 [](const TextOp& op) { return op.text == QStringLiteral("Vorname8 Name8"); });
    QVERIFY(it != page.texts.end());
    // The cell's top left (1878, 673) plus the 120-dot margins gives (1998, 793). Index 7 landing
    // at row 1, column 2 shows that rows of five fill left to right.
    QCOMPARE(it->at, QPoint(1998, 793));
    QCOMPARE(it->clip, g.cell(1, 2));
    // The next line one font height below.
    QCOMPARE((it + 1)->at, QPoint(1998, 793 + 67));
}

void TestListLayout::marginsUseRoundedDotsPerMillimetre_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<long>("dotsPerMm");
    // 300 / 25.4 = 11.8 rounds to 12, and 1200 / 25.4 = 47.2 rounds to 47.
    QTest::newRow("300") << 300.0 << 12L;
    QTest::newRow("600") << 600.0 << 24L;
    QTest::newRow("1200") << 1200.0 << 47L;
}

void TestListLayout::marginsUseRoundedDotsPerMillimetre()
{
    QFETCH(double, dpi);
    QFETCH(long, dotsPerMm);
    Printer p = worked();
    p.dpiX = p.dpiY = dpi;
    ListOptions o;
    o.marginLeft = 3;
    o.marginTop = 1;
    const Grid g = grid(p, o);
    // At 600 dpi, 3 mm must be 3 x 24 = 72 dots, not 3 x 23.6 = 70.9 rounded.
    QCOMPARE(g.marginX, 3 * dotsPerMm);
    QCOMPARE(g.marginY, dotsPerMm);
}

void TestListLayout::positiveFontHeightPrintsDownward()
{
    ListOptions o; // the stored default: height +8
    QCOMPARE(o.font.height, 8);
    const Grid g = grid(worked(), o);
    // 6 points at 600 dpi is 6 x 600 / 72 = 50 dots.
    QCOMPARE(g.fontHeight, 50L); // -6 points: a cell height of 50 dots
    QCOMPARE(g.lineHeight, 50L);
    const Page page = layoutPage(g, o, many(1), 1);
    QVERIFY(page.texts.size() >= 2);
    QCOMPARE(page.texts[1].at.y() - page.texts[0].at.y(), 50);
}

void TestListLayout::pageCount_data()
{
    QTest::addColumn<long>("records");
    QTest::addColumn<long>("pages");
    // Pages hold 50 addresses: 50 fit on one page, 51 need two, 101 need three, and no records
    // means no pages.
    QTest::newRow("empty") << 0L << 0L;
    QTest::newRow("one") << 1L << 1L;
    QTest::newRow("N") << 50L << 1L;
    QTest::newRow("N + 1") << 51L << 2L;
    QTest::newRow("101") << 101L << 3L;
}

void TestListLayout::pageCount()
{
    QFETCH(long, records);
    QFETCH(long, pages);
    QCOMPARE(listprint::pageCount(records, ListOptions{}), pages);
}

void TestListLayout::fromPageStartsWithItsFirstAddress()
{
    const ListOptions o = designOptions();
    const Grid g = grid(worked(), o);
    const Page second = layoutPage(g, o, many(101), 2);
    // Page 2 starts with address (2 - 1) x 50 + 1 = 51 in the top left cell.
    QCOMPARE(second.texts.front().text, QStringLiteral("Vorname51 Name51"));
    QCOMPARE(second.texts.front().clip, g.cell(0, 0));
    // The last page holds the 101st address alone, in the top left cell.
    const Page third = layoutPage(g, o, many(101), 3);
    QCOMPARE(third.texts.front().text, QStringLiteral("Vorname101 Name101"));
    for (const TextOp& op : third.texts) QCOMPARE(op.clip, g.cell(0, 0));
    // One address: one cell filled, 49 empty.
    const Page only = layoutPage(g, o, many(1), 1);
    // The single address produces 6 lines, all in its cell; the empty cells add none.
    QCOMPARE(only.texts.size(), size_t(6));
    QVERIFY(layoutPage(g, o, many(0), 1).texts.empty());
}

void TestListLayout::lineTexts()
{
    Address a;
    const char* texts[15] = {"Herrn", "Dr.",   "Müller",  "Jürgen",      "Hauptstraße",
                             "12a",   "80331", "München", "089 1",       "0171 2",
                             "089 3", "089 4", "j@x.de",  "Deutschland", "24.12.1960"};
    for (int i = 0; i < 15; ++i) a[i] = QString::fromUtf8(texts[i]);
    ListOptions o;
    o.lines.fill(true);
    // With every switch on, 15 fields give 12 lines. The third field comes before the fourth in
    // one joined line, and street with number and postcode with town are joined by one blank.
    QCOMPARE(cellLines(a, o),
             QStringList({"Herrn", "Dr.", QString::fromUtf8("Jürgen Müller"), QString::fromUtf8("Hauptstraße 12a"),
                          QString::fromUtf8("80331 München"), "Telefon: 089 1", "Handy: 0171 2", "Tel. Dienst: 089 3",
                          "FAX: 089 4", "E-Mail: j@x.de", "Deutschland", "Geb.-Tag: 24.12.1960"}));
    // Empty fields keep their slots, labels and the joining blank.
    QCOMPARE(cellLines(Address{}, o), QStringList({"", "", " ", " ", " ", "Telefon: ", "Handy: ", "Tel. Dienst: ",
                                                   "FAX: ", "E-Mail: ", "", "Geb.-Tag: "}));
}

void TestListLayout::onlyTelephone()
{
    ListOptions o = designOptions();
    o.lines.fill(false);
    // Switch 5 gives the "Telefon: ..." line, the sixth in cellLines' output.
    o.lines[5] = true;
    const Grid g = grid(worked(), o);
    const Page page = layoutPage(g, o, many(50), 1);
    // That gives one line in each of the 50 cells, in address order, each at its cell's top left
    // plus the 120-dot margins.
    QCOMPARE(page.texts.size(), size_t(50));
    for (size_t i = 0; i < page.texts.size(); ++i) {
        const TextOp& op = page.texts[i];
        QCOMPARE(op.text, QStringLiteral("Telefon: 0%1").arg(i + 1));
        QCOMPARE(op.at, op.clip.topLeft() + QPoint(120, 120));
    }
}

void TestListLayout::allSwitchesOff()
{
    ListOptions o;
    o.lines.fill(false);
    const Grid g = grid(worked(), o);
    // With nothing drawn, pageCount still counts 101 records as 3 pages.
    QVERIFY(layoutPage(g, o, many(101), 1).texts.empty());
    // The pages are still there to be ejected.
    QCOMPARE(listprint::pageCount(101, o), 3L);
}

void TestListLayout::largeFontIsCutAtTheCellsBottomEdge()
{
    // Two cells one above the other; the upper one's address in a font far
    // too large: nothing of it may reach the lower cell.
    ListOptions o;
    // One column of two rows with no margins. The image below is sized from the grid, so each cell
    // maps onto its own band of pixels.
    o.columns = 1;
    o.rows = 2;
    o.marginLeft = o.marginTop = 0;
    o.font.height = -40;
    o.font.colour = 0;
    o.lines.fill(true);
    Printer p;
    p.dpiX = p.dpiY = 96;
    p.widthMm = 100;
    p.heightMm = 60;
    const Grid g = grid(p, o);
    QImage image(int(g.cellWidth), int(2 * g.cellHeight), QImage::Format_RGB32);
    image.fill(Qt::white);
    Address a;
    // Every field is filled with wide letters so each line overflows the cell.
    for (QString& field : a) field = QStringLiteral("WWWWWWWW");
    {
        // The painter is scoped so that painting ends before the pixels are read.
        QPainter painter(&image);
        // The source holds one record and returns a whatever row is asked for.
        paintPage(painter, g, o, layoutPage(g, o, {1, [&a](long) { return a; }}, 1));
    }
    auto inked = [&image](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
        return false;
    };
    // Some ink must land in the upper cell, so the test cannot pass by drawing nothing.
    QVERIFY(inked(0, int(g.cellHeight)));
    // No pixel from cellHeight down, which is the whole lower cell, may be touched.
    QVERIFY(!inked(int(g.cellHeight), image.height()));
}

// QTEST_MAIN supplies main(), which runs every slot; the moc include supplies this class's
// meta-object code.
QTEST_MAIN(TestListLayout)
#include "test_list_layout.moc"
