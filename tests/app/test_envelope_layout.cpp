// The envelope layout as plain functions: the printer positions in tenths of
// a millimetre (the 300 dpi example), the cell heights, the recipient's
// lines, the previews' reduced sizes and positions, colours and fonts from
// the font dialog, and what the painting puts on an image.
#include "app/envelope_layout.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace envelope;

// Registering Kind as a metatype lets reducedPreviewSizes_data use it as a QTest data column.
Q_DECLARE_METATYPE(envelope::Kind)

namespace {

// One anticipated text of a sheet: the font role it is drawn with, its position, and its text as
// UTF-8 so that umlauts and ß can be written literally.
struct Expected {
    Role role;
    int x, y;
    const char* text;
};

// The count is compared first, so on a mismatch QCOMPARE returns before the loop can index past
// the end of sheet.texts. The texts are then checked in order, and each failure message names the
// index and the actual text, plus the actual coordinates when only the position differs.
void compareSheet(const Sheet& sheet, const std::vector<Expected>& expected)
{
    QCOMPARE(sheet.texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Text& t = sheet.texts[i];
        const QString where = QStringLiteral("text %1 (%2)").arg(i).arg(t.text);
        QVERIFY2(t.role == expected[i].role, qPrintable(where));
        QVERIFY2(t.at == QPoint(expected[i].x, expected[i].y),
                 qPrintable(where + QStringLiteral(" at %1, %2").arg(t.at.x()).arg(t.at.y())));
        QCOMPARE(t.text, QString::fromUtf8(expected[i].text));
    }
}

// The fields run first name, surname, street, house number, postcode, town, as nameLine and
// streetLine join them into "Erika Muster" and "Hauptstraße 7a". fromUtf8 keeps the ß intact.
Recipient erika()
{
    return {QStringLiteral("Erika"), QStringLiteral("Muster"), QString::fromUtf8("Hauptstraße"),
            QStringLiteral("7a"),    QStringLiteral("12345"),  QStringLiteral("Musterstadt")};
}

// The sender's three lines (name, street, place) follow "Abs.:" on both printed sheets and
// previews.
Sender someSender() { return {QStringLiteral("Max Absender"), QStringLiteral("Weg 1"), QStringLiteral("99999 Ort")}; }

} // namespace

class TestEnvelopeLayout : public QObject {
    Q_OBJECT
private slots:
    void workedExampleAt300Dpi();
    void senderSwitchOffLeavesTheRecipient();
    void recipientLines_data();
    void recipientLines();
    void cellHeights_data();
    void cellHeights();
    void defaultsAndBounds();
    void reducedPreviewSizes_data();
    void reducedPreviewSizes();
    void previewPositionsOfTheA6Defaults();
    void previewRoundsHalvesToEven();
    void colourNumbers();
    void fontFromTheFontDialog();
    void previewPainting();
    void printedTextLandsAtItsMargin();
};

// The expected positions fit the A6 default margins in tenths of a millimetre less the printer
// offset: 50 dots at 300 dpi are 50 × 254 / 300 ≈ 42.3 tenths, so the 5 mm sender margin becomes
// 50 − 42.3 ≈ 8, and the 85 mm recipient margin becomes 808. The y values are negative.
void TestEnvelopeLayout::workedExampleAt300Dpi()
{
    Device d;
    d.dpiX = d.dpiY = 300;
    d.offX = d.offY = 50;
    const Sheet s = printSheet(defaultFormat(A6), true, someSender(), erika(), d);
    // These are the cell heights of the 8, 20 and 26 pt fonts, matching the cellHeight rows.
    QCOMPARE(s.sizes, (std::array<long, 3>{30, 75, 98}));
    // The sender lines step one 30-tenth cell and the recipient lines one 75-tenth cell. The
    // postcode and town row is placed by its own margins (55 mm left, 80 mm top), not by adding
    // cells below the street.
    compareSheet(s, {
                        {SenderFont, 8, -8, "Abs.:"},
                        {SenderFont, 8, -38, "Max Absender"},
                        {SenderFont, 8, -68, "Weg 1"},
                        {SenderFont, 8, -98, "99999 Ort"},
                        {NameFont, 808, -508, "An"},
                        {NameFont, 808, -583, "Erika Muster"},
                        {NameFont, 808, -658, "Hauptstraße 7a"},
                        // The postcode first: the town, drawn last, covers it where they meet.
                        {TownFont, 508, -758, "12345"},
                        {TownFont, 808, -758, "Musterstadt"},
                    });
}

