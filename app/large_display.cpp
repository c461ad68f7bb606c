/*
 * Converts the large display's font between its stored form and a QFont, and builds the
 * LargeDisplay window. In the stored form the name is in Windows-1252 and the height is pixels at
 * 96 dpi. The whole window is one data-bound label that shows a single field of the current
 * address. A pop-up menu switches the field, goes back to the field taken at creation, or dials a
 * number shown. The constructor sets defaults only; create() runs FormCreate, which reads bounds,
 * font, visibility, item and grouping from the window's section and then records the field and
 * title for restoring. A user's close writes the bounds itself, while Close at the program's end
 * only adds them to the caller's changes.
 */
#include "app/large_display.h"
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/links.h"
#include "app/main.h"

#include "phone/number.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/colour.h"
#include "widgets/datasource.h"
#include "widgets/dblabel.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/outerbounds.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace largedisplay {

namespace {
// The screen resolution the stored heights are pixels of.
constexpr double kDesignDpi = 96.0;
} // namespace

// The font name is kept in Windows-1252 and converted here; every other value is used as read.
DisplayFont readFont(const settings::IniFile& ini, const adrkeys::DisplayKeys& k)
{
    DisplayFont f;
    f.height = ini.read(k.fontHeight);
    f.colour = ini.read(k.fontColour);
    f.name = widgets::fromCp1252(ini.read(k.fontName));
    f.bold = ini.read(k.bold);
    f.italic = ini.read(k.italic);
    f.strikeOut = ini.read(k.strikeOut);
    f.underline = ini.read(k.underline);
    return f;
}

// Mirrors readFont key for key, with the name converted back to Windows-1252.
void writeFont(settings::Changes& changes, const adrkeys::DisplayKeys& k, const DisplayFont& f)
{
    changes.set(k.fontHeight, f.height);
    changes.set(k.fontColour, f.colour);
    changes.set(k.fontName, widgets::toCp1252(f.name));
    changes.set(k.bold, f.bold);
    changes.set(k.italic, f.italic);
    changes.set(k.strikeOut, f.strikeOut);
    changes.set(k.underline, f.underline);
}

// With the default height -24, pixels is 24, scale stays 1, and the point size is 24 × 72 / 96 =
// 18. For a stored 30, a probe at 30 px whose ascent + descent is 36 gives a scale of 30/36, so
// the result is 25 px, or 18.75 pt.
QFont screenFont(const DisplayFont& f)
{
    QFont q(f.name);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setStrikeOut(f.strikeOut);
    q.setUnderline(f.underline);
    // 0 is no height a font can have; the smallest one stands for it.
    const double pixels = std::max(1.0, std::abs(double(f.height)));
    double scale = 1.0;
    if (f.height > 0) {
        // A cell height: the character height that makes ascent and descent
        // fill it, measured at that many pixels.
        QFont probe = q;
        // Above 10000 the probe is measured at 10000 pixels, and the ratio found there is applied
        // to the full height.
        probe.setPixelSize(int(std::min(pixels, 10000.0)));
        const QFontMetricsF m(probe);
        // A font whose metrics come out as zero keeps a scale of 1.
        if (m.ascent() + m.descent() > 0) scale = probe.pixelSize() / (m.ascent() + m.descent());
    }
    // In points, so that Qt scales the font with the screen's logical
    // resolution and high-resolution screens show the same size.
    q.setPointSizeF(std::max(0.5, pixels * scale * 72.0 / kDesignDpi));
    return q;
}

// Always stores a negative character height. For a font sized in points the value is converted to
// 96-dpi pixels, so 18 pt gives -24 and 12 pt gives -16. For a font sized in pixels, pointSizeF()
// is not positive, and the pixel size is stored unconverted, at least 1.
DisplayFont storedFont(const QFont& q, int32_t colour)
{
    DisplayFont f;
    f.name = q.family();
    if (q.pointSizeF() > 0)
        f.height = -int32_t(std::lround(q.pointSizeF() * kDesignDpi / 72.0));
    else
        f.height = -std::max(1, q.pixelSize());
    f.colour = colour;
    f.bold = q.bold();
    f.italic = q.italic();
    f.strikeOut = q.strikeOut();
    f.underline = q.underline();
    return f;
}

} // namespace largedisplay

