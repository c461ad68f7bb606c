// Visible columns and the stored window state: the fifteen column switches,
// and what the window restores at creation and stores at closing (bounds and
// column widths per screen resolution).
#include "app/Grossanzeige.h"
#include "app/Grossanzeige_2.h"
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/main.h"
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

void TForm1::FormCreate()
{
    const settings::IniFile ini = app::settingsFile();
    using namespace adrkeys;

    QRect bounds = outerBounds_->requested();
    bounds.moveLeft(widgets::windowCoordinate(ini.read(kLeft)));
    bounds.moveTop(widgets::windowCoordinate(ini.read(kTop)));
    bounds.setHeight(widgets::windowCoordinate(ini.read(kHeight)));
    bounds.setWidth(widgets::windowCoordinate(ini.read(kWidth)));
    outerBounds_->apply(bounds);

    for (int i = 0; i < 15; ++i) {
        const int width = widgets::windowCoordinate(ini.read(columnWidth(i)));
        // -1 (and any other negative width, which the program never writes)
        // leaves the design width.
        if (width >= 0) DBGrid1->setColumnWidthOf(i, width);
        if (DBGrid1->columnWidthOf(i) == 0) columnSwitches[i]->setChecked(false);
    }

    SaveDialog1->initialDir = widgets::fromCp1252(ini.read(kExportFolder));

    // Last: the senders' names in the menu, the active sender and the caption.
    restoreSender(ini);
}

void TForm1::FormClose()
{
    // Everything the closing stores goes into the file in one write, in the
    // order of the closing: the window's bounds, the column widths, the
    // bounds of both large displays (also while hidden), the active sender.
    // A write that fails leaves the file as it was and is reported; the
    // large displays are hidden all the same.
    using namespace adrkeys;
    settings::Changes changes;
    const QRect frame = frameGeometry();
    changes.set(kLeft, frame.left());
    changes.set(kTop, frame.top());
    changes.set(kHeight, frame.height());
    changes.set(kWidth, frame.width());
    for (int i = 0; i < 15; ++i) changes.set(columnWidth(i), DBGrid1->columnWidthOf(i));
    if (Form8) Form8->Close(changes);
    if (Form10) Form10->Close(changes);
    storeSender(changes);
    app::settingsFile().write(changes);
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
