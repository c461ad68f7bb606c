/*
 * Holds the path and screen overrides in function-local statics, each empty or invalid until set.
 * From them it derives the settings file path, the converter's path and arguments, and the
 * settings sections chosen by screen size. An empty or invalid override falls back: the program
 * folder to the executable's folder, the settings folder to the program folder, and the screen
 * size to the primary screen.
 */
#include "app/environment.h"

#include "settings/resolution.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace app {

namespace {
QString withSlash(const QString& folder)
{
    // Appends '/' unless the text is empty or already ends in one, so an empty text stays empty
    // and restores the default.
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
QString& folderOverride()
{
    static QString folder;
    return folder;
}
QString& settingsOverride()
{
    static QString folder;
    return folder;
}
QString& tableFolder()
{
    static QString folder;
    return folder;
}
QSize& screenOverride()
{
    static QSize size;
    return size;
}
} // namespace

QString programFolder()
{
    if (!folderOverride().isEmpty()) return folderOverride();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void setProgramFolder(const QString& folder) { folderOverride() = withSlash(folder); }

QString settingsFolder()
{
    if (!settingsOverride().isEmpty()) return settingsOverride();
    return programFolder();
}

void setSettingsFolder(const QString& folder) { settingsOverride() = withSlash(folder); }

// QFile::encodeName gives the path in the local 8-bit encoding held in the returned std::string.
std::string settingsPath() { return QFile::encodeName(settingsFolder() + QStringLiteral("adr.ini")).toStdString(); }

QString converterPath() { return programFolder() + QStringLiteral("Umwandlung"); }

QStringList converterArguments()
{
    // The table folder is passed as stored, without the trailing slash the other folders get.
    if (tableFolder().isEmpty()) return {};
    return {QStringLiteral("--dir"), tableFolder()};
}

void setTableFolder(const QString& folder) { tableFolder() = folder; }

QSize screenSize()
{
    if (screenOverride().isValid()) return screenOverride();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    // 0×0 when there is no primary screen.
    return QSize(0, 0);
}

void setScreenSize(const QSize& size) { screenOverride() = size; }

settings::IniFile settingsFile()
{
    const QSize s = screenSize();
    return settings::IniFile(settingsPath(), settings::resolutionSuffix(s.width(), s.height()));
}

std::string section(const std::string& base)
{
    const QSize s = screenSize();
    return settings::sectionFor(base, s.width(), s.height());
}

} // namespace app
