/*
 * Shows the outcome of an import in a dialog and lets the user save it as a file. The constructor
 * fills a one-line count label and a read-only text box from the ImportReport it keeps, and adds
 * Save and Close buttons. Save asks for a file name through widgets::dialogs() and hands it to the
 * report's own save(), which returns the message to show when writing fails. The dialog deletes
 * itself when it is closed.
 */
#include "app/import_report.h"

#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The report is taken by value and moved in, so the dialog owns its copy for as long as it lives.
TImportReport::TImportReport(QWidget* parent, exchange::ImportReport report)
    : QDialog(parent), report_(std::move(report))
{
    setObjectName(QStringLiteral("ImportReport"));
    setWindowTitle(QStringLiteral("Importbericht"));
    // Qt deletes the dialog once it has closed, so a pointer kept by the caller is invalid from
    // then on.
    setAttribute(Qt::WA_DeleteOnClose);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Each figure except "Gelesen" is the size of the report's list for that outcome; "Gelesen" is
    // the plain count read.
    QString counts = QStringLiteral("Gelesen: %1   Neu: %2   Ergänzt: %3   Übersprungen: %4   Geändert: %5")
                         .arg(report_.read)
                         .arg(report_.added.size())
                         .arg(report_.filled.size())
                         .arg(report_.skipped.size())
                         .arg(report_.changed().size());
    // The reason for an abort goes on a second line, and only when failed() is true.
    if (report_.failed()) counts += QStringLiteral("\nDer Import wurde abgebrochen: ") + report_.failure;
    Label1->setText(counts);
    Label1->setWordWrap(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With the system's fixed-pitch font every character in the report text has the same width.
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setPlainText(report_.text());

    SaveButton = new QPushButton(QStringLiteral("&Speichern..."), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    CloseButton = new QPushButton(QStringLiteral("&Schließen"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    // Save runs through widgets::guarded, so a failure inside the handler is shown and ends the
    // handler there.
    connect(SaveButton, &QPushButton::clicked, this, [this] { widgets::guarded(this, [this] { SaveButtonClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Label1);
    column->addWidget(Memo1, 1);
    column->addLayout(buttons);
    resize(640, 420);
}

void TImportReport::SaveButtonClick()
{
    widgets::SaveRequest r;
    r.title = QStringLiteral("Importbericht speichern");
    r.filters = {QStringLiteral("Text (*.txt)")};
    r.defaultSuffix = QStringLiteral("txt");
    r.fileName = QStringLiteral("Importbericht.txt");
    // A cancelled dialog writes nothing; on acceptance, r.fileName holds the name the user chose.
    if (!widgets::dialogs().save(this, r)) return;
    // An empty string from save() means the file was written.
    const QString error = report_.save(r.fileName);
    if (!error.isEmpty()) widgets::showError(this, error);
}