// The switch given to printSheet decides, whatever f.sender says. Both calls run with Device{},
// and the expected positions are the A4 margins times ten, with no offset taken off.
void TestEnvelopeLayout::senderSwitchOffLeavesTheRecipient()
{
    Format f = defaultFormat(A4);
    // The sheet follows the switch it is given, not the dialog's box.
    f.sender = false;
    const Sheet on = printSheet(f, true, someSender(), erika(), Device{});
    QCOMPARE(on.texts.front().text, QStringLiteral("Abs.:"));
    QCOMPARE(on.texts.front().at, QPoint(50, -50));
    f.sender = true;
    const Sheet off = printSheet(f, false, someSender(), erika(), Device{});
    // With the sender dropped, five texts remain: "An", the name line, the street line, the
    // postcode and the town.
    QCOMPARE(off.texts.size(), size_t(5));
    QCOMPARE(off.texts.front().text, QStringLiteral("An"));
    // The A4 defaults put the recipient at 170 mm from the left and 130 mm from the top.
    QCOMPARE(off.texts.front().at, QPoint(1700, -1300));
}

// The second row shows the asymmetry of the two lines: an empty first name drops the blank before
// the surname, but an empty number still leaves the blank after the street.
void TestEnvelopeLayout::recipientLines_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("street");
    QTest::newRow("both") << "Erika"
                          << "7a"
                          << "Erika Muster" << QString::fromUtf8("Hauptstraße 7a");
    QTest::newRow("no first name, no number") << ""
                                              << ""
                                              << "Muster" << QString::fromUtf8("Hauptstraße ");
}

// The empty-record check does not depend on the row, so it runs once for each data row. Passing
// false for the sender keeps the sender lines out, so "An" comes first.
void TestEnvelopeLayout::recipientLines()
{
    QFETCH(QString, first);
    QFETCH(QString, number);
    Recipient r = erika();
    r.firstName = first;
    r.number = number;
    QTEST(nameLine(r), "name");
    QTEST(streetLine(r), "street");

    // No current record: "An", an empty name line, a single blank, and empty
    // postcode and town.
    const Sheet empty = printSheet(defaultFormat(A6), false, {}, Recipient{}, Device{});
    QStringList texts;
    for (const Text& t : empty.texts) texts << t.text;
    QCOMPARE(texts, (QStringList{"An", "", " ", "", ""}));
}

// Each height is the point size × 3.75 with halves rounded to even. For example, 8 gives 30 and 24
// gives 90 exactly, while 26 gives 97.5 and rounds up to the even 98.
void TestEnvelopeLayout::cellHeights_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<long>("height");
    QTest::newRow("sender 8 pt") << 8 << 30L;
    QTest::newRow("name 20 pt") << 20 << 75L;
    QTest::newRow("wide A6 town 24 pt") << 24 << 90L;
    QTest::newRow("town 26 pt, 97.5 to even") << 26 << 98L;
    QTest::newRow("10 pt, 37.5 to even") << 10 << 38L;
    QTest::newRow("18 pt, 67.5 to even") << 18 << 68L;
}

void TestEnvelopeLayout::cellHeights()
{
    QFETCH(int, points);
    QTEST(cellHeight(points), "height");
}

