// Kontaktei: builds every window once, in a fixed order, and runs the event
// loop until the main window has been closed.
#include "app/About.h"
#include "app/Absend.h"
#include "app/Grossanzeige.h"
#include "app/Grossanzeige_2.h"
#include "app/main.h"
#include "app/moment.h"
#include "app/optio_grossanzeige.h"
#include "app/optio_liste.h"
#include "app/optio_umschlag.h"
#include "app/splash.h"

#include "app/environment.h"
#include "widgets/data_place.h"
#include "widgets/guard.h"
#include "widgets/platform.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    widgets::setupApplication(app);
    // Where the table and the settings are; the table's folder becomes the
    // working directory.
    const widgets::data::Start start =
        widgets::data::settle(QCoreApplication::arguments(), app::programFolder(), QStringLiteral("Kontaktei"), true);
    if (!start.error.isEmpty()) {
        QApplication::setApplicationName(QStringLiteral("Kontaktei"));
        widgets::data::tell(start);
        return widgets::data::kStartFailed;
    }
    if (!start.place.portable) app::setSettingsFolder(start.place.settingsFolder);
    app::setTableFolder(start.place.tableFolder);
    // The splash screen, first: on the screen while the windows are built,
    // destroyed after them (also when a creation fails).
    auto splash = std::make_unique<TForm3>();
    splash->showAtOnce();
    // The program's title (error boxes carry it). Not the display name, which
    // Qt would append to every window caption.
    QApplication::setApplicationName(QStringLiteral("Kontaktei"));

    // The windows, in creation order. The main window comes first: it owns
    // the address table that later windows bind to.
    TForm1 mainWindow;
    TForm2 waitPanel;
    Form2 = &waitPanel;
    TForm4 senderAddresses;
    TForm5 aboutBox(&mainWindow);
    TForm6 listOptions;
    // The large display windows bind to the main window's data source; the
    // options dialog applies its settings to both.
    TForm8 largeDisplay1;
    TForm10 largeDisplay2;
    TForm7 largeDisplayOptions;
    TForm9 envelopeOptions;

    splash.reset();

    mainWindow.show();
    // Active from the start, also where no window manager hands it the focus.
    mainWindow.activateWindow();
    // Cards named on the command line (a file manager's "Öffnen mit"), once
    // the table is open and the window up.
    if (!start.files.isEmpty())
        QTimer::singleShot(0, &mainWindow, [&mainWindow, &start] {
            widgets::guarded(&mainWindow, [&mainWindow, &start] { mainWindow.importFiles(start.files); });
        });
    const int result = app.exec();
    Form2 = nullptr;
    return result;
}