using largedisplay::kFields;

// Only defaults are set here; the section is read later by FormCreate through create().
LargeDisplay::LargeDisplay(const QString& name, int window) : QWidget(nullptr), window_(window)
{
    setObjectName(name);
    // A small tool window above all ordinary windows, with a close box only.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    // Showing it leaves the keyboard where it is; it ends with the program.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The menu and the window use this 11-pixel design font; the label gets its own font from
    // setLabelFont.
    QFont design(QStringLiteral("MS Sans Serif"));
    design.setPixelSize(11);
    setFont(design);

    DBText1 = new widgets::DBLabel(this);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DBText1->setWordWrap(false);
    // The label fills the window, however long its text: the text is cut at
    // the window's edges instead of widening the window.
    DBText1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    DBText1->setMinimumSize(0, 0);
    // There is no layout, so the label is sized by hand here and again in every resizeEvent.
    DBText1->setGeometry(rect());
    // Until FormCreate reads "Item", the label shows the default row, TEL.
    DBText1->setDataField(QString::fromLatin1(kFields[largedisplay::kDefaultItem].name));
    // Without Form1 the label gets no data source here.
    if (Form1) DBText1->setDataSource(Form1->DataSource1);
    // The filter catches the label's double clicks; see eventFilter.
    DBText1->installEventFilter(this);
    // The default DisplayFont stays until FormCreate reads the stored font.
    setLabelFont(largedisplay::DisplayFont{});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setFont(design);
    // Adds one named action and connects it to a member handler through widgets::guarded, so a
    // failure in any menu command is shown instead of leaving the slot.
    auto item = [this](const QString& caption, const char* objectName, void (LargeDisplay::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(objectName));
        connect(a, &QAction::triggered, this,
                [this, handler] { widgets::guarded(this, [this, handler] { (this->*handler)(); }); });
        return a;
    };
    Anrede2 = item(QStringLiteral("Momentane Anzeige"), "Anrede2", &LargeDisplay::Anrede2Click);
    PopupMenu1->addSeparator();
    // The handlers are in the order of kFields, so the i-th field item calls the handler that
    // passes i to fieldCommand.
    void (LargeDisplay::*const handlers[15])() = {
        &LargeDisplay::Anrede3Click,  &LargeDisplay::Zusatz4Click,        &LargeDisplay::Name3Click,
        &LargeDisplay::Vorname3Click, &LargeDisplay::Strae2Click,         &LargeDisplay::Hausnummer1Click,
        &LargeDisplay::PLZ2Click,     &LargeDisplay::Ort3Click,           &LargeDisplay::Telefon3Click,
        &LargeDisplay::Handy3Click,   &LargeDisplay::TelefonDienst1Click, &LargeDisplay::FAX3Click,
        &LargeDisplay::EMail3Click,   &LargeDisplay::Land3Click,          &LargeDisplay::Geburtstag1Click,
    };
    for (size_t i = 0; i < kFields.size(); ++i)
        fieldItems[i] = item(QString::fromUtf8(kFields[i].title), kFields[i].itemName, handlers[i]);
    PopupMenu1->addSeparator();
    originaleEinstellung1 = item(QStringLiteral("originale Einstellung"), "originaleEinstellung1",
                                 &LargeDisplay::originaleEinstellung1Click);
    PopupMenu1->addSeparator();
    Anrufen2 = item(QStringLiteral("Anrufen"), "Anrufen2", &LargeDisplay::Anrufen2Click);
    // With a custom policy the label emits customContextMenuRequested instead of showing a menu of
    // its own.
    DBText1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBText1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // This is checked each time the menu opens, because both the field and the current record
        // can have changed. "Anrufen" is enabled only for a telephone field whose text is not
        // blank.
        Anrufen2->setEnabled(showsNumber() && !DBText1->fieldText().trimmed().isEmpty());
        PopupMenu1->popup(DBText1->mapToGlobal(at));
    });
    // Changes only the displayed text. When grouping is on, a telephone field is shown and Form1
    // exists, the text goes through phone::readable with the region of the record's LAND.
    // Otherwise it is returned unchanged.
    DBText1->setTextFilter([this](const QString& text) {
        if (!grouped_ || !showsNumber() || !Form1) return text;
        const std::string region = phone::regionForLand(Form1->Table1.text("LAND"));
        return widgets::fromCp1252(phone::readable(widgets::toCp1252(text), region));
    });

    outerBounds_ = new widgets::OuterBounds(this);
    const adrkeys::DisplayKeys k = keys();
    // The key defaults place the window until FormCreate applies the stored bounds.
    outerBounds_->apply(QRect(k.left.def, k.top.def, k.width.def, k.height.def));
}

