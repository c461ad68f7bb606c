#include "app/environment.h"

#include "settings/resolution.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace app {

namespace {
QString& folderOverride()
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
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void setProgramFolder(const QString& folder)
{
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    folderOverride() = f;
}

std::string settingsPath()
{
    return QFile::encodeName(programFolder() + QStringLiteral("adr.ini")).toStdString();
}

QString converterPath()
{
    return programFolder() + QStringLiteral("Umwandlung");
}

QSize screenSize()
{
    if (screenOverride().isValid())
        return screenOverride();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    return QSize(0, 0);
}

void setScreenSize(const QSize& size)
{
    screenOverride() = size;
}

std::string section(const std::string& base)
{
    const QSize s = screenSize();
    return settings::sectionFor(base, s.width(), s.height());
}

} // namespace app
