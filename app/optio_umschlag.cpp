/*
 * Builds the envelope options window: one tab per format, each holding six margin fields, a
 * "drucken" box, three font buttons and a preview label, with the twelve fonts kept in fonts_ and
 * every other value in the controls themselves. The constructor first seeds fonts_ and the margins
 * with each format's design values, then FormCreate reads the section "Umschlag" over them, loads
 * the chosen sender for the preview, draws all four previews and takes the snapshot. A margin or
 * box change, or an accepted font dialog, redraws only its own format through draw, which reads
 * the controls via format. OK writes every key in one batch and hides; Abbrechen restores the
 * snapshot, redraws and hides.
 */
#include "app/optio_umschlag.h"
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/list_layout.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/colour.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/spinedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

// Set by the constructor; the destructor clears it only while it still points at that instance.
TForm9* Form9 = nullptr;

using envelope::Font;
using envelope::Format;

namespace {

// The dialog's keys in "Umschlag": font n (1 .. 12) and margin n (1 .. 24),
// each with the dialog's design value as its default; the four sender
// switches are adrkeys::envelopeSender.
const settings::Section kSection{"Umschlag"};

// The seven keys of one font. Each is built with that font's current value as its default, so
// reading a missing key gives back the value already held.
struct FontKeys {
    settings::IntKey size, colour;
    settings::TextKey name;
    settings::FlagKey bold, italic, strikeOut, underline;
};

// Key names are "Font" plus the number plus a tail: n = 5 gives "Font5_Groesse", "Font5_Color",
// "Font5_Name" and so on. The name's default is stored in code page 1252, as the stored names are.
FontKeys fontKeys(int n, const Font& d)
{
    auto key = [n](const char* tail) { return "Font" + std::to_string(n) + tail; };
    return {{kSection, key("_Groesse"), d.size},
            {kSection, key("_Color"), d.colour},
            {kSection, key("_Name"), widgets::toCp1252(d.name)},
            {kSection, key("_Bold"), d.bold},
            {kSection, key("_Italic"), d.italic},
            {kSection, key("_StrikeOut"), d.strikeOut},
            {kSection, key("_Underline"), d.underline}};
}

// The margin key is built by settings::numbered from the prefix "SpinEdit", the number n and an
// empty tail; design is what a read returns when the key is missing.
settings::IntKey marginKey(int n, int32_t design)
{
    return settings::numbered<int32_t>(kSection, "SpinEdit", n, "", design);
}

// The object name follows the number given, so the font buttons continue the numbering of Button1
// and Button2.
QPushButton* button(QWidget* parent, int number, const QString& text, QRect bounds)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("Button%1").arg(number));
    b->setGeometry(bounds);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// setWindowFlags replaces the flags passed to the base constructor, adding the title and close
// hints. The fixed 536 x 382 is split between the tab widget (the upper 341 pixels) and the button
// panel (the lower 41).
TForm9::TForm9(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    Form9 = this;
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Optionen Briefumschlagdruck"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(536, 382);
    // The program ends with its main window, whether this one is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 536, 382 - 41);
    // fonts_ must hold the design fonts before FormCreate runs, because Inieinlesen builds each
    // font key with the font held as its default. Font index 3 * (k - 1) + j: format 2, recipient
    // name font (j = 1) is index 4, i.e. font 5.
    for (int k = 1; k <= envelope::kFormats; ++k) {
        fonts_[size_t(3 * (k - 1))] = envelope::defaultFormat(k).fonts[0];
        fonts_[size_t(3 * (k - 1) + 1)] = envelope::defaultFormat(k).fonts[1];
        fonts_[size_t(3 * (k - 1) + 2)] = envelope::defaultFormat(k).fonts[2];
        buildPage(k);
    }

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 382 - 41, 536, 41);
    Button1 = button(panel, 1, QStringLiteral("&OK"), QRect(144, 8, 75, 25));
    Button2 = button(panel, 2, QStringLiteral("&Abbrechen"), QRect(336, 8, 75, 25));
    connect(Button1, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button2Click(); }); });

    // Loading runs only after every page exists, since Inieinlesen and the snapshot index all 24
    // fields and 4 boxes; like every handler it runs inside widgets::guarded.
    widgets::guarded(this, [this] { FormCreate(); });
}

