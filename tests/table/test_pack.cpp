// The pack: refused unless open for this process alone, removes deleted
// records, renumbers in file order, rebuilds every index; leftovers of an
// interrupted pack are removed on open.
#include "table/copy.h"
#include "table/copy_sink.h"
#include "table/error.h"
#include "table/files.h"
#include "table/pack.h"

#include "table_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

using namespace kt_test;
using table::Table;
using table::TableError;
namespace pr = table::packresult;

namespace {

// Builds a table of ten records whose ORT runs from 'z' down to 's' in insertion order, so ORT
// order is the reverse of file order, and whose VORNAME "geheim" plus the record's position lets a
// test look for deleted data in the raw file.
std::unique_ptr<Table> tenRecords(const TempDir& dir)
{
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    const char* names[] = {"Jot", "Eins", "Ha", "Bee", "Geh", "Ce", "Ef", "Aa", "Ih", "De"};
    for (int i = 0; i < 10; ++i)
        addRecord(*t, {{"NAME", names[i]},
                       {"ORT", std::string(1, static_cast<char>('z' - i))},
                       {"VORNAME", "geheim" + std::to_string(i)}});
    return t;
}

// The same table is closed and opened again, because the exclusive mode counts only from the next
// open.
std::unique_ptr<Table> reopen(std::unique_ptr<Table> t, bool exclusive)
{
    t->close();
    t->setExclusive(exclusive);
    t->open();
    return t;
}

} // namespace

TEST(Pack, RefusedUnlessOpenForThisProcessAlone)
{
    TempDir dir;
    auto t = tenRecords(dir);
    t->first();
    t->remove();
    // This snapshot shows that a refused pack writes nothing to the table file.
    const std::string before = readFile(dir / "Kontaktei.dbf");
    table::PackResult shared = t->pack();
    EXPECT_EQ(shared.code, pr::kNotExclusive);
    ASSERT_TRUE(shared.cause);
    EXPECT_EQ(shared.cause->kind(), table::TableError::Kind::Locked);
    EXPECT_EQ(readFile(dir / "Kontaktei.dbf"), before);
    t->setExclusive(true);
    EXPECT_EQ(t->pack().code, pr::kNotExclusive) << "the mode of the open counts, not the next one";
    EXPECT_EQ(readFile(dir / "Kontaktei.dbf"), before);
    // Once the table is closed, pack answers with a bad handle, not a lock error.
    t->close();
    const table::PackResult closed = t->pack();
    EXPECT_EQ(closed.code, pr::kBadHandle);
    ASSERT_TRUE(closed.cause);
    EXPECT_EQ(closed.cause->kind(), table::TableError::Kind::Invalid);
    EXPECT_EQ(table::packMessage(closed, "Table1"), "Das Datenbank- bzw.Cursor-Handle ist ungueltig oder NULL");
}

TEST(Pack, RemovesDeletedRenumbersAndRebuildsIndexes)
{
    TempDir dir;
    // Eins, Geh and Ih are records 2, 5 and 9 of the file.
    auto t = tenRecords(dir);
    // Delete records 2, 5 and 9 (Eins, Geh, Ih).
    for (const char* n : {"Eins", "Geh", "Ih"}) {
        ASSERT_TRUE(t->locate("NAME", n));
        t->remove();
    }
    t = reopen(std::move(t), true);
    // The edit is left unposted: pack discards it, which is why the state is Browse afterwards and
    // "verloren" is missing from the raw file.
    t->next();
    t->edit();
    t->setText(t->fieldIndex("NAME"), "verloren");
    ASSERT_TRUE(t->pack().ok());
    EXPECT_EQ(t->state(), table::State::Browse);
    EXPECT_EQ(t->recordCount(), 7);
    EXPECT_EQ(t->currentRow(), 0) << "the first record of the order is current";
    EXPECT_EQ(t->text("NAME"), "Aa");
    // Numbers 1 to 7 in file order.
    t->setIndexName("");
    std::vector<std::string> names;
    for (t->first(); !t->eof(); t->next()) names.push_back(t->text("NAME") + std::to_string(t->recNo()));
    EXPECT_EQ(names, (std::vector<std::string>{"Jot1", "Ha2", "Bee3", "Ce4", "Ef5", "Aa6", "De7"}));
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    t->setIndexName("ORT.NDX");
    // The survivors have positions 0, 2, 3, 5, 6, 7 and 9, giving ORT z, x, w, u, t, s and q; the
    // smallest is q, from De at position 9.
    t->first();
    EXPECT_EQ(t->text("ORT"), "q");
    // The deleted data are gone from the file.
    const std::string raw = readFile(dir / "Kontaktei.dbf");
    for (const char* gone : {"geheim1", "geheim4", "geheim8", "verloren"})
        EXPECT_EQ(raw.find(gone), std::string::npos) << gone;
    // Each record holds its field widths plus one more byte; the file size is the header of
    // 32*19+33 bytes, then seven records, then one final byte.
    size_t recordLength = 1;
    for (const auto& f : t->fields()) recordLength += static_cast<size_t>(f.width);
    EXPECT_EQ(raw.size(), 32u * 19 + 33 + 7 * recordLength + 1);
    // No temporary file of the pack may remain in the folder.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();
    // New records are numbered after the last.
    addRecord(*t, {{"NAME", "Neu"}});
    EXPECT_EQ(t->recNo(), 8);
}

