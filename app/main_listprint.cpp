// The address list printout: the print dialog with the page range, the
// pages on the chosen printer (or in the preview), and the options dialog's
// menu item. The texts come from the table's rows in the active order; the
// layout is list_layout's.
#include "app/main.h"
#include "app/list_layout.h"
#include "app/optio_liste.h"

#include "table/catalogue.h"
#include "widgets/codec.h"
#include "widgets/dialogs.h"
#include "widgets/outerbounds.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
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

// Pages this many or more show a progress dialog that can end the job.
constexpr long kProgressPages = 20;

// Paints pages from..to on the printer. Returns false when the user ended the
// job in the progress dialog; throws when the printer fails.
bool printPages(QPrinter& printer, const ListOptions& options, const Addresses& addresses,
                long from, long to, QWidget* parent)
{
    const Grid g = grid(printerOf(printer, printer.resolution(), listprint::screenDpi()), options);
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Der Druckauftrag konnte nicht gestartet werden.");
    std::unique_ptr<QProgressDialog> progress;
    if (to - from + 1 >= kProgressPages && parent) {
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("Die Adressliste wird gedruckt ..."), QStringLiteral("Abbrechen"), 0,
            int(to - from + 1), parent);
        progress->setWindowTitle(QStringLiteral("Liste drucken"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
    }
    for (long page = from; page <= to; ++page) {
        if (page > from && !printer.newPage()) {
            painter.end();
            throw std::runtime_error("Der Drucker hat die nächste Seite nicht angenommen.");
        }
        paintPage(painter, g, options, layoutPage(g, options, addresses, page));
        if (progress) {
            progress->setValue(int(page - from + 1));
            if (progress->wasCanceled()) {
                printer.abort();
                painter.end();
                return false;
            }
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

void TForm1::Listendruck1Click()
{
    widgets::toFront(Form6);
}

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
    QPrinter& printer = printDialogPrinter();
    widgets::PrintRequest request;
    request.minPage = 1;
    request.maxPage = int(pages);
    request.offerPreview = true;
    if (!widgets::dialogs().printPages(this, printer, request))
        return;
    long from = 1, to = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min<long>(pages, std::max(printer.fromPage(), printer.toPage()));
    }

    // A pending edit is stored first, as any move of the cursor does.
    Table1.first();
    std::array<int, 15> fields{};
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = Table1.fieldIndex(table::catalogue::kCatalogue[i]);
    const Addresses addresses{Table1.rowCount(), [this, &fields](long row) {
                                  Address a;
                                  for (size_t i = 0; i < fields.size(); ++i)
                                      a[i] = widgets::fromCp1252(Table1.rowText(row, fields[i]));
                                  return a;
                              }};

    struct BackToFirst {
        table::Table& t;
        ~BackToFirst() { if (t.isOpen()) t.first(); }
    } backToFirst{Table1};

    if (request.preview) {
        widgets::dialogs().preview(this, printer, [&](QPrinter* target) {
            printPages(*target, options, addresses, from, to, nullptr);
        });
        return;
    }
    if (!printPages(printer, options, addresses, from, to, this)) {
        // Ended by the user: a PDF file would hold only part of the list.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
    }
}
