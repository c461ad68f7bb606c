// "Geburtstage": the birthdays of the coming 30 days (date, name, the age
// they turn, telephone), soonest first; a double click goes to the address.
// From here all birthdays go into a calendar file (.ics) for calendar
// programs, 29 February in other years on the day the user picks (kept in
// adr.ini, section "Geburtstage", key "Schalttag": 0 on 28 February, 1 on
// 1 March).
#pragma once

#include "phone/birthdays.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;

class BirthdaysWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDays = 30;

    explicit BirthdaysWindow(QWidget* parent);

    QTreeWidget* Liste1 = nullptr;       // the coming birthdays
    QComboBox* Schalttag1 = nullptr;     // "28. Februar" / "1. März"
    QPushButton* Exportieren1 = nullptr; // "&Kalenderdatei speichern..."
    QPushButton* Schliessen1 = nullptr;  // "&Schließen"

    // Reads the table and fills the list as of `today`.
    void fill(std::chrono::year_month_day today);
    // Writes every birthday into a calendar file the user names.
    void Exportieren1Click();

    phone::LeapDay leapDay() const;

private:
    void Liste1DblClick();
    std::vector<phone::Person> people_;
};

// The stored choice for 29 February.
phone::LeapDay storedLeapDay();
