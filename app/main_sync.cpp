// The sync with a CardDAV server from the menu "&Datei": the password from
// the secret store or asked for, the certificate question and the conflicts
// through the dialog seam, the progress in the wait panel with the number of
// cards.
#include "app/environment.h"
#include "app/main.h"
#include "app/moment.h"
#include "app/optio_sync.h"

#include "settings/inifile.h"
#include "sync/options.h"
#include "sync/records.h"
#include "sync/runner.h"
#include "sync/secret.h"
#include "sync/state.h"
#include "sync/vcard_mapping.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"

namespace {

// Serves as the runner's window on the sync: it writes the progress into Form2's caption and the
// wait scope, and asks the user about each conflict. It holds the wait scope by reference, so it
// must not outlive it; below, it is made after the scope in the same block and is destroyed first.
class WindowUi : public davsync::SyncUi {
public:
    WindowUi(QWidget* parent, TForm2::Scope& wait) : parent_(parent), wait_(wait) {}
    // A total of 0 means the count is not yet known. progress(3, 40) shows "Synchronisation: 3 von
    // 40 Karten" and passes 3 of 40 on. progress(0, 0) shows "Synchronisation ..." and passes 0 of
    // 1, so the wait scope always gets a positive total.
    void progress(int done, int total) override
    {
        // Without Form2 only the caption is skipped; the wait scope is told all the same.
        if (Form2)
            Form2->Panel1->setCaption(total > 0
                                          ? QStringLiteral("Synchronisation: %1 von %2 Karten").arg(done).arg(total)
                                          : QStringLiteral("Synchronisation ..."));
        wait_.progress(done, total > 0 ? total : 1);
    }
    // mine and server are indexed by field number. The heading names the address by fields 3 and 2
    // of the local card, trimmed so that an empty one leaves no stray space. Then there is one
    // line for each field in fields.
    davsync::Resolution conflict(const davsync::Fields& mine, const davsync::Fields& server,
                                 const QList<int>& fields) override
    {
        QStringList lines{QStringLiteral("Die Adresse %1 wurde hier und auf dem Server geändert:")
                              .arg((mine[3] + QLatin1Char(' ') + mine[2]).trimmed())};
        for (int f : fields)
            lines << QStringLiteral("%1: hier „%2“, auf dem Server „%3“")
                         .arg(davsync::fieldTitle(f), mine[size_t(f)], server[size_t(f)]);
        // The button order matches the mapping below: swapping two buttons needs the mapping
        // changed as well.
        const int choice =
            widgets::dialogs().choice(parent_, lines.join(QLatin1Char('\n')),
                                      {QStringLiteral("&Meine behalten"), QStringLiteral("&Server behalten"),
                                       QStringLiteral("&Beide (in Zusatz)")});
        // Closing the box loses nothing: both are kept.
        return choice == 0   ? davsync::Resolution::Local
               : choice == 1 ? davsync::Resolution::Server
                             : davsync::Resolution::Both;
    }

private:
    QWidget* parent_;
    TForm2::Scope& wait_;
};

} // namespace

// The dialog's result is not looked at: the next sync reads the options from the settings file.
void TForm1::OptionenSynchronisation1Click()
{
    TFormSync dialog(this);
    dialog.exec();
}