TForm9::~TForm9()
{
    // The fields lose the focus while they are destroyed: nothing may draw.
    for (widgets::SpinEdit* s : SpinEdits) s->disconnect(this);
    for (QCheckBox* box : CheckBoxes) box->disconnect(this);
    // Another instance may have taken over the global since, so it is cleared only when it is
    // still this one.
    if (Form9 == this) Form9 = nullptr;
}

// Numbers the controls of format k from its position: margins 6 * (k - 1) + 1 .. 6 * k, fonts 3 *
// (k - 1) + 1 .. 3 * k, group boxes 2k - 1 and 2k. For k = 3 that is SpinEdit13 .. SpinEdit18,
// fonts 7 .. 9 (Button9 .. Button11) and GroupBox5 and GroupBox6.
void TForm9::buildPage(int k)
{
    static const char* const kTabs[envelope::kFormats] = {"A6 Umschlag", "A6 breiter Umschlag", "A5 Umschlag",
                                                          "A4 Umschlag"};
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet%1").arg(k));
    PageControl1->addTab(page, QString::fromLatin1(kTabs[k - 1]));
    TabSheets[size_t(k - 1)] = page;

    const envelope::PreviewGeometry g = envelope::previewGeometry(k);
    auto* image = new QLabel(page);
    image->setObjectName(QStringLiteral("Image%1").arg(k));
    image->setGeometry(QRect(g.position, g.image));
    Images[size_t(k - 1)] = image;
    // The preview starts as a white image of the preview size; draw paints into this same image
    // each time.
    previews_[size_t(k - 1)] = QImage(g.image, QImage::Format_RGB32);
    previews_[size_t(k - 1)].fill(Qt::white);

    auto* senderGroup = new QGroupBox(QStringLiteral("Absender:"), page);
    senderGroup->setObjectName(QStringLiteral("GroupBox%1").arg(2 * k - 1));
    senderGroup->setGeometry(344, 8, 177, 105);
    auto* recipientGroup = new QGroupBox(QString::fromUtf8("Empfänger:"), page);
    recipientGroup->setObjectName(QStringLiteral("GroupBox%1").arg(2 * k));
    recipientGroup->setGeometry(344, 120, 177, 185);

    // The format's change handler, for its six margins and its "drucken" box.
    using Handler = void (TForm9::*)(const QString&);
    // One member per format, each calling SpinEditChange with its format, so every control of a
    // page redraws only that page's preview.
    static constexpr Handler kChange[envelope::kFormats] = {&TForm9::SpinEdit1Change, &TForm9::SpinEdit7Change,
                                                            &TForm9::SpinEdit13Change, &TForm9::SpinEdit19Change};
    const Handler change = kChange[k - 1];

    const std::array<int, 6> maxima = envelope::maxMargins(k);
    const std::array<int, 6> defaults = envelope::defaultFormat(k).margins;
    const char* const captions[6] = {"Rand oben in mm",  "Rand links in mm",     "Rand oben in mm",
                                     "Rand links in mm", "Rand PLZ links in mm", "Rand Ort oben in mm"};
    auto spin = [&](int i, QGroupBox* group, int top) {
        // The field's overall number: for k = 2 and i = 3 it is 6 + 3 + 1 = 10, so SpinEdit10 and
        // Label10.
        const int n = 6 * (k - 1) + i + 1;
        auto* s = new widgets::SpinEdit(group);
        s->setObjectName(QStringLiteral("SpinEdit%1").arg(n));
        s->setGeometry(8, top, 49, 22);
        // The range comes before the value because the spin box keeps its value inside the range;
        // a default outside the old range would otherwise be cut.
        s->setRange(0, maxima[size_t(i)]);
        s->setValue(defaults[size_t(i)]);
        auto* label = new QLabel(QString::fromLatin1(captions[i]), group);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->move(64, top + 8);
        label->adjustSize();
        label->setBuddy(s);
        // textChanged passes the field's text, which SpinEditChange uses to skip the redraw while
        // the field is empty.
        connect(s, &QSpinBox::textChanged, this, [this, change](const QString& text) {
            widgets::guarded(this, [this, change, &text] { (this->*change)(text); });
        });
        SpinEdits[size_t(n - 1)] = s;
    };
    auto fontButton = [&](int j, QGroupBox* group, const char* text, QRect bounds) {
        const int n = 3 * (k - 1) + j + 1; // the font's number
        // Buttons 1 and 2 are OK and Abbrechen, so font n gets Button n + 2: font 1 is Button3,
        // font 12 is Button14.
        QPushButton* b = button(group, n + 2, QString::fromUtf8(text), bounds);
        connect(b, &QPushButton::clicked, this,
                [this, n] { widgets::guarded(this, [this, n] { fontButtonClick(n); }); });
        FontButtons[size_t(n - 1)] = b;
    };

    spin(0, senderGroup, 16);
    spin(1, senderGroup, 40);
    fontButton(0, senderGroup, "Schriftart ...", QRect(8, 72, 75, 25));
    auto* box = new QCheckBox(QStringLiteral("drucken"), senderGroup);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(k));
    box->setGeometry(96, 80, 73, 17);
    box->setChecked(true);
    // The box hands over its own caption "drucken", which is never empty, so each click redraws
    // the preview.
    connect(box, &QCheckBox::clicked, this,
            [this, change, box] { widgets::guarded(this, [this, change, box] { (this->*change)(box->text()); }); });
    CheckBoxes[size_t(k - 1)] = box;

    // The four recipient margins sit 24 pixels apart, at tops 16, 40, 64 and 88.
    for (int i = 2; i < 6; ++i) spin(i, recipientGroup, 16 + 24 * (i - 2));
    fontButton(1, recipientGroup, "Schriftart Name und Straße ...", QRect(8, 120, 161, 25));
    fontButton(2, recipientGroup, "Schriftart PLZ und Ort ...", QRect(8, 152, 161, 25));
}