// Each margin array runs sender top, sender left, recipient top, recipient left, postcode left,
// town top, in millimetres. In every maximum array the top entries (0, 2, 5) share one bound and
// the left entries (1, 3, 4) share the other.
void TestEnvelopeLayout::defaultsAndBounds()
{
    QCOMPARE(defaultFormat(WideA6).margins, (std::array<int, 6>{5, 5, 55, 125, 90, 80}));
    QCOMPARE(defaultFormat(A5).margins, (std::array<int, 6>{5, 5, 85, 125, 90, 115}));
    QCOMPARE(maxMargins(A6), (std::array<int, 6>{112, 162, 112, 162, 162, 112}));
    QCOMPARE(maxMargins(A5), (std::array<int, 6>{240, 538, 240, 538, 538, 240}));
    QCOMPARE(maxMargins(A4), (std::array<int, 6>{226, 321, 226, 321, 321, 226}));
    const Format wide = defaultFormat(WideA6);
    QCOMPARE(wide.fonts[TownFont].size, 24);
    QVERIFY(wide.fonts[TownFont].bold);
    QVERIFY(!wide.fonts[NameFont].bold);
    QCOMPARE(wide.fonts[SenderFont].name, QStringLiteral("Arial"));
    // This stored number is also what the options dialog writes as Font1_Color when nothing was
    // changed.
    QCOMPARE(wide.fonts[SenderFont].colour, -2147483640);
    QVERIFY(wide.sender);
    // Only A4 is laid out in landscape.
    QVERIFY(landscape(A4));
    QVERIFY(!landscape(A6) && !landscape(WideA6) && !landscape(A5));
}

// Each reduced font size is points × scale / 4, halves to even, and the row names give the
// unrounded case. The scale is 2 for A6 (26 → 13), and 1.5 for wide A6, where the 20 pt name gives
// 7.5 → 8. It is also 1.5 for A5, whose 26 pt town gives 9.75 → 10. For A4 the scale is 1, and the
// town gives 6.5 → 6.
void TestEnvelopeLayout::reducedPreviewSizes_data()
{
    QTest::addColumn<envelope::Kind>("kind");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<std::array<long, 3>>("sizes");
    QTest::newRow("A6") << A6 << QSize(324, 224) << QPoint(8, 40) << std::array<long, 3>{4, 10, 13};
    QTest::newRow("wide A6, 7.5 to 8") << WideA6 << QSize(330, 165) << QPoint(8, 64) << std::array<long, 3>{3, 8, 9};
    QTest::newRow("A5, 9.75 to 10") << A5 << QSize(339, 240) << QPoint(2, 32) << std::array<long, 3>{3, 8, 10};
    // The position is where the preview sits in the dialog; the A5 one matches the Image3 label's
    // geometry checked in the options test.
    QTest::newRow("A4, 6.5 to 6") << A4 << QSize(321, 226) << QPoint(8, 42) << std::array<long, 3>{2, 5, 6};
}

void TestEnvelopeLayout::reducedPreviewSizes()
{
    QFETCH(envelope::Kind, kind);
    // The geometry's scale feeds previewSheet directly, so these sizes are what the dialog's
    // previews draw.
    const PreviewGeometry g = previewGeometry(kind);
    QTEST(g.image, "image");
    QTEST(g.position, "position");
    QTEST(previewSheet(defaultFormat(kind), someSender(), g.scale).sizes, "sizes");
}

