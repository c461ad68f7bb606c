/*
 * Chooses where settings and tables live and readies that folder at start. settle parses the
 * arguments, then decide picks from facts about the program folder and environment either the
 * program folder itself or a per-user folder under the XDG data home. A --dir folder is then
 * checked and replaces only the table folder; otherwise a per-user place gets any missing shipped
 * tables copied in from the share folder beside the program. Last the table folder becomes the
 * working directory. tell prints settle's error and, unless the arguments caused it, shows it in
 * an error box.
 */
#include "widgets/data_place.h"

#include "widgets/dialogs.h"

#include "table/catalogue.h"
#include "table/error.h"
#include "table/files.h"
#include "table/install.h"
#include "table/message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace widgets::data {

namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file exists under this name or another letter case of it.
bool present(const QString& folder, std::string_view name)
{
    // resolve finds the name in another letter case; F_OK asks only whether the file exists.
    const std::string path = table::files::resolve(local(withSlash(folder)) + std::string(name));
    return ::access(path.c_str(), F_OK) == 0;
}

// Creating files needs both writing to and entering the folder.
bool writableFolder(const QString& folder) { return ::access(local(folder).c_str(), W_OK | X_OK) == 0; }

QString quoted(const QString& path) { return QString::fromStdString(table::quotedPath(local(path))); }

QString reason(int e) { return QString::fromStdString(table::osErrorText(e)); }

// A missing or unwritable folder given with "--dir".
QString checkFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists()) return QStringLiteral("Der Ordner %1 existiert nicht.").arg(quoted(folder));
    if (!info.isDir()) return QStringLiteral("%1 ist kein Ordner.").arg(quoted(folder));
    if (!writableFolder(folder))
        return QStringLiteral("In den Ordner %1 kann nicht geschrieben werden: %2.").arg(quoted(folder), reason(errno));
    return {};
}

// One shipped table: the table file, then its index files.
template <size_t N>
std::vector<std::string_view> group(std::string_view tableFile,
                                    const std::array<table::catalogue::IndexFile, N>& indexFiles)
{
    // The table file comes first: prepare uses names.front() as the group's table file.
    std::vector<std::string_view> names{tableFile};
    for (const auto& index : indexFiles) names.push_back(index.file);
    return names;
}

} // namespace

Facts facts(const QString& programFolder)
{
    Facts f;
    f.programFolder = withSlash(programFolder);
    f.programFolderWritable = writableFolder(f.programFolder);
    f.hasTable = present(f.programFolder, table::catalogue::kTableFile);
    // The settings file by its exact name, the one the settings layer uses.
    f.hasSettings = QFileInfo::exists(f.programFolder + QStringLiteral("adr.ini"));
    f.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    f.home = qEnvironmentVariable("HOME");
    // An unset or empty HOME falls back to Qt's home path.
    if (f.home.isEmpty()) f.home = QDir::homePath();
    return f;
}

Place decide(const Facts& f)
{
    Place place;
    // The program folder is used only when it is writable and already holds the table or the
    // settings file; a writable but empty program folder still leads to the per-user folder.
    if (f.programFolderWritable && (f.hasTable || f.hasSettings)) {
        place.settingsFolder = withSlash(f.programFolder);
        // Only settingsFolder is set here; settle changes the working directory only when
        // tableFolder is not empty.
        return place;
    }
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base
    // directory rules say.
    const QString base =
        QDir::isAbsolutePath(f.xdgDataHome) ? f.xdgDataHome : withSlash(f.home) + QStringLiteral(".local/share");
    place.portable = false;
    // cleanPath removes a doubled slash when XDG_DATA_HOME ends in one; withSlash then adds the
    // final slash.
    place.settingsFolder = withSlash(QDir::cleanPath(base + QStringLiteral("/kontaktei")));
    place.tableFolder = place.settingsFolder;
    return place;
}

QString shippedFolder(const QString& programFolder)
{
    // A program folder /usr/bin gives /usr/share/kontaktei/.
    return withSlash(QDir::cleanPath(withSlash(programFolder) + QStringLiteral("../share/kontaktei")));
}

