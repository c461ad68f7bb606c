/*
 * Builds the options dialog for the two large display windows and keeps those windows in step with
 * it. One loop builds both groups. Each check box release and each radio group change ends in
 * Uebertragen, which pushes field, visibility and font into both windows at once. Fonts live in
 * fonts_ as working copies: chooseFont edits one and applies it to its window straight away,
 * Inieinlesen reloads them along with the controls from the settings file, and Button1Click writes
 * controls and fonts back in one batch.
 */
#include "app/optio_grossanzeige.h"
#include "app/Grossanzeige.h"
#include "app/Grossanzeige_2.h"
#include "app/adr_keys.h"
#include "app/environment.h"

#include "settings/inifile.h"
#include "widgets/colour.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/optionsdialog.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

TForm7* Form7 = nullptr;

using largedisplay::DisplayFont;
using largedisplay::kFields;

namespace {

// A check box that tells when a mouse button pressed on it is released,
// after a left click has toggled it; the space bar tells nothing.
class MouseUpCheckBox : public QCheckBox {
public:
    MouseUpCheckBox(const QString& text, QWidget* parent, std::function<void()> mouseUp)
        : QCheckBox(text, parent), mouseUp_(std::move(mouseUp))
    {}

protected:
    // The base handler runs first, so a left click has already toggled the box when the callback
    // reads its state. The callback fires on every release, also of another button or outside the
    // box, and Uebertragen then reapplies the unchanged state.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QCheckBox::mouseReleaseEvent(event);
        mouseUp_();
    }

private:
    std::function<void()> mouseUp_;
};

// Index 0 gives Form8 and any other index gives Form10, each seen as a LargeDisplay. Either may be
// null, so every caller checks the result.
LargeDisplay* display(int n) { return n == 0 ? static_cast<LargeDisplay*>(Form8) : static_cast<LargeDisplay*>(Form10); }

// Window index 0 or 1 selects key set 1 or 2.
adrkeys::DisplayKeys keysOf(int n) { return adrkeys::displayKeys(n + 1); }

} // namespace

