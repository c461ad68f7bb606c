// The import in the main window: the open dialog and dropped files, the
// duplicate question (per address or for all), the CSV column dialog, the
// report window and its saving, and files that cannot be read.
#include "wait_support.h"

#include "app/csv_columns.h"
#include "app/duplicate_question.h"
#include "app/import_report.h"
#include "backup/backup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

using namespace kt_test;
using Kind = widgets::ScriptedDialogs::Kind;

namespace {

// In the table: Anna Müller with her number.
const std::vector<Record> kTable{
    {{"NAME", "Müller"}, {"VORNAME", "Anna"}, {"TEL", "030 12345"}},
    {{"NAME", "Zeller"}, {"VORNAME", "Otto"}, {"ORT", "Aachen"}},
};

// Three cards: Anna again (as Mueller, her number written otherwise, with a
// town the table lacks), one whose postcode is too long for its field and
// whose town has letters outside Windows-1252, and one plainly new.
const QByteArray kCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mueller;Anna;;;\r\nFN:Anna Mueller\r\n"
                          "TEL;TYPE=home:+49 30 12345\r\nADR;TYPE=home:;;Ringstr. 1;Berlin;;10115;\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nowak;Jan;;;\r\nFN:Jan Nowak\r\n"
                          "ADR;TYPE=home:;;Długa 5;Łódź;;PL-90001;Polen\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Eva;;;\r\nEMAIL:eva@example.de\r\nEND:VCARD\r\n";

// Two more cards of Anna, for the answers given for all.
const QByteArray kTwoAnnas =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Anna;;;\r\nTEL:030/12345\r\nNOTE:erste\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:MÜLLER;Anna;;;\r\nTEL:03012345\r\nNOTE:zweite\r\nEND:VCARD\r\n";

// Writes the bytes and returns the same path so a call can sit inside an argument list. A failed
// open or a short write stops the whole run with qFatal, so no test goes on with a half-written
// input file.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An unreadable file gives the marker text instead of an empty array, so comparing it with an
// empty report still fails and shows why.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The table's texts of a field, in NAME order.
QStringList column(TForm1& w, const char* field)
{
    // Walks the table's rows in their current order and decodes each stored Windows-1252 field
    // through fromCp1252. An empty table gives an empty list, so indexing the result, as in
    // column(...)[1], needs enough rows.
    QStringList texts;
    for (long row = 0; row < w.Table1.rowCount(); ++row)
        texts << widgets::fromCp1252(w.Table1.rowText(row, w.Table1.fieldIndex(field)));
    return texts;
}

// Answers the next duplicate question with a button, for all or not.
std::function<bool(QDialog&)> press(const QString& button, bool forAll = false)
{
    // The returned answer does nothing and yields false when the dialog is not a duplicate
    // question. The for-all box is set before the click because the click closes the dialog. The
    // result is true only when the pressed button accepted the dialog.
    return [button, forAll](QDialog& d) {
        auto* q = qobject_cast<TDuplicateQuestion*>(&d);
        if (!q) return false;
        q->ForAllBox->setChecked(forAll);
        q->findChild<QPushButton*>(button)->click();
        return q->result() == QDialog::Accepted;
    };
}

} // namespace

// Each slot runs against the two-row table from kTable, which init restores. Row counts such as 2L
// and name lists that hold only Müller and Zeller rest on that start.
class TestImport : public CommandTest {
    Q_OBJECT
private slots:
    void init() { startOver(kTable); }
    void cleanup() { finish(); }

    void menuItemAndOpenDialog();
    void cardsWithADuplicateAndAShortenedField();
    void duplicateAnswers_data();
    void duplicateAnswers();
    void reportSavedAndItsFailure();
    void csvColumnsAssigned();
    void csvPresetAndSeparatorChange();
    void csvCancelledImportsNothing();
    void unreadableFileIsReportedOthersImported();
    void droppedFilesAreImported();
    void longFileWithTheWaitPanel();
    void backupBeforeImportAndWithoutOne();

private:
    // The files chosen in the open dialog; the dialogs the import runs
    // are answered in this order.
    void importByMenu(const QStringList& files, const QList<std::function<bool(QDialog&)>>& answers = {})
    {
        // The open-dialog files and the run answers are queued before the trigger, because
        // triggering the action runs every dialog of the import before it returns. Answers are
        // used in list order, one for each dialog that runs.
        dialogs->answerOpen(files);
        for (const auto& a : answers) dialogs->answerRun(a);
        action(*w, "Import1")->trigger();
    }
};

