// The import of vCard and CSV files: from the menu's open dialog, from files
// dropped onto the window and from the command line. The reading, fitting,
// duplicate rule and storing are the exchange module's; here are the
// dialogs around them, the wait panel and the report window.
#include "app/main.h"

#include "app/csv_columns.h"
#include "app/duplicate_question.h"
#include "app/import_report.h"
#include "app/moment.h"

#include "backup/backup.h"
#include "exchange/import.h"
#include "table/error.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>

namespace {

// From this many addresses on, a file is imported with the wait panel up.
constexpr qsizetype kLongImport = 200;

// The local files among dropped URLs that an import takes, by their name.
QStringList importableFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (!path.isEmpty() &&
            (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard") || suffix == QLatin1String("csv")))
            files << path;
    }
    return files;
}

} // namespace

void TForm1::Import1Click()
{
    widgets::OpenRequest r;
    r.title = QStringLiteral("Adressen importieren");
    r.filters = {QStringLiteral("Adressen (*.vcf *.csv)"), QStringLiteral("vCard (*.vcf)"),
                 QStringLiteral("CSV (*.csv)"), QStringLiteral("Alle Dateien (*)")};
    r.directory = importFolder_;
    if (!widgets::dialogs().open(this, r)) return;
    importFolder_ = QFileInfo(r.fileNames.first()).absolutePath();
    importFiles(r.fileNames);
}

void TForm1::importFiles(const QStringList& files)
{
    if (!Table1.isOpen())
        throw table::TableError(table::TableError::Kind::Invalid,
                                "Die Adresstabelle ist nicht geöffnet; es wurde nichts importiert.");
    // A record still being edited is stored first, so that the backup made
    // before the import holds it; a refused store ends the command.
    Table1.checkBrowseMode();
    exchange::Importer importer(Table1);
    std::optional<TForm2::Scope> wait;
    importer.setProgress([&wait](long done, long total) {
        if (wait) wait->progress(done, total);
    });
    importer.setQuestion([this](const exchange::Incoming& incoming, const exchange::Address& existing) {
        // The panel would cover the question.
        if (Form2) Form2->hide();
        TDuplicateQuestion question(this, incoming, existing);
        widgets::dialogs().run(this, question);
        if (Form2 && TForm2::busy()) Form2->show();
        return question.choice();
    });

    bool anyRead = false;
    bool backedUp = false;
    for (const QString& fileName : files) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            widgets::showError(this, QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2.\n"
                                                    "Aus ihr wurde nichts importiert.")
                                         .arg(QFileInfo(fileName).fileName(), file.errorString()));
            continue;
        }
        const QByteArray data = file.readAll();
        exchange::Source source;
        if (exchange::fileKind(data) == exchange::FileKind::VCard) {
            source = exchange::readVCardSource(data);
        } else {
            TCsvColumns columns(this, fileName, data, exchange::detectCsv(data));
            if (!widgets::dialogs().run(this, columns)) continue;
            const exchange::CsvOptions options = columns.options();
            source = exchange::readCsvSource(data, &options);
        }
        anyRead = true;
        if (source.addresses.size() >= kLongImport) wait.emplace(Form2);
        // The table as it was goes into a backup before the first address
        // comes in; without one nothing is imported.
        if (!backedUp && !source.addresses.isEmpty()) {
            try {
                backup::beforeChange(dataFolder(), "Import");
            } catch (const std::exception& e) {
                wait.reset();
                widgets::showError(this, QStringLiteral("Vor dem Import kann keine Sicherung der Tabelle angelegt "
                                                        "werden:\n%1\nEs wurde nichts importiert.")
                                             .arg(widgets::messageText(e.what())));
                return;
            }
            backedUp = true;
        }
        importer.import(source);
        wait.reset();
        if (importer.report().failed()) break;
    }
    if (!anyRead) return;

    // The report of this import replaces the one of the last.
    if (importReport_) importReport_->close();
    importReport_ = new TImportReport(this, importer.report());
    importReport_->show();
    importReport_->raise();
    importReport_->activateWindow();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!importableFiles(event->mimeData()).isEmpty() && !TForm2::busy()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QStringList files = importableFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the import asks its questions in dialogs of
    // its own, which must not run inside the source program's drag.
    QTimer::singleShot(0, this, [this, files] { widgets::guarded(this, [this, files] { importFiles(files); }); });
}
