// The address list printout: the print dialog with the page range, the
// pages on the chosen printer (or in the preview), and the options dialog's
// menu item. The texts come from the table's rows in the active order; the
// layout is list_layout's.
#include "app/adr_keys.h"
#include "app/environment.h"
#include "app/list_layout.h"
#include "app/main.h"
#include "app/optio_liste.h"

#include "settings/inifile.h"
#include "table/catalogue.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"
#include "widgets/outerbounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace listprint;

namespace {

class PrintDialogPrinter : public QObject {
public:
    QPrinter printer{QPrinter::HighResolution};
};

// Pages this many or more show a progress box that can end the job.
constexpr long kProgressPages = 20;

// Paints pages from..to on the printer (or the preview's). Returns false when
// the user ended the job in the progress box; throws when the printer fails.
bool printPages(QPrinter& printer, const ListOptions& options, const Addresses& addresses, long from, long to,
                QWidget* parent, bool forPreview)
{
    const Grid g = grid(printerOf(printer, printer.resolution(), listprint::screenDpi()), options);
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("Der Druckauftrag konnte nicht gestartet werden.");
    std::unique_ptr<widgets::Progress> progress;
    if (to - from + 1 >= kProgressPages)
        progress =
            widgets::dialogs().progress(parent, QStringLiteral("Liste drucken"),
                                        // The preview paints again when the user prints from it.
                                        forPreview ? QStringLiteral("Die Seiten der Adressliste werden vorbereitet ...")
                                                   : QStringLiteral("Die Adressliste wird gedruckt ..."),
                                        int(to - from + 1));
    for (long page = from; page <= to; ++page) {
        if (page > from && !printer.newPage()) {
            painter.end();
            throw std::runtime_error("Der Drucker hat die nächste Seite nicht angenommen.");
        }
        paintPage(painter, g, options, layoutPage(g, options, addresses, page));
        if (progress && !progress->step(int(page - from + 1))) {
            printer.abort();
            painter.end();
            return false;
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error("Der Druckauftrag ist fehlgeschlagen.");
    return true;
}

} // namespace

QPrinter& TForm1::printDialogPrinter()
{
    const QString name = QStringLiteral("PrintDialog1");
    auto* holder = static_cast<PrintDialogPrinter*>(findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    if (!holder) {
        holder = new PrintDialogPrinter;
        holder->setObjectName(name);
        holder->setParent(this);
    }
    return holder->printer;
}

QPrinter& TForm1::printDialogPrinter(const QString& fileName)
{
    QPrinter& printer = printDialogPrinter();
    // The job's name also names the file when the user picks printing into
    // one in the dialog.
    printer.setDocName(QFileInfo(fileName).completeBaseName());
    // A file name makes the printer write a file: only where it does already.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        QString folder = widgets::fromCp1252(app::settingsFile().read(adrkeys::kExportFolder));
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
        printer.setOutputFileName(QDir(folder).filePath(fileName));
    }
    return printer;
}

void TForm1::Listendruck1Click() { widgets::toFront(Form6); }

void TForm1::Listedrucken1Click()
{
    // The values as they stand in the options dialog, saved or not.
    const ListOptions options = Form6 ? Form6->options() : ListOptions{};
    const long pages = pageCount(Table1.recordCount(), options);
    if (pages == 0) {
        widgets::showInformation(this, QStringLiteral("Die Adresstabelle ist leer: "
                                                      "es gibt keine Adresse zu drucken."));
        return;
    }
    QPrinter& printer = printDialogPrinter(QStringLiteral("Adressliste.pdf"));
    widgets::PrintRequest request;
    request.minPage = 1;
    request.maxPage = int(pages);
    request.offerPreview = true;
    if (!widgets::dialogs().printPages(this, printer, request)) return;
    long from = 1, to = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min<long>(pages, std::max(printer.fromPage(), printer.toPage()));
    }

    // A pending edit is stored first, as a move of the cursor would; the
    // pages are read by row, so the main window stays on its record while
    // they are made.
    Table1.checkBrowseMode();
    std::array<int, 15> fields{};
    for (size_t i = 0; i < fields.size(); ++i) fields[i] = Table1.fieldIndex(table::catalogue::kCatalogue[i]);
    const Addresses addresses{Table1.rowCount(), [this, &fields](long row) {
                                  Address a;
                                  for (size_t i = 0; i < fields.size(); ++i)
                                      a[i] = widgets::fromCp1252(Table1.rowText(row, fields[i]));
                                  return a;
                              }};

    if (request.preview) {
        widgets::dialogs().preview(this, printer, [&](QPrinter* target) {
            return printPages(*target, options, addresses, from, to, this, true);
        });
        return;
    }
    // A printout ends on the first record, also when it failed or was ended.
    struct BackToFirst {
        table::Table& t;
        ~BackToFirst()
        {
            if (t.isOpen()) t.first();
        }
    } backToFirst{Table1};
    if (!printPages(printer, options, addresses, from, to, this, false)) {
        // Ended by the user: a PDF file would hold only part of the list.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
    }
}
