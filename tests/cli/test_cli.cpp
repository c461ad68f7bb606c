// kontaktei-cli from end to end: each command on a table in a temporary
// folder, its output and its exit code, wrong usage, failures, and a table
// that another program has open at the same time.
#include "tests/exchange/exchange_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// Exit code of the run, or -1 when the process did not end through a normal exit; -1 never matches
// the 0, 1 or 2 the tests expect.
struct Result {
    int code = -1;
    std::string out, err;
};

// Runs the program with `arguments` (already quoted where needed).
Result cli(const std::string& arguments, const std::string& input = {})
{
    // Each call gets its own temporary folder for the redirected streams, so no output carries
    // over from one run to the next.
    kt_test::TempDir io;
    const std::string in = io / "in", out = io / "out", err = io / "err";
    // Standard input always comes from a file, so a run without `input` reads an empty stream and
    // never waits on the terminal.
    kt_test::writeFile(in, input);
    // The line goes through the shell unchanged, so callers must quote any path in `arguments`
    // themselves, as kt_test::quote does in the tests.
    const std::string command = std::string(KT_CLI) + " " + arguments + " <" + in + " >" + out + " 2>" + err;
    // std::system returns a wait status rather than the exit code; the two macros below take the
    // code out of it.
    const int status = std::system(command.c_str());
    Result r;
    // A run ended by a signal has no exit code, so it becomes -1 and fails every check on the
    // code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = kt_test::readFile(out);
    r.err = kt_test::readFile(err);
    return r;
}