QString prepare(const QString& dataFolder, const QString& shipped)
{
    const QString folder = withSlash(dataFolder);
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("Der Datenordner %1 kann nicht angelegt werden.").arg(quoted(folder));
    const std::vector<std::vector<std::string_view>> groups{
        group(table::catalogue::kTableFile, table::catalogue::kIndexFiles),
        group(table::catalogue::kNewTableFile, table::catalogue::kNewIndexFiles),
    };
    try {
        for (const auto& names : groups) {
            // A group whose table file is present is skipped with all its index files, so an
            // existing table is never replaced.
            if (present(folder, names.front())) continue;
            std::vector<table::FileCopy> copies;
            for (const std::string_view name : names) {
                // For a missing table, index files already there are kept and only the missing
                // ones copied; the table file itself is always copied.
                if (name != names.front() && present(folder, name)) continue;
                copies.push_back({local(withSlash(shipped)) + std::string(name), local(folder) + std::string(name)});
            }
            // One call per group; a TableError from it ends the loop and its message becomes the
            // error.
            table::installTableFiles(copies);
        }
    } catch (const table::TableError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

Start settle(const QStringList& arguments, const QString& programFolder, const QString& program, bool takesFiles)
{
    Start start;
    QString dir;
    const QString usage = QStringLiteral("Aufruf: %1 [--dir ORDNER]").arg(program) +
                          (takesFiles ? QStringLiteral(" [DATEI.vcf ...]") : QString());
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Both "--dir X" and "--dir=X" are accepted; a later --dir replaces an earlier one.
        if (a == QLatin1String("--dir") && i + 1 < arguments.size()) {
            dir = arguments[++i];
        } else if (a.startsWith(QLatin1String("--dir="))) {
            dir = a.mid(6);
        } else if (a == QLatin1String("--dir")) {
            start.error = QStringLiteral("Nach --dir fehlt der Ordner.\n") + usage;
            start.argumentError = true;
            return start;
        } else if (takesFiles && !a.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            start.files << QFileInfo(a).absoluteFilePath();
            continue;
        } else {
            start.error = QStringLiteral("Unbekannte Angabe „%1“.\n").arg(a) + usage;
            start.argumentError = true;
            return start;
        }
        // Reached only by the two --dir forms; file arguments skip it with continue.
        start.dirGiven = true;
        // "--dir=" or an empty argument after "--dir" leaves dir empty.
        if (dir.isEmpty()) {
            start.error = QStringLiteral("Nach --dir fehlt der Ordner.\n") + usage;
            start.argumentError = true;
            return start;
        }
    }

    // The place is decided even with --dir, which then replaces only tableFolder.
    start.place = decide(facts(programFolder));
    if (start.dirGiven) {
        start.error = checkFolder(dir);
        if (!start.error.isEmpty()) {
            start.argumentError = true;
            return start;
        }
        // Made absolute since it becomes the working directory below.
        start.place.tableFolder = withSlash(QFileInfo(dir).absoluteFilePath());
        // The settings of an installed program stay in its data folder.
        if (!start.place.portable && !QDir().mkpath(start.place.settingsFolder)) {
            start.error = QStringLiteral("Der Datenordner %1 kann nicht angelegt werden.")
                              .arg(quoted(start.place.settingsFolder));
            // argumentError stays false, so tell also shows this error in a box.
            return start;
        }
    } else if (!start.place.portable) {
        start.error = prepare(start.place.tableFolder, shippedFolder(programFolder));
        if (!start.error.isEmpty()) return start;
    }
    // An empty tableFolder leaves the working directory unchanged.
    if (!start.place.tableFolder.isEmpty() && !QDir::setCurrent(start.place.tableFolder))
        start.error = QStringLiteral("Der Ordner %1 kann nicht geöffnet werden: %2.")
                          .arg(quoted(start.place.tableFolder), reason(errno));
    return start;
}

void tell(const Start& start)
{
    std::fputs(qPrintable(start.error + QLatin1Char('\n')), stderr);
    // Argument errors go only to stderr; all other errors also appear in an error box.
    if (!start.argumentError) showError(nullptr, start.error);
}

} // namespace widgets::data
