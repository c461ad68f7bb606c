/*
 * Computes envelope layouts as plain lists of positioned texts, then paints them. A per-format
 * table supplies the default margins, the margin maxima, the town font size and the preview
 * geometry. printSheet places the real address in tenths of a millimetre with y upwards, shifted
 * by the printer's unprintable offset. previewSheet places a fixed sample recipient in preview
 * pixels with y downwards. paintPrinted and paintPreview turn either sheet into drawn text, sizing
 * fonts from the sheet's sizes.
 */
#include "app/envelope_layout.h"
#include "app/list_layout.h"

#include "widgets/colour.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace envelope {

using listprint::roundAway;
using listprint::roundEven;

namespace {

// Per format: the default margins, their maxima and the default size of the
// postcode-and-town font (the wide A6 envelope has a smaller one).
struct FormatData {
    // Indexed by the Margin enum, in millimetres.
    std::array<int, 6> margins;
    std::array<int, 6> maxima;
    int townPoints;
    PreviewGeometry preview;
};
// Rows in Kind order, A6 first; each preview entry is image size, position on the tab page and
// pixels per millimetre.
const std::array<FormatData, kFormats> kFormatData{{
    {{5, 5, 55, 85, 55, 80}, {112, 162, 112, 162, 162, 112}, 26, {{324, 224}, {8, 40}, 2.0}},
    {{5, 5, 55, 125, 90, 80}, {165, 330, 165, 330, 330, 165}, 24, {{330, 165}, {8, 64}, 1.5}},
    {{5, 5, 85, 125, 90, 115}, {240, 538, 240, 538, 538, 240}, 26, {{339, 240}, {2, 32}, 1.5}},
    {{5, 5, 130, 170, 135, 160}, {226, 321, 226, 321, 321, 226}, 26, {{321, 226}, {8, 42}, 1.0}},
}};

// Clamps k to 1..kFormats before making a 0-based index, so 0 reads the A6 row and 7 the A4 row
// instead of leaving the array.
const FormatData& formatData(int k) { return kFormatData[size_t(std::clamp(k, 1, kFormats) - 1)]; }

// Pixels of a point on the screen the previews were designed for.
constexpr double kPreviewDpi = 96.0;

// The font of a role with its colour and styles, at a pixel size.
QFont sizedFont(const Font& f, int pixels)
{
    QFont q = qtFont(f);
    q.setPixelSize(std::max(1, pixels));
    return q;
}

// Draws a text with the top left corner of its character cell at `at`, on
// the painter's opaque white background.
void drawAt(QPainter& painter, QPointF at, const QString& text)
{
    // drawText takes the baseline, so the ascent moves the point from the cell's top down to the
    // baseline.
    const qreal ascent = QFontMetricsF(painter.font(), painter.device()).ascent();
    painter.drawText(QPointF(at.x(), at.y() + ascent), text);
}

void prepare(QPainter& painter)
{
    // Opaque mode fills each text's background white, which lets a later text cover one it
    // overlaps.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
}

} // namespace

Format defaultFormat(int k)
{
    const FormatData& s = formatData(k);
    Format f;
    f.margins = s.margins;
    f.fonts[SenderFont].size = 8;
    f.fonts[NameFont].size = 20;
    f.fonts[TownFont].size = s.townPoints;
    f.fonts[TownFont].bold = true;
    f.sender = true;
    return f;
}

std::array<int, 6> maxMargins(int k) { return formatData(k).maxima; }

QString nameLine(const Recipient& r)
{
    return r.firstName.isEmpty() ? r.name : r.firstName + QLatin1Char(' ') + r.name;
}

QString streetLine(const Recipient& r) { return r.street + QLatin1Char(' ') + r.number; }

