/*
 * Shows the birthdays of the next kDays days from Form1's table and exports all of them as an
 * iCalendar file. The constructor leaves the list empty; the owner calls fill with a date. fill
 * reads the people anew on each call, so the list follows the table's present content. Each item
 * keeps its record number for the double click. The choice for 29 February lives in the combo box
 * and in adr.ini: choosing an entry writes the setting and refills the list. Both the list and the
 * export take the choice from the box, not from the file.
 */
#include "app/birthdays_window.h"

#include "app/environment.h"
#include "app/main.h"
#include "phone/calendar.h"
#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// 0: a birthday on 29 February is kept on 28 February in other years; 1: on 1 March.
const settings::IntKey kLeapDay{{"Geburtstage"}, "Schalttag", 0};

} // namespace

phone::LeapDay storedLeapDay()
{
    // Any stored value other than 1, a missing key included, means 28 February.
    return app::settingsFile().read(kLeapDay) == 1 ? phone::LeapDay::Mar1 : phone::LeapDay::Feb28;
}

BirthdaysWindow::BirthdaysWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Geburtstage"));
    setWindowTitle(QStringLiteral("Geburtstage"));
    resize(520, 360);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Geburtstage der nächsten %1 Tage:").arg(kDays), this);
    heading->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(heading);

    Liste1 = new QTreeWidget(this);
    Liste1->setObjectName(QStringLiteral("Liste1"));
    Liste1->setHeaderLabels(
        {QStringLiteral("Datum"), QStringLiteral("Name"), QStringLiteral("Alter"), QStringLiteral("Telefon")});
    Liste1->setRootIsDecorated(false);
    Liste1->setAllColumnsShowFocus(true);
    Liste1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Liste1->header()->setStretchLastSection(true);
    connect(Liste1, &QTreeWidget::itemDoubleClicked, this,
            [this] { widgets::guarded(this, [this] { Liste1DblClick(); }); });
    layout->addWidget(Liste1, 1);

    auto* leapRow = new QHBoxLayout;
    auto* leapLabel = new QLabel(QStringLiteral("29. Februar in anderen Jahren am:"), this);
    Schalttag1 = new QComboBox(this);
    Schalttag1->setObjectName(QStringLiteral("Schalttag1"));
    Schalttag1->addItems({QStringLiteral("28. Februar"), QStringLiteral("1. März")});
    leapLabel->setBuddy(Schalttag1);
    // Set from the file before the activated connection exists; activated fires only on the user's
    // choice, so this does not write the setting back.
    Schalttag1->setCurrentIndex(storedLeapDay() == phone::LeapDay::Mar1 ? 1 : 0);
    connect(Schalttag1, &QComboBox::activated, this, [this](int index) {
        widgets::guarded(this, [this, index] {
            // Written first, then the list is refilled as of the local date; fill reads the new
            // choice from the box.
            app::settingsFile().write(kLeapDay, index);
            fill(phone::localToday());
        });
    });
    leapRow->addWidget(leapLabel);
    leapRow->addWidget(Schalttag1);
    leapRow->addStretch(1);
    layout->addLayout(leapRow);

    auto* buttons = new QHBoxLayout;
    Exportieren1 = new QPushButton(QStringLiteral("&Kalenderdatei speichern..."), this);
    Exportieren1->setObjectName(QStringLiteral("Exportieren1"));
    Schliessen1 = new QPushButton(QStringLiteral("&Schließen"), this);
    Schliessen1->setObjectName(QStringLiteral("Schliessen1"));
    connect(Exportieren1, &QPushButton::clicked, this,
            [this] { widgets::guarded(this, [this] { Exportieren1Click(); }); });
    connect(Schliessen1, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(Exportieren1);
    buttons->addStretch(1);
    buttons->addWidget(Schliessen1);
    layout->addLayout(buttons);
}

phone::LeapDay BirthdaysWindow::leapDay() const
{
    // Index 1 is "1. März"; any other index means 28 February.
    return Schalttag1->currentIndex() == 1 ? phone::LeapDay::Mar1 : phone::LeapDay::Feb28;
}

void BirthdaysWindow::fill(std::chrono::year_month_day today)
{
    Liste1->clear();
    // The table is read on every fill, so added or edited addresses show up after the next fill.
    people_ = phone::peopleWithBirthdays(Form1->Table1);
    for (const phone::Upcoming& u : phone::upcomingBirthdays(people_, today, kDays, leapDay())) {
        auto* item = new QTreeWidgetItem(Liste1);
        item->setText(0, QString::fromStdString(phone::germanDate(u.date)));
        item->setText(1, widgets::fromCp1252(phone::displayName(*u.person)));
        item->setText(2, QString::number(u.age));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(3, widgets::fromCp1252(u.person->phone));
        // The record number sits in column 0 under Qt::UserRole, where Liste1DblClick reads it.
        item->setData(0, Qt::UserRole, qlonglong(u.person->recno));
    }
    // Makes the soonest birthday the current row.
    if (Liste1->topLevelItemCount() > 0) Liste1->setCurrentItem(Liste1->topLevelItem(0));
}

void BirthdaysWindow::Liste1DblClick()
{
    // With no current item nothing happens; otherwise Form1 moves to the stored record number.
    if (QTreeWidgetItem* item = Liste1->currentItem()) Form1->goToRecord(item->data(0, Qt::UserRole).toLongLong());
}

void BirthdaysWindow::Exportieren1Click()
{
    widgets::SaveRequest request;
    request.title = QStringLiteral("Geburtstage als Kalenderdatei speichern");
    request.filters = {QStringLiteral("iCalendar (*.ics)")};
    request.defaultSuffix = QStringLiteral("ics");
    request.directory = QDir::homePath();
    request.fileName = QStringLiteral("Geburtstage.ics");
    // Returns when the user cancels; otherwise request.fileName holds the chosen path.
    if (!widgets::dialogs().save(this, request)) return;
    // Takes every person with a birthday, not only those of the next kDays days, along with the
    // current time.
    const std::string text =
        phone::birthdayCalendar(phone::peopleWithBirthdays(Form1->Table1), leapDay(), std::time(nullptr));
    // Written under another name and renamed at the end: a failure leaves
    // an earlier file of that name as it was.
    QSaveFile file(request.fileName);
    // Both a short write and a failed open count as failures; commit runs only after a complete
    // write, and the error box names the path in native form.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        widgets::showError(this, QStringLiteral("Die Kalenderdatei „%1“ kann nicht geschrieben werden: %2")
                                     .arg(QDir::toNativeSeparators(request.fileName), file.errorString()));
    }
}
