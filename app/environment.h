// Where the program looks for its settings file and its converter, and the
// screen size that picks the per-resolution settings sections. Both can be
// overridden, so that tests can run the windows in a temporary program folder
// and at a chosen resolution.
#pragma once

#include <QSize>
#include <QString>

#include <string>

namespace app {

// The folder of the running program file, with a trailing "/".
QString programFolder();
// Overrides programFolder(); an empty text restores the default.
void setProgramFolder(const QString& folder);

// Full path of "adr.ini" in the program folder, as the settings layer wants it.
std::string settingsPath();
// Full path of the converter program in the program folder.
QString converterPath();

// Size of the primary screen (or the override).
QSize screenSize();
// Overrides screenSize(); an invalid size restores the default.
void setScreenSize(const QSize& size);
// base + the resolution suffix of screenSize(), e.g. "Fenster1024x768".
std::string section(const std::string& base);

} // namespace app
