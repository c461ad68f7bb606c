// The window "Sicherung wiederherstellen": the backups of the address table
// with their date, number of addresses and occasion, newest first; the
// chosen one is put back in place of the table after a question.
#pragma once

#include "backup/backup.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class TSicherungen : public QDialog {
    Q_OBJECT
public:
    // `restore` puts the named backup back (and throws on failure).
    TSicherungen(std::string dataFolder, std::function<void(const std::string&)> restore, QWidget* parent = nullptr);

    QTreeWidget* ListeSicherungen = nullptr; // Datum, Adressen, Anlass
    QPushButton* Wiederherstellen = nullptr; // "&Wiederherstellen"
    QPushButton* Abbrechen = nullptr;        // "Abbrechen"

    void reload();
    // Asks, then puts the chosen backup back and closes the window.
    void WiederherstellenClick();

private:
    std::string folder_;
    std::function<void(const std::string&)> restore_;
    std::vector<backup::Info> backups_;
};
