// Where both programs keep the address table and where Kontaktei keeps its
// settings file.
//
// Portable: the program's own folder is writable and holds "Kontaktei.dbf"
// or "adr.ini". The settings stay in the program folder and the table in the
// working directory the program was started in.
// Installed: any other program folder (a system prefix, or a folder holding
// neither file). The per-user folder $XDG_DATA_HOME/kontaktei (by default
// ~/.local/share/kontaktei) holds the settings and the table; at the first
// start it receives copies of the shipped empty tables from
// <program folder>/../share/kontaktei, and the program works in it.
//
// Both programs take "--dir FOLDER": the table is the one in FOLDER, which
// becomes the working directory; the settings stay where the mode puts them.
#pragma once

#include <QString>
#include <QStringList>

namespace widgets::data {

// What the decision looks at, gathered by facts() or given by a test.
struct Facts {
    QString programFolder; // with a trailing "/"
    bool programFolderWritable = false;
    bool hasTable = false;    // "Kontaktei.dbf" in the program folder, in any letter case
    bool hasSettings = false; // "adr.ini" in the program folder
    QString xdgDataHome;      // as the environment gives it, "" when unset
    QString home;
};

struct Place {
    bool portable = true;
    QString settingsFolder; // with a trailing "/": the folder of "adr.ini"
    QString tableFolder;    // with a trailing "/"; "" keeps the working directory
};

// Looks at the program folder and the environment.
Facts facts(const QString& programFolder);
// The mode and its folders.
Place decide(const Facts& facts);

// The shipped empty tables of an installed program.
QString shippedFolder(const QString& programFolder);

// Creates `folder` when it is missing and copies into it, from `shipped`,
// each shipped table (the address table, the converter's empty table) whose
// table file the folder lacks, with those of its index files the folder
// lacks. Nothing there already is replaced: a table present keeps its own
// index files, and one missing is built anew when the table is opened.
// Returns "" or a German message naming the folder or file and why.
QString prepare(const QString& folder, const QString& shipped);

// The outcome of a program start's arguments and data folder.
struct Start {
    Place place;
    QString error;              // German; when set, the program ends with code 2
    bool dirGiven = false;      // "--dir" was given
    bool argumentError = false; // the error is about the arguments or their folder
    QStringList files;          // files named on the command line, absolute
};

// Reads "--dir FOLDER" (or "--dir=FOLDER") from `arguments` (the program's
// name first), decides the mode for `programFolder`, prepares the installed
// data folder and makes the table's folder the working directory.
// `program` names the program in the usage text. With `takesFiles` every
// argument that is no option is a file to open (made absolute before the
// working directory changes); without it, it is an error as an unknown
// option is.
Start settle(const QStringList& arguments, const QString& programFolder, const QString& program,
             bool takesFiles = false);

// Tells a start's error on the standard error output. A data folder that
// could not be prepared is also shown in an error box, for a program started
// from a menu; a wrong argument is not (no window for a command line).
void tell(const Start& start);

// The exit code of a start that failed.
inline constexpr int kStartFailed = 2;

} // namespace widgets::data
