// The clean-up: the address table packed for good (deleted records removed,
// the rest renumbered from 1, every index rebuilt), with the table open for
// this program alone while it runs.
#include "app/main.h"
#include "app/moment.h"

#include "table/pack.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"

#include <exception>

void TForm1::Aufrumen1Click()
{
    TForm2::Scope wait(Form2);
    wait.progress(0, 1);

    // A record still being edited or inserted is lost with the close.
    int result = table::packresult::kOk;
    std::exception_ptr failure;
    try {
        Table1.close();
        Table1.setExclusive(true);
        Table1.open();
        result = Table1.pack([&wait](long done, long total) { wait.progress(done, total); });
    } catch (...) {
        // Mostly: another program has the table open. Shown once the table
        // is usable again and the panel is gone.
        failure = std::current_exception();
    }
    Table1.close();
    Table1.setExclusive(false);

    // Also after a failure: the table is used shared again.
    try {
        openTable();
    } catch (const std::exception& e) {
        // The table stays closed: grid and edit boxes empty, the status bar
        // keeps its last text.
        widgets::showError(this, widgets::messageText(e.what()));
    }
    wait.progress(1, 1);
    if (failure)
        std::rethrow_exception(failure);

    if (result != table::packresult::kOk)
        widgets::showWarning(this, widgets::messageText(table::packMessage(result, "Table1")));
}
