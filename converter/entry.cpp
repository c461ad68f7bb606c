// Umwandlung: brings the address table of the old layout in the working
// directory (or the data folder, or the folder given with "--dir") into the
// current layout. Builds the main window and the status
// panel, in this order, and runs the event loop until the main window has
// been closed.
#include "converter/umwand.h"
#include "converter/umwand_schild.h"

#include "widgets/codec.h"
#include "widgets/data_place.h"
#include "widgets/platform.h"

#include <QApplication>

#include <exception>
#include <memory>

using umwandlung::Form2;
using umwandlung::showApplicationError;
using umwandlung::TForm1;
using umwandlung::TForm2;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    widgets::setupApplication(app);
    // The program's title (task bar, error boxes).
    QApplication::setApplicationName(QStringLiteral("Umwandlung alte Adressdatei in neue Adressdatei"));
    // The same table as Kontaktei's: its folder becomes the working directory.
    const widgets::data::Start start = widgets::data::settle(
        QCoreApplication::arguments(), QCoreApplication::applicationDirPath(), QStringLiteral("Umwandlung"));
    if (!start.error.isEmpty()) {
        widgets::data::tell(start);
        return widgets::data::kStartFailed;
    }

    std::unique_ptr<TForm1> mainWindow;
    try {
        mainWindow = std::make_unique<TForm1>();
    } catch (const std::exception& e) {
        // A table that cannot be opened: the program ends before its window
        // is shown.
        showApplicationError(widgets::messageText(e.what()));
        return 1;
    }
    TForm2 statusPanel;
    Form2 = &statusPanel;

    mainWindow->show();
    mainWindow->activateWindow();
    const int result = app.exec();
    mainWindow.reset();
    Form2 = nullptr;
    return result;
}
