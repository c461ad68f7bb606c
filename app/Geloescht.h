// The window "Gelöschte Adressen": the addresses deleted since the last
// clean-up, still in the table file, with name, town and telephone; the
// chosen ones are brought back into the table (one undoable step).
#pragma once

#include "table/table.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class DeletedModel;

namespace table {
class UndoList;
} // namespace table

class TGeloescht : public QDialog {
    Q_OBJECT
public:
    // `undo` hears the recalls as one step; may be null.
    TGeloescht(table::Table& table, table::UndoList* undo, QWidget* parent = nullptr);
    ~TGeloescht() override;

    QTableView* ListeGeloescht = nullptr; // Name, Vorname, Ort, Telefon
    QLabel* Label1 = nullptr;             // how many there are
    QPushButton* Zurueckholen = nullptr;  // "&Zurückholen"
    QPushButton* Schliessen = nullptr;    // "&Schließen"

    // Reads the deleted records of the table again.
    void reload();
    // Rows listed.
    int count() const;
    // Brings back the records of the chosen rows; the last one becomes the
    // table's current record.
    void ZurueckholenClick();

private:
    void updateButtons();

    table::Table& table_;
    table::UndoList* undo_;
    DeletedModel* model_ = nullptr;
};
