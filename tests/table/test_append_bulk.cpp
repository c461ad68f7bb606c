// The bulk append of an old-layout table onto a new-layout one: records in
// the source's index order, deleted ones left out, the target's own records
// kept or dropped, every index file sound; and every failing write leaves
// the target as it was or whole. The same for records from memory
// (Table::appendRecords) into a table open shared, which is done only while
// no other program has it open.
#include "fault_support.h"
#include "install_support.h"
#include "table_support.h"

#include "table/append_bulk.h"
#include "table/catalogue.h"
#include "table/error.h"

#include <gtest/gtest.h>

namespace {

using namespace kt_test;
namespace cat = table::catalogue;
using Mode = FaultLayer::Mode;

// An old table of six addresses, two of them deleted, and a new table that
// holds one address already; both closed, ordered by NAME.
struct Tables {
    TempDir dir;
    table::Table source, target;
    Tables()
    {
        auto old = makeTable(dir / "Kontaktei.dbf", addressLayout(cat::kOldLayoutFields));
        for (const char* name : {"Zander", "Adler", "müller", "Kranich", "Bär", "Eule"})
            addRecord(*old, {{"NAME", name}, {"ORT", std::string("Ort ") + name}});
        for (const char* gone : {"Kranich", "Eule"}) {
            EXPECT_TRUE(old->locate("NAME", gone));
            old->remove();
        }
        old->close();
        auto neu = makeTable(dir / "Adr_neu.DBF", addressLayout(), cat::kNewIndexFiles, "Name_n.ndx");
        addRecord(*neu, {{"NAME", "Vorher"}});
        neu->close();
        configure(source, "Kontaktei.dbf", indexNames(cat::kIndexFiles));
        configure(target, "Adr_neu.DBF", indexNames(cat::kNewIndexFiles));
    }
    void configure(table::Table& t, const std::string& name, const std::vector<std::string>& indexes)
    {
        t.setTableName(dir / name);
        t.setIndexFiles(indexes);
        t.setIndexFieldNames("NAME");
    }
    // The target's records in record order: NAME, ORT, GEBDAT.
    std::vector<std::string> targetRecords()
    {
        target.open();
        target.setIndexName("");
        std::vector<std::string> out;
        for (long r = 0; r < target.rowCount(); ++r)
            out.push_back(target.rowText(r, target.fieldIndex("NAME")) + "|" +
                          target.rowText(r, target.fieldIndex("ORT")) + "|" +
                          target.rowText(r, target.fieldIndex("GEBDAT")));
        EXPECT_EQ(target.verify(), std::vector<std::string>{});
        target.close();
        return out;
    }
};

const std::vector<std::string> kConverted{cp("Adler|Ort Adler|"), cp("Bär|Ort Bär|"), cp("müller|Ort müller|"),
                                          cp("Zander|Ort Zander|")};

TEST(BulkAppend, SourceInNameOrderWithoutDeletedExistingKeptOrDropped)
{
    for (auto existing : {table::ExistingRecords::Keep, table::ExistingRecords::Drop}) {
        Tables t;
        long lastDone = -1, lastTotal = 0;
        const auto result = table::bulkAppend(t.target, t.source, existing, [&](long done, long total) {
            EXPECT_GE(done, lastDone);
            EXPECT_LE(done, total);
            lastDone = done;
            lastTotal = total;
        });
        // The table once, then each of the eleven indexes.
        EXPECT_EQ(lastDone, lastTotal);
        EXPECT_EQ(lastTotal, 12 * (existing == table::ExistingRecords::Keep ? 5 : 4));
        EXPECT_EQ(result.added, 4);
        EXPECT_EQ(result.deleted, 0);
        auto want = kConverted;
        if (existing == table::ExistingRecords::Keep) want.insert(want.begin(), "Vorher||");
        EXPECT_EQ(t.targetRecords(), want);
        EXPECT_FALSE(t.target.isOpen());
        EXPECT_FALSE(t.source.isOpen());
    }
}

TEST(BulkAppend, EveryFailurePointLeavesTheTargetAsItWasOrWhole)
{
    FaultLayer layer;
    int points = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        Tables t;
        const std::string before = readFile(t.dir / "Adr_neu.DBF");
        layer.arm(Mode::FailOnce, n);
        bool failed = false;
        try {
            table::bulkAppend(t.target, t.source, table::ExistingRecords::Drop);
        } catch (const table::TableError&) {
            failed = true;
        }
        const bool fired = layer.fired();
        layer.disarm();
        const auto records = t.targetRecords();
        if (failed) {
            ++points;
            EXPECT_EQ(records, std::vector<std::string>{"Vorher||"});
            EXPECT_EQ(readFile(t.dir / "Adr_neu.DBF"), before);
        } else {
            EXPECT_EQ(records, kConverted);
        }
        if (!fired) break;
    }
    EXPECT_GE(points, 3);
}

