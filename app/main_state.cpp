// Visible columns and the stored window state: the fifteen column switches,
// and what the window restores at creation and stores at closing (bounds and
// column widths per screen resolution).
#include "app/main.h"
#include "app/Grossanzeige.h"
#include "app/Grossanzeige_2.h"
#include "app/closing.h"
#include "app/environment.h"
#include "app/main_fields.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/dbgrid.h"
#include "widgets/outerbounds.h"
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
} // namespace

void TForm1::FormCreate()
{
    settings::IniFile ini(app::settingsPath());
    const std::string fenster = app::section("Fenster");
    const std::string tabelle = app::section("Tabelle");

    QRect bounds = outerBounds_->requested();
    bounds.moveLeft(widgets::windowCoordinate(ini.readInteger(fenster, "Left", 2)));
    bounds.moveTop(widgets::windowCoordinate(ini.readInteger(fenster, "Top", 2)));
    bounds.setHeight(widgets::windowCoordinate(ini.readInteger(fenster, "Height", 428)));
    bounds.setWidth(widgets::windowCoordinate(ini.readInteger(fenster, "Width", 608)));
    outerBounds_->apply(bounds);

    for (int i = 0; i < 15; ++i) {
        const int width = widgets::windowCoordinate(ini.readInteger(tabelle, columnKey(i), kDefaultColumnWidth));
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
    app::ClosingSteps steps(this);
    settings::IniFile ini(app::settingsPath());
    const std::string fenster = app::section("Fenster");
    const std::string tabelle = app::section("Tabelle");

    steps.run([&] {
        const QRect frame = frameGeometry();
        ini.writeInteger(fenster, "Left", frame.left());
        ini.writeInteger(fenster, "Top", frame.top());
        ini.writeInteger(fenster, "Height", frame.height());
        ini.writeInteger(fenster, "Width", frame.width());
    });
    steps.run([&] {
        for (int i = 0; i < 15; ++i)
            ini.writeInteger(tabelle, columnKey(i), DBGrid1->columnWidthOf(i));
    });

    // The large display windows store their bounds, also while hidden.
    steps.run([] {
        if (Form8)
            Form8->Close();
    });
    steps.run([] {
        if (Form10)
            Form10->Close();
    });
    // Last: the active sender.
    steps.run([&] { storeSender(ini); });
    steps.report();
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