// At 2 pixels per millimetre, the margins map to 10, 110, 170 and 160. Lines step 1.5 × the
// reduced size: 6 pixels for the 4 pt sender and 15 for the 10 pt name. The recipient texts come
// from previewSheet itself, since it takes no recipient.
void TestEnvelopeLayout::previewPositionsOfTheA6Defaults()
{
    const Sheet s = previewSheet(defaultFormat(A6), someSender(), 2.0);
    compareSheet(s, {
                        {SenderFont, 10, 10, "Abs.:"},
                        {SenderFont, 10, 16, "Max Absender"},
                        {SenderFont, 10, 22, "Weg 1"},
                        {SenderFont, 10, 28, "99999 Ort"},
                        {NameFont, 170, 110, "An"},
                        {NameFont, 170, 125, "Karl Mustermann"},
                        {NameFont, 170, 140, "Demoweg 99"},
                        // Here the town comes first and the postcode covers it.
                        {TownFont, 170, 160, "Beispieldorf"},
                        {TownFont, 110, 160, "01234"},
                    });
    // Only the format's own switch governs the preview, and with it off the four sender lines are
    // gone.
    Format off = defaultFormat(A6);
    off.sender = false;
    QCOMPARE(previewSheet(off, someSender(), 2.0).texts.front().text, QStringLiteral("An"));
}

void TestEnvelopeLayout::previewRoundsHalvesToEven()
{
    Format f = defaultFormat(WideA6);
    f.margins = {5, 7, 11, 3, 1, 9}; // at 1.5: 7.5, 10.5, 16.5, 4.5, 1.5, 13.5
    const Sheet s = previewSheet(f, someSender(), 1.5);
    // Sender font 3 pt: lines 4.5 pixels apart from 7.5.
    QCOMPARE(s.texts[0].at, QPoint(10, 8));
    QCOMPARE(s.texts[1].at, QPoint(10, 12)); // 12
    QCOMPARE(s.texts[2].at, QPoint(10, 16)); // 16.5
    QCOMPARE(s.texts[3].at, QPoint(10, 21)); // 21
    // x is 3 × 1.5 = 4.5 and y is 11 × 1.5 = 16.5, and both round down to the even neighbour.
    QCOMPARE(s.texts[4].at, QPoint(4, 16));  // "An"
    QCOMPARE(s.texts[5].at, QPoint(4, 28));  // 16.5 + 12 = 28.5
    // x is 1 × 1.5 = 1.5, which rounds up to 2, and y is 9 × 1.5 = 13.5, which rounds to 14.
    QCOMPARE(s.texts[8].at, QPoint(2, 14));  // "01234"
}

void TestEnvelopeLayout::colourNumbers()
{
    // The number packs red into the low byte, green into the middle and blue into the high byte,
    // so pure red is 255 and pure blue is 0xFF0000.
    QCOMPARE(colourNumber(QColor(Qt::red), kWindowText), 255);
    QCOMPARE(colourNumber(QColor(0, 0, 255), kWindowText), 0xFF0000);
    QCOMPARE(colourNumber(QColor(1, 2, 3), 0), 0x030201);
    // Confirming the dialog without another colour keeps the system colour.
    const QColor text = QGuiApplication::palette().color(QPalette::Text);
    QCOMPARE(colourNumber(text, kWindowText), kWindowText);
    // An invalid colour also gives back the second argument unchanged.
    QCOMPARE(colourNumber(QColor(), kWindowText), kWindowText);
}

void TestEnvelopeLayout::fontFromTheFontDialog()
{
    QFont q(QStringLiteral("DejaVu Serif"));
    q.setPointSizeF(10.5);
    q.setItalic(true);
    q.setUnderline(true);
    q.setStrikeOut(true);
    const Font f = fromQtFont(q, QColor(0, 128, 0), kWindowText);
    QCOMPARE(f.name, QStringLiteral("DejaVu Serif"));
    QCOMPARE(f.size, 11); // halves away from zero
    QCOMPARE(f.colour, 0x008000);
    QVERIFY(f.italic && f.underline && f.strikeOut && !f.bold);
    QFont pixels(QStringLiteral("Arial"));
    pixels.setPixelSize(27);
    // A size given in pixels still comes back as a point size: 27 pixels give 20. The invalid
    // colour falls back to the given 255.
    QCOMPARE(fromQtFont(pixels, QColor(), 255).size, 20);
    QCOMPARE(fromQtFont(pixels, QColor(), 255).colour, 255);
    // And back: the same face, size and styles.
    const QFont back = qtFont(f);
    QCOMPARE(back.pointSize(), 11);
    QVERIFY(back.italic() && back.underline() && back.strikeOut());
}

