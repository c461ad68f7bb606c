// CSV as a format: the writer (RFC 4180, UTF-8, German header line) and the
// reader (libcsv) with what a column dialog needs: the encoding and the
// separator found by themselves, and ready column assignments for the CSV
// files of Google Contacts, Outlook (German and English headers), Thunderbird
// (German and English) and Kontaktei's own export, chosen by the header line.
#pragma once

#include "exchange/address.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace exchange {

// ---- writing ------------------------------------------------------------------

// The CSV export's columns: the 15 fields of the catalogue in its order,
// GEBDAT as dd.MM.yyyy.
QStringList csvHeaderTitles();
// The header line, CR LF at the end.
QByteArray csvHeaderLine();
// One address as a CSV line (UTF-8, CR LF); a field is quoted when it holds
// the separator, a quote, CR or LF, or begins or ends with a blank.
void appendCsvLine(QByteArray& out, const Address& a);
// One field, quoted where needed.
void appendCsvField(QByteArray& out, const QString& text, char separator = ',');

// ---- reading --------------------------------------------------------------------

enum class CsvEncoding { Utf8, Utf8Bom, Windows1252 };
// UTF-8 with a BOM, else UTF-8 when the bytes are valid UTF-8, else Windows-1252.
CsvEncoding detectEncoding(QByteArrayView data);
// ',' ';' or '\t': the one that splits the first lines (quoted parts left
// out) into the same number of more than one column; ',' when none does.
char detectSeparator(QByteArrayView data);
// The records of the data, each a list of fields (quoted separators and line
// breaks inside quotes read as text, "" inside quotes as one quote). A
// record of one empty field (an empty line) is left out. At most `maxRows`
// records when not negative.
QList<QStringList> parseCsv(QByteArrayView data, char separator, CsvEncoding encoding, int maxRows = -1);

// What a column is read into.
struct ColumnTarget {
    enum class Kind {
        None,         // left out
        Field,        // one of the 15 fields (`field`)
        FullName,     // "Anna Müller": split at the last blank when there is no name column
        Organisation, // the name when there is no person's name
        Street2,      // a second street line, into ZUSATZ
        Region,       // state, county: into ZUSATZ
        Phone,        // a number whose kind the column `typeColumn` says ("Mobile", "Work")
        OtherPhone,   // a further number, into ZUSATZ with the column's label
        Email,        // a further e-mail address, into ZUSATZ when E_MAIL is taken
        BirthYear,
        BirthMonth,
        BirthDay, // a birthday in three columns
        Note,     // into ZUSATZ
        Extra,    // any other text worth keeping, into ZUSATZ with `label`
    };
    Kind kind = Kind::None;
    Field field = Field::Name; // Kind::Field
    int typeColumn = -1;       // Kind::Phone, Kind::Email: the column naming the kind, -1 for none
    QString label;             // OtherPhone, Extra: the label in ZUSATZ

    static ColumnTarget none() { return {}; }
    static ColumnTarget of(Field f)
    {
        ColumnTarget t;
        t.kind = Kind::Field;
        t.field = f;
        return t;
    }
    bool operator==(const ColumnTarget&) const = default;
};

struct CsvOptions {
    CsvEncoding encoding = CsvEncoding::Utf8;
    char separator = ',';
    bool header = true;          // the first record names the columns
    QList<ColumnTarget> columns; // one per column; missing ones are left out
    QString preset;              // the assignment found: "Google Contacts", "Outlook (deutsch)", ... or ""
};

// Everything found by itself: encoding, separator, whether the first line
// is a header, and the columns (a preset by the header line, else each
// column by its title where it is known: the German titles of the export,
// "Name", "Telefon", "E-Mail" and the like).
CsvOptions detectCsv(QByteArrayView data);
// The column assignment for a header line (the preset's name into `preset`).
QList<ColumnTarget> columnsForHeader(const QStringList& header, QString* preset = nullptr);

// The choices a column dialog offers for a column, with their German
// labels: "(nicht übernehmen)", the 15 fields by their titles, then the
// other kinds ("Vollständiger Name", "Firma", "Notiz", ...). Kinds that need
// more than the column itself (Phone with its type column, Extra with a
// label) are not among them; a preset sets those.
struct ColumnChoice {
    QString label;
    ColumnTarget target;
};
QList<ColumnChoice> columnChoices();

// The address of one record by the columns (not yet fitted, see fitAddress
// in import.h). `header`: the column titles, for the labels in ZUSATZ; may
// be empty.
Address addressOfCsvRow(const QStringList& row, const QList<ColumnTarget>& columns, const QStringList& header = {});

} // namespace exchange
