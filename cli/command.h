// The subcommands of kontaktei-cli as a table: each command is a file of
// its own (cmd_*.cpp) that registers itself with one line,
//
//     KT_CLI_COMMAND(list, "list [SUCHE]", "Adressen auflisten", runList);
//
// and main.cpp finds it there by name. A command gets its own arguments (the
// command's name and the global options removed) and the table's folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace cli {

// Exit codes.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

struct Context {
    QString folder;        // the table's folder, with a trailing "/"
    QStringList arguments; // the command's own arguments
    QTextStream& out;      // standard output, UTF-8
    QTextStream& err;      // standard error, UTF-8
};

struct Command {
    const char* name;    // "import"
    const char* usage;   // "import [--duplicates skip|add|fill] DATEI..."
    const char* summary; // one German line for --help
    int (*run)(Context& context);
    const char* help = nullptr; // further German lines for "COMMAND --help", may be null
};

// Every registered command, in the order of their names.
const std::vector<Command>& commands();
const Command* findCommand(const QString& name);
bool registerCommand(const Command& command);

// For a command's wrong usage: the message and the command's usage line on
// standard error; returns kUsage.
int usageError(Context& context, const Command& command, const QString& message);

} // namespace cli

#define KT_CLI_CONCAT2(a, b) a##b
#define KT_CLI_CONCAT(a, b) KT_CLI_CONCAT2(a, b)
// Registers a command at start-up: KT_CLI_COMMAND(name, usage, summary, run[, help]).
#define KT_CLI_COMMAND(name, ...)                                                                                      \
    namespace {                                                                                                        \
    const bool KT_CLI_CONCAT(registered_, name) = ::cli::registerCommand({#name, __VA_ARGS__});                        \
    }