// A fresh address table in a temporary folder, closed at once so that during a test only the
// program under test has it open.
struct Folder {
    kt_test::AddressTable table;
    Folder() { table.t->close(); }
    // The option is already quoted, ready to be put in front of a command.
    std::string dir() const { return "--dir " + kt_test::quote(table.dir.path.string()); }
    // Joins a file name onto the table folder, unquoted; pass the result through kt_test::quote
    // before putting it on a command line.
    std::string operator/(const std::string& name) const { return table.dir / name; }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// Every case must give exit code 2, the message part on standard error and nothing on standard
// output.
TEST(Cli, WrongUsageIsExitCodeTwoWithAGermanMessage)
{
    Folder f;
    // A folder that does not exist counts as wrong usage (2); a folder without a table counts as a
    // failure (1), as the Failures test shows.
    const std::pair<std::string, const char*> cases[] = {
        {"", "Es fehlt ein Befehl"},
        {f.dir() + " frobnicate", "Unbekannter Befehl"},
        {f.dir() + " --verbose list", "Unbekannte Option"},
        {"--dir /nonexistent/folder list", "gibt es nicht"},
        {"--dir", "fehlt der Ordner"},
        {f.dir() + " export " + kt_test::quote(f / "x.vcf"), "Das Format fehlt"},
        {f.dir() + " export --format xml x", "Unbekanntes Format"},
        {f.dir() + " export --format dbase -", "keine Textdatei"},
        {f.dir() + " export --format csv a b", "genau eine Zieldatei"},
        {f.dir() + " import", "Es fehlt die Datei"},
        {f.dir() + " import --duplicates maybe x.vcf", "skip, add oder fill"},
        {f.dir() + " list a b", "Höchstens ein Suchbegriff"},
        {f.dir() + " check --fix", "Unbekanntes Argument"},
    };
    // Each message carries the arguments, so a failure names its case.
    for (const auto& [args, message] : cases) {
        const Result r = cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_TRUE(contains(r.err, message)) << args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << args;
    }
}

TEST(Cli, HelpInGerman)
{
    // Help is printed on standard output and is no usage error, so the code is 0.
    const Result r = cli("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* part :
         {"Aufruf: kontaktei-cli", "import [--duplicates skip|add|fill]", "export --format", "list [SUCHE]",
          "check [--repair]", "Rückgabewerte: 0 Erfolg, 1 Fehler, 2 falscher Aufruf."})
        EXPECT_TRUE(contains(r.out, part)) << part;
    // Help for a single command explains the choices for --duplicates in full.
    const Result command = cli("import --help");
    EXPECT_EQ(command.code, 0);
    EXPECT_TRUE(contains(command.out, "--duplicates fill  die leeren Felder der vorhandenen Adresse werden ergänzt"));
}

TEST(Cli, ImportListExportCheck)
{
    Folder f;
    // The two files together hold three addresses, as the report below counts.
    const std::string cards =
        kt_test::quote(KT_EXCHANGE_DATA "/webmail_30.vcf") + " " + kt_test::quote(KT_EXCHANGE_DATA "/old_21_qp.vcf");
    Result r = cli(f.dir() + " import " + cards);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "3 Adressen gelesen, 3 neu übernommen")) << r.out;
    EXPECT_TRUE(contains(r.out, "Zusatz: ")) << "the shortened ZUSATZ is reported";

    // a second import finds them all as duplicates; the report can be saved
    r = cli(f.dir() + " import --bericht " + kt_test::quote(f / "bericht.txt") + " " + cards);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0 neu übernommen, 0 vorhandene ergänzt, 3 als Dubletten übergangen.")) << r.out;
    EXPECT_EQ(kt_test::readFile(f / "bericht.txt"), r.out);

    // from standard input, CSV, with --duplicates add
    r = cli(f.dir() + " import --duplicates add -", "Name;Vorname;Ort\nZander;Zoe;Zeitz\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 Adressen gelesen, 1 neu übernommen")) << r.out;

    // One line per address with nine tab-separated fields: name, first name, street, number,
    // postcode, town, telephone, mobile and e-mail. Names sort regardless of case: "Vollname"
    // comes before "von der Heide" because "vol" sorts before "von".
    r = cli(f.dir() + " list");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Müller\tGünter\tStraße des 17. Juni\t4\t50667\tKöln\t0221 123456\t0172 7654321\tguenter@example.com\n"
              "Vollname\tNur\t\t\t\t\t\t\t\n"
              "von der Heide\tPaula\tGartenweg\t3 b\t63065\tOffenbach\t\t0151-22334455\tpaula@mail.example\n"
              "Zander\tZoe\t\t\t\tZeitz\t\t\t\n");
    // The search ignores case, umlauts included: "KÖLN" finds the town "Köln".
    const Result search = cli(f.dir() + " list KÖLN");
    EXPECT_EQ(search.code, 0);
    EXPECT_EQ(search.out,
              "Müller\tGünter\tStraße des 17. Juni\t4\t50667\tKöln\t0221 123456\t0172 7654321\tguenter@example.com\n");
    // No match prints nothing at all, not even an empty line.
    EXPECT_EQ(cli(f.dir() + " list nirgends").out, "");

    // With "-" as target the export goes to standard output; vCard lines end in CRLF.
    r = cli(f.dir() + " export --format vcard -");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.out, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Günter Müller\r\n")) << r.out;
    r = cli(f.dir() + " export --format vcard4 -");
    EXPECT_TRUE(contains(r.out, "VERSION:4.0\r\n"));
    r = cli(f.dir() + " export --format semikolon -");
    EXPECT_TRUE(contains(r.out, ";;Zander;Zoe;;;;Zeitz;")) << r.out;
    // When the target is a file, the count of exported addresses goes to standard error, and the
    // file must not be empty.
    for (const char* format : {"csv", "txt", "dbase", "paradox", "ascii", "vcard"}) {
        const std::string target = f / (std::string("export.") + format);
        r = cli(f.dir() + " export --format " + format + " " + kt_test::quote(target));
        EXPECT_EQ(r.code, 0) << format << r.err;
        EXPECT_TRUE(contains(r.err, "4 Adressen exportiert.")) << format << r.err;
        EXPECT_FALSE(kt_test::readFile(target).empty()) << format;
    }
    // The CSV export opens with this header row, ending in CRLF.
    EXPECT_TRUE(contains(kt_test::readFile(f / "export.csv"),
                         "Anrede,Zusatz,Name,Vorname,Straße,Nr.,PLZ,Ort,Telefon,Handy,"
                         "Telefon dienstlich,Fax,E-Mail,Land,Geburtsdatum\r\n"));
    // never over the table's own files
    r = cli(f.dir() + " export --format txt " + kt_test::quote(f / "NAME.NDX"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "gehört zur Adresstabelle selbst")) << r.err;

    // With no damage, check prints a single line and returns 0.
    r = cli(f.dir() + " check");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Die Tabelle und alle Indexdateien sind in Ordnung.\n");
}