void TForm9::setEnvelopeFont(int n, const Font& font) { fonts_[size_t(n - 1)] = font; }

// The margins come from typedValue, the number the field holds now; the fonts from fonts_ and the
// sender switch from the "drucken" box.
Format TForm9::format(int k) const
{
    Format f;
    for (int i = 0; i < 6; ++i) f.margins[size_t(i)] = SpinEdits[size_t(6 * (k - 1) + i)]->typedValue();
    for (int j = 0; j < 3; ++j) f.fonts[size_t(j)] = fonts_[size_t(3 * (k - 1) + j)];
    f.sender = CheckBoxes[size_t(k - 1)]->isChecked();
    return f;
}

// The order matters: the settings are loaded first, then the sender, then all previews are drawn,
// and the snapshot is taken last so that it holds the loaded values. FormShow calls this again on
// each showing, so the snapshot always matches the last showing.
void TForm9::FormCreate()
{
    Inieinlesen();
    const settings::IniFile ini = app::settingsFile();
    // Any stored number: a sender that is not there reads empty.
    const int64_t index = ini.read(adrkeys::kChosenSender);
    const adrkeys::TextKey name{{"Benutzer" + std::to_string(index + 1)}, "Name", ""};
    sender_.name = widgets::fromCp1252(ini.read(name));
    sender_.street = widgets::fromCp1252(ini.read(adrkeys::TextKey{name.section, "Strasse", ""}));
    sender_.place = widgets::fromCp1252(ini.read(adrkeys::TextKey{name.section, "Ort", ""}));
    for (int k = 1; k <= envelope::kFormats; ++k) draw(k);
    snapshot_.fonts = fonts_;
    for (size_t n = 0; n < SpinEdits.size(); ++n) snapshot_.margins[n] = SpinEdits[n]->typedValue();
    for (size_t k = 0; k < CheckBoxes.size(); ++k) snapshot_.senders[k] = CheckBoxes[k]->isChecked();
}

// Every read uses the value the control holds now as its default; this is how a missing key leaves
// the control unchanged.
void TForm9::Inieinlesen()
{
    // The values the dialog holds are the defaults: its design values.
    const settings::IniFile ini = app::settingsFile();
    for (int n = 1; n <= 12; ++n) {
        Font& f = fonts_[size_t(n - 1)];
        // The keys are taken before any part of f is overwritten, so each default is the value
        // held before this load.
        const FontKeys k = fontKeys(n, f);
        f.size = ini.read(k.size);
        f.colour = ini.read(k.colour);
        f.name = widgets::fromCp1252(ini.read(k.name));
        f.bold = ini.read(k.bold);
        f.italic = ini.read(k.italic);
        f.strikeOut = ini.read(k.strikeOut);
        f.underline = ini.read(k.underline);
    }
    // Values out of bounds are brought to the nearest bound.
    for (int n = 1; n <= 24; ++n) {
        widgets::SpinEdit* s = SpinEdits[size_t(n - 1)];
        // setValue with a changed value makes the field emit textChanged, which redraws its
        // format's preview; the fonts are already loaded at that point.
        s->setValue(ini.read(marginKey(n, s->typedValue())));
    }
    for (int n = 1; n <= 4; ++n) {
        QCheckBox* box = CheckBoxes[size_t(n - 1)];
        box->setChecked(ini.read(adrkeys::envelopeSender(n)));
    }
}

