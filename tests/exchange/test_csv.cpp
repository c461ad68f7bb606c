// The CSV reader and writer: files written by Python's csv module in awkward
// forms and with the header lines of other programs, the detection of
// encoding and separator, and the writer read back by Python.
#include "exchange/csv.h"
#include "exchange/import.h"

#include "tests/exchange/exchange_support.h"

#include <gtest/gtest.h>

using namespace exchange;
using kt_test::address;

namespace {

// A failed open is reported with its path, but the test goes on with empty data, so the later
// checks fail instead of the test stopping.
QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

} // namespace

TEST(Csv, ReadsWhatPythonWrites)
{
    kt_test::TempDir dir;
    int status = 0;
    // The Python script writes its CSV files into the temporary folder, and the loops below read
    // them from there.
    kt_test::run(kt_test::systemPython() + " " KT_EXCHANGE_DATA "/write_csv.py " + kt_test::quote(dir.path.string()),
                 &status);
    ASSERT_EQ(status, 0);

    // Zusatz holds a quote, a comma and a line break, so reading it needs quoted fields that run
    // over several lines.
    const Address anna = address({{Field::Anred, "Frau"},
                                  {Field::Zusatz, "Hof \"hinten\", links\nzweite Zeile"},
                                  {Field::Name, "Müller"},
                                  {Field::Vorname, "Anna"},
                                  {Field::Strasse, "Hauptstraße"},
                                  {Field::Nr, "12a"},
                                  {Field::Plz, "10115"},
                                  {Field::Ort, "Berlin"},
                                  {Field::Tel, "030 1"},
                                  {Field::Handy, "0171 2"},
                                  {Field::EMail, "anna@example.org"},
                                  {Field::Land, "Deutschland"},
                                  {Field::Gebdat, "15.03.1980"}});
    // The semicolon inside the name must not be taken as a separator, even in the
    // semicolon-separated file.
    const Address bernd = address({{Field::Name, "Schulz; Meier"}, {Field::Vorname, "Bernd"}});
    struct Case {
        const char* file;
        CsvEncoding encoding;
        char separator;
        const char* preset;
    } own[] = {
        {"bom_all.csv", CsvEncoding::Utf8Bom, ',', "Kontaktei"},
        {"semi_1252.csv", CsvEncoding::Windows1252, ';', "Kontaktei"},
        {"tab.csv", CsvEncoding::Utf8, '\t', "Kontaktei"},
    };
    // Each file must get the expected encoding, separator and preset with a header line, must be
    // recognized as CSV, and must be read into the same two addresses.
    for (const Case& c : own) {
        const QByteArray data = readAll(dir / c.file);
        const CsvOptions o = detectCsv(data);
        EXPECT_EQ(o.encoding, c.encoding) << c.file;
        EXPECT_EQ(o.separator, c.separator) << c.file;
        EXPECT_EQ(o.preset, QString::fromUtf8(c.preset)) << c.file;
        EXPECT_TRUE(o.header);
        EXPECT_EQ(fileKind(data), FileKind::Csv);
        const Source s = readSource(data);
        ASSERT_EQ(s.addresses.size(), 2) << c.file;
        // The field-by-field difference is added so that a failure names the fields that came out
        // wrong.
        EXPECT_EQ(s.addresses[0].address, anna) << c.file << "\n" << kt_test::diff(anna, s.addresses[0].address);
        EXPECT_EQ(s.addresses[1].address, bernd) << c.file << "\n" << kt_test::diff(bernd, s.addresses[1].address);
    }

    // These are the fields that all four files of other programs carry.
    Address base = address({{Field::Name, "Müller"},
                            {Field::Vorname, "Anna"},
                            {Field::Strasse, "Hauptstraße"},
                            {Field::Nr, "12a"},
                            {Field::Plz, "10115"},
                            {Field::Ort, "Berlin"},
                            {Field::Tel, "030 1"},
                            {Field::Handy, "0171 2"},
                            {Field::EMail, "anna@example.org"},
                            {Field::Land, "Deutschland"},
                            {Field::Gebdat, "15.03.1980"}});
    // The Google file is expected to put its mobile entry into Zusatz as "Mobile: 0172 3", and
    // both Outlook files to add Anrede and Fax, while Thunderbird gives exactly the base address.
    Address google = base, outlook = base;
    google[Field::Zusatz] = QStringLiteral("Mobile: 0172 3");
    outlook[Field::Anred] = QStringLiteral("Frau");
    outlook[Field::Fax] = QStringLiteral("030 9");
    const std::pair<const char*, std::pair<const char*, Address>> presets[] = {
        {"google.csv", {"Google Contacts", google}},
        {"outlook_de.csv", {"Outlook (deutsch)", outlook}},
        {"outlook_en.csv", {"Outlook (englisch)", outlook}},
        {"thunderbird.csv", {"Thunderbird (englisch)", base}},
    };
    for (const auto& [file, expected] : presets) {
        const QByteArray data = readAll(dir / file);
        // Each header line has to select its program's preset by name.
        EXPECT_EQ(detectCsv(data).preset, QString::fromUtf8(expected.first)) << file;
        const Source s = readSource(data);
        ASSERT_EQ(s.addresses.size(), 1) << file;
        EXPECT_EQ(s.addresses[0].address, expected.second) << file << "\n"
                                                           << kt_test::diff(expected.second, s.addresses[0].address);
    }
}

