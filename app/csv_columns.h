// The column dialog of a CSV import: the file's first lines, and above each
// column the field it goes into or "(nicht übernehmen)"; the encoding, the
// separator and whether the first line holds titles, as found in the file
// and changeable. A column assignment the exchange module knows for the
// file's header line (Google Contacts, Outlook, Thunderbird, Kontaktei's own
// export) is preselected.
#pragma once

#include "exchange/csv.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

class TCsvColumns : public QDialog {
    Q_OBJECT
public:
    // `options`: as found in the file (exchange::detectCsv).
    TCsvColumns(QWidget* parent, const QString& fileName, QByteArray data, const exchange::CsvOptions& options);

    QComboBox* EncodingBox;  // "UTF-8", "UTF-8 mit BOM", "Windows-1252"
    QComboBox* SeparatorBox; // "Komma (,)", "Semikolon (;)", "Tabulator"
    QCheckBox* HeaderBox;    // "&Erste Zeile enthält Spaltentitel"
    QLabel* PresetLabel;     // the assignment found, or none
    // The first lines; row 0 holds one box per column, named "Column1", ...
    QTableWidget* Preview;

    // The box of column `column` (0-based); null beyond the last.
    QComboBox* columnBox(int column) const;
    // The choices as they stand.
    exchange::CsvOptions options() const;

    // How many of the file's records the preview shows.
    static constexpr int kPreviewRows = 8;

private:
    // Reads the first records anew; `assign` sets each column's box from
    // the header line (else the boxes keep their choices where they can).
    void refresh(bool assign);
    // Fills the box of `column` with the choices, `preset` chosen.
    void fillBox(int column, const exchange::ColumnTarget& preset);

    QByteArray data_;
    QList<QStringList> rows_; // the previewed records
    QStringList titles_;      // the columns' titles, "Spalte 3" where there is none
    // Per column the target of each entry of its box.
    std::vector<QList<exchange::ColumnTarget>> targets_;
    QString preset_;
};