// Records from memory: texts by field.
std::vector<std::vector<std::string>> names(const table::Table& t, std::initializer_list<const char*> list)
{
    std::vector<std::vector<std::string>> out;
    for (const char* n : list) {
        std::vector<std::string> texts(t.fields().size());
        texts[static_cast<size_t>(t.fieldIndex("NAME"))] = n;
        texts[static_cast<size_t>(t.fieldIndex("GEBDAT"))] = "01.02.1990";
        out.push_back(texts);
    }
    return out;
}

struct Heard : table::TableListener {
    std::vector<table::RecordChange> changes;
    void recordChanged(const table::RecordChange& c) override { changes.push_back(c); }
};

// The table's NAME texts in NAME order.
std::vector<std::string> namesOf(const table::Table& t)
{
    std::vector<std::string> out;
    for (long r = 0; r < t.rowCount(); ++r) out.push_back(t.rowText(r, t.fieldIndex("NAME")));
    return out;
}

TEST(AppendRecords, InOnePassWhenAloneAndNotBesideAnother)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (const char* n : {"Mitte", "Anfang", "Weg"}) addRecord(*t, {{"NAME", n}});
    ASSERT_TRUE(t->locate("NAME", "Weg"));
    t->remove();
    ASSERT_TRUE(t->locate("NAME", "Mitte"));
    Heard heard;
    t->addListener(&heard);

    // Another program has the table open: nothing is done.
    {
        auto other = openIn(dir.path.string());
        const std::string before = readFile(dir / "Kontaktei.dbf");
        EXPECT_EQ(t->appendRecords(names(*t, {"Zoe"})), 0);
        EXPECT_EQ(readFile(dir / "Kontaktei.dbf"), before);
        EXPECT_TRUE(heard.changes.empty());
    }
    // Alone: appended after the deleted one, the current record kept, each
    // new one heard as an insert, the table shared again afterwards.
    EXPECT_EQ(t->appendRecords(names(*t, {"Zoe", "Bert", "Anfang"})), 4);
    EXPECT_EQ(namesOf(*t), (std::vector<std::string>{"Anfang", "Anfang", "Bert", "Mitte", "Zoe"}));
    EXPECT_EQ(t->text("NAME"), "Mitte");
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    ASSERT_EQ(heard.changes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heard.changes[i].recno, long(4 + i));
        EXPECT_TRUE(heard.changes[i].before.empty());
        EXPECT_EQ(heard.changes[i].after, t->recordBytes(long(4 + i)));
    }
    auto other = openIn(dir.path.string());
    EXPECT_EQ(namesOf(*other), namesOf(*t));
    EXPECT_EQ(other->deletedRecords({0}).size(), 1u);
    t->removeListener(&heard);
}

TEST(AppendRecords, EveryFailurePointLeavesTheTableAsItWasOrWithAll)
{
    FaultLayer layer;
    int points = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        TempDir dir;
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        addRecord(*t, {{"NAME", "Vorher"}});
        const std::string before = readFile(dir / "Kontaktei.dbf");
        layer.arm(Mode::FailOnce, n);
        bool failed = false;
        try {
            t->appendRecords(names(*t, {"Neu1", "Neu2"}));
        } catch (const table::TableError&) {
            failed = true;
        }
        const bool fired = layer.fired();
        layer.disarm();
        // Still open, shared: another program gets in, and both agree.
        auto other = openIn(dir.path.string());
        EXPECT_EQ(other->verify(), std::vector<std::string>{});
        if (failed) {
            ++points;
            EXPECT_EQ(namesOf(*t), std::vector<std::string>{"Vorher"});
            EXPECT_EQ(readFile(dir / "Kontaktei.dbf"), before);
        } else {
            EXPECT_EQ(namesOf(*t), (std::vector<std::string>{"Neu1", "Neu2", "Vorher"}));
        }
        EXPECT_EQ(namesOf(*other), namesOf(*t));
        if (!fired) break;
    }
    EXPECT_GE(points, 3);
}

} // namespace