LargeDisplay::~LargeDisplay() = default;

void LargeDisplay::create()
{
    widgets::guarded(this, [this] { FormCreate(); });
}

std::string LargeDisplay::section() const { return app::settingsFile().sectionName(keys().left.section); }

adrkeys::DisplayKeys LargeDisplay::keys() const { return adrkeys::displayKeys(window_); }

void LargeDisplay::FormCreate()
{
    const settings::IniFile ini = app::settingsFile();
    const adrkeys::DisplayKeys k = keys();
    using widgets::windowCoordinate;
    const int left = windowCoordinate(ini.read(k.left));
    const int top = windowCoordinate(ini.read(k.top));
    const int width = windowCoordinate(ini.read(k.width));
    const int height = windowCoordinate(ini.read(k.height));
    // The bounds are applied before the font and before show(), so the window appears at its
    // stored place and size.
    outerBounds_->apply(QRect(left, top, width, height));
    setLabelFont(largedisplay::readFont(ini, k));
    if (ini.read(k.shown)) show();
    const int32_t item = ini.read(k.item);
    // An out-of-range "Item" such as -1 or 15 leaves the field at TEL.
    if (item >= 0 && item < int32_t(kFields.size())) showField(item);
    setGrouped(ini.read(k.grouped));
    // These are taken after "Item" is applied, so "originale Einstellung" goes back to the stored
    // field, not always to TEL.
    restoreField_ = DBText1->dataField();
    restoreTitle_ = windowTitle();
}

// Only the bounds are written here; field, font and visibility are stored by the options dialog.
void LargeDisplay::FormClose()
{
    settings::Changes changes;
    storeBounds(changes);
    app::settingsFile().write(changes);
}

void LargeDisplay::storeBounds(settings::Changes& changes) const
{
    const adrkeys::DisplayKeys k = keys();
    // frameGeometry includes the title bar and border, not only the label's area.
    const QRect frame = frameGeometry();
    changes.set(k.left, frame.left());
    changes.set(k.top, frame.top());
    changes.set(k.width, frame.width());
    changes.set(k.height, frame.height());
}

// Writes nothing itself and hides the window without a close event, so closedByUser is not
// emitted.
void LargeDisplay::Close(settings::Changes& changes)
{
    storeBounds(changes);
    hide();
}

void LargeDisplay::closeEvent(QCloseEvent* event)
{
    // A write error keeps the window on the screen.
    if (widgets::guarded(this, [this] { FormClose(); })) {
        event->accept();
        emit closedByUser();
    } else {
        event->ignore();
    }
}

void LargeDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the label covering the whole client area after every resize.
    DBText1->setGeometry(rect());
}

bool LargeDisplay::eventFilter(QObject* watched, QEvent* event)
{
    // A double click takes the shown text to the clipboard, to paste the
    // number into another program.
    if (watched == DBText1 && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // This copies text(), the label's displayed text.
        QGuiApplication::clipboard()->setText(DBText1->text());
        // Returning true consumes the double click, so the label does not also handle it; every
        // other event passes on.
        return true;
    }
    return false;
}