TEST(Csv, SeparatorAndEncodingFoundByThemselves)
{
    // With equal counts, as in "a,b;c", the comma wins; a semicolon inside quotes does not count;
    // a single column with no separator falls back to the comma.
    struct Case {
        QByteArray data;
        char separator;
        CsvEncoding encoding;
    } cases[] = {
        {"a;b;c\n1;2;3\n", ';', CsvEncoding::Utf8},
        {"a,b;c\n1,2;3\n", ',', CsvEncoding::Utf8}, // equal counts: the comma
        {"\"a;x\",b,c\n1,2,3\n", ',', CsvEncoding::Utf8},
        {"a\tb\n1\t2\n", '\t', CsvEncoding::Utf8},
        {"Name;Ort\nM\xFCller;K\xF6ln\n", ';', CsvEncoding::Windows1252},
        {"\xEF\xBB\xBFName,Ort\n", ',', CsvEncoding::Utf8Bom},
        {"einzeln\n", ',', CsvEncoding::Utf8},
    };
    for (const Case& c : cases) {
        // Separator and encoding are detected separately from the same bytes.
        EXPECT_EQ(detectSeparator(c.data), c.separator) << c.data.toStdString();
        EXPECT_EQ(detectEncoding(c.data), c.encoding) << c.data.toStdString();
    }
    // multi-line fields, quotes, empty lines and a missing last line end
    const QList<QStringList> rows = parseCsv("a,\"b\nc\",\"d\"\"e\"\r\n\r\n f , g\n\"x,y\"", ',', CsvEncoding::Utf8);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"a", "b\nc", "d\"e"}));
    EXPECT_EQ(rows[1], (QStringList{" f ", " g"}));
    EXPECT_EQ(rows[2], (QStringList{"x,y"}));
}

TEST(Csv, WrittenLinesReadBackByPython)
{
    // This address has a Zusatz with a comma, quotes and a line break, a name with blanks at both
    // ends, and a reserve field that the writer must leave out.
    const Address a = address({{Field::Anred, "Herr"},
                               {Field::Zusatz, "a,\"b\"\nc"},
                               {Field::Name, " Leer "},
                               {Field::Vorname, "Jörg"},
                               {Field::Gebdat, "01.02.2003"},
                               {Field::Res1, "fremd"}});
    QByteArray bytes = csvHeaderLine();
    appendCsvLine(bytes, a);
    // The header has 15 titles, the same number as the columns Python is expected to read in each
    // row.
    EXPECT_EQ(csvHeaderTitles().size(), 15);
    kt_test::TempDir dir;
    QFile f(QString::fromStdString(dir / "x.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const std::string out =
        kt_test::run(kt_test::systemPython() +
                     " -c 'import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", "
                     "encoding=\"utf-8\")))))' " +
                     kt_test::quote(dir / "x.csv"));
    // The second row keeps the blanks of " Leer ", the quotes and the line break of Zusatz, and
    // puts empty texts in the unset columns; "fremd" from Res1 is not among the 15 columns.
    EXPECT_EQ(out, "[[\"Anrede\", \"Zusatz\", \"Name\", \"Vorname\", \"Stra\\u00dfe\", \"Nr.\", \"PLZ\", \"Ort\", "
                   "\"Telefon\", \"Handy\", \"Telefon dienstlich\", \"Fax\", \"E-Mail\", \"Land\", \"Geburtsdatum\"], "
                   "[\"Herr\", \"a,\\\"b\\\"\\nc\", \" Leer \", \"J\\u00f6rg\", \"\", \"\", \"\", \"\", \"\", \"\", "
                   "\"\", \"\", \"\", \"\", \"01.02.2003\"]]\n");
}
