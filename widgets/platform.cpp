/*
 * Sets the application up for German, with the locale, the first Qt translation that loads and
 * font substitutions, and routes beep() through a replaceable handler.
 */
#include "widgets/platform.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace widgets {

namespace {

std::function<void()>& beepHandler()
{
    // A function-local static, created on first use and empty until setBeepHandler sets it;
    // setting an empty handler brings back the platform beep.
    static std::function<void()> h;
    return h;
}

} // namespace

void setupApplication(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Tries qtbase_de first. A translator that fails to load is deleted, and one that loads is
    // owned by app.
    for (const char* name : {"qtbase_de", "qt_de"}) {
        auto* tr = new QTranslator(&app);
        if (tr->load(QString::fromLatin1(name), dir)) {
            app.installTranslator(tr);
            break; // qt_de only bundles qtbase_de and friends
        }
        delete tr;
    }

    // The windows name the Windows fonts; Liberation has their metrics.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

void beep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

void setBeepHandler(std::function<void()> handler) { beepHandler() = std::move(handler); }

} // namespace widgets
