// Visible columns and the stored window state: the fifteen column switches,
// and what the window restores at creation and stores at closing (bounds and
// column widths per screen resolution).
#include "app/main.h"
#include "app/environment.h"
#include "app/main_fields.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/dbgrid.h"
#include "widgets/savedialog.h"

#include <QAction>
#include <QWidget>

#include <algorithm>
#include <cstdint>

using namespace mainwindow;

namespace {
std::string columnKey(int column)
{
    return "col" + std::to_string(column) + "w";
}

// A stored position or size as Qt can compute with it: Qt adds positions and
// sizes in int, so a value far beyond any screen (2147483647) is taken as the
// largest one Qt allows for a widget.
int qtValue(int32_t stored)
{
    return std::clamp(stored, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}
} // namespace

void TForm1::FormCreate()
{
    settings::IniFile ini(app::settingsPath());
    const std::string fenster = app::section("Fenster");
    const std::string tabelle = app::section("Tabelle");

    QRect bounds = outerBounds_;
    bounds.moveLeft(qtValue(ini.readInteger(fenster, "Left", 2)));
    bounds.moveTop(qtValue(ini.readInteger(fenster, "Top", 2)));
    bounds.setHeight(qtValue(ini.readInteger(fenster, "Height", 428)));
    bounds.setWidth(qtValue(ini.readInteger(fenster, "Width", 608)));
    outerBounds_ = bounds;
    applyOuterBounds();

    for (int i = 0; i < 15; ++i) {
        const int width = qtValue(ini.readInteger(tabelle, columnKey(i), kDefaultColumnWidth));
        // -1 (and any other negative width, which the program never writes)
        // leaves the design width.
        if (width >= 0)
            DBGrid1->setColumnWidthOf(i, width);
        if (DBGrid1->columnWidthOf(i) == 0)
            columnSwitches[i]->setChecked(false);
    }

    SaveDialog1->initialDir = widgets::fromCp1252(ini.readString("Daten", "Dir", ""));

    // Last: the senders' names in the menu, the active sender and the caption.
    restoreSender(ini);
}

void TForm1::FormClose()
{
    settings::IniFile ini(app::settingsPath());
    const std::string fenster = app::section("Fenster");
    const std::string tabelle = app::section("Tabelle");

    const QRect frame = frameGeometry();
    ini.writeInteger(fenster, "Left", frame.left());
    ini.writeInteger(fenster, "Top", frame.top());
    ini.writeInteger(fenster, "Height", frame.height());
    ini.writeInteger(fenster, "Width", frame.width());

    for (int i = 0; i < 15; ++i)
        ini.writeInteger(tabelle, columnKey(i), DBGrid1->columnWidthOf(i));

    // Here: close large display window 1, then 2 (each stores its bounds).
    // Last: the active sender.
    storeSender(ini);
}

void TForm1::applyOuterBounds()
{
    // The stored numbers are the outer frame: Qt places a window by its
    // frame but sizes its client area, so the frame's own size comes off.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    move(outerBounds_.topLeft());
    resize(outerBounds_.size() - frameExtra);
    framePending_ = frameExtra.isEmpty();
}

void TForm1::settleOuterBounds()
{
    // A window manager draws the frame a moment after the window is shown;
    // until then the client area was given the whole outer size. Without a
    // window manager there is no frame and nothing to settle.
    if (framePending_ && isVisible() && frameGeometry() != geometry())
        applyOuterBounds();
}

void TForm1::switchColumn(int column)
{
    QAction* item = columnSwitches[column];
    if (item->isChecked()) {
        DBGrid1->setColumnWidthOf(column, 0);
        item->setChecked(false);
    } else {
        DBGrid1->setColumnWidthOf(column, kDefaultColumnWidth);
        item->setChecked(true);
    }
}

void TForm1::Anrede1Click() { switchColumn(0); }
void TForm1::Zusatz1Click() { switchColumn(1); }
void TForm1::Name1Click() { switchColumn(2); }
void TForm1::Vorname1Click() { switchColumn(3); }
void TForm1::Strae1Click() { switchColumn(4); }
void TForm1::Nummer1Click() { switchColumn(5); }
void TForm1::PLZ1Click() { switchColumn(6); }
void TForm1::Ort1Click() { switchColumn(7); }
void TForm1::Telefon1Click() { switchColumn(8); }
void TForm1::Handy1Click() { switchColumn(9); }
void TForm1::TelDienst1Click() { switchColumn(10); }
void TForm1::FAX1Click() { switchColumn(11); }
void TForm1::EMail1Click() { switchColumn(12); }
void TForm1::Land1Click() { switchColumn(13); }
void TForm1::Geburtstag1Click() { switchColumn(14); }
