// The report of an import, shown at its end: how many addresses came in,
// which texts had to be shortened or changed (field, before, after), which
// addresses were left out as duplicates. It can be saved as a text file.
// Not modal: the user may look at the addresses while it is open.
#pragma once

#include "exchange/import.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TImportReport : public QDialog {
    Q_OBJECT
public:
    TImportReport(QWidget* parent, exchange::ImportReport report);

    QLabel* Label1;           // the counts, one line
    QPlainTextEdit* Memo1;    // the whole report
    QPushButton* SaveButton;  // "&Speichern..."
    QPushButton* CloseButton; // "&Schließen"

    const exchange::ImportReport& report() const { return report_; }
    // The save dialog, then the report written as UTF-8 text.
    void SaveButtonClick();

private:
    exchange::ImportReport report_;
};
