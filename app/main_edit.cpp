// Record editing in the edit panel: Enter stores, Esc drops, the postcode
// jump, the navigator's click handling (focus, locking and unlocking of the
// search line), and the insert and delete commands.
#include "app/main.h"
#include "app/main_fields.h"

#include "widgets/dbedit.h"
#include "widgets/guard.h"

using namespace mainwindow;

namespace {
bool editing(const table::Table& t) { return t.state() == table::State::Edit || t.state() == table::State::Insert; }
} // namespace

bool TForm1::DBEdit1KeyPress(int key)
{
    if (key == Qt::Key_Escape) {
        // Also in browse state: nothing to drop, but the focus goes back to
        // the search entry.
        widgets::guarded(this, [this] { DBNavigator1->btnClick(widgets::DBNavigator::Cancel); });
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editing(Table1)) {
        widgets::guarded(this, [this] { DBNavigator1->btnClick(widgets::DBNavigator::Post); });
        return true;
    }
    return false;
}

void TForm1::DBEdit5Change()
{
    // Only while the user types: showing another record changes the text in
    // browse state.
    if (editing(Table1) && DBEdit5->text().size() == kEdits[kPlz].limit) DBEdit6->setFocus(Qt::OtherFocusReason);
}

void TForm1::DBNavigator1Click(widgets::DBNavigator::Button button)
{
    if (button == widgets::DBNavigator::Edit || button == widgets::DBNavigator::Insert) {
        DBEdit7->setFocus(Qt::OtherFocusReason);
        lockSearchLine();
    } else {
        unlockSearchLine();
    }
}

void TForm1::Datensatzeinfgen1Click() { DBNavigator1->btnClick(widgets::DBNavigator::Insert); }

void TForm1::Datensatzlschen1Click() { DBNavigator1->btnClick(widgets::DBNavigator::Delete); }
