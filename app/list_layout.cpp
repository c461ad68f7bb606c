/*
 * Lays out address labels on printed pages as a grid of equal cells. printerOf takes resolution,
 * printable size and offsets from the page layout. grid turns them, with the list options, into
 * cell sizes, margins and font heights in device pixels. pageCount and layoutPage then divide the
 * addresses into pages and produce for each line a clip rectangle, a position and a text.
 * paintPage draws them with the font from deviceFont. Rounding is split on purpose: sizes round
 * half to even, and font heights round half away from zero.
 */
#include "app/list_layout.h"

#include "widgets/colour.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>

#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace listprint {

// The caller's rounding mode is saved and put back. In between, halves go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
long roundEven(double value)
{
    // nearbyint follows the rounding mode; the default mode is to-even.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(mode);
    return long(r);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long roundAway(double value) { return std::lround(value); }

// Cells sit edge to edge with no gap, starting at the device's origin.
QRect Grid::cell(int row, int column) const
{
    return QRect(int(column * cellWidth), int(row * cellHeight), int(cellWidth), int(cellHeight));
}

Grid grid(const Printer& p, const ListOptions& o)
{
    Grid g;
    g.columns = o.columns;
    g.rows = o.rows;
    // These are dots per millimetre. At 300 dpi, dX is about 11.81, so 210 mm is about 2480 dots,
    // less offX.
    const double dX = p.dpiX / 25.4, dY = p.dpiY / 25.4;
    const double usableWidth = p.widthMm * dX - p.offX;
    const double usableHeight = p.heightMm * dY - p.offY;
    // With 2480 usable dots in 3 columns, a cell is 826.67 dots, rounded to 827.
    g.cellWidth = roundEven(usableWidth / o.columns);
    g.cellHeight = roundEven(usableHeight / o.rows);
    // Margins are whole millimetres times the rounded dots per millimetre: 5 mm at 300 dpi is 5 ×
    // 12 = 60.
    g.marginX = o.marginLeft * roundEven(dX);
    g.marginY = o.marginTop * roundEven(dY);
    // The point size the screen height stands for, then the same size on the
    // printer; the lines stand one font height apart whatever its sign.
    const long points = roundAway(-o.font.height * 72.0 / p.screenDpi);
    g.fontHeight = roundAway(-points * p.dpiY / 72.0);
    g.lineHeight = roundAway(std::abs(points) * p.dpiY / 72.0);
    return g;
}

long pageCount(long count, const ListOptions& o)
{
    // This is a ceiling division: 25 addresses at 10 per page need 3 pages. Zero cells per page or
    // no addresses give 0 pages.
    const long n = o.cellsPerPage();
    return n > 0 && count > 0 ? (count + n - 1) / n : 0;
}

QStringList cellLines(const Address& a, const ListOptions& o)
{
    const QString space = QStringLiteral(" ");
    // Indexes follow the field order of the address table. Joined pairs keep their space, and
    // labelled lines keep their label, even when a value is empty.
    const std::array<QString, 12> all{
        a[0],                // ANRED
        a[1],                // ZUSATZ
        a[3] + space + a[2], // VORNAME NAME
        a[4] + space + a[5], // STRASSE NR
        a[6] + space + a[7], // PLZ ORT
        QStringLiteral("Telefon: ") + a[8],
        QStringLiteral("Handy: ") + a[9],
        QStringLiteral("Tel. Dienst: ") + a[10],
        QStringLiteral("FAX: ") + a[11],
        QStringLiteral("E-Mail: ") + a[12],
        a[13], // LAND
        QStringLiteral("Geb.-Tag: ") + a[14],
    };
    QStringList lines;
    for (size_t i = 0; i < all.size(); ++i)
        if (o.lines[i]) lines.append(all[i]);
    return lines;
}

Page layoutPage(const Grid& g, const ListOptions& o, const Addresses& addresses, long page)
{
    Page result;
    result.number = page;
    // Cells are filled row by row, left to right. With 3 columns and 4 rows, page 2 starts at
    // address 12.
    long row = (page - 1) * long(g.columns) * g.rows;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c, ++row) {
            // Cells past the last address stay empty, as do all cells of a page number below 1.
            if (row < 0 || row >= addresses.count) continue;
            const QRect cell = g.cell(r, c);
            const QStringList lines = cellLines(addresses.at(row), o);
            for (int k = 0; k < lines.size(); ++k) {
                // y is the top of the line; paintPage adds the ascent to reach the baseline.
                const QPoint at(int(cell.left() + g.marginX), int(cell.top() + g.marginY + k * g.lineHeight));
                result.texts.push_back({cell, at, lines[k]});
            }
        }
    }
    return result;
}

// A negative height is used directly as the pixel size. A positive one is a cell height, so the
// size becomes size² divided by ascent + descent, measured on the device: 96 with 115 gives 80.
QFont deviceFont(const ListFont& font, long deviceHeight, QPaintDevice* device)
{
    QFont f(font.name);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    const int size = int(std::max(1L, std::abs(deviceHeight)));
    f.setPixelSize(size);
    if (deviceHeight > 0) {
        // A positive height is the character cell, internal leading included:
        // scale the character height so that ascent and descent fill it.
        const QFontMetricsF m(f, device);
        if (m.ascent() + m.descent() > 0)
            f.setPixelSize(std::max(1, int(std::lround(size * size / (m.ascent() + m.descent())))));
    }
    return f;
}

void paintPage(QPainter& painter, const Grid& g, const ListOptions& o, const Page& page)
{
    painter.save();
    painter.setFont(deviceFont(o.font, g.fontHeight, painter.device()));
    painter.setPen(widgets::colourOf(o.font.colour));
    // An opaque white background fills behind each text as it is drawn.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    // All text on a page shares one font, so the ascent is measured once.
    const qreal ascent = QFontMetricsF(painter.font(), painter.device()).ascent();
    for (const TextOp& op : page.texts) {
        // Clipping to the cell cuts a long line at the cell's edge instead of letting it run into
        // the next cell.
        painter.setClipRect(op.clip);
        painter.drawText(QPointF(op.at.x(), op.at.y() + ascent), op.text);
    }
    painter.restore();
}

double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 dpi is assumed.
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

Printer printerOf(const QPagedPaintDevice& device, int resolution, double screenDpi)
{
    const QPageLayout layout = device.pageLayout();
    const QRectF area = layout.paintRect(QPageLayout::Millimeter);
    const QRect paint = layout.paintRectPixels(resolution);
    const QRect full = layout.fullRectPixels(resolution);
    Printer p;
    p.dpiX = p.dpiY = resolution;
    // The printable area is truncated to whole millimetres; the offsets are the printable area's
    // distance from the paper's edge, in pixels.
    p.widthMm = int(area.width());
    p.heightMm = int(area.height());
    p.offX = paint.left() - full.left();
    p.offY = paint.top() - full.top();
    p.screenDpi = screenDpi;
    return p;
}

} // namespace listprint
