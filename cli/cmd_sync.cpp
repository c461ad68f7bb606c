// sync: the two-way sync of the table with a CardDAV address book.
#include "cli/command.h"
#include "cli/table_access.h"

#include "settings/inifile.h"
#include "sync/options.h"
#include "sync/records.h"
#include "sync/runner.h"
#include "sync/secret.h"
#include "sync/state.h"
#include "sync/vcard_mapping.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

// The settings file: beside the table when it is there (the installed
// program keeps both in its data folder), else beside the program when that
// folder holds one (portable), else beside the table.
QString iniPath(const QString& folder)
{
    // folder ends with "/", so plain concatenation gives the path; applicationDirPath has no
    // trailing slash, hence the "/" added below.
    const QString besideTable = folder + QStringLiteral("adr.ini");
    if (QFileInfo::exists(besideTable)) return besideTable;
    const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/adr.ini");
    if (QFileInfo::exists(besideProgram)) return besideProgram;
    // When neither file exists, the path beside the table is returned, and writeOptions later
    // writes the settings there.
    return besideTable;
}

// Conflicts follow --prefer; without it both texts are kept (the server's
// added to ZUSATZ), so that nothing is lost.
class CliUi : public davsync::SyncUi {
public:
    // err_ is held by reference, so the stream must outlive the object. The choice is fixed for
    // the whole run.
    CliUi(davsync::Resolution choice, QTextStream& err) : choice_(choice), err_(err) {}
    // Every conflict gets the same answer, and the server's fields are not looked at. The message
    // names the entry by mine[3] and mine[2], with a space only when mine[3] is not empty, and
    // then lists the titles of the conflicting fields.
    davsync::Resolution conflict(const davsync::Fields& mine, const davsync::Fields&, const QList<int>& fields) override
    {
        QStringList names;
        for (int f : fields) names << davsync::fieldTitle(f);
        err_ << "kontaktei-cli: Konflikt bei " << mine[3] << (mine[3].isEmpty() ? "" : " ") << mine[2] << " ("
             << names.join(QStringLiteral(", ")) << ")\n";
        return choice_;
    }

private:
    davsync::Resolution choice_;
    QTextStream& err_;
};