void TestEnvelopeLayout::previewPainting()
{
    // The image is filled blue before painting, so any pixel paintPreview leaves untouched would
    // fail the white checks below.
    auto paint = [](const Format& f) {
        QImage image(324, 224, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter p(&image);
        paintPreview(p, image.size(), f, previewSheet(f, someSender(), 2.0));
        return image;
    };
    // Bounds are inclusive, and any non-white pixel counts as ink, including anti-aliased edges.
    auto inked = [](const QImage& image, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    };
    Format f = defaultFormat(A6);
    const QImage on = paint(f);
    // A black frame on the edges, white inside.
    QCOMPARE(on.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(on.pixelColor(323, 223), QColor(Qt::black));
    QCOMPARE(on.pixelColor(323, 100), QColor(Qt::black));
    QCOMPARE(on.pixelColor(1, 1), QColor(Qt::white));
    QCOMPARE(on.pixelColor(300, 5), QColor(Qt::white));
    // The area covers the four sender lines, which start at 10, 10 and step 6 pixels.
    const QRect senderArea(10, 10, 60, 30);
    QVERIFY(inked(on, senderArea));
    // The recipient's lines start at 170, 110, from the 85 mm and 55 mm margins at 2 pixels per
    // millimetre.
    QVERIFY(inked(on, QRect(170, 110, 100, 45)));
    f.sender = false;
    const QImage off = paint(f);
    QVERIFY(!inked(off, senderArea));
    QVERIFY(inked(off, QRect(170, 110, 100, 45)));
    // A coloured font draws in its colour.
    f.fonts[NameFont].colour = 0x0000FF; // red
    const QImage red = paint(f);
    bool reddish = false;
    // The thresholds leave room for anti-aliasing; one clearly red pixel in the name area is
    // enough.
    for (int y = 110; y < 155 && !reddish; ++y)
        for (int x = 170; x < 270 && !reddish; ++x)
            reddish = red.pixelColor(x, y).red() > 200 && red.pixelColor(x, y).green() < 80;
    QVERIFY(reddish);
}

void TestEnvelopeLayout::printedTextLandsAtItsMargin()
{
    // 254 dots per inch: one dot per tenth of a millimetre.
    QImage image(1500, 1100, QImage::Format_RGB32);
    // 10 000 dots per metre are 254 dots per inch, matching the dpi given to the Device below.
    image.setDotsPerMeterX(10000);
    image.setDotsPerMeterY(10000);
    image.fill(Qt::white);
    Format f = defaultFormat(A6);
    const Sheet s = printSheet(f, true, someSender(), erika(), Device{0, 0, 254, 254});
    {
        QPainter p(&image);
        paintPrinted(p, f, s);
    }
    // The first inked row and column of the "An" line: at 850, 550 dots.
    int top = -1, left = -1;
    // The break leaves the inner loop only; the outer loop then stops because top is set. Scanning
    // starts 10 dots before the expected 850, 550, so ink drawn too early is caught by the lower
    // bounds.
    for (int y = 540; y < 600 && top < 0; ++y)
        for (int x = 840; x < 900; ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                top = y;
                break;
            }
    // The same scan works column by column, so that left finds the leftmost inked column, not
    // merely the first one met row by row.
    for (int x = 840; x < 900 && left < 0; ++x)
        for (int y = 540; y < 620; ++y)
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                left = x;
                break;
            }
    // The cell's top holds the internal leading; the letters start below it,
    // within a fifth of the 75-dot cell, and at most a few dots right.
    QVERIFY2(top >= 550 && top < 550 + 15, qPrintable(QString::number(top)));
    QVERIFY2(left >= 850 && left < 850 + 10, qPrintable(QString::number(left)));
}

QTEST_MAIN(TestEnvelopeLayout)
#include "test_envelope_layout.moc"
