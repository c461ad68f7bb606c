// The engine's messages stay German and readable: the system's errors told in
// German, every file named the same way, texts from the table converted.
#include "table/copy.h"
#include "table/error.h"
#include "table/message.h"

#include "table_support.h"

#include <csignal>
#include <sys/resource.h>

using namespace kt_test;
using table::Table;
using table::TableError;

namespace {

// The message is well-formed UTF-8, as the windows decode it, and holds none
// of the English texts of the C library, the standard library or pxlib.
void expectGermanUtf8(const std::string& message)
{
    SCOPED_TRACE(message);
    for (const char* english :
         {"No such", "Permission", "too large", "No space", "denied", "filesystem", "Success", "pxlib", "error"})
        EXPECT_EQ(message.find(english), std::string::npos) << english;
    for (size_t i = 0; i < message.size();) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        ASSERT_TRUE(c < 0x80 || c >= 0xC2) << "byte " << i;
        for (size_t k = 1; k < n; ++k)
            ASSERT_EQ(static_cast<unsigned char>(message.at(i + k)) & 0xC0, 0x80) << "byte " << i + k;
        i += n;
    }
}

TEST(Messages, SystemErrorsInGerman)
{
    EXPECT_EQ(table::osErrorText(ENOSPC), "Kein Platz auf dem Datenträger");
    EXPECT_EQ(table::osErrorText(std::make_error_code(std::errc::permission_denied)), "Zugriff verweigert");
    EXPECT_EQ(table::osErrorText(ELOOP), "Die symbolischen Verknüpfungen des Pfades bilden eine Schleife");
    EXPECT_EQ(table::osErrorText(98765), "Systemfehler 98765");
}

TEST(Messages, PathsAndTextsInUtf8)
{
    EXPECT_EQ(table::quotedPath("/tmp/Müller.dbf"), "„/tmp/Müller.dbf“");
    // A name written in Windows-1252 on disk reads the same.
    EXPECT_EQ(table::quotedPath(cp("/tmp/Müller.dbf")), "„/tmp/Müller.dbf“");
    EXPECT_EQ(table::messageText("Stra\xDF"
                                 "e \x80 \x84"
                                 "a\x93 \x81\t"),
              "Straße € „a“ ??");
}

// A table file that is missing, one that is damaged, and a write the system
// refuses (a file size limit stands in for a full disk): each message names
// the file in „…“ and says in German what happened.
TEST(Messages, FailuresNameTheFileAndTheReason)
{
    TempDir dir;
    Table missing;
    missing.setTableName(dir / "fehlt.dbf");
    try {
        missing.open();
        ADD_FAILURE() << "opened";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), ("Die Tabellendatei „" + dir / "fehlt.dbf" + "“ ist nicht vorhanden.").c_str());
    }

    writeFile(dir / "kaputt.dbf", std::string(40, 'x'));
    Table damaged;
    damaged.setTableName(dir / "kaputt.dbf");
    try {
        damaged.open();
        ADD_FAILURE() << "opened";
    } catch (const TableError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Die Tabellendatei „" + dir / "kaputt.dbf" + "“ ist beschädigt", 0), 0u)
            << e.what();
    }

    auto t = makeTable(dir / "Kontaktei.dbf", table::addressFields());
    for (int i = 0; i < 20; ++i) addRecord(*t, {{"NAME", "Name" + std::to_string(i)}});
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (auto [kind, name] :
         {std::pair{table::CopyKind::Dbase, "gross.dbf"}, std::pair{table::CopyKind::Paradox, "gross.db"},
          std::pair{table::CopyKind::Ascii, "gross.asc"}}) {
        SCOPED_TRACE(name);
        try {
            table::copyTable(*t, kind, dir / name);
            ADD_FAILURE() << "written";
        } catch (const TableError& e) {
            expectGermanUtf8(e.what());
            EXPECT_NE(std::string(e.what()).find("Die Datei würde zu groß."), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("„" + dir / name + "“"), std::string::npos) << e.what();
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

// A field text that a copy refuses goes into the message converted, so that
// the message stays readable around it.
TEST(Messages, FieldTextsAreConverted)
{
    TempDir dir;
    writeFile(dir / "fremd.dbf", rawTable({{"NAME", 'C', 16, 0}}, {std::string(" M\xFC\r\nller \x80") + "      "}));
    Table t;
    t.setTableName(dir / "fremd.dbf");
    t.open();
    try {
        table::copyTable(t, table::CopyKind::Ascii, dir / "fremd.asc");
        ADD_FAILURE() << "copied";
    } catch (const TableError& e) {
        expectGermanUtf8(e.what());
        EXPECT_STREQ(e.what(), ("Der Wert „Mü??ller €“ des Feldes NAME kann nicht in die ASCII-Tabelle „" +
                                dir / "fremd.asc" + "“ übernommen werden.")
                                   .c_str());
    }
}

} // namespace