TEST(Pack, WithoutDeletedRecordsLeavesTheRecordsAsTheyWere)
{
    TempDir dir;
    auto t = reopen(tenRecords(dir), true);
    const std::string before = readFile(dir / "Kontaktei.dbf");
    ASSERT_TRUE(t->pack().ok());
    const std::string after = readFile(dir / "Kontaktei.dbf");
    // Only the bytes after the header must match; the header itself may be written again.
    const size_t hlen = 32 * 19 + 33;
    EXPECT_EQ(after.substr(hlen), before.substr(hlen));
    EXPECT_EQ(t->recordCount(), 10);
    EXPECT_EQ(t->text("NAME"), "Aa");
}

// Temporary files of an interrupted pack, repair or copy are removed on
// open; one that its writer still holds stays.
TEST(Pack, LeftoversOfAnInterruptedPackOrCopyAreRemovedOnOpen)
{
    TempDir dir;
    tenRecords(dir)->close();
    // Temporary names of the table and an index file, plus a copy's temporary file, are all
    // leftovers to remove.
    writeFile(table::files::tableTempPath(dir / "Kontaktei.dbf"), "halb");
    writeFile(table::files::indexTempPath(dir / "Name.ndx"), "halb");
    writeFile(dir / ".Kopie.dbf.kt-a1B2c3", "halb");
    writeFile(dir / ".Liste.txt.kt-x9Y8z7", "wird geschrieben");
    // A dot file outside the temporary pattern is not touched.
    writeFile(dir / ".profile", "fremd");
    // Locking this descriptor marks the file as still being written, so the open must keep it.
    int held = ::open((dir / ".Liste.txt.kt-x9Y8z7").c_str(), O_RDWR);
    ASSERT_TRUE(table::files::lockTemp(held));
    Table t;
    t.setTableName(dir / "Kontaktei.dbf");
    // Index fields are not set here; the open succeeds because the index files are whole.
    t.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t.open();
    EXPECT_FALSE(std::filesystem::exists(table::files::tableTempPath(dir / "Kontaktei.dbf")));
    EXPECT_FALSE(std::filesystem::exists(table::files::indexTempPath(dir / "Name.ndx")));
    EXPECT_FALSE(std::filesystem::exists(dir / ".Kopie.dbf.kt-a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".Liste.txt.kt-x9Y8z7")) << "still being written";
    EXPECT_TRUE(std::filesystem::exists(dir / ".profile"));
    EXPECT_EQ(t.recordCount(), 10);
    ::close(held);
}

// A copy's temporary file is held while it is written: an open of a table in
// the target's folder at that moment leaves it alone.
TEST(Pack, ACopyBeingWrittenIsNoLeftover)
{
    TempDir dir;
    tenRecords(dir)->close();
    // The temporary file is held while the object lives, so the open in the same folder leaves it
    // alone until commit moves it to Export.txt.
    table::copydetail::TempFile temp(dir / "Export.txt");
    writeFile(temp.path(), "Zeile");
    Table t;
    t.setTableName(dir / "Kontaktei.dbf");
    t.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t.open();
    ASSERT_TRUE(std::filesystem::exists(temp.path()));
    temp.commit();
    EXPECT_EQ(readFile(dir / "Export.txt"), "Zeile");
}

TEST(Pack, ProgressOfPackAndCopyRisesToItsTotal)
{
    TempDir dir;
    auto t = reopen(tenRecords(dir), true);
    t->first();
    t->remove();
    std::vector<std::pair<long, long>> calls;
    auto record = [&calls](long done, long total) { calls.emplace_back(done, total); };
    ASSERT_TRUE(t->pack(record).ok());
    ASSERT_FALSE(calls.empty());
    // Progress never goes backwards, its total never changes, and it ends at that total.
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
        EXPECT_EQ(calls[i].second, calls.front().second);
    }
    EXPECT_EQ(calls.back().first, calls.back().second);

    calls.clear();
    // After the pack, nine records are left to copy, so the copy returns 9 and its last call
    // reports 9 of 9.
    EXPECT_EQ(table::copyTable(*t, table::CopyKind::Dbase, dir / "kopie.dbf", record), 9);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(9L, 9L));
}
