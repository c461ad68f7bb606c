// The tool bar's icons, drawn so that they look the same on every machine,
// whatever icon theme it has.
#pragma once

#include <QIcon>

namespace mainwindow {

// A door with an arrow leading out: " Ende ".
QIcon exitIcon();
// The icon of a search field's tool button, by its place in "S&uchen nach"
// (0 Name .. 9 Land): a picture of the field's kind, one of its own for each.
QIcon searchFieldIcon(int row);

} // namespace mainwindow
