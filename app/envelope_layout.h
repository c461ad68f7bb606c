// The envelope's layout in its four formats: where the sender, the recipient
// and the postcode-and-town line go, on the printer (in tenths of a
// millimetre, y upwards from the printable area's top left corner) and in the
// options dialog's scaled previews (in pixels). Plain functions of the
// format's settings, so that the printer, a PDF file, the print preview and
// the tests all use the same numbers.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace envelope {

// The formats, numbered as their menu items and settings keys.
enum Kind { A6 = 1, WideA6 = 2, A5 = 3, A4 = 4 };
constexpr int kFormats = 4;

// The system's window-text colour as a colour number: every font's default.
constexpr int32_t kWindowText = int32_t(0x80000008u);

// An envelope font: face, whole points, colour number and the four styles.
struct Font {
    QString name = QStringLiteral("Arial");
    int size = 8;
    int32_t colour = kWindowText;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const Font&) const = default;
};

// The six margins of a format, whole millimetres from the paper's edges.
enum Margin { SenderTop, SenderLeft, RecipientTop, RecipientLeft, PostcodeLeft, TownTop };
// The three fonts of a format.
enum Role { SenderFont, NameFont, TownFont };

struct Format {
    std::array<int, 6> margins{};
    std::array<Font, 3> fonts;
    bool sender = true; // the sender block is printed
    bool operator==(const Format&) const = default;
};

// The settings of format k (1 .. 4) before the user changed anything.
Format defaultFormat(int k);
// The largest margins format k accepts (the smallest is 0).
std::array<int, 6> maxMargins(int k);
// A4 envelopes are printed across the sheet; the others upright.
inline bool landscape(int k) { return k == A4; }

struct Sender {
    QString name, street, place;
};
// The parts of the current address that an envelope prints.
struct Recipient {
    QString firstName, name, street, number, postcode, town;
};
// "Vorname Name", or the name alone without a first name.
QString nameLine(const Recipient& r);
// "Straße Nr", the blank also when the number is empty.
QString streetLine(const Recipient& r);

// One text of a sheet: in the font of its role, with the top left corner of
// its character cell at `at`.
struct Text {
    Role role;
    QPoint at;
    QString text;
};
// The texts of one envelope, drawn in order (later texts cover earlier
// ones), and the size each role's font is drawn at: the printer's cell
// height in tenths of a millimetre, or the preview's reduced point size.
struct Sheet {
    std::array<long, 3> sizes{};
    std::vector<Text> texts;
};

// What the printer tells about itself, in its own dots.
struct Device {
    double offX = 0, offY = 0; // the unprintable left and top margins
    double dpiX = 600, dpiY = 600;
};
// The quantities of a Qt paged device (printer or PDF writer) as it is set
// up now, paper and orientation included.
Device deviceOf(const QPagedPaintDevice& device, int resolution);

// A font's cell height in tenths of a millimetre: printed text is about 6 %
// larger than its nominal size, hence 3.75 and not 3.53 per point.
long cellHeight(int points);
// The envelope on the printer, in tenths of a millimetre with y upwards.
// The sender block only when printSender; its lines are sender's.
Sheet printSheet(const Format& format, bool printSender, const Sender& sender, const Recipient& recipient,
                 const Device& device);

// The options dialog's preview of format k.
struct PreviewGeometry {
    QSize image;     // pixels
    QPoint position; // on the tab page
    double scale;    // pixels per millimetre
};
PreviewGeometry previewGeometry(int k);
// A font's size in the preview: scaled by a quarter of the preview's scale.
long previewSize(int points, double scale);
// The preview of a format with a sample recipient, in pixels with y
// downwards; the sender block when the format's switch is on.
Sheet previewSheet(const Format& format, const Sender& sender, double scale);

// The number of a chosen colour: the previous number where the colour is
// that number's colour (so the system colour stays one), red + 256 green +
// 65536 blue otherwise.
int32_t colourNumber(const QColor& chosen, int32_t previous);

// The font as Qt has it at a point size, and back (whole points, halves away
// from zero).
QFont qtFont(const Font& font);
Font fromQtFont(const QFont& qt, const QColor& chosen, int32_t previousColour);

// Paints a printer sheet: the painter's origin is the printable area's top
// left corner, its device has dpi dots per inch.
void paintPrinted(QPainter& painter, const Format& format, const Sheet& sheet);
// Paints a preview sheet onto an image of the given size: white with a black
// frame, then the texts.
void paintPreview(QPainter& painter, QSize image, const Format& format, const Sheet& sheet);

} // namespace envelope
