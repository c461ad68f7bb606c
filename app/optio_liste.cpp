/*
 * Builds the list print options dialog and converts between its controls and a ListOptions. The
 * numbers sit in four spin edits and the printed lines in twelve check boxes, while the font lives
 * only in font_; options() and setOptions() move all of it in one step. At construction,
 * FormCreate fills the dialog from the section "Listendruck". Every showing takes a snapshot,
 * which Abbrechen restores, and OK writes all keys and hides.
 */
#include "app/optio_liste.h"
#include "app/environment.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/optionsdialog.h"
#include "widgets/spinedit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

TForm6* Form6 = nullptr;

using listprint::ListFont;
using listprint::ListOptions;

namespace {

// The dialog's keys in "Listendruck"; the defaults are those of ListOptions.
struct ListKeys {
    settings::IntKey columns, rows, marginLeft, marginTop;
    settings::TextKey fontName;
    settings::IntKey fontHeight, fontColour;
    settings::FlagKey bold, italic;
    std::array<settings::FlagKey, 12> lines;
};

ListKeys listKeys()
{
    // Defaults come from a default-built ListOptions, so a missing key reads as the ListOptions
    // default. The font name's default goes through toCp1252, just like the stored name.
    const ListOptions d;
    const settings::Section s{"Listendruck"};
    ListKeys k{{s, "Spin1", d.columns},
               {s, "Spin2", d.rows},
               {s, "Spin3", d.marginLeft},
               {s, "Spin4", d.marginTop},
               {s, "Fontname", widgets::toCp1252(d.font.name)},
               {s, "Fonthoehe", d.font.height},
               {s, "Fontfarbe", d.font.colour},
               {s, "Fontstyle_Bold", d.font.bold},
               {s, "Fontstyle_Italic", d.font.italic},
               {}};
    // Line i uses the number i + 1, so the keys run from 1 to 12 in the order of
    // ListOptions::lines.
    for (size_t i = 0; i < k.lines.size(); ++i)
        k.lines[i] = settings::numbered<bool>(s, "Checkbox", int(i) + 1, "", d.lines[i]);
    return k;
}

struct CheckSpec {
    const char* caption; // UTF-8
    int left, top, width;
};
// Entry i is line i of ListOptions::lines and becomes CheckBoxes[i], named CheckBox(i+1). The
// boxes form two columns at left 8 and 152, in six rows 24 pixels apart.
constexpr std::array<CheckSpec, 12> kChecks{{
    {"Anrede", 8, 16, 97},
    {"Zusatz", 152, 16, 97},
    {"Vorname / Name", 8, 40, 129},
    {"Straße / Hausnummer", 152, 40, 137},
    {"PLZ / Ort", 8, 64, 97},
    {"Telefon", 152, 64, 97},
    {"Handy", 8, 88, 97},
    {"Telefon Dienst", 152, 88, 97},
    {"FAX", 8, 112, 97},
    {"E-Mail", 152, 112, 97},
    {"Land", 8, 136, 97},
    {"Geburtstag", 152, 136, 81},
}};

} // namespace

TForm6::TForm6(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    Form6 = this;
    setObjectName(QStringLiteral("Form6"));
    widgets::makeOptionsDialog(this, QStringLiteral("Optionen Listendruck"), 314, 360);

    GroupBox1 = new QGroupBox(QStringLiteral("Größe / Abstand"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 297, 145);
    struct SpinSpec {
        QLabel** label;
        widgets::SpinEdit** spin;
        const char* caption;
        int top, min, max, value;
    };
    // Ranges and starting values of the four number fields; setOptions and FormCreate overwrite
    // the values later.
    const SpinSpec spins[] = {
        {&Label1, &SpinEdit1, "Anzahl der Spalten:", 16, 1, 20, 5},
        {&Label2, &SpinEdit2, "Anzahl der Zeilen:", 48, 1, 40, 10},
        {&Label3, &SpinEdit3, "Rand links im Feld (in mm):", 80, 0, 500, 5},
        {&Label4, &SpinEdit4, "Rand oben im Feld (in mm):", 112, 0, 500, 5},
    };
    int n = 1;
    for (const SpinSpec& s : spins) {
        auto* label = new QLabel(QString::fromUtf8(s.caption), GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(n));
        label->move(8, s.top + 8);
        label->adjustSize();
        // A number beyond the bounds stays as typed until the field is left.
        auto* spin = new widgets::SpinEdit(GroupBox1);
        spin->setObjectName(QStringLiteral("SpinEdit%1").arg(n));
        spin->setGeometry(152, s.top, 41, 22);
        spin->setRange(s.min, s.max);
        spin->setValue(s.value);
        label->setBuddy(spin);
        *s.label = label;
        *s.spin = spin;
        ++n;
    }
    Button3 = widgets::dialogButton(GroupBox1, "Button3", QStringLiteral("&Schriftart ..."), QRect(208, 16, 75, 25));
    connect(Button3, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button3Click(); }); });

    GroupBox2 = new QGroupBox(QStringLiteral("zu druckende Daten"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 160, 297, 161);
    for (size_t i = 0; i < kChecks.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kChecks[i].caption), GroupBox2);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        box->setGeometry(kChecks[i].left, kChecks[i].top, kChecks[i].width, 17);
        CheckBoxes[i] = box;
    }

    Button1 = widgets::dialogButton(this, "Button1", QStringLiteral("&OK"), QRect(24, 328, 75, 25));
    Button2 = widgets::dialogButton(this, "Button2", QStringLiteral("&Abbrechen"), QRect(216, 328, 75, 25));
    connect(Button1, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button2Click(); }); });

    // Tab order: the group of numbers and the font button, the check boxes,
    // then the buttons.
    QWidget* order[] = {SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4, Button3};
    // Starts empty, so the first widget only becomes the predecessor of the next one.
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* w) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    };
    for (QWidget* w : order) chain(w);
    for (QCheckBox* box : CheckBoxes) chain(box);
    chain(Button1);
    chain(Button2);

    // Puts the defaults into the controls and font_ before the settings are read, so font_ already
    // holds a full default font before FormCreate runs.
    setOptions(ListOptions{});
    widgets::guarded(this, [this] { FormCreate(); });
}

