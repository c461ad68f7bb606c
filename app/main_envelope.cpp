// The envelope printout: the print dialog, then one envelope for the current
// address as the edit boxes show it, in the format's orientation, with the
// margins and fonts as they stand in the envelope options dialog and the
// active sender. The layout is envelope_layout's; the print preview paints
// the same sheet on the printer's paper.
#include "app/adr_keys.h"
#include "app/envelope_layout.h"
#include "app/environment.h"
#include "app/main.h"
#include "app/optio_umschlag.h"

#include "settings/inifile.h"
#include "widgets/codec.h"
#include "widgets/dbedit.h"
#include "widgets/dialogs.h"
#include "widgets/outerbounds.h"

#include <QPainter>
#include <QPrinter>

#include <stdexcept>

namespace {

// Paints one envelope on a printer (or the preview's printer) as it is set
// up now; throws when the job cannot start or fails.
void printSheet(QPrinter& printer, const envelope::Format& format, bool printSender, const envelope::Sender& sender,
                const envelope::Recipient& recipient)
{
    const envelope::Device device = envelope::deviceOf(printer, printer.resolution());
    const envelope::Sheet sheet = envelope::printSheet(format, printSender, sender, recipient, device);
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("Der Druckauftrag konnte nicht gestartet werden.");
    envelope::paintPrinted(painter, format, sheet);
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error("Der Druckauftrag ist fehlgeschlagen.");
}

} // namespace

void TForm1::Briefumschlagdruck1Click() { widgets::toFront(Form9); }

void TForm1::A6Umschlag1Click() { printEnvelope(envelope::A6); }
void TForm1::A6breiterUmschlag1Click() { printEnvelope(envelope::WideA6); }
void TForm1::A5Umschlag1Click() { printEnvelope(envelope::A5); }
void TForm1::A4Umschlag1Click() { printEnvelope(envelope::A4); }

void TForm1::printEnvelope(int k)
{
    // The active sender as the menu shows it; the switch as stored.
    const int n = activeSender();
    const settings::IniFile ini = app::settingsFile();
    envelope::Sender sender;
    sender.name = widgets::fromCp1252(ini.read(adrkeys::senderLine(n, 0)));
    sender.street = widgets::fromCp1252(ini.read(adrkeys::senderLine(n, 1)));
    sender.place = widgets::fromCp1252(ini.read(adrkeys::senderLine(n, 2)));
    const bool printSender = ini.read(adrkeys::envelopeSender(k));

    QPrinter& printer = printDialogPrinter(QStringLiteral("Briefumschlag.pdf"));
    widgets::PrintRequest request;
    request.minPage = request.maxPage = 1;
    request.offerPreview = true;
    if (!widgets::dialogs().printPages(this, printer, request)) return;

    // Margins and fonts as the options dialog holds them, confirmed or not;
    // the recipient as the edit boxes show it, unsaved edits included.
    const envelope::Format format = Form9 ? Form9->format(k) : envelope::defaultFormat(k);
    envelope::Recipient recipient;
    recipient.firstName = fieldEdits[3]->text(); // VORNAME
    recipient.name = fieldEdits[2]->text();      // NAME
    recipient.street = fieldEdits[4]->text();    // STRASSE
    recipient.number = fieldEdits[5]->text();    // NR
    recipient.postcode = fieldEdits[6]->text();  // PLZ
    recipient.town = fieldEdits[7]->text();      // ORT

    // The format's orientation for this job; the printer's own setting comes
    // back afterwards, so that the list is not printed across the sheet after
    // an A4 envelope. The paper stays the printer's choice.
    const QPageLayout::Orientation previous = printer.pageLayout().orientation();
    struct Restore {
        QPrinter& printer;
        QPageLayout::Orientation orientation;
        ~Restore() { printer.setPageOrientation(orientation); }
    } restore{printer, previous};
    printer.setPageOrientation(envelope::landscape(k) ? QPageLayout::Landscape : QPageLayout::Portrait);

    if (request.preview) {
        widgets::dialogs().preview(this, printer, [&](QPrinter* target) {
            printSheet(*target, format, printSender, sender, recipient);
            return true;
        });
        return;
    }
    printSheet(printer, format, printSender, sender, recipient);
}