void TForm1::Synchronisieren1Click()
{
    // checkBrowseMode stores a pending edit first, so the sync works on what the window shows.
    if (!Table1.isOpen()) openTable();
    Table1.checkBrowseMode();

    davsync::SyncOptions options = davsync::readOptions(app::settingsPath());
    // With no server set, the options dialog comes first. Cancelling it ends the command;
    // accepting it reads the options from the file again.
    if (options.server.isEmpty()) {
        TFormSync dialog(this);
        if (dialog.exec() != QDialog::Accepted) return;
        options = davsync::readOptions(app::settingsPath());
    }
    davsync::RunRequest request;
    request.url = QUrl(options.server);
    // checkUrl returns an empty text for a usable address, otherwise the reason, which is shown.
    if (const QString why = davsync::checkUrl(request.url); !why.isEmpty()) {
        widgets::showError(this, why);
        return;
    }
    request.user = options.user;
    request.book = options.book;
    request.fingerprints = options.fingerprints;
    request.password = davsync::secret::read(request.url.host(), options.user);
    // The password is asked for only when the secret store has none and a user is set; without a
    // user the sync runs with an empty password.
    if (request.password.isEmpty() && !options.user.isEmpty()) {
        bool remember = false;
        if (!widgets::dialogs().password(
                this, QStringLiteral("Passwort für %1 auf %2:").arg(options.user, request.url.host()), request.password,
                true, remember))
            return;
        // A password that cannot be stored gives only a warning: this sync still runs with the
        // typed one.
        if (remember) {
            QString why;
            if (!davsync::secret::write(request.url.host(), options.user, request.password, &why))
                widgets::showWarning(this, QStringLiteral("Das Passwort kann nicht im Passwortspeicher abgelegt werden "
                                                          "(%1). Es wird bei jeder Synchronisation erfragt.")
                                               .arg(why));
        }
    }
    // The runner asks this only for a certificate it does not already accept; yes accepts it. The
    // accepted fingerprints come back in the result.
    request.askCertificate = [this](const davsync::CertificateInfo& info) {
        return widgets::askYesNo(this, QStringLiteral("Das Zertifikat des Servers %1 ist nicht vertrauenswürdig (%2).\n"
                                                      "Fingerabdruck (SHA-256):\n%3\n\nTrotzdem annehmen?")
                                           .arg(info.host, info.problems.join(QStringLiteral(", ")), info.fingerprint));
    };

    // Before the sync first changes the table, a backup; one that fails
    // ends the sync with the table unchanged.
    request.backupFolder = dataFolder();

    // These are kept outside the block so that they outlast the wait scope.
    davsync::RunResult result;
    QString failure;
    bool noBackup = false;
    {
        TForm2::Scope wait(Form2);
        WindowUi ui(this, wait);
        // Shows the general caption before the runner has counted the cards.
        ui.progress(0, 0);
        davsync::VCardMapping mapping;
        try {
            result =
                davsync::runSync(Table1, davsync::statePathFor(Table1.openedFiles().front()), request, mapping, ui);
        } catch (const davsync::SyncError& e) {
            failure = e.message();
            noBackup = e.kind() == davsync::SyncError::Kind::Backup;
        }
        // The caption is put back before the wait scope ends, on success and on failure alike.
        if (Form2) Form2->Panel1->setCaption(QStringLiteral("Einen Moment bitte ..."));
    }
    // The grid and the search line are enabled again, whichever way the sync ended.
    unlockSearchLine();
    if (noBackup) {
        widgets::showError(this, failure);
        return;
    }
    // After a partial sync the options are not written, so this run's book and fingerprints are
    // not stored.
    if (!failure.isEmpty()) {
        widgets::showError(this, QStringLiteral("Die Synchronisation ist nicht vollständig: %1\nWas schon abgeglichen "
                                                "ist, bleibt; die nächste Synchronisation macht dort weiter.")
                                     .arg(failure));
        return;
    }
    // Only a complete sync stores the book and the accepted fingerprints, so the next run starts
    // from them.
    options.book = result.book.toString();
    options.fingerprints = result.fingerprints;
    davsync::writeOptions(app::settingsPath(), options);
    const davsync::SyncReport& r = result.report;
    widgets::showInformation(this, QStringLiteral("Synchronisation beendet: %1 zum Server, %2 vom Server, %3 hier "
                                                  "gelöscht, %4 auf dem Server gelöscht, %5 Konflikte.")
                                       .arg(r.uploaded)
                                       .arg(r.downloaded)
                                       .arg(r.deletedHere)
                                       .arg(r.deletedThere)
                                       .arg(r.conflicts));
}