TForm7::TForm7(QWidget* parent) : QWidget(parent)
{
    Form7 = this;
    setObjectName(QStringLiteral("Form7"));
    widgets::makeOptionsDialog(this, QString::fromUtf8("Optionen Großanzeige"), 377, 407);

    QStringList items;
    for (const auto& field : kFields) items << QString::fromUtf8(field.title);

    // Points at the members that one group fills, so the loop below can build both groups and
    // store their widgets; the groups start 8 and 192 pixels down.
    struct GroupParts {
        QGroupBox** box;
        QCheckBox** check;
        QPushButton** font;
        widgets::RadioGroup** radio;
        int number; // 1 or 2
        int top;
    };
    const GroupParts groups[] = {
        {&GroupBox1, &CheckBox1, &Button3, &RadioGroup1, 1, 8},
        {&GroupBox2, &CheckBox2, &Button4, &RadioGroup2, 2, 192},
    };
    for (const GroupParts& g : groups) {
        auto* box = new QGroupBox(QString::fromUtf8("Großanzeige %1").arg(g.number), this);
        box->setObjectName(QStringLiteral("GroupBox%1").arg(g.number));
        box->setGeometry(8, g.top, 361, 177);
        // The check boxes and radio groups of both groups call the same handlers. Those handlers
        // apply both windows, so none of them needs to know which group fired.
        auto* check = new MouseUpCheckBox(QStringLiteral("Anzeigen"), box,
                                          [this] { widgets::guarded(this, [this] { CheckBox1MouseUp(); }); });
        check->setObjectName(QStringLiteral("CheckBox%1").arg(g.number));
        check->setGeometry(8, 16, 73, 17);
        check->setChecked(true);
        auto* font = widgets::dialogButton(box, g.number == 1 ? "Button3" : "Button4",
                                           QStringLiteral("&Schriftart ..."), QRect(272, 16, 75, 25));
        auto* radio = new widgets::RadioGroup(QStringLiteral("anzuzeigendes Feld"), items, 3, box);
        radio->setObjectName(QStringLiteral("RadioGroup%1").arg(g.number));
        radio->setGeometry(8, 48, 345, 121);
        radio->setItemIndex(largedisplay::kDefaultItem);
        connect(radio, &widgets::RadioGroup::changed, this,
                [this] { widgets::guarded(this, [this] { RadioGroup1Click(); }); });
        *g.box = box;
        *g.check = check;
        *g.font = font;
        *g.radio = radio;
    }
    connect(Button3, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button4Click(); }); });

    Button1 = widgets::dialogButton(this, "Button1", QStringLiteral("&OK"), QRect(8, 376, 75, 25));
    Button2 = widgets::dialogButton(this, "Button2", QStringLiteral("&Abbrechen"), QRect(288, 376, 75, 25));
    CheckBox3 = new QCheckBox(QStringLiteral("Rufnummern &gegliedert"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setGeometry(100, 380, 180, 17);
    // Grouping goes to the windows directly, not through Uebertragen. The handler also fires when
    // Inieinlesen changes the box's state, so loading and cancelling reapply it too.
    connect(CheckBox3, &QCheckBox::toggled, this, [](bool grouped) {
        for (int n = 0; n < 2; ++n)
            if (LargeDisplay* w = display(n)) w->setGrouped(grouped);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { Button2Click(); }); });

    // Tab order: the buttons, then each group's check box, radio group and
    // font button.
    QWidget* previous = Button1;
    auto chain = [&previous](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    chain(Button2);
    for (const GroupParts& g : groups) {
        chain(*g.check);
        for (int i = 0; i < (*g.radio)->count(); ++i) chain((*g.radio)->button(i));
        chain(*g.font);
    }

    // "Anzeigen" follows a window that the user closed.
    for (int n = 0; n < 2; ++n)
        if (LargeDisplay* w = display(n))
            connect(w, &LargeDisplay::closedByUser, this,
                    [check = n == 0 ? CheckBox1 : CheckBox2] { check->setChecked(false); });

    // Runs last, once every control and connection exists, because reading the settings can
    // already set off the handlers connected above.
    widgets::guarded(this, [this] { FormCreate(); });
}

TForm7::~TForm7()
{
    if (Form7 == this) Form7 = nullptr;
}

// Takes 1 or 2, and fonts_.at throws std::out_of_range for any other number. chooseFont, by
// contrast, takes 0 or 1.
const DisplayFont& TForm7::workingFont(int window) const { return fonts_.at(size_t(window - 1)); }

void TForm7::FormCreate() { Inieinlesen(); }

void TForm7::Inieinlesen()
{
    const settings::IniFile ini = app::settingsFile();
    const adrkeys::DisplayKeys k[2] = {keysOf(0), keysOf(1)};
    fonts_[0] = largedisplay::readFont(ini, k[0]);
    fonts_[1] = largedisplay::readFont(ini, k[1]);
    CheckBox1->setChecked(ini.read(k[0].shown));
    CheckBox2->setChecked(ini.read(k[1].shown));
    // Each group applies the dialog when this changes its selection.
    RadioGroup1->setItemIndex(ini.read(k[0].item));
    RadioGroup2->setItemIndex(ini.read(k[1].item));
    // Grouping is read from window 1's section only, although Button1Click writes the same value
    // into both sections.
    CheckBox3->setChecked(ini.read(k[0].grouped));
}

void TForm7::Uebertragen()
{
    const widgets::RadioGroup* radios[2] = {RadioGroup1, RadioGroup2};
    const QCheckBox* checks[2] = {CheckBox1, CheckBox2};
    // Applies the field first, then visibility, then font. A group without a selection (index
    // below 0) leaves its window's field as it is.
    for (int n = 0; n < 2; ++n)
        if (LargeDisplay* w = display(n); w && radios[n]->itemIndex() >= 0) w->showField(radios[n]->itemIndex());
    for (int n = 0; n < 2; ++n) {
        LargeDisplay* w = display(n);
        if (!w) continue;
        if (checks[n]->isChecked()) {
            w->show();
            w->raise();
        } else {
            w->hide();
        }
    }
    for (int n = 0; n < 2; ++n)
        if (LargeDisplay* w = display(n)) w->setLabelFont(fonts_[size_t(n)]);
    // After the display windows were shown and raised, this makes the dialog, if it is visible,
    // the active window again.
    if (isVisible()) activateWindow();
}

void TForm7::CheckBox1MouseUp() { Uebertragen(); }

void TForm7::RadioGroup1Click() { Uebertragen(); }

void TForm7::chooseFont(int n)
{
    // Works on window n's working font, with n being 0 or 1; a cancelled dialog changes nothing.
    // The new font reaches the window at once, but only Button1Click stores it, and Button2Click
    // takes it back by rereading the file.
    DisplayFont& working = fonts_[size_t(n)];
    QFont font = largedisplay::screenFont(working);
    const QColor before = widgets::colourOf(working.colour);
    QColor colour = before;
    if (!widgets::dialogs().fontWithColour(this, font, colour)) return;
    // A colour left as it was keeps its number (a system colour stays one).
    working = largedisplay::storedFont(font, colour == before ? working.colour : widgets::colourNumber(colour));
    if (LargeDisplay* w = display(n)) w->setLabelFont(working);
}

void TForm7::Button3Click() { chooseFont(0); }

void TForm7::Button4Click() { chooseFont(1); }

void TForm7::Button1Click()
{
    const QCheckBox* checks[2] = {CheckBox1, CheckBox2};
    const widgets::RadioGroup* radios[2] = {RadioGroup1, RadioGroup2};
    // All keys of both sections are gathered first and written in one go. If the write throws, the
    // dialog stays open and no window is shown.
    settings::Changes changes;
    for (int n = 0; n < 2; ++n) {
        const adrkeys::DisplayKeys k = keysOf(n);
        changes.set(k.shown, checks[n]->isChecked());
        changes.set(k.item, radios[n]->itemIndex());
        largedisplay::writeFont(changes, k, fonts_[size_t(n)]);
        changes.set(k.grouped, CheckBox3->isChecked());
    }
    app::settingsFile().write(changes);
    // A ticked window is on the screen after "&OK", also one ticked again
    // with the keyboard after the user closed it.
    for (int n = 0; n < 2; ++n)
        if (LargeDisplay* w = display(n); w && checks[n]->isChecked() && !w->isVisible()) w->show();
    hide();
}

void TForm7::Button2Click()
{
    // Rereading the file only resets the controls and fonts_. Uebertragen is needed as well,
    // because fonts chosen since then were already applied to the windows.
    Inieinlesen();
    Uebertragen();
    hide();
}