TEST(Cli, CheckFindsAndRepairsADamagedIndex)
{
    Folder f;
    // Two addresses give the index files real entries before one of them is damaged.
    ASSERT_EQ(cli(f.dir() + " import -", "Name,Ort\nA,B\nC,D\n").code, 0);
    // 512 equal bytes written over the town index, which is then no valid index.
    kt_test::writeFile(f / "Ort.ndx", std::string(512, '\x07'));
    // Damage found gives code 1; the damaged file may be named on either stream, and standard
    // error points to --repair.
    Result r = cli(f.dir() + " check");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err + r.out, "Ort.ndx")) << r.err << r.out;
    EXPECT_TRUE(contains(r.err, "check --repair")) << r.err;
    // The repair returns 0 and names the file it rebuilt; the next check must then find nothing.
    r = cli(f.dir() + " check --repair");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err + r.out, "Ort.ndx")) << r.err << r.out;
    r = cli(f.dir() + " check");
    EXPECT_EQ(r.code, 0) << r.err << r.out;
}

TEST(Cli, Failures)
{
    Folder f;
    // no table in the folder
    kt_test::TempDir empty;
    // An existing folder without Kontaktei.dbf is a failure (1) that names the missing table.
    Result r = cli("--dir " + kt_test::quote(empty.path.string()) + " list");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "Kontaktei.dbf")) << r.err;
    // a file that cannot be read: nothing imported
    r = cli(f.dir() + " import " + kt_test::quote(f / "fehlt.vcf"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "kann nicht gelesen werden")) << r.err;
    // a target folder that does not exist
    r = cli(f.dir() + " export --format csv /nonexistent/folder/x.csv");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "kann nicht angelegt werden")) << r.err;
}

// Every import first puts the table into a backup; when none can be made,
// nothing is imported.
TEST(Cli, ImportMakesABackupFirstAndStopsWithoutOne)
{
    Folder f;
    // The first import into the empty table makes one backup.
    ASSERT_EQ(cli(f.dir() + " import -", "Name,Ort\nAdler,Aue\n").code, 0);
    Result r = cli(f.dir() + " backups");
    ASSERT_EQ(r.code, 0) << r.err;
    // The backups command prints one line per backup.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    // Its last field is 0: the backup was taken before the import, while the table was still
    // empty.
    EXPECT_TRUE(contains(r.out, "\t0\n")) << "the backup holds the table before the import: " << r.out;

    // a file without addresses changes nothing and makes no backup
    ASSERT_EQ(cli(f.dir() + " import -", "Name,Ort\n").code, 0);
    r = cli(f.dir() + " backups");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    // the backup folder cannot be made: the import stops, the table unchanged
    kt_test::fs::remove_all(f / "Sicherungen");
    kt_test::writeFile(f / "Sicherungen", "kein Ordner");
    // The table's bytes before the failed import, to prove that it did not change.
    const std::string before = kt_test::readFile(f / "Kontaktei.dbf");
    r = cli(f.dir() + " import -", "Name,Ort\nBauer,Bonn\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "Vor dem Import kann keine Sicherung der Tabelle angelegt werden")) << r.err;
    EXPECT_TRUE(contains(r.err, "Es wurde nichts importiert.")) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kt_test::readFile(f / "Kontaktei.dbf"), before);
    // Only the address from the first import is listed.
    EXPECT_EQ(cli(f.dir() + " list").out, "Adler\t\t\t\t\tAue\t\t\t\n");
}

TEST(Cli, WorksBesideAnotherProgramAndWaitsForNoneHoldingItAlone)
{
    Folder f;
    {
        // Kontaktei has the table open: the import goes in, and Kontaktei sees it
        table::Table window;
        window.setTableName(f / "Kontaktei.dbf");
        table::catalogue::setIndexFiles(window, table::catalogue::kIndexFiles);
        window.setIndexName("NAME.NDX");
        window.open();
        // The command runs beside the open table and succeeds.
        const Result r = cli(f.dir() + " import -", "Name,Telefon\nParallel,030 1\n");
        EXPECT_EQ(r.code, 0) << r.err;
        // The table must be reread before this process sees the row the other process added.
        window.refresh();
        EXPECT_EQ(window.rowCount(), 1);
    }
    {
        // a program holding the table alone (a clean-up) refuses the command
        table::Table alone;
        alone.setTableName(f / "Kontaktei.dbf");
        table::catalogue::setIndexFiles(alone, table::catalogue::kIndexFiles);
        // An exclusive open shuts every other program out of the table.
        alone.setExclusive(true);
        alone.open();
        // The command ends at once with code 1 and a message; it does not wait for the table to be
        // free.
        const Result r = cli(f.dir() + " import -", "Name,Telefon\nSpaeter,030 2\n");
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.err.empty());
        alone.refresh();
        // Still one row: the refused import wrote nothing.
        EXPECT_EQ(alone.rowCount(), 1);
    }
}
