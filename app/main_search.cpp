// The search line: choosing the search field, the incremental search, the
// record keys of the search entry and the grid, and the 50 ms timer that
// locks the search line while a record is edited and keeps the status bar
// current.
#include "app/main.h"
#include "app/main_fields.h"

#include "widgets/codec.h"
#include "widgets/dbgrid.h"
#include "widgets/guard.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

using namespace mainwindow;

void TForm1::chooseSearchField(int row)
{
    const SearchSpec& s = kSearchFields[row];
    searchItems[row]->setChecked(true);
    Label2->setText(QString::fromUtf8(s.label));
    // Stores a record being edited first; the current record keeps its place.
    Table1.setIndexName(s.index);
    searchField_ = s.field;
    // Emptying a non-empty entry searches the empty text: the first record of
    // the new order becomes current. An empty entry stays as it is.
    Edit1->setText(QString());
    focusSearchEntry();
}

void TForm1::Name2Click() { chooseSearchField(0); }
void TForm1::Vorname2Click() { chooseSearchField(1); }
void TForm1::Ort2Click() { chooseSearchField(2); }
void TForm1::Telefon2Click() { chooseSearchField(3); }
void TForm1::Handy2Click() { chooseSearchField(4); }
void TForm1::FAX2Click() { chooseSearchField(5); }
void TForm1::DienstTelefon1Click() { chooseSearchField(6); }
void TForm1::EMail2Click() { chooseSearchField(7); }
void TForm1::Zusatz2Click() { chooseSearchField(8); }
void TForm1::Land2Click() { chooseSearchField(9); }

void TForm1::ToolButton13Click() { Name2Click(); }
void TForm1::ToolButton14Click() { Vorname2Click(); }
void TForm1::ToolButton16Click() { Ort2Click(); }
void TForm1::ToolButton17Click() { Telefon2Click(); }
void TForm1::ToolButton18Click() { Handy2Click(); }
void TForm1::ToolButton19Click() { FAX2Click(); }
void TForm1::ToolButton20Click() { DienstTelefon1Click(); }
void TForm1::ToolButton21Click() { EMail2Click(); }
void TForm1::ToolButton22Click() { Zusatz2Click(); }
void TForm1::ToolButton23Click() { Land2Click(); }

void TForm1::Edit1Change()
{
    if (!Table1.isOpen()) return;
    // Whether a record was found is not looked at: without a match the
    // current record stays. Letters the table cannot hold are sought in the
    // nearest form the edit boxes store for them ("Łódź" as "Lódz").
    const widgets::Fitted fitted = widgets::fitToCp1252(Edit1->text());
    Table1.locate(searchField_, widgets::toCp1252(fitted.complete ? fitted.text : Edit1->text()));
}

bool TForm1::Edit1KeyDown(int key)
{
    switch (key) {
    case Qt::Key_Insert: run(&TForm1::Datensatzeinfgen1Click); return true;
    case Qt::Key_Delete: run(&TForm1::Datensatzlschen1Click); return true;
    case Qt::Key_Down:
        widgets::guarded(this, [this] { DBNavigator1->btnClick(widgets::DBNavigator::Next); });
        return true;
    case Qt::Key_Up:
        widgets::guarded(this, [this] { DBNavigator1->btnClick(widgets::DBNavigator::Prior); });
        return true;
    default: return false;
    }
}

void TForm1::Timer1Timer()
{
    if (!Table1.isOpen()) return;
    // The last burst of changes goes to the disk once they have paused.
    Table1.settle();
    const table::State state = Table1.state();
    if (state == table::State::Edit || state == table::State::Insert) lockSearchLine();
    const QString position = QStringLiteral("%1/%2").arg(Table1.recNo()).arg(Table1.recordCount());
    if (statusPanels[0]->text() != position) statusPanels[0]->setText(position);
}

void TForm1::lockSearchLine()
{
    if (!DBGrid1->isEnabled() && !Edit1->isEnabled()) return;
    DBGrid1->setEnabled(false);
    Edit1->setEnabled(false);
    QPalette pal = Edit1->palette();
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0)); // silver
    // The style's disabled grey is barely lighter than silver: the search
    // text stays readable while the line is locked.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x40, 0x40, 0x40));
    Edit1->setPalette(pal);
}

void TForm1::unlockSearchLine()
{
    DBGrid1->setEnabled(true);
    Edit1->setEnabled(true);
    Edit1->setPalette(QPalette()); // the normal window colour
    focusSearchEntry();
}