Device deviceOf(const QPagedPaintDevice& device, int resolution)
{
    const QPageLayout layout = device.pageLayout();
    const QRect paint = layout.paintRectPixels(resolution);
    const QRect full = layout.fullRectPixels(resolution);
    Device d;
    d.offX = paint.left() - full.left();
    d.offY = paint.top() - full.top();
    d.dpiX = d.dpiY = resolution;
    return d;
}

// 3.75 tenths of a millimetre per point: 8 points give 30, 20 points give 75.
long cellHeight(int points) { return roundEven(points * 3.75); }

Sheet printSheet(const Format& format, bool printSender, const Sender& sender, const Recipient& recipient,
                 const Device& device)
{
    const std::array<int, 6>& m = format.margins;
    // Converts the unprintable offset from dots to tenths of a millimetre: 100 dots at 600 dpi
    // give 42.33, rounded to 42.
    const long ox = roundEven(device.offX * (25.4 / device.dpiX) * 10);
    const long oy = roundEven(device.offY * (25.4 / device.dpiY) * 10);
    Sheet s;
    for (size_t r = 0; r < 3; ++r) s.sizes[r] = cellHeight(format.fonts[r].size);
    auto put = [&s](Role role, long x, long y, const QString& text) {
        s.texts.push_back({role, QPoint(int(x), int(y)), text});
    };

    if (printSender) {
        // Margins times 10 become tenths; y goes negative downwards and is shifted up by the top
        // offset. With SenderTop 5 and an offset of 42, y0 is 42 - 50 = -8.
        const long x = m[SenderLeft] * 10L - ox;
        const long y0 = oy - m[SenderTop] * 10L;
        const long h = s.sizes[SenderFont];
        put(SenderFont, x, y0, QStringLiteral("Abs.:"));
        put(SenderFont, x, y0 - h, sender.name);
        put(SenderFont, x, y0 - 2 * h, sender.street);
        put(SenderFont, x, y0 - 3 * h, sender.place);
    }
    const long x = m[RecipientLeft] * 10L - ox;
    const long y1 = oy - m[RecipientTop] * 10L;
    const long h = s.sizes[NameFont];
    put(NameFont, x, y1, QStringLiteral("An"));
    put(NameFont, x, y1 - h, nameLine(recipient));
    put(NameFont, x, y1 - 2 * h, streetLine(recipient));
    const long y2 = oy - m[TownTop] * 10L;
    // Postcode and town share the TownTop line; the town starts at the recipient's left margin,
    // the postcode at PostcodeLeft.
    put(TownFont, m[PostcodeLeft] * 10L - ox, y2, recipient.postcode);
    put(TownFont, x, y2, recipient.town);
    return s;
}

PreviewGeometry previewGeometry(int k) { return formatData(k).preview; }

long previewSize(int points, double scale) { return roundEven(points * scale / 4); }

Sheet previewSheet(const Format& format, const Sender& sender, double s)
{
    const std::array<int, 6>& m = format.margins;
    Sheet sheet;
    // Points times scale over 4: 20 points at scale 2.0 give 10.
    for (size_t r = 0; r < 3; ++r) sheet.sizes[r] = previewSize(format.fonts[r].size, s);
    auto put = [&sheet](Role role, double x, double y, const QString& text) {
        sheet.texts.push_back({role, QPoint(int(roundEven(x)), int(roundEven(y))), text});
    };

    if (format.sender) {
        // Lines step 1.5 sizes downwards, since preview y grows downward.
        const double f = double(sheet.sizes[SenderFont]);
        const double x = m[SenderLeft] * s, y = m[SenderTop] * s;
        put(SenderFont, x, y, QStringLiteral("Abs.:"));
        put(SenderFont, x, y + f * 1.5, sender.name);
        put(SenderFont, x, y + f * 3, sender.street);
        put(SenderFont, x, y + f * 4.5, sender.place);
    }
    {
        const double f = double(sheet.sizes[NameFont]);
        const double x = m[RecipientLeft] * s, y = m[RecipientTop] * s;
        put(NameFont, x, y, QStringLiteral("An"));
        put(NameFont, x, y + f * 1.5, QStringLiteral("Karl Mustermann"));
        put(NameFont, x, y + f * 3, QStringLiteral("Demoweg 99"));
    }
    // The town is put before the postcode, so the postcode covers the town where they overlap.
    put(TownFont, m[RecipientLeft] * s, m[TownTop] * s, QStringLiteral("Beispieldorf"));
    put(TownFont, m[PostcodeLeft] * s, m[TownTop] * s, QStringLiteral("01234"));
    return sheet;
}