// 12 fonts of 7 keys, 24 margins and 4 sender switches make the 112 keys, gathered in one Changes
// and written in one call. hide comes after the write, so if the write throws the dialog stays
// open.
void TForm9::Button1Click()
{
    settings::Changes changes;
    for (int n = 1; n <= 12; ++n) {
        const Font& f = fonts_[size_t(n - 1)];
        const FontKeys k = fontKeys(n, f);
        changes.set(k.size, f.size);
        changes.set(k.colour, f.colour);
        changes.set(k.name, widgets::toCp1252(f.name));
        changes.set(k.bold, f.bold);
        changes.set(k.italic, f.italic);
        changes.set(k.strikeOut, f.strikeOut);
        changes.set(k.underline, f.underline);
    }
    for (int n = 1; n <= 24; ++n) changes.set(marginKey(n, 0), SpinEdits[size_t(n - 1)]->typedValue());
    for (int n = 1; n <= 4; ++n) changes.set(adrkeys::envelopeSender(n), CheckBoxes[size_t(n - 1)]->isChecked());
    app::settingsFile().write(changes);
    hide();
}

// Restoring fonts_ alone triggers no redraw, so all four previews are drawn again once the fields
// and boxes are back.
void TForm9::Button2Click()
{
    // Where keys are stored this is what loading them gives; where none are
    // yet, the values as they were before the user changed them.
    fonts_ = snapshot_.fonts;
    for (size_t n = 0; n < SpinEdits.size(); ++n) SpinEdits[n]->setValue(snapshot_.margins[n]);
    for (size_t k = 0; k < CheckBoxes.size(); ++k) CheckBoxes[k]->setChecked(snapshot_.senders[k]);
    for (int k = 1; k <= envelope::kFormats; ++k) draw(k);
    hide();
}

// Font n belongs to format (n - 1) / 3 + 1: n = 7 gives 6 / 3 + 1 = 3. When the font dialog is
// cancelled the font stays as it is and nothing is redrawn.
void TForm9::fontButtonClick(int n)
{
    Font& f = fonts_[size_t(n - 1)];
    QFont q = envelope::qtFont(f);
    QColor c = widgets::colourOf(f.colour);
    if (!widgets::dialogs().fontWithColour(this, q, c)) return;
    f = envelope::fromQtFont(q, c, f.colour);
    draw((n - 1) / 3 + 1);
}

// The text is empty while the user clears a field before typing a new number; the preview keeps
// its last drawing until a number is there.
void TForm9::SpinEditChange(int k, const QString& text)
{
    if (!text.isEmpty()) draw(k);
}

// The preview is painted from format(k), the values in the controls now, and the sender loaded by
// FormCreate.
void TForm9::draw(int k)
{
    const envelope::PreviewGeometry g = envelope::previewGeometry(k);
    const Format f = format(k);
    QImage& image = previews_[size_t(k - 1)];
    {
        // The painter lives only in this block, so painting is finished before the image is turned
        // into the label's pixmap.
        QPainter painter(&image);
        envelope::paintPreview(painter, g.image, f, envelope::previewSheet(f, sender_, g.scale));
    }
    Images[size_t(k - 1)]->setPixmap(QPixmap::fromImage(image));
    // Counts every drawing of preview k, including those set off by setValue while loading.
    ++draws_[size_t(k - 1)];
}

// The window is centred on the primary screen only at its first showing; later showings keep
// wherever it was moved to.
void TForm9::showEvent(QShowEvent* event)
{
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }
    QWidget::showEvent(event);
    widgets::guarded(this, [this] { FormShow(); });
}

// Each showing starts on the first tab and reloads the stored values, drawing and taking the
// snapshot anew.
void TForm9::FormShow()
{
    PageControl1->setCurrentIndex(0);
    FormCreate();
}
