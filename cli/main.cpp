// kontaktei-cli: Kontaktei's address table from a terminal or a script.
//
//   kontaktei-cli [--dir ORDNER] BEFEHL [ARGUMENTE]
//
// The commands are a table (command.h); each file cmd_*.cpp adds one.
#include "cli/command.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace cli {

namespace {
// A function-local static is constructed on first use, so commands that register from other files'
// static initialisers find it ready, whatever order those files are initialised in.
std::vector<Command>& registry()
{
    static std::vector<Command> all;
    return all;
}
} // namespace

const std::vector<Command>& commands() { return registry(); }

bool registerCommand(const Command& command)
{
    auto& all = registry();
    all.push_back(command);
    // The list is re-sorted after each insertion, so it stays in name order whatever order the
    // files register in.
    std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return qstrcmp(a.name, b.name) < 0; });
    return true;
}

// A linear, exact, case-sensitive search that returns null for an unknown name. The commands look
// up their own registered name and dereference the result directly.
const Command* findCommand(const QString& name)
{
    for (const Command& c : commands())
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

int usageError(Context& context, const Command& command, const QString& message)
{
    context.err << "kontaktei-cli " << command.name << ": " << message << "\n"
                << "Aufruf: kontaktei-cli [--dir ORDNER] " << QString::fromUtf8(command.usage) << "\n";
    // Flushed at once, so the message is out before the command returns its exit code.
    context.err.flush();
    return kUsage;
}

namespace {

void printHelp(QTextStream& out)
{
    out << "Aufruf: kontaktei-cli [--dir ORDNER] BEFEHL [ARGUMENTE]\n\n"
           "Arbeitet auf der Adresstabelle Kontaktei.dbf im aktuellen Ordner oder in ORDNER,\n"
           "unter denselben Sperren wie Kontaktei selbst: beide Programme dürfen gleichzeitig\n"
           "auf der Tabelle arbeiten.\n\n"
           "Befehle:\n";
    for (const Command& c : commands())
        out << "  " << QString::fromUtf8(c.usage) << "\n      " << QString::fromUtf8(c.summary) << "\n";
    out << "\nOptionen:\n"
           "  --dir ORDNER   der Ordner der Adresstabelle (sonst der aktuelle Ordner)\n"
           "  --help         diese Hilfe; \"kontaktei-cli BEFEHL --help\" zeigt die Hilfe eines Befehls\n\n"
           "Rückgabewerte: 0 Erfolg, 1 Fehler, 2 falscher Aufruf.\n";
}

void printCommandHelp(QTextStream& out, const Command& c)
{
    out << "Aufruf: kontaktei-cli [--dir ORDNER] " << QString::fromUtf8(c.usage) << "\n\n"
        << QString::fromUtf8(c.summary) << "\n";
    if (c.help) out << "\n" << QString::fromUtf8(c.help);
}

} // namespace

} // namespace cli

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kontaktei-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Drops the program's own name.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString folder;
    bool folderGiven = false;
    bool help = false;
    QStringList rest;
    bool commandSeen = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Both "--dir X" and "--dir=X" are taken anywhere, even after the command, so a command
        // never sees --dir among its arguments. mid(6) drops "--dir=", and the last one given
        // wins.
        if (a == QLatin1String("--dir") || a.startsWith(QLatin1String("--dir="))) {
            if (a == QLatin1String("--dir")) {
                if (i + 1 >= args.size()) {
                    err << "kontaktei-cli: Nach --dir fehlt der Ordner.\n";
                    return cli::kUsage;
                }
                folder = args[++i];
            } else {
                folder = a.mid(6);
            }
            folderGiven = true;
            continue;
        }
        // Help words count only before the command. After it they are ordinary arguments, so
        // "kontaktei-cli list help" searches for "help".
        if (!commandSeen && (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("hilfe") ||
                             a == QLatin1String("help"))) {
            help = true;
            continue;
        }
        // Before the command any other option is an error; from the command on, everything is
        // passed to it.
        if (!commandSeen && a.startsWith(QLatin1Char('-'))) {
            err << "kontaktei-cli: Unbekannte Option \"" << a << "\". Hilfe: kontaktei-cli --help\n";
            return cli::kUsage;
        }
        commandSeen = true;
        rest << a;
    }
    // Help alone prints the general help, and no command at all is a usage error.
    if (rest.isEmpty()) {
        if (help) {
            cli::printHelp(out);
            return cli::kSuccess;
        }
        err << "kontaktei-cli: Es fehlt ein Befehl. Hilfe: kontaktei-cli --help\n";
        return cli::kUsage;
    }
    const cli::Command* command = cli::findCommand(rest.first());
    if (!command) {
        err << "kontaktei-cli: Unbekannter Befehl \"" << rest.first() << "\". Hilfe: kontaktei-cli --help\n";
        return cli::kUsage;
    }
    rest.removeFirst();
    // "kontaktei-cli --help import" and "kontaktei-cli import --help" both show the command's
    // help. This is checked before the folder, so help works even where the folder does not exist.
    if (help || rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
        cli::printCommandHelp(out, *command);
        return cli::kSuccess;
    }
    if (!folderGiven) folder = QDir::currentPath();
    const QFileInfo info(folder);
    if (!info.isDir()) {
        err << "kontaktei-cli: Den Ordner \"" << folder << "\" gibt es nicht.\n";
        return cli::kUsage;
    }
    // The path is made absolute and given a trailing "/", so commands can append file names
    // directly. The root path already ends with one.
    QString path = info.absoluteFilePath();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    cli::Context context{path, rest, out, err};
    const int code = command->run(context);
    // The QTextStreams buffer, so both are flushed before the exit code is returned.
    out.flush();
    err.flush();
    return code;
}
