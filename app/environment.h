// Where the program looks for its settings file and its converter, and the
// screen size that picks the per-resolution settings sections. Both can be
// overridden, so that tests can run the windows in a temporary program folder
// and at a chosen resolution.
#pragma once

#include "settings/inifile.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <string>

namespace app {

// The folder of the running program file, with a trailing "/".
QString programFolder();
// Overrides programFolder(); an empty text restores the default.
void setProgramFolder(const QString& folder);

// The folder of "adr.ini": the program folder, unless the installed program
// keeps its settings in its data folder (setSettingsFolder).
QString settingsFolder();
// Sets the folder of "adr.ini"; an empty text: the program folder again.
void setSettingsFolder(const QString& folder);
// Full path of "adr.ini", as the settings layer wants it.
std::string settingsPath();
// "adr.ini", its per-screen sections those of screenSize().
settings::IniFile settingsFile();
// Full path of the converter program in the program folder.
QString converterPath();
// The arguments the converter gets: none when the table is in the working
// directory the program was started in, else "--dir" and the table's folder,
// so that the converter works on the same table in either mode.
QStringList converterArguments();
// The table's folder when the start chose one (data folder or "--dir"); ""
// when the table is in the working directory the program was started in.
void setTableFolder(const QString& folder);

// Size of the primary screen (or the override).
QSize screenSize();
// Overrides screenSize(); an invalid size restores the default.
void setScreenSize(const QSize& size);
// base + the resolution suffix of screenSize(), e.g. "Fenster1024x768".
std::string section(const std::string& base);

} // namespace app