// item must be a row of kFields (0 to 14); callers check this, as FormCreate does.
void LargeDisplay::showField(int item)
{
    DBText1->setDataField(QString::fromLatin1(kFields[size_t(item)].name));
    setWindowTitle(QString::fromUtf8(kFields[size_t(item)].title));
}

bool LargeDisplay::showsNumber() const
{
    const QString& f = DBText1->dataField();
    // Compares case-insensitively against the four telephone rows of kFields (8 to 11).
    for (const std::string_view n : {"TEL", "HANDY", "TELDIENST", "FAX"})
        if (f.compare(QLatin1String(n.data(), qsizetype(n.size())), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void LargeDisplay::setGrouped(bool grouped)
{
    grouped_ = grouped;
    // The refresh makes the text filter run again with the new setting.
    DBText1->refresh();
}

void LargeDisplay::setLabelFont(const largedisplay::DisplayFont& font)
{
    // The stored form is kept so that labelFont() returns exactly what was set; the colour goes
    // into the label's WindowText palette entry.
    font_ = font;
    DBText1->setFont(largedisplay::screenFont(font));
    QPalette p = DBText1->palette();
    p.setColor(QPalette::WindowText, widgets::colourOf(font.colour));
    DBText1->setPalette(p);
}

void LargeDisplay::returnFocus()
{
    if (!Form1) return;
    Form1->activateWindow();
    // The main window is activated first; the search entry gets the focus only when it is enabled
    // and visible.
    if (Form1->Edit1->isEnabled() && Form1->Edit1->isVisible()) Form1->Edit1->setFocus(Qt::OtherFocusReason);
}

// ---- pop-up menu ----------------------------------------------------------------------

void LargeDisplay::fieldCommand(int item)
{
    // Nothing is written to the settings, so the choice lasts only while the program runs.
    showField(item);
    returnFocus();
}

void LargeDisplay::Anrede2Click()
{
    widgets::showInformation(
        this, QString::fromUtf8("Die Anzeige bleibt nur so lange verändert, wie das Programm läuft. Nach dem Neustart "
                                "wird wieder die ursprüngliche Eistellung verwendet."));
    returnFocus();
}

void LargeDisplay::originaleEinstellung1Click()
{
    // Returns to the field and title recorded at the end of FormCreate.
    DBText1->setDataField(restoreField_);
    setWindowTitle(restoreTitle_);
    returnFocus();
}

void LargeDisplay::Anrufen2Click()
{
    // The region comes from the current record's LAND, or is "DE" without Form1. The raw field
    // text goes through phone::dialTarget, and the result becomes a tel: URL.
    const std::string region = Form1 ? phone::regionForLand(Form1->Table1.text("LAND")) : std::string("DE");
    const QUrl url =
        app::links::telUrl(widgets::fromCp1252(phone::dialTarget(widgets::toCp1252(DBText1->fieldText()), region)));
    // An invalid URL, from a number with no digit, opens nothing.
    if (url.isValid()) app::links::open(url);
    returnFocus();
}

// Each field handler passes its row in kFields.
void LargeDisplay::Anrede3Click() { fieldCommand(0); }
void LargeDisplay::Zusatz4Click() { fieldCommand(1); }
void LargeDisplay::Name3Click() { fieldCommand(2); }
void LargeDisplay::Vorname3Click() { fieldCommand(3); }
void LargeDisplay::Strae2Click() { fieldCommand(4); }
void LargeDisplay::Hausnummer1Click() { fieldCommand(5); }
void LargeDisplay::PLZ2Click() { fieldCommand(6); }
void LargeDisplay::Ort3Click() { fieldCommand(7); }
void LargeDisplay::Telefon3Click() { fieldCommand(8); }
void LargeDisplay::Handy3Click() { fieldCommand(9); }
void LargeDisplay::TelefonDienst1Click() { fieldCommand(10); }
void LargeDisplay::FAX3Click() { fieldCommand(11); }
void LargeDisplay::EMail3Click() { fieldCommand(12); }
void LargeDisplay::Land3Click() { fieldCommand(13); }
void LargeDisplay::Geburtstag1Click() { fieldCommand(14); }