TForm6::~TForm6()
{
    if (Form6 == this) Form6 = nullptr;
}

ListOptions TForm6::options() const
{
    ListOptions o;
    o.columns = SpinEdit1->value();
    o.rows = SpinEdit2->value();
    o.marginLeft = SpinEdit3->value();
    o.marginTop = SpinEdit4->value();
    o.font = font_;
    for (size_t i = 0; i < CheckBoxes.size(); ++i) o.lines[i] = CheckBoxes[i]->isChecked();
    return o;
}

void TForm6::setOptions(const ListOptions& o)
{
    // The number fields bring values outside their range to the nearest bound.
    SpinEdit1->setValue(o.columns);
    SpinEdit2->setValue(o.rows);
    SpinEdit3->setValue(o.marginLeft);
    SpinEdit4->setValue(o.marginTop);
    font_ = o.font;
    for (size_t i = 0; i < CheckBoxes.size(); ++i) CheckBoxes[i]->setChecked(o.lines[i]);
}

void TForm6::FormCreate()
{
    const settings::IniFile ini = app::settingsFile();
    const ListKeys k = listKeys();
    // Each read falls back to its key's default. setOptions then brings a number outside its range
    // to the nearest bound, so 50 stored columns become 20.
    ListOptions o;
    o.columns = ini.read(k.columns);
    o.rows = ini.read(k.rows);
    o.marginLeft = ini.read(k.marginLeft);
    o.marginTop = ini.read(k.marginTop);
    // The stored name is in the Windows-1252 code page and is decoded here; Button1Click encodes
    // it the same way.
    o.font.name = widgets::fromCp1252(ini.read(k.fontName));
    o.font.height = ini.read(k.fontHeight);
    o.font.colour = ini.read(k.fontColour);
    o.font.bold = ini.read(k.bold);
    o.font.italic = ini.read(k.italic);
    for (size_t i = 0; i < o.lines.size(); ++i) o.lines[i] = ini.read(k.lines[i]);
    setOptions(o);
}

void TForm6::showEvent(QShowEvent* event)
{
    // The base class runs first. A snapshot is taken on every showing, so Abbrechen returns to the
    // state the dialog was opened with, not to the stored settings.
    QWidget::showEvent(event);
    FormShow();
}

void TForm6::FormShow() { snapshot_ = options(); }

void TForm6::Button1Click()
{
    // Takes the values from the controls and writes every key in one batch. If the write throws,
    // the dialog stays visible and the snapshot is unchanged.
    const ListOptions o = options();
    const ListKeys k = listKeys();
    settings::Changes changes;
    changes.set(k.columns, o.columns);
    changes.set(k.rows, o.rows);
    changes.set(k.marginLeft, o.marginLeft);
    changes.set(k.marginTop, o.marginTop);
    changes.set(k.fontName, widgets::toCp1252(o.font.name));
    changes.set(k.fontHeight, o.font.height);
    changes.set(k.fontColour, o.font.colour);
    changes.set(k.bold, o.font.bold);
    changes.set(k.italic, o.font.italic);
    for (size_t i = 0; i < o.lines.size(); ++i) changes.set(k.lines[i], o.lines[i]);
    app::settingsFile().write(changes);
    hide();
}

void TForm6::Button2Click()
{
    // The settings file is not read, so every change made since the showing, font changes
    // included, is dropped.
    setOptions(snapshot_);
    hide();
}

void TForm6::Button3Click()
{
    // Opened on the list font at the size the printout gives it.
    QFont f(font_.name);
    // font_.height holds negative pixels. Its magnitude is turned into points at the screen
    // resolution, with 1 as the lowest value. For example, height -16 at 96 dpi gives 16 × 72 / 96
    // = 12 points.
    f.setPointSize(int(std::max(1L, listprint::roundAway(std::abs(font_.height) * 72.0 / listprint::screenDpi()))));
    f.setBold(font_.bold);
    f.setItalic(font_.italic);
    if (!widgets::dialogs().font(this, f, false)) return;
    // Name, size and style at once; the colour stays.
    font_.name = f.family();
    font_.bold = f.bold();
    font_.italic = f.italic();
    // Converts back to negative pixels, so 12 points at 96 dpi give -16. A font that the dialog
    // returns only in pixels is taken as it is, and with neither size set the height stays
    // unchanged.
    if (f.pointSizeF() > 0)
        font_.height = int(-listprint::roundAway(f.pointSizeF() * listprint::screenDpi() / 72.0));
    else if (f.pixelSize() > 0)
        font_.height = -f.pixelSize();
}