void TestImport::menuItemAndOpenDialog()
{
    // Null means no action with that object name exists, which the QVERIFY below reports instead
    // of crashing on the text check.
    QAction* import = action(*w, "Import1");
    QVERIFY(import);
    QCOMPARE(import->text(), QStringLiteral("&Import..."));
    QVERIFY(w->Datei1->actions().contains(import));
    // Cancelled: nothing happens.
    import->trigger();
    // No open answer was queued, so the single open dialog returns no files. Only its title is
    // checked, and neither a report nor a table change may follow.
    const auto opens = dialogs->calls(Kind::Open);
    QCOMPARE(opens.size(), 1);
    QCOMPARE(opens[0].text, QStringLiteral("Adressen importieren"));
    QVERIFY(!w->importReport());
    QCOMPARE(w->Table1.rowCount(), 2L);
}

void TestImport::cardsWithADuplicateAndAShortenedField()
{
    // The lambda keeps the question's label text for the checks below and then answers with the
    // fill button, not for all.
    const QString file = writeFile(env->workFile(QStringLiteral("karten.vcf")), kCards);
    QString asked;
    importByMenu({file}, {[&asked](QDialog& d) {
                     asked = d.findChild<QLabel*>(QStringLiteral("Label1"))->text();
                     return press(QStringLiteral("FillButton"))(d);
                 }});

    // One question, about Anna; her empty fields filled, her number kept.
    QCOMPARE(dialogs->calls(Kind::Run).size(), 1);
    QCOMPARE(dialogs->calls(Kind::Run)[0].text, QStringLiteral("DuplicateQuestion"));
    QVERIFY2(asked.contains(QStringLiteral("Karte 1")) && asked.contains(QStringLiteral("Müller, Anna")),
             qPrintable(asked));
    // The Mueller card counts as Müller, so no fifth row appears. Four rows remain: the two from
    // kTable plus Nowak and Berg.
    QCOMPARE(column(*w, "NAME"), (QStringList{"Berg", "Müller", "Nowak", "Zeller"}));
    // Fill wrote Berlin into Anna's empty ORT. Nowak's town is stored as "Lódz", which is the text
    // Windows-1252 can hold, and Berg's card has no town.
    QCOMPARE(column(*w, "ORT"), (QStringList{"", "Berlin", "Lódz", "Aachen"}));
    // Fill leaves filled fields alone, so the card's "+49 30 12345" does not replace the stored
    // number.
    QCOMPARE(column(*w, "TEL")[1], QStringLiteral("030 12345"));
    // "PL-90001" is cut to its first five characters, "PL-90", to fit the field.
    QCOMPARE(column(*w, "PLZ")[2], QStringLiteral("PL-90"));
    // The grid shows the new addresses.
    QTRY_COMPARE(w->DBGrid1->model()->rowCount(), 4);

    // The report: counts, the texts changed (field, before, after), the
    // address filled.
    TImportReport* report = w->importReport();
    QVERIFY(report);
    QTRY_VERIFY(report->isVisible());
    // Three cards read, two added (Nowak, Berg) and one filled (Anna) account for all three.
    QCOMPARE(report->report().read, 3L);
    QCOMPARE(report->report().added.size(), 2);
    QCOMPARE(report->report().filled.size(), 1);
    const QString text = report->Memo1->toPlainText();
    // The report must name both the original and the stored value of each changed text, quoted,
    // together with the street and the card number that locate the change.
    for (const QString& part : {QStringLiteral("Łódź"), QStringLiteral("\"Lódz\""), QStringLiteral("\"PL-90001\""),
                                QStringLiteral("\"PL-90\""), QStringLiteral("Długa"), QStringLiteral("Karte 2")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in\n") + text));
    QVERIFY(report->Label1->text().contains(QStringLiteral("Neu: 2")));
    QVERIFY(dialogs->calls(Kind::Error).isEmpty());
    // After the import the table must be back in Browse state, with no insert or edit left open.
    QCOMPARE(w->Table1.state(), table::State::Browse);
}

void TestImport::duplicateAnswers_data()
{
    // A trailing "*" ticks the for-all box. An empty entry closes the question without any button.
    QTest::addColumn<QStringList>("buttons"); // "Skip*" answers for all
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("zusatz"); // Anna's ZUSATZ in the table afterwards

    const QStringList one{"Müller", "Zeller"};
    // With skip for all, the second Anna card is skipped without a second question, so only the
    // two original names remain.
    QTest::newRow("skip for all") << QStringList{"SkipButton*"} << 1 << one << "";
    // The first card, written "Müller", is skipped and the second, "MÜLLER", is added as its own
    // row. Both cards therefore get a question.
    QTest::newRow("skip, then add") << QStringList{"SkipButton", "AddButton"} << 2
                                    << QStringList{"MÜLLER", "Müller", "Zeller"} << "";
    // Add for all stores both cards, which gives three Anna rows next to Zeller, after a single
    // question.
    QTest::newRow("add for all") << QStringList{"AddButton*"} << 1
                                 << QStringList{"Müller", "Müller", "MÜLLER", "Zeller"} << "";
    QTest::newRow("fill for all: the first note fills, the second finds it full")
        << QStringList{"FillButton*"} << 1 << one << "erste";
    // A closed question counts as a skip without the for-all tick, so the second card is asked
    // about again.
    QTest::newRow("closed: skipped, asked again") << QStringList{"", ""} << 2 << one << "";
}

void TestImport::duplicateAnswers()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, questions);
    QFETCH(QStringList, names);
    QFETCH(QString, zusatz);
    QList<std::function<bool(QDialog&)>> answers;
    // b is taken by value so that removing the "*" changes only this copy.
    for (QString b : buttons) {
        if (b.isEmpty()) {
            // Rejecting the dialog directly gives the closed case, and returning false reports
            // that nothing was accepted.
            answers << [](QDialog& d) {
                d.reject();
                return false;
            };
            continue;
        }
        const bool all = b.endsWith(QLatin1Char('*'));
        b.remove(QLatin1Char('*'));
        answers << press(b, all);
    }
    importByMenu({writeFile(env->workFile(QStringLiteral("anna.vcf")), kTwoAnnas)}, answers);
    // Each question uses one queued answer, and pendingAnswers() being zero shows none was left
    // over. Too few or too many questions both fail.
    QCOMPARE(dialogs->calls(Kind::Run).size(), questions);
    QCOMPARE(dialogs->pendingAnswers(), 0);
    // Both lists are sorted so that only the set of stored names is compared, not their order in
    // the table.
    QStringList sorted = column(*w, "NAME");
    sorted.sort();
    names.sort();
    QCOMPARE(sorted, names);
    // Row 0 in NAME order is an Anna row in every case. In the fill case it gets "erste" from the
    // first card, and the second card's "zweite" is not written because the field is then full.
    QCOMPARE(column(*w, "ZUSATZ")[0], zusatz);
    // A report is made even when every card was skipped.
    QVERIFY(w->importReport());
}

