/*
 * Provides the export dialog's filter labels and the type for a one-based filter index. It also
 * guards against exporting onto a file the table itself has open, and holds the text export.
 * isOwnFile matches the target against each opened file by device and inode when both exist, or
 * else by canonical folder plus upper-cased name, so a name that does not exist yet or differs
 * only in case still matches. writeTextExport hands each row's line to writeRecords.
 */
#include "exchange/export_text.h"
#include "exchange/export.h"
#include "exchange/export_file.h"

#include "table/fileio.h"
#include "table/files.h"
#include "table/message.h"
#include "table/table.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

QStringList filterList()
{
    QStringList list;
    for (const ExportType& t : kTypes) list.append(QString::fromUtf8(t.label));
    return list;
}

const ExportType& typeOf(int filterIndex)
{
    // Filter indexes start at 1; 0 or any index past the list falls back to the first type.
    if (filterIndex < 1 || filterIndex > int(kTypes.size())) return kTypes[0];
    return kTypes[size_t(filterIndex - 1)];
}

// The trailing slash is kept: "a/b.txt" gives "a/", and a name without a slash gives an empty
// string, since lastIndexOf returns -1.
QString directoryPart(const QString& fileName) { return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1); }

namespace {

// The directory's real path and the name in upper case, or the file's
// identity when it exists.
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    QString place;
};

Identity identify(const std::string& path)
{
    Identity id;
    const std::string resolved = table::files::resolve(path);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    const QFileInfo info(QFile::decodeName(resolved.c_str()));
    // canonicalFilePath is empty when the folder does not exist; the absolute path is used then.
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    id.place = (dir.isEmpty() ? info.absolutePath() : dir) + QLatin1Char('/') + info.fileName().toUpper();
    return id;
}
} // namespace

bool isOwnFile(const table::Table& t, const std::string& path)
{
    const Identity target = identify(path);
    for (const std::string& own : t.openedFiles()) {
        const Identity o = identify(own);
        // Either test is enough: the same inode, or the same folder and the same name regardless
        // of case.
        if ((target.exists && o.exists && target.dev == o.dev && target.ino == o.ino) || target.place == o.place)
            return true;
    }
    return false;
}

std::string ownFileMessage(const std::string& path)
{
    return "Die Datei " + table::quotedPath(path) +
           " gehört zur Adresstabelle selbst und kann nicht das Ziel des Exports sein. "
           "Bitte wählen Sie einen anderen Dateinamen.";
}

namespace {

void appendLine(std::string& out, const table::Table& t, long row, const std::vector<int>& fields, char separator)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        out += t.rowText(row, fields[i]);
    }
}

} // namespace

long writeTextExport(const table::Table& t, const std::vector<int>& fields, char separator, const ExportTarget& target,
                     const Progress& progress)
{
    // Each record is the row's chosen fields joined by the separator, without quoting, followed by
    // CR LF; there is no prologue.
    return writeRecords(t.rowCount(), target, progress, {}, [&](std::string& out, long row) {
        appendLine(out, t, row, fields, separator);
        out += "\r\n";
    });
}

long writeTextExport(const table::Table& t, const std::vector<int>& fields, char separator, const std::string& path,
                     const Progress& progress)
{
    return writeTextExport(t, fields, separator, ExportTarget::file(path), progress);
}

} // namespace exporting
