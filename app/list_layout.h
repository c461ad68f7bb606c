// The address list's page layout: which text goes where on which page. A
// plain function of the page geometry, the list options and the addresses,
// so that the printer, a PDF file and the preview all draw the same
// operations, and tests can check them without a printer.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace listprint {

// Nearest integer, exact halves to the even neighbour (97.5 -> 98, 6.5 -> 6).
long roundEven(double value);
// Nearest integer, exact halves away from zero (font sizes and heights).
long roundAway(double value);

// The list font as the settings file keeps it: the height in screen pixels,
// negative for the character height, positive for the cell height.
struct ListFont {
    QString name = QStringLiteral("Arial");
    int height = 8;
    int32_t colour = 0; // colour number: red + 256 green + 65536 blue, or a system colour
    bool bold = false;
    bool italic = false;
    bool operator==(const ListFont&) const = default;
};

// Everything the printout takes from the options dialog.
struct ListOptions {
    int columns = 5;    // 1 .. 20
    int rows = 10;      // 1 .. 40
    int marginLeft = 5; // whole millimetres inside a cell
    int marginTop = 5;
    ListFont font;
    // The twelve optional lines, in print order: Anrede, Zusatz, Vorname /
    // Name, Straße / Hausnummer, PLZ / Ort, Telefon, Handy, Telefon Dienst,
    // FAX, E-Mail, Land, Geburtstag.
    std::array<bool, 12> lines{false, false, true, true, true, true, true, false, false, true, false, false};
    bool operator==(const ListOptions&) const = default;

    int cellsPerPage() const { return columns * rows; }
};

// What the printer tells about itself, in its own dots.
struct Printer {
    double dpiX = 600, dpiY = 600;
    int widthMm = 0, heightMm = 0; // the printable area, whole millimetres
    double offX = 0, offY = 0;     // unprintable left and top margins in dots
    double screenDpi = 96;         // converts the list font's screen height
};

// The grid in printer dots, origin at the printable area's top left corner.
struct Grid {
    int columns = 0, rows = 0;
    long cellWidth = 0, cellHeight = 0; // CW, CH
    long marginX = 0, marginY = 0;      // MX, MY
    long lineHeight = 0;                // LH
    long fontHeight = 0;                // printer font height, sign as the list font's

    QRect cell(int row, int column) const; // 0-based
};

Grid grid(const Printer& printer, const ListOptions& options);
// Pages for count addresses: rounded up; 0 for none.
long pageCount(long count, const ListOptions& options);

// The fifteen field texts of one address, in the order of the field
// catalogue (ANRED, ZUSATZ, NAME, VORNAME, STRASSE, NR, PLZ, ORT, TEL, HANDY,
// TELDIENST, FAX, E_MAIL, LAND, GEBDAT).
using Address = std::array<QString, 15>;
// The addresses in print order: their number, and one by its 0-based row.
struct Addresses {
    long count = 0;
    std::function<Address(long row)> at;
};

// The lines of a cell for the switched-on lines, in order.
QStringList cellLines(const Address& address, const ListOptions& options);

// One text: drawn with its top left corner at `at`, clipped to `clip`.
struct TextOp {
    QRect clip;
    QPoint at;
    QString text;
};
struct Page {
    long number = 0; // 1-based
    std::vector<TextOp> texts;
};

// The page `page` (1-based): cells left to right, then top to bottom, starting
// with the address (page - 1) x cells per page; empty cells past the end.
Page layoutPage(const Grid& grid, const ListOptions& options, const Addresses& addresses, long page);

// The list font as a Qt font for a device, at the printer font's height in
// device dots.
QFont deviceFont(const ListFont& font, long deviceHeight, QPaintDevice* device);

// Draws one page: the list font in its colour on an opaque white background.
void paintPage(QPainter& painter, const Grid& grid, const ListOptions& options, const Page& page);

// The screen's logical dots per inch (96 where no screen is known); the list
// font's height is given in its pixels.
double screenDpi();

// The printer quantities of a Qt paged device (printer or PDF writer).
Printer printerOf(const QPagedPaintDevice& device, int resolution, double screenDpi);

} // namespace listprint