void TestImport::reportSavedAndItsFailure()
{
    importByMenu({writeFile(env->workFile(QStringLiteral("karten.vcf")), kCards)},
                 {press(QStringLiteral("SkipButton"))});
    // A QPointer becomes null when the report window is deleted, which is what the end of this
    // test waits for.
    QPointer<TImportReport> report = w->importReport();
    QVERIFY(report);
    QVERIFY(report->report().text().contains(QStringLiteral("übergangen")));

    const QString saved = env->workFile(QStringLiteral("bericht"));
    // The save answer has no extension. The next check reads the file with ".txt" added, and its
    // bytes must equal the report text in UTF-8.
    dialogs->answerSave(saved);
    report->SaveButton->click();
    const auto saves = dialogs->calls(Kind::Save);
    QCOMPARE(saves.size(), 1);
    QCOMPARE(saves[0].request.title, QStringLiteral("Importbericht speichern"));
    QCOMPARE(fileBytes(saved + QStringLiteral(".txt")), report->Memo1->toPlainText().toUtf8());

    // Into a folder that is not there: a German error, nothing half written.
    dialogs->answerSave(env->workFile(QStringLiteral("fehlt/bericht.txt")));
    report->SaveButton->click();
    const auto errors = dialogs->calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.startsWith(QStringLiteral("Der Bericht kann nicht")), qPrintable(errors[0].text));

    // A second import's report replaces the first.
    importByMenu({writeFile(env->workFile(QStringLiteral("anna.vcf")), kTwoAnnas)},
                 {press(QStringLiteral("SkipButton"), true)});
    // QTRY_VERIFY waits because the old report is deleted later, not during the trigger.
    QTRY_VERIFY(!report); // closed and deleted
    QCOMPARE(w->importReport()->report().skipped.size(), 2);
    // Only one report window may remain as a child of the main window.
    QCOMPARE(w->findChildren<TImportReport*>().size(), 1);
}

