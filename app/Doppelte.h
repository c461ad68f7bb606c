// The window "Doppelte Adressen": the groups of addresses that are the same
// person (exchange/match.h), one group at a time side by side, a column per
// address and a row per field. The user picks for each field the text to
// keep (a click on its cell) and which addresses join; "Zusammenführen"
// stores the chosen texts in the first of them and deletes the others, as
// one step of the undo list.
#pragma once

#include "table/table.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace table {
class UndoList;
} // namespace table

class TDoppelte : public QDialog {
    Q_OBJECT
public:
    // `groups`: record numbers of each group's addresses.
    TDoppelte(table::Table& table, table::UndoList* undo, std::vector<std::vector<long>> groups,
              QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;               // "Gruppe 1 von 3"
    QTableWidget* Vergleich = nullptr;      // row 0: joins; rows 1..15: the fields
    QPushButton* Zusammenfuehren = nullptr; // "&Zusammenführen"
    QPushButton* Ueberspringen = nullptr;   // "Ü&berspringen"
    QPushButton* Schliessen = nullptr;      // "&Schließen"

    int groupsLeft() const { return int(groups_.size()); }
    // The text kept for catalogue field `field` is the one of `column`.
    void choose(int field, int column);
    // Whether the address in `column` joins the merge.
    void setJoins(int column, bool joins);
    void ZusammenfuehrenClick();
    void UeberspringenClick();

private:
    void showGroup();
    void paintChoices();
    // Row of a record in the table's order, -1 when it is not there (any more).
    long rowOf(long recno) const;

    table::Table& table_;
    table::UndoList* undo_;
    std::vector<std::vector<long>> groups_;
    // The shown group: texts by column and catalogue field (Windows-1252).
    std::vector<std::vector<std::string>> texts_;
    std::vector<long> recnos_;
    std::vector<int> chosen_; // by field: the column kept
    bool filling_ = false;
};
