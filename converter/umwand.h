// The converter's window: the old address table (15 fields) above, the
// shipped new table (19 fields) below, and the button that brings the old
// addresses into the new layout and puts the new table in the old one's
// place.
//
// Both tables are opened when the window is created; a table that cannot be
// opened makes the constructor throw (table::TableError), and the program
// ends before the window is shown.
#pragma once

#include "table/table.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace widgets {
class DataSource;
class DBGrid;
} // namespace widgets

namespace umwandlung {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    table::Table Table1; // the new table, "Adr_neu.DBF"
    table::Table Table2; // the old table, "Kontaktei.DBF"
    widgets::DataSource* DataSource1 = nullptr;
    widgets::DataSource* DataSource2 = nullptr;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    widgets::DBGrid* DBGrid1 = nullptr; // on the new table
    widgets::DBGrid* DBGrid2 = nullptr; // on the old table
    QPushButton* Button2 = nullptr;     // "Umwandeln"
    QPushButton* Button3 = nullptr;     // "Schließen"

    void FormShow();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // Steps 3 to 15 of the conversion; throws on the first failure.
    void convert();
    void applyOuterBounds();
    bool shown_ = false;
    bool framed_ = false;
    bool converting_ = false;
};

// The box of an error that ends the program at its start: caption
// "Anwendungsfehler", the error's text, "OK".
void showApplicationError(const QString& text);

} // namespace umwandlung