void TestImport::csvColumnsAssigned()
{
    // Windows-1252 with semicolons; titles the program does not know.
    const QByteArray csv = "Familie;Rufname;Wohnort;Kram\r\n"
                           "Wei\xdf;Gr\xe9ta;K\xf6ln;egal\r\n"
                           "Berg;Eva;\"Bonn; Bad Godesberg\";nichts\r\n";
    const QString file = writeFile(env->workFile(QStringLiteral("liste.csv")), csv);
    QString encoding, separator;
    int columns = 0;
    // The lambda records what the dialog detected before anything is changed, then ticks the
    // header box, checks the preview and assigns the columns.
    importByMenu({file}, {[&](QDialog& d) {
                     auto* c = qobject_cast<TCsvColumns*>(&d);
                     if (!c) return false;
                     encoding = c->EncodingBox->currentText();
                     separator = c->SeparatorBox->currentText();
                     columns = c->Preview->columnCount();
                     // Titles it does not know look like data: the user says they are titles.
                     c->HeaderBox->setChecked(true);
                     // The first lines are shown, the quoted separator inside one field.
                     if (c->Preview->item(2, 2)->text() != QStringLiteral("Bonn; Bad Godesberg")) {
                         qWarning() << "preview" << c->Preview->item(2, 2)->text();
                         return false;
                     }
                     // The fourth column gets the entry that takes nothing over, so "Kram" reaches
                     // no field.
                     const QStringList fields{"Name", "Vorname", "Ort", "(nicht übernehmen)"};
                     for (int i = 0; i < 4; ++i) {
                         // The assignment boxes are found by object name, Column1 to Column4, one
                         // for each CSV column.
                         QComboBox* box = c->findChild<QComboBox*>(QStringLiteral("Column%1").arg(i + 1));
                         const int at = box->findText(fields[i]);
                         // A missing entry makes the answer return false and warn, so the checks
                         // after the import fail with the reason in the log.
                         if (at < 0) {
                             qWarning() << "no entry" << fields[i];
                             return false;
                         }
                         box->setCurrentIndex(at);
                     }
                     c->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
                     return c->result() == QDialog::Accepted;
                 }});
    QCOMPARE(dialogs->calls(Kind::Run).size(), 1);
    QCOMPARE(dialogs->calls(Kind::Run)[0].text, QStringLiteral("CsvColumns"));
    // Encoding and separator are the ones detected from the bytes, before the user changes
    // anything.
    QCOMPARE(encoding, QStringLiteral("Windows-1252"));
    QCOMPARE(separator, QStringLiteral("Semikolon (;)"));
    QCOMPARE(columns, 4);
    QVERIFY2(w->importReport(), "no report");
    QCOMPARE(column(*w, "NAME"), (QStringList{"Berg", "Müller", "Weiß", "Zeller"}));
    // In NAME order (Berg, Müller, Weiß, Zeller), index 2 is the row added from the first data
    // line.
    QCOMPARE(column(*w, "VORNAME")[2], QStringLiteral("Gréta"));
    QCOMPARE(column(*w, "ORT"), (QStringList{"Bonn; Bad Godesberg", "", "Köln", "Aachen"}));
    // ZUSATZ stays empty in every row because the fourth column was not assigned.
    QCOMPARE(column(*w, "ZUSATZ"), (QStringList{"", "", "", ""}));
    QCOMPARE(w->importReport()->report().added.size(), 2);
}

