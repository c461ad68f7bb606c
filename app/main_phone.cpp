// Telephone numbers, birthdays and the QR code in the main window:
// "Rufnummer suchen" finds the addresses with a number however it is
// written, "Geburtstage" shows the coming ones, a note at start tells of
// today's, and "QR-Code der Adresse" hands the current address to a phone.
#include "app/adr_keys.h"
#include "app/birthdays_window.h"
#include "app/environment.h"
#include "app/main.h"
#include "app/qrcode_window.h"

#include "phone/caller_index.h"
#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/datasource.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QMenu>

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

void TForm1::buildPhoneMenus()
{
    // The lookup follows this window's own changes record by record; it
    // reads the whole table again only after another program's.
    connect(DataSource1, &widgets::DataSource::recordWritten, this, [this](long recno) {
        if (!callers_ || recno <= 0) return;
        try {
            callers_->changed(uint32_t(recno));
        } catch (const std::exception&) {
            // The table cannot be read now: the next search says so.
        }
    });
    Suchennach1->addSeparator();
    Rufnummersuchen1 = Suchennach1->addAction(u("&Rufnummer suchen..."));
    Rufnummersuchen1->setObjectName(QStringLiteral("Rufnummersuchen1"));
    Rufnummersuchen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(Rufnummersuchen1, &QAction::triggered, this, [this] { run(&TForm1::Rufnummersuchen1Click); });

    Datensatz1->addSeparator();
    Geburtstage1 = Datensatz1->addAction(u("&Geburtstage..."));
    Geburtstage1->setObjectName(QStringLiteral("Geburtstage1"));
    Geburtstage1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(Geburtstage1, &QAction::triggered, this, [this] { run(&TForm1::Geburtstage1Click); });
    Geburtstagshinweis1 = Datensatz1->addAction(u("Geburtstags&hinweis beim Start"));
    Geburtstagshinweis1->setObjectName(QStringLiteral("Geburtstagshinweis1"));
    Geburtstagshinweis1->setCheckable(true);
    Geburtstagshinweis1->setChecked(app::settingsFile().read(adrkeys::kBirthdayNote));
    connect(Geburtstagshinweis1, &QAction::triggered, this, [this] { run(&TForm1::Geburtstagshinweis1Click); });
    QRCode1 = Datensatz1->addAction(u("&QR-Code der Adresse..."));
    QRCode1->setObjectName(QStringLiteral("QRCode1"));
    connect(QRCode1, &QAction::triggered, this, [this] { run(&TForm1::QRCode1Click); });
}

bool TForm1::goToRecord(long recno)
{
    Table1.checkBrowseMode();
    for (long row = 0, rows = Table1.rowCount(); row < rows; ++row) {
        if (Table1.rowRecNo(row) == recno) {
            Table1.moveToRow(row);
            return true;
        }
    }
    return false;
}

void TForm1::Rufnummersuchen1Click()
{
    if (!Table1.isOpen()) return;
    QString number;
    if (!widgets::dialogs().inputText(this, u("Rufnummer suchen"), u("Rufnummer:"), number) ||
        number.trimmed().isEmpty())
        return;
    // A record being edited is stored first, so that the search sees it.
    Table1.checkBrowseMode();
    const std::string table = Table1.openedFiles().front();
    if (!callers_) callers_ = std::make_unique<phone::CallerIndex>(table);
    const std::vector<uint32_t> found = callers_->find(widgets::toCp1252(number.trimmed()));
    if (found.empty()) {
        widgets::showInformation(this, u("Keine Adresse hat die Rufnummer „%1“.").arg(number.trimmed()));
        return;
    }
    size_t pick = 0;
    if (found.size() > 1) {
        // Each address by its name, place and the number fields that are set.
        std::vector<long> rows(found.size(), -1);
        for (long row = 0, n = Table1.rowCount(); row < n; ++row)
            for (size_t i = 0; i < found.size(); ++i)
                if (Table1.rowRecNo(row) == long(found[i])) rows[i] = row;
        QStringList items;
        for (size_t i = 0; i < found.size(); ++i) {
            QStringList parts;
            for (const char* field : {"NAME", "VORNAME", "ORT"}) {
                const QString text =
                    rows[i] >= 0 ? widgets::fromCp1252(Table1.rowText(rows[i], Table1.fieldIndex(field))) : QString();
                if (!text.isEmpty()) parts << text;
            }
            items << parts.join(QStringLiteral(", "));
        }
        const int chosen = widgets::dialogs().choose(
            this, u("Rufnummer suchen"), u("Mehrere Adressen haben die Rufnummer „%1“:").arg(number.trimmed()), items);
        if (chosen < 0) return;
        pick = size_t(chosen);
    }
    goToRecord(long(found[pick]));
}

void TForm1::Geburtstage1Click()
{
    if (!birthdays_) birthdays_ = new BirthdaysWindow(this);
    birthdays_->fill(phone::localToday());
    birthdays_->show();
    birthdays_->raise();
    birthdays_->activateWindow();
}

void TForm1::QRCode1Click()
{
    if (!qrCode_) qrCode_ = new QrCodeWindow(this);
    qrCode_->show();
    qrCode_->refresh();
    qrCode_->raise();
    qrCode_->activateWindow();
}

void TForm1::Geburtstagshinweis1Click()
{
    // The tick shows what is stored: a write that fails takes it back.
    const bool on = Geburtstagshinweis1->isChecked();
    Geburtstagshinweis1->setChecked(!on);
    app::settingsFile().write(adrkeys::kBirthdayNote, on);
    Geburtstagshinweis1->setChecked(on);
}

void TForm1::birthdayNote()
{
    if (!Geburtstagshinweis1->isChecked() || !Table1.isOpen()) return;
    const std::vector<phone::Person> people = phone::peopleWithBirthdays(Table1);
    const auto today = phone::upcomingBirthdays(people, phone::localToday(), 1, storedLeapDay());
    if (today.empty()) return;
    QStringList names;
    for (const phone::Upcoming& b : today)
        names << u("%1 (%2)").arg(widgets::fromCp1252(phone::displayName(*b.person))).arg(b.age);
    widgets::showInformation(this, (today.size() == 1 ? u("Heute hat Geburtstag: ") : u("Heute haben Geburtstag: ")) +
                                       names.join(QStringLiteral(", ")));
}
