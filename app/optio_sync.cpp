/*
 * Edits the synchronisation settings: server address, user, password and address book. The
 * constructor fills the fields from the stored options. Suchen asks the server for its address
 * books and refills the list, keeping the chosen book where it still appears. OK checks the
 * address, writes server, user and book, and puts a typed password into the password store when
 * asked to. Abbrechen rejects without writing.
 */
#include "app/optio_sync.h"

#include "app/environment.h"

#include "settings/inifile.h"
#include "sync/options.h"
#include "sync/runner.h"
#include "sync/secret.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormSync::TFormSync(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSync"));
    setWindowTitle(QStringLiteral("Optionen Synchronisation"));
    auto* grid = new QGridLayout(this);
    // Each row's label is the buddy of its field, so the label's & shortcut moves the focus to
    // that field.
    auto row = [&](int r, const QString& text, QWidget* w) {
        auto* l = new QLabel(text, this);
        l->setBuddy(w);
        grid->addWidget(l, r, 0);
        grid->addWidget(w, r, 1);
    };
    EditServer = new QLineEdit(this);
    EditServer->setObjectName(QStringLiteral("EditServer"));
    EditServer->setPlaceholderText(QStringLiteral("https://server.example/"));
    EditServer->setMinimumWidth(320);
    row(0, QStringLiteral("&Server:"), EditServer);
    EditBenutzer = new QLineEdit(this);
    EditBenutzer->setObjectName(QStringLiteral("EditBenutzer"));
    row(1, QStringLiteral("&Benutzer:"), EditBenutzer);
    EditPasswort = new QLineEdit(this);
    EditPasswort->setObjectName(QStringLiteral("EditPasswort"));
    EditPasswort->setEchoMode(QLineEdit::Password);
    row(2, QStringLiteral("&Passwort:"), EditPasswort);
    CheckBoxMerken = new QCheckBox(QStringLiteral("Passwort im Passwortspeicher a&blegen"), this);
    CheckBoxMerken->setObjectName(QStringLiteral("CheckBoxMerken"));
    CheckBoxMerken->setChecked(true);
    grid->addWidget(CheckBoxMerken, 3, 1);
    ComboAdressbuch = new QComboBox(this);
    ComboAdressbuch->setObjectName(QStringLiteral("ComboAdressbuch"));
    ButtonSuchen = new QPushButton(QStringLiteral("&Suchen"), this);
    ButtonSuchen->setObjectName(QStringLiteral("ButtonSuchen"));
    auto* bookRow = new QHBoxLayout;
    bookRow->addWidget(ComboAdressbuch, 1);
    bookRow->addWidget(ButtonSuchen);
    auto* bookLabel = new QLabel(QStringLiteral("&Adressbuch:"), this);
    bookLabel->setBuddy(ComboAdressbuch);
    grid->addWidget(bookLabel, 4, 0);
    grid->addLayout(bookRow, 4, 1);
    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // Pressing Enter in the dialog triggers OK.
    ButtonOK->setDefault(true);
    ButtonAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    ButtonAbbrechen->setObjectName(QStringLiteral("ButtonAbbrechen"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonAbbrechen);
    grid->addLayout(buttons, 5, 0, 1, 2);

    connect(ButtonSuchen, &QPushButton::clicked, this, [this] { ButtonSuchenClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    const davsync::SyncOptions o = davsync::readOptions(app::settingsPath());
    EditServer->setText(o.server);
    EditBenutzer->setText(o.user);
    // Only the stored book is listed, with its URL as both text and data, until Suchen fetches the
    // server's books.
    if (!o.book.isEmpty()) ComboAdressbuch->addItem(o.book, o.book);
}

// A typed password wins. Otherwise the password stored for the server's host and the user is read
// from the password store.
QString TFormSync::password() const
{
    if (!EditPasswort->text().isEmpty()) return EditPasswort->text();
    return davsync::secret::read(QUrl(EditServer->text()).host(), EditBenutzer->text());
}

void TFormSync::ButtonSuchenClick()
{
    davsync::RunRequest request;
    request.url = QUrl(EditServer->text().trimmed());
    // checkUrl returns an empty string for a usable address and a message otherwise.
    if (const QString why = davsync::checkUrl(request.url); !why.isEmpty()) {
        widgets::showError(this, why);
        return;
    }
    request.user = EditBenutzer->text();
    request.password = password();
    // Fingerprints accepted earlier go along with the request. askCertificate asks the user about
    // the certificate and returns the answer.
    request.fingerprints = davsync::readOptions(app::settingsPath()).fingerprints;
    request.askCertificate = [this](const davsync::CertificateInfo& info) {
        return widgets::askYesNo(this, QStringLiteral("Das Zertifikat des Servers %1 ist nicht vertrauenswürdig (%2).\n"
                                                      "Fingerabdruck (SHA-256):\n%3\n\nTrotzdem annehmen?")
                                           .arg(info.host, info.problems.join(QStringLiteral(", ")), info.fingerprint));
    };
    try {
        davsync::Http http;
        QStringList accepted;
        davsync::configure(http, request, &accepted);
        davsync::CardDav dav(http);
        const QList<davsync::AddressBook> books = dav.discover(request.url);
        // The selected book's URL is kept across the refill. If the server no longer lists it, the
        // first entry is chosen, and an empty list leaves no selection.
        const QString chosen = ComboAdressbuch->currentData().toString();
        ComboAdressbuch->clear();
        for (const davsync::AddressBook& b : books)
            ComboAdressbuch->addItem(b.name + QStringLiteral(" (") + b.url.path() + QLatin1Char(')'), b.url.toString());
        const int keep = ComboAdressbuch->findData(chosen);
        ComboAdressbuch->setCurrentIndex(keep >= 0 ? keep : 0);
        // Certificates the user accepted during this search are added to the stored fingerprints
        // at once, even if the dialog is cancelled afterwards. The options are read again so that
        // other stored values stay as they are.
        if (!accepted.isEmpty()) {
            davsync::SyncOptions o = davsync::readOptions(app::settingsPath());
            o.fingerprints += accepted;
            davsync::writeOptions(app::settingsPath(), o);
        }
    } catch (const davsync::SyncError& e) {
        widgets::showError(this, e.message());
    }
}

void TFormSync::ButtonOKClick()
{
    QUrl url(EditServer->text().trimmed());
    if (const QString why = davsync::checkUrl(url); !why.isEmpty()) {
        widgets::showError(this, why);
        return;
    }
    davsync::SyncOptions o = davsync::readOptions(app::settingsPath());
    // A changed server clears the stored book, but a selected list entry replaces it below. With
    // an empty list, the book stays cleared after a server change and unchanged otherwise.
    if (o.server != url.toString()) o.book.clear();
    o.server = url.toString();
    o.user = EditBenutzer->text();
    if (ComboAdressbuch->currentIndex() >= 0) o.book = ComboAdressbuch->currentData().toString();
    try {
        davsync::writeOptions(app::settingsPath(), o);
    } catch (const settings::WriteError& e) {
        // A failed write shows the message and leaves the dialog open, with nothing accepted.
        widgets::showError(this, widgets::messageText(e.what()));
        return;
    }
    // The password is stored only when one was typed and the box is ticked. A failure to store it
    // only shows a warning, and the dialog is still accepted.
    if (!EditPasswort->text().isEmpty() && CheckBoxMerken->isChecked()) {
        QString why;
        if (!davsync::secret::write(url.host(), o.user, EditPasswort->text(), &why))
            widgets::showWarning(this,
                                 QStringLiteral("Das Passwort kann nicht im Passwortspeicher abgelegt werden (%1). "
                                                "Es wird bei jeder Synchronisation erfragt.")
                                     .arg(why));
    }
    accept();
}