void TestImport::csvPresetAndSeparatorChange()
{
    // Kontaktei's own export read back: the ready assignment preselected.
    const QByteArray header = exchange::csvHeaderLine();
    // One data line after the program's own header line. Counting its fields gives 15 columns with
    // Bonn in column 7, which the Ort check below expects.
    QByteArray csv = header;
    csv += "Frau,,Berg,Eva,,,,Bonn,,,,,,,\r\n";
    // The dialog is built directly from the bytes and the detected options, without an import. Its
    // controls show the preset before any user input.
    TCsvColumns c(w.get(), QStringLiteral("x.csv"), csv, exchange::detectCsv(csv));
    QCOMPARE(c.SeparatorBox->currentText(), QStringLiteral("Komma (,)"));
    QVERIFY(c.HeaderBox->isChecked());
    QCOMPARE(c.Preview->columnCount(), 15);
    QCOMPARE(c.columnBox(2)->currentText(), QStringLiteral("Name"));
    QCOMPARE(c.options().columns[7], exchange::ColumnTarget::of(exchange::Field::Ort));
    // A preset was found, so the label must not start with "Keine".
    QVERIFY2(!c.PresetLabel->text().startsWith(QStringLiteral("Keine")), qPrintable(c.PresetLabel->text()));
    QCOMPARE(c.options().separator, ',');

    // Another separator reads the columns anew: one column, left out.
    c.SeparatorBox->setCurrentIndex(1);
    QCOMPARE(c.Preview->columnCount(), 1);
    QCOMPARE(c.options().separator, ';');
    QCOMPARE(c.options().columns, QList<exchange::ColumnTarget>{exchange::ColumnTarget::none()});
    // Without a header line the first line is shown as data.
    c.SeparatorBox->setCurrentIndex(0);
    c.HeaderBox->setChecked(false);
    QCOMPARE(c.Preview->item(1, 2)->text(), QStringLiteral("Name"));
    QCOMPARE(c.Preview->rowCount(), 3);
    QVERIFY(!c.options().header);

    // Google's export: a number whose kind another column names keeps its
    // own entry and comes back unchanged.
    const QByteArray google = "Name,Given Name,Family Name,Phone 1 - Type,Phone 1 - Value\r\n"
                              "Eva Berg,Eva,Berg,Mobile,0171 1\r\n";
    // The detected options also serve as the expectation at the end: the dialog must hand back the
    // same column assignments it was given.
    const exchange::CsvOptions found = exchange::detectCsv(google);
    TCsvColumns g(w.get(), QStringLiteral("google.csv"), google, found);
    QCOMPARE(g.PresetLabel->text(), QStringLiteral("Erkannt: Google Contacts"));
    // The phone value column takes its kind from the "Phone 1 - Type" column, not from a fixed
    // kind.
    QCOMPARE(g.columnBox(4)->currentText(), QStringLiteral("Telefon (Art aus Spalte „Phone 1 - Type“)"));
    QCOMPARE(g.columnBox(0)->currentText(), QStringLiteral("Vollständiger Name"));
    QCOMPARE(g.options().columns, found.columns);
}

void TestImport::csvCancelledImportsNothing()
{
    const QString file = writeFile(env->workFile(QStringLiteral("a.csv")), "Name,Vorname\r\nBerg,Eva\r\n");
    // Answers are queued one at a time here: a file for the open dialog, then false for the single
    // run dialog, which cancels the column dialog.
    dialogs->answerOpen({file});
    dialogs->answer(false); // the column dialog cancelled
    action(*w, "Import1")->trigger();
    QCOMPARE(dialogs->calls(Kind::Run).size(), 1);
    // Cancelling leaves the table at its two rows and produces no report.
    QCOMPARE(w->Table1.rowCount(), 2L);
    QVERIFY(!w->importReport());
}

void TestImport::unreadableFileIsReportedOthersImported()
{
    // The missing file is never written, so reading it fails.
    const QString missing = env->workFile(QStringLiteral("weg.vcf"));
    const QString good = writeFile(env->workFile(QStringLiteral("gut.vcf")),
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Eva;;;\r\nEND:VCARD\r\n");
    // The missing file comes first, so the good one must still be imported after its error.
    importByMenu({missing, good});
    const auto errors = dialogs->calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].text.startsWith(QStringLiteral("Die Datei „weg.vcf“ kann nicht gelesen werden")),
             qPrintable(errors[0].text));
    QCOMPARE(column(*w, "NAME"), (QStringList{"Berg", "Müller", "Zeller"}));
    // read counts only the cards of files that could be read, here one.
    QCOMPARE(w->importReport()->report().read, 1L);
}