// Returns the file's first line without its line ending. error is set only when the file cannot be
// opened, and then an empty string is returned.
QString readPasswordFile(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Die Passwortdatei \"%1\" kann nicht gelesen werden: %2").arg(path, f.errorString());
        return {};
    }
    // Only the first 4096 bytes are read, so a longer first line is cut there. Both "\n" and
    // "\r\n" endings are removed, and the bytes are read as UTF-8.
    QByteArray line = f.read(4096);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) line.truncate(end);
    if (line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

int runSync(cli::Context& c)
{
    const cli::Command& self = *cli::findCommand(QStringLiteral("sync"));
    QString url, user, prefer, passwordFile, book;
    QStringList accept;
    // Unlike import, every option here takes its value from the next argument, so "--url=x" is an
    // unknown argument.
    for (qsizetype i = 0; i < c.arguments.size(); ++i) {
        const QString& a = c.arguments[i];
        // Consumes the next argument by advancing i, and returns false when no argument is left.
        auto value = [&](QString& into) {
            if (i + 1 >= c.arguments.size()) return false;
            into = c.arguments[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--url"))
            ok = value(url);
        else if (a == QLatin1String("--user"))
            ok = value(user);
        else if (a == QLatin1String("--prefer"))
            ok = value(prefer);
        else if (a == QLatin1String("--password-file"))
            ok = value(passwordFile);
        else if (a == QLatin1String("--book"))
            ok = value(book);
        else if (a == QLatin1String("--accept-certificate") && (ok = value(v)))
            accept << v.toUpper();
        else
            return cli::usageError(c, self, QStringLiteral("Unbekanntes Argument \"%1\".").arg(a));
        if (!ok) return cli::usageError(c, self, QStringLiteral("Nach %1 fehlt der Wert.").arg(a));
    }
    // Without --prefer, both texts are kept. Only "local" and "server" are accepted, compared
    // case-sensitively.
    davsync::Resolution choice = davsync::Resolution::Both;
    if (prefer == QLatin1String("local"))
        choice = davsync::Resolution::Local;
    else if (prefer == QLatin1String("server"))
        choice = davsync::Resolution::Server;
    else if (!prefer.isEmpty())
        return cli::usageError(c, self, QStringLiteral("--prefer kennt nur local und server."));

    // The settings are read before the options override them, and a read error ends the command
    // with kFailure.
    const std::string ini = cli::localPath(iniPath(c.folder));
    davsync::SyncOptions options;
    try {
        options = davsync::readOptions(ini);
    } catch (const std::exception& e) {
        c.err << "kontaktei-cli: " << QString::fromLocal8Bit(e.what()) << "\n";
        return cli::kFailure;
    }
    // Giving the URL that is already stored keeps the stored book. A different URL clears it, and
    // a --book on the same call then sets a new one, since it is applied afterwards.
    if (!url.isEmpty() && url != options.server) {
        options.server = url;
        options.book.clear(); // another server: its address books are to be found anew
    }
    if (!user.isEmpty()) options.user = user;
    if (!book.isEmpty()) options.book = book;
    // Each given fingerprint is upper-cased and added only when that exact text is not listed yet,
    // so repeating one stores it once.
    for (const QString& f : accept)
        if (!options.fingerprints.contains(f)) options.fingerprints << f;
    // Neither adr.ini nor --url gave a server.
    if (options.server.isEmpty())
        return cli::usageError(c, self, QStringLiteral("Es ist noch kein Server eingetragen: bitte --url angeben."));

    davsync::RunRequest request;
    request.url = QUrl(options.server);
    // checkUrl returns a reason, empty when the URL is accepted. A rejected URL counts as a wrong
    // call, so the exit code is 2.
    if (const QString why = davsync::checkUrl(request.url); !why.isEmpty()) {
        c.err << "kontaktei-cli: " << why << "\n";
        return cli::kUsage;
    }
    request.user = options.user;
    request.book = options.book;
    request.fingerprints = options.fingerprints;
    request.backupFolder = cli::localPath(c.folder);
    QString passwordSource;
    // The password comes from the file first, then from KONTAKTEI_PASSWORD, then from the secret
    // store, which is asked only when a user is known. With none of these the password stays
    // empty. Only secret::read fills passwordSource.
    if (!passwordFile.isEmpty()) {
        QString error;
        request.password = readPasswordFile(passwordFile, &error);
        if (!error.isEmpty()) {
            c.err << "kontaktei-cli: " << error << "\n";
            return cli::kFailure;
        }
    } else if (const char* env = std::getenv("KONTAKTEI_PASSWORD")) {
        request.password = QString::fromLocal8Bit(env);
    } else if (!options.user.isEmpty()) {
        request.password = davsync::secret::read(request.url.host(), options.user, &passwordSource);
    }
    // Without a terminal dialogue a certificate is accepted only by its
    // fingerprint given before.
    QString refusedFingerprint;
    // Every certificate the sync asks about is refused. Its fingerprint is kept for the hint
    // printed after the failure, and the lambda refers to a local that lives until runSync
    // returns.
    request.askCertificate = [&](const davsync::CertificateInfo& info) {
        refusedFingerprint = info.fingerprint;
        return false;
    };

    table::Table t;
    // The table is opened only after all arguments and settings have been checked.
    if (!cli::openTable(t, c.folder, c.err)) return cli::kFailure;
    CliUi ui(choice, c.err);
    davsync::VCardMapping mapping;
    try {
        const davsync::RunResult result =
            davsync::runSync(t, davsync::statePathFor(t.openedFiles().front()), request, mapping, ui);
        // adr.ini is written only after a successful run. It keeps the book the run used and the
        // fingerprints it accepted, for the next call.
        options.book = result.book.toString();
        options.fingerprints = result.fingerprints;
        davsync::writeOptions(ini, options);
        const davsync::SyncReport& r = result.report;
        // Six lines, each a label, a tab and a count.
        c.out << "hochgeladen\t" << r.uploaded << "\n"
              << "heruntergeladen\t" << r.downloaded << "\n"
              << "hier gelöscht\t" << r.deletedHere << "\n"
              << "auf dem Server gelöscht\t" << r.deletedThere << "\n"
              << "Konflikte\t" << r.conflicts << "\n"
              << "behalten\t" << r.kept << "\n";
    } catch (const davsync::SyncError& e) {
        // The table is closed before the messages are written.
        t.close();
        c.err << "kontaktei-cli: " << e.message() << "\n";
        // A certificate failure with a recorded fingerprint also prints the exact command line
        // that accepts it.
        if (e.kind() == davsync::SyncError::Kind::Certificate && !refusedFingerprint.isEmpty())
            c.err << "kontaktei-cli: Fingerabdruck (SHA-256): " << refusedFingerprint
                  << "\nkontaktei-cli: Wenn er stimmt: kontaktei-cli sync --accept-certificate " << refusedFingerprint
                  << "\n";
        // An authentication failure with an empty password names the three places a password is
        // looked for, plus what the secret store reported, if anything.
        if (e.kind() == davsync::SyncError::Kind::Auth && request.password.isEmpty())
            c.err << "kontaktei-cli: Kein Passwort gefunden (--password-file, KONTAKTEI_PASSWORD oder der "
                     "Passwortspeicher"
                  << (passwordSource.isEmpty() ? QString() : QStringLiteral(": ") + passwordSource) << ").\n";
        return cli::kFailure;
    } catch (const settings::WriteError& e) {
        c.err << "kontaktei-cli: " << QString::fromLocal8Bit(e.what()) << "\n";
        return cli::kFailure;
    }
    t.close();
    return cli::kSuccess;
}

} // namespace

KT_CLI_COMMAND(sync, "sync [--url URL] [--user NAME] [--prefer local|server] [--password-file DATEI]",
               "Adressen mit einem CardDAV-Server abgleichen (in beide Richtungen)", runSync,
               "Server und Benutzer kommen aus adr.ini (Abschnitt Synchronisation); --url und\n"
               "--user ersetzen sie dort. URL ist der Server oder das Adressbuch selbst.\n"
               "Das Passwort: aus --password-file DATEI (erste Zeile), sonst aus der\n"
               "Umgebungsvariablen KONTAKTEI_PASSWORD, sonst aus dem Passwortspeicher.\n"
               "Es wird nie in adr.ini geschrieben. Bevor die Synchronisation die Tabelle\n"
               "ändert, legt sie eine Sicherung an (Ordner Sicherungen); gelingt das nicht,\n"
               "bricht sie mit Exit-Code 1 ab, die Tabelle unverändert.\n"
               "  --prefer local|server   bei Konflikten (dasselbe Feld auf beiden Seiten\n"
               "                          geändert) die eigene oder die Server-Fassung; ohne\n"
               "                          --prefer bleibt die eigene, die des Servers kommt\n"
               "                          ins Feld Zusatz\n"
               "  --book ADRESSBUCH       das Adressbuch, wenn der Server mehrere hat\n"
               "  --accept-certificate FINGERABDRUCK\n"
               "                          ein selbst signiertes Zertifikat annehmen\n"
               "Ausgabe: je Zeile eine Zahl mit Tabulator davor.\n")