int32_t colourNumber(const QColor& chosen, int32_t previous)
{
    // Keeps the previous number for a cancelled dialog (invalid colour) or an unchanged colour, so
    // a system-colour number such as kWindowText is not replaced by its current RGB.
    if (!chosen.isValid() || chosen.rgb() == widgets::colourOf(previous).rgb()) return previous;
    return int32_t(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

QFont qtFont(const Font& f)
{
    QFont q(f.name);
    q.setPointSize(std::max(1, f.size));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikeOut);
    return q;
}

Font fromQtFont(const QFont& q, const QColor& chosen, int32_t previousColour)
{
    Font f;
    f.name = q.family();
    // A font set by pixels has no point size; its pixels are converted at 96 dpi, so 32 pixels
    // give 24 points.
    if (q.pointSizeF() > 0)
        f.size = int(roundAway(q.pointSizeF()));
    else
        f.size = int(roundAway(q.pixelSize() * 72.0 / kPreviewDpi));
    f.colour = colourNumber(chosen, previousColour);
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeOut = q.strikeOut();
    return f;
}

void paintPrinted(QPainter& painter, const Format& format, const Sheet& sheet)
{
    QPaintDevice* device = painter.device();
    const double perX = device->logicalDpiX() / 254.0; // dots per tenth of a millimetre
    const double perY = device->logicalDpiY() / 254.0;
    painter.save();
    prepare(painter);
    std::array<QFont, 3> fonts;
    for (size_t r = 0; r < 3; ++r) {
        // The cell height selects the font: ascent and descent fill it.
        const double cell = sheet.sizes[r] * perY;
        // Starts with the cell as pixel size, then scales by cell over ascent plus descent so that
        // the two fill the cell. A 30-tenth cell at 600 dpi is 71 dots; if that font measures 80,
        // the size becomes 71·71/80 ≈ 63.
        QFont f = sizedFont(format.fonts[r], int(std::lround(cell)));
        const QFontMetricsF m(f, device);
        if (m.ascent() + m.descent() > 0)
            f.setPixelSize(std::max(1, int(std::lround(cell * cell / (m.ascent() + m.descent())))));
        fonts[r] = f;
    }
    for (const Text& t : sheet.texts) {
        painter.setFont(fonts[t.role]);
        painter.setPen(widgets::colourOf(format.fonts[t.role].colour));
        // Sheet y points upwards, so it is negated for the painter's downward y.
        drawAt(painter, QPointF(t.at.x() * perX, -t.at.y() * perY), t.text);
    }
    painter.restore();
}

void paintPreview(QPainter& painter, QSize image, const Format& format, const Sheet& sheet)
{
    painter.save();
    // White, framed by a black line one pixel wide on the image's edges.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(0, 0), image - QSize(1, 1)));
    prepare(painter);
    for (const Text& t : sheet.texts) {
        const long points = sheet.sizes[t.role];
        // The preview size is taken as points and converted at 96 dpi: 10 gives 13.33, drawn at 13
        // pixels.
        painter.setFont(sizedFont(format.fonts[t.role], int(roundAway(points * kPreviewDpi / 72.0))));
        painter.setPen(widgets::colourOf(format.fonts[t.role].colour));
        drawAt(painter, t.at, t.text);
    }
    painter.restore();
}

} // namespace envelope