void TestImport::droppedFilesAreImported()
{
    // The upper-case ".VCF" extension must be recognized as a vCard file.
    const QString file = writeFile(env->workFile(QStringLiteral("Eva.VCF")),
                                   "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Eva Berg\r\nEND:VCARD\r\n");
    const QString other = writeFile(env->workFile(QStringLiteral("bild.png")), "PNG");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(other)});
    // The events are sent at the middle of the main window.
    const QPointF at(w->width() / 2, w->height() / 2);

    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    // Entering is accepted because at least one of the dropped files can be imported.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    QVERIFY(drop.isAccepted());
    // QTRY_VERIFY is used because the report may appear only after the drop has been handled.
    QTRY_VERIFY(w->importReport());
    QCOMPARE(column(*w, "NAME"), (QStringList{"Berg", "Müller", "Zeller"}));
    // Only the vCard was read; the picture is passed over without an error.
    QCOMPARE(w->importReport()->report().read, 1L);

    // Nothing an import takes: the drop is refused.
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(other)});
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    // The event starts as ignored, so the check below passes only if the window leaves it that
    // way.
    refused.ignore();
    QApplication::sendEvent(w.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

void TestImport::longFileWithTheWaitPanel()
{
    // Enough cards for the wait panel, the last one Anna again.
    QByteArray cards;
    // 300 distinct names plus one Anna card give 301 cards, the last of them a duplicate.
    for (int i = 0; i < 300; ++i)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Name" + QByteArray::number(i) + ";Vor;;;\r\nEND:VCARD\r\n";
    cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Anna;;;\r\nTEL:030 12345\r\nEND:VCARD\r\n";
    bool panelUpWhileAsked = true;
    // The answer records whether the wait panel was visible at the moment the question came up,
    // then skips.
    importByMenu({writeFile(env->workFile(QStringLiteral("viele.vcf")), cards)}, {[&](QDialog& d) {
                     panelUpWhileAsked = Form2->isVisible();
                     return press(QStringLiteral("SkipButton"))(d);
                 }});
    QVERIFY(wait->full());
    QVERIFY(!wait->panel.isVisible());
    QVERIFY(!panelUpWhileAsked); // the panel makes way for the question
    // 302 rows: the two from kTable plus the 300 new names. Anna was skipped.
    QCOMPARE(w->Table1.rowCount(), 302L);
    QCOMPARE(w->importReport()->report().skipped.size(), 1);
}

void TestImport::backupBeforeImportAndWithoutOne()
{
    const std::string folder = env->work.path().toStdString();
    const QString eva = writeFile(env->workFile(QStringLiteral("eva.vcf")),
                                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Eva;;;\r\nEND:VCARD\r\n");
    importByMenu({eva});
    QVERIFY(w->importReport());
    // Exactly one backup was made, holding the table's two rows from before the import, with
    // reason "Import".
    const std::vector<backup::Info> made = backup::list(folder);
    QCOMPARE(made.size(), size_t(1));
    QCOMPARE(made[0].addresses, 2L); // the table before the import
    QCOMPARE(made[0].reason, std::string("Import"));

    // No backup can be made: an error, nothing imported, no new report.
    QVERIFY(QDir(QString::fromStdString(backup::folderOf(folder))).removeRecursively());
    writeFile(QString::fromStdString(backup::folderOf(folder)), "kein Ordner");
    // The current report is kept so the end can check that no new one replaced it.
    QPointer<TImportReport> report = w->importReport();
    const QString otto = writeFile(env->workFile(QStringLiteral("otto.vcf")),
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Adler;Otto;;;\r\nEND:VCARD\r\n");
    importByMenu({otto});
    const auto errors = dialogs->calls(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(
        errors[0].text.startsWith(QStringLiteral("Vor dem Import kann keine Sicherung der Tabelle angelegt werden:\n")),
        qPrintable(errors[0].text));
    QVERIFY2(errors[0].text.endsWith(QStringLiteral("\nEs wurde nichts importiert.")), qPrintable(errors[0].text));
    // The table keeps its three rows; Adler was not added.
    QCOMPARE(column(*w, "NAME"), (QStringList{"Berg", "Müller", "Zeller"}));
    QCOMPARE(w->importReport(), report.data());
}

QTEST_MAIN(TestImport)
#include "test_import.moc"
