// The cursor: moves and end flags, locate, record numbers, the rows of a
// grid, insert/edit/post/cancel/remove, the rule that a move ends a pending
// edit, listeners, index switches, and a long random sequence of changes
// checked against a simple model.
#include "table/catalogue.h"
#include "table/coding.h"
#include "table/cp1252.h"
#include "table/error.h"
#include "table/ndx.h"

#include "table_support.h"

#include <algorithm>
#include <map>
#include <random>

using namespace kt_test;
using table::State;
using table::Table;
using table::TableError;

namespace {

class CursorTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Table> t;

    void make(const std::vector<std::array<const char*, 3>>& rows)
    {
        t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (const auto& r : rows) addRecord(*t, {{"NAME", r[0]}, {"VORNAME", r[1]}, {"ORT", r[2]}});
        t->first();
    }
    std::string name() const { return t->text("NAME"); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        const int f = t->fieldIndex("NAME");
        for (long r = 0; r < t->rowCount(); ++r) out.push_back(t->rowText(r, f));
        return out;
    }
};

struct Recorder : table::TableListener {
    std::vector<std::string> events;
    std::function<void()> onUpdate;
    void recordMoved() override { events.push_back("moved"); }
    void stateChanged(State s) override { events.push_back("state" + std::to_string(static_cast<int>(s))); }
    void fieldChanged(int f) override { events.push_back("field" + std::to_string(f)); }
    void rowsChanged() override { events.push_back("rows"); }
    void updateRecord() override
    {
        events.push_back("update");
        if (onUpdate) onUpdate();
    }
    bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

} // namespace

// Moves and the end flags, one step after another on three records.
TEST_F(CursorTest, MovesAndEndFlags)
{
    make({{"Crämer", "", ""}, {"adler", "", ""}, {"Becker", "", ""}});
    struct Step {
        const char* op;
        const char* name;
        bool bof, eof;
        long moved = 0;
    };
    const Step steps[] = {
        {"first", "adler", true, false},    {"next", "Becker", false, false},   {"next", "Crämer", false, false},
        {"next", "Crämer", false, true},    {"prior", "Becker", false, false},  {"prior", "adler", false, false},
        {"prior", "adler", true, false},    {"last", "Crämer", false, true},    {"by-2", "adler", false, false, -2},
        {"by+5", "Crämer", false, true, 2}, {"by-9", "adler", true, false, -2}, {"by+0", "adler", true, false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.op);
        std::string op = s.op;
        long moved = 0;
        if (op == "first")
            t->first();
        else if (op == "last")
            t->last();
        else if (op == "next")
            t->next();
        else if (op == "prior")
            t->prior();
        else
            moved = t->moveBy(std::stol(op.substr(2)));
        EXPECT_EQ(name(), cp(s.name));
        EXPECT_EQ(t->bof(), s.bof);
        EXPECT_EQ(t->eof(), s.eof);
        EXPECT_EQ(moved, s.moved);
    }
    // The usual walk visits every record once.
    std::vector<std::string> seen;
    for (t->first(); !t->eof(); t->next()) seen.push_back(name());
    EXPECT_EQ(seen, names());
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(CursorTest, EmptyTable)
{
    make({});
    EXPECT_TRUE(t->isEmpty());
    EXPECT_TRUE(t->bof());
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recNo(), 0);
    EXPECT_EQ(t->recordCount(), 0);
    EXPECT_EQ(t->currentRow(), -1);
    EXPECT_EQ(t->text("NAME"), "");
    t->next();
    t->last();
    EXPECT_EQ(t->moveBy(3), 0);
    EXPECT_FALSE(t->locate("NAME", ""));
    EXPECT_THROW(t->edit(), TableError);
    try {
        t->remove();
        FAIL();
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
    }
    addRecord(*t, {{"NAME", "erster"}});
    EXPECT_EQ(t->recNo(), 1);
    EXPECT_EQ(t->currentRow(), 0);
}

// Locate: prefix, letter case ignored (umlauts too), first match in the
// active order; the current record stays when nothing matches.
TEST_F(CursorTest, Locate)
{
    make({{"Meyer", "Anna", "Köln"},
          {"meier", "Bernd", "Aachen"},
          {"Müller", "anton", "berlin"},
          {"Mayer", "Carla", "Essen"},
          {"Zander", "Doris", "köln"},
          {"Meier", "Emil", "Bonn"}});
    struct Case {
        const char* field;
        const char* text;
        bool found;
        const char* name; // current afterwards
        const char* vorname;
    };
    const Case cases[] = {
        {"NAME", "me", true, "meier", "Bernd"}, // equal keys in record order: meier (2) before Meier (6)
        {"NAME", "MEY", true, "Meyer", "Anna"},
        {"NAME", "mü", true, "Müller", "anton"},
        {"NAME", "MÜLLER", true, "Müller", "anton"},
        {"NAME", "mx", false, "Müller", "anton"}, // stays
        {"NAME", "Zanderr", false, "Müller", "anton"},
        {"NAME", "", true, "Mayer", "Carla"}, // the first record of the order
        {"NAME", "z", true, "Zander", "Doris"},
        {"VORNAME", "an", true, "Meyer", "Anna"}, // a walk in NAME order: Mayer, meier, Meier, Meyer, ...
        {"ORT", "KÖ", true, "Meyer", "Anna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        EXPECT_EQ(t->locate(c.field, cp(c.text)), c.found);
        EXPECT_EQ(name(), cp(c.name));
        EXPECT_EQ(t->text("VORNAME"), cp(c.vorname));
    }
    EXPECT_TRUE(t->locate("ORT", "b"));
    EXPECT_EQ(name(), "Meier") << "Meier (Bonn) stands before Müller (berlin) in NAME order";
    EXPECT_THROW(t->locate("NICHTDA", "x"), TableError);

    // With the active index on the field the search is a seek; same answers.
    t->setIndexName("ORT.NDX");
    EXPECT_TRUE(t->locate("ORT", cp("KÖ")));
    EXPECT_EQ(t->text("VORNAME"), "Anna");
    EXPECT_TRUE(t->locate("ORT", "b"));
    EXPECT_EQ(t->text("VORNAME"), "anton");
    EXPECT_FALSE(t->locate("ORT", "c"));
    EXPECT_EQ(t->text("VORNAME"), "anton");
}

// Record numbers: position in the file, -1 while inserting, never reused
// before the pack.
TEST_F(CursorTest, RecordNumbers)
{
    make({{"b", "", ""}, {"a", "", ""}, {"c", "", ""}});
    EXPECT_EQ(t->recNo(), 2);
    EXPECT_EQ(t->recordCount(), 3);
    t->last();
    t->remove();
    EXPECT_EQ(t->recordCount(), 2);
    t->insert();
    EXPECT_EQ(t->recNo(), -1);
    t->setText(t->fieldIndex("NAME"), "d");
    t->post();
    EXPECT_EQ(t->recNo(), 4) << "above the deleted record's number";
    EXPECT_EQ(t->rowRecNo(0), 2);
    EXPECT_EQ(t->rowRecNo(2), 4);
}

// Insert at the current position: one more row there; post puts the record
// at its place in the order; cancel brings the former current back.
TEST_F(CursorTest, InsertPostAndCancel)
{
    make({{"a", "", ""}, {"c", "", ""}, {"e", "", ""}});
    t->next(); // c
    t->insert();
    EXPECT_EQ(t->state(), State::Insert);
    EXPECT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->currentRow(), 1);
    EXPECT_EQ(t->rowRecNo(1), -1);
    EXPECT_EQ(t->rowRecNo(2), 2);
    EXPECT_EQ(t->recordCount(), 3);
    t->setText(t->fieldIndex("NAME"), "zz");
    EXPECT_EQ(t->rowText(1, t->fieldIndex("NAME")), "zz") << "the new row shows the buffer";
    EXPECT_EQ(t->rowText(2, t->fieldIndex("NAME")), "c");
    t->cancel();
    EXPECT_EQ(t->state(), State::Browse);
    EXPECT_EQ(name(), "c");
    EXPECT_EQ(t->rowCount(), 3);

    t->insert();
    t->setText(t->fieldIndex("NAME"), "d");
    t->post();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(name(), "d");
    EXPECT_EQ(t->currentRow(), 2);
    EXPECT_EQ(t->recordCount(), 4);

    // Edit moves the record to its new place and keeps it current.
    t->edit();
    t->setText(t->fieldIndex("NAME"), "0");
    t->post();
    EXPECT_EQ(names(), (std::vector<std::string>{"0", "a", "c", "e"}));
    EXPECT_EQ(t->currentRow(), 0);
    EXPECT_EQ(name(), "0");
    EXPECT_TRUE(t->verify().empty());
}

// Remove: the following record becomes current, the preceding after the
// last; while inserting it drops the new record; while editing it deletes
// without storing.
TEST_F(CursorTest, Remove)
{
    make({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}, {"d", "", ""}});
    t->next();
    t->remove();
    EXPECT_EQ(name(), "c");
    t->last();
    t->remove();
    EXPECT_EQ(name(), "c");
    t->insert();
    t->setText(t->fieldIndex("NAME"), "neu");
    t->remove();
    EXPECT_EQ(t->state(), State::Browse);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(name(), "c");
    t->edit();
    t->setText(t->fieldIndex("NAME"), "geändert");
    t->remove();
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(name(), "a");
    t->remove();
    EXPECT_TRUE(t->isEmpty());
    EXPECT_EQ(t->recNo(), 0);
    EXPECT_TRUE(t->verify().empty()) << "deleted records keep their keys";
    // The data stay in the file, marked.
    auto raw = readFile(dir / "Kontaktei.dbf");
    EXPECT_NE(raw.find("*b "), std::string::npos);
}

// The deletion flags of a table larger than the stretches they are read in
// (records across the stretch borders): after reopening, in any order, the
// rows are exactly the records not deleted.
TEST_F(CursorTest, DeletedRecordsOfALargeTableAfterReopening)
{
    t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    const int records = 1100; // about 1.3 MB of records
    for (int i = 0; i < records; ++i) addRecord(*t, {{"NAME", "N" + std::to_string(100000 + (i * 7919) % records)}});
    std::vector<std::string> kept;
    t->setIndexName("");
    for (int i = records; i >= 1; --i) {
        t->moveToRow(i - 1);
        if (i % 7 == 0 || (i > 870 && i < 890))
            t->remove();
        else
            kept.push_back(t->text("NAME"));
    }
    std::sort(kept.begin(), kept.end());
    t->close();
    for (const char* order : {"NAME.NDX", "ORT.NDX", ""}) {
        SCOPED_TRACE(order);
        t->setIndexName(order);
        t->open();
        auto listed = names();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, kept);
        EXPECT_EQ(t->recordCount(), long(kept.size()));
        t->close();
    }
}

// Rule 1: each move, index switch and walk stores a changed record first
// and drops an unchanged one; listeners hand their texts over first.
TEST_F(CursorTest, MovesEndAPendingEdit)
{
    make({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> moves = {
        {"next", [](Table& t) { t.next(); }},
        {"prior", [](Table& t) { t.prior(); }},
        {"first", [](Table& t) { t.first(); }},
        {"last", [](Table& t) { t.last(); }},
        {"moveBy", [](Table& t) { t.moveBy(1); }},
        {"moveToRow", [](Table& t) { t.moveToRow(2); }},
        {"locate", [](Table& t) { t.locate("NAME", "c"); }},
        {"setIndexName", [](Table& t) { t.setIndexName("VORNAME.NDX"); }},
        {"refresh", [](Table& t) { t.refresh(); }},
        {"insert",
         [](Table& t) {
             t.insert();
             t.cancel();
         }},
    };
    int n = 0;
    for (const auto& [what, move] : moves) {
        SCOPED_TRACE(what);
        t->setIndexName("NAME.NDX");
        ASSERT_TRUE(t->locate("NAME", "b"));
        const long recno = t->recNo();
        // A listener holding its own text hands it over in updateRecord().
        Recorder r;
        const std::string vorname = "v" + std::to_string(++n);
        r.onUpdate = [&] { t->setText(t->fieldIndex("VORNAME"), vorname); };
        t->addListener(&r);
        t->edit();
        move(*t);
        t->removeListener(&r);
        EXPECT_EQ(t->state(), State::Browse);
        EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "update"), 1) << "asked once for its text";
        t->setIndexName("");
        t->moveToRow(recno - 1);
        EXPECT_EQ(t->text("VORNAME"), vorname) << "stored by the move";
    }
    // Unchanged: dropped, and nothing written.
    const std::string before = readFile(dir / "Kontaktei.dbf");
    t->first();
    Recorder asked;
    t->addListener(&asked);
    t->edit();
    t->next();
    t->removeListener(&asked);
    EXPECT_EQ(std::count(asked.events.begin(), asked.events.end(), "update"), 1);
    EXPECT_EQ(t->state(), State::Browse);
    EXPECT_EQ(readFile(dir / "Kontaktei.dbf"), before);
    // Close drops a pending change.
    t->edit();
    t->setText(t->fieldIndex("NAME"), "weg");
    t->close();
    t->open();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CursorTest, IndexSwitchKeepsTheCurrentRecord)
{
    make({{"a", "z", "m"}, {"b", "y", "n"}, {"c", "x", "o"}});
    t->moveToRow(0);
    t->setIndexName("VORNAME.NDX");
    EXPECT_EQ(t->indexName(), "VORNAME.NDX");
    EXPECT_EQ(name(), "a");
    EXPECT_EQ(t->currentRow(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "b", "a"}));
    t->setIndexName("vorname.ndx");
    EXPECT_EQ(t->currentRow(), 2);
    t->setIndexName("");
    EXPECT_EQ(t->currentRow(), 0);
    t->setIndexFieldNames("ORT");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_THROW(t->setIndexName("PLZ.NDX"), TableError);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"})) << "a failed switch changes nothing";
}

// An order left by a switch is kept for the switch back only while nothing
// changes: a store, a delete, or a store by another process shows in every
// order switched to afterwards.
TEST_F(CursorTest, SwitchBackShowsWhatChangedMeanwhile)
{
    make({{"a", "z", "m"}, {"b", "y", "n"}, {"c", "x", "o"}});
    auto switchBack = [&] {
        t->setIndexName("VORNAME.NDX");
        t->setIndexName("NAME.NDX");
        return names();
    };
    EXPECT_EQ(switchBack(), (std::vector<std::string>{"a", "b", "c"}));
    t->setIndexName("VORNAME.NDX");
    addRecord(*t, {{"NAME", "d"}, {"VORNAME", "w"}});
    t->setIndexName("NAME.NDX");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(name(), "d") << "the stored record stays current";
    t->setIndexName("VORNAME.NDX");
    EXPECT_EQ(names(), (std::vector<std::string>{"d", "c", "b", "a"}));
    t->remove();
    EXPECT_EQ(switchBack(), (std::vector<std::string>{"a", "b", "c"}));
    t->setIndexName("VORNAME.NDX");
    {
        Table other;
        other.setTableName(dir / "Kontaktei.dbf");
        other.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
        other.open();
        addRecord(other, {{"NAME", "0"}, {"VORNAME", "0"}});
    }
    t->setIndexName("NAME.NDX");
    EXPECT_EQ(names(), (std::vector<std::string>{"0", "a", "b", "c"}));
}

TEST_F(CursorTest, ListenersAreTold)
{
    make({{"a", "", ""}, {"b", "", ""}});
    Recorder r;
    t->addListener(&r);
    t->next();
    EXPECT_EQ(r.events, (std::vector<std::string>{"moved"}));
    r.events.clear();
    t->edit();
    t->setText(0, "c");
    t->post();
    EXPECT_EQ(r.events, (std::vector<std::string>{"state2", "field0", "update", "state1", "rows", "moved"}));
    r.events.clear();
    t->remove();
    EXPECT_TRUE(r.saw("rows"));
    EXPECT_TRUE(r.saw("moved"));
    r.events.clear();
    t->removeListener(&r);
    t->first();
    EXPECT_TRUE(r.events.empty());
}

TEST_F(CursorTest, DateFieldOrCharacterField)
{
    make({{"a", "", ""}});
    t->edit();
    t->setText(t->fieldIndex("GEBDAT"), "24.12.1970");
    t->post();
    EXPECT_EQ(t->text("GEBDAT"), "24.12.1970");
    // A table whose GEBDAT is a character field takes free text.
    auto fields = addressLayout();
    fields[15].type = 'C';
    fields[15].width = 10;
    auto c =
        makeTable(dir / "zeichen.dbf", table::layoutFields(fields), table::catalogue::kNewIndexFiles, "NAME_N.NDX");
    addRecord(*c, {{"NAME", "x"}, {"GEBDAT", "Weihnacht"}});
    EXPECT_EQ(c->text("GEBDAT"), "Weihnacht");
}

TEST(CursorOpen, FileNamesWithoutRegardToCaseAndMissingIndex)
{
    TempDir dir;
    makeTable(dir / "KONTAKTEI.DBF", addressLayout())->close();
    std::filesystem::rename(dir / "Name.ndx", dir / "NAME.NDX");
    Table t;
    t.setTableName(dir / "Kontaktei.dbf");
    t.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t.setIndexName("NAME.NDX");
    ASSERT_NO_THROW(t.open());
    EXPECT_EQ(t.state(), State::Browse);
    t.close();
    EXPECT_EQ(t.state(), State::Inactive);
    std::filesystem::remove(dir / "Ort.ndx");
    try {
        t.open();
        FAIL();
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("Ort.ndx"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.isOpen());
}

// An index file of another engine with the plain field as key: kept up to
// date with its own key rule, and locate still finds case-insensitively.
TEST(CursorOpen, PlainKeyIndexOfAnotherEngine)
{
    TempDir dir;
    auto fields = table::layoutFields({{"NAME", 'C', 20, 0, 0}, {"ORT", 'C', 20, 0, 0}});
    table::createTable(dir / "t.dbf", fields, {});
    table::NdxBuilder(dir / "plain.ndx", "NAME", 20).finish();
    Table t;
    t.setTableName(dir / "t.dbf");
    t.setIndexFiles({"plain.ndx"});
    t.setIndexName("PLAIN.NDX");
    t.open();
    for (const char* n : {"beta", "Alpha", "alpha", "Gamma"}) addRecord(t, {{"NAME", n}});
    std::vector<std::string> order;
    for (long r = 0; r < t.rowCount(); ++r) order.push_back(t.rowText(r, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Gamma", "alpha", "beta"})) << "plain byte order";
    EXPECT_TRUE(t.locate("NAME", "ALP"));
    EXPECT_EQ(t.text("NAME"), "Alpha");
    EXPECT_TRUE(t.locate("NAME", "b"));
    EXPECT_EQ(t.text("NAME"), "beta");
    EXPECT_TRUE(t.verify().empty());
}

// A long random run of inserts, changes, deletes and index switches; the
// order of every index and the record set are compared with a model.
TEST(CursorModel, RandomChangesKeepEveryIndexInOrder)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    std::mt19937 rng(4711);
    const std::vector<std::string> pool = {"Meier", "meier", "MEYER", "Müller", "müller", "Öz", "Zander",
                                           "abel",  "",      "Ärger", "weiß",   "x",      "Y y"};
    auto pick = [&] { return cp(pool[rng() % pool.size()]); };
    struct Rec {
        std::string name, vorname, ort;
        bool live = true;
    };
    std::map<long, Rec> model;
    const int nName = t->fieldIndex("NAME"), nVor = t->fieldIndex("VORNAME"), nOrt = t->fieldIndex("ORT");
    const std::vector<std::pair<std::string, int>> orders = {
        {"NAME.NDX", nName}, {"VORNAME.NDX", nVor}, {"ORT.NDX", nOrt}, {"", -1}};
    size_t order = 0;

    auto check = [&] {
        std::vector<std::pair<std::string, long>> expected;
        for (const auto& [recno, r] : model) {
            if (!r.live) continue;
            int f = orders[order].second;
            std::string key = f < 0 ? "" : (f == nName ? r.name : f == nVor ? r.vorname : r.ort);
            key.resize(100, ' ');
            expected.emplace_back(table::cp1252::upper(key), recno);
        }
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(t->rowCount(), static_cast<long>(expected.size()));
        ASSERT_EQ(t->recordCount(), static_cast<long>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(t->rowRecNo(static_cast<long>(i)), expected[i].second) << "row " << i;
            const Rec& r = model[expected[i].second];
            ASSERT_EQ(t->rowText(static_cast<long>(i), nName), r.name);
            ASSERT_EQ(t->rowText(static_cast<long>(i), nOrt), r.ort);
        }
    };

    for (int step = 0; step < 1500; ++step) {
        int op = static_cast<int>(rng() % 10);
        if (op < 4 || t->isEmpty()) {
            t->insert();
            Rec r{pick(), pick(), pick()};
            t->setText(nName, r.name);
            t->setText(nVor, r.vorname);
            t->setText(nOrt, r.ort);
            t->post();
            model[t->recNo()] = r;
        } else if (op < 7) {
            t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
            Rec& r = model[t->recNo()];
            t->edit();
            if (rng() % 2) t->setText(nName, r.name = pick());
            if (rng() % 2) t->setText(nOrt, r.ort = pick());
            t->post();
        } else if (op < 9) {
            t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
            model[t->recNo()].live = false;
            t->remove();
        } else {
            order = rng() % orders.size();
            t->setIndexName(orders[order].first);
        }
        if (step % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(check()) << "step " << step;
        }
        if (step % 300 == 0) {
            ASSERT_EQ(t->verify(), std::vector<std::string>{}) << "step " << step;
        }
    }
    check();
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
    // Every index lists the records in order after reopening, too.
    t->close();
    t->open();
    check();
}

// In a table of many thousand rows a store's row is found by narrowing the
// order down and then looking for the record's neighbour in the index among
// the rows left; the rows stay as a fresh open lists them, with runs of
// equal keys, deleted neighbours and an order of few distinct keys.
TEST(CursorLarge, StoresKeepTheRowsAsAFreshOpenListsThem)
{
    TempDir dir;
    makeTable(dir / "Kontaktei.dbf", addressLayout())->close();
    {
        // 20,000 records written straight into the table file; the pack
        // builds every index from them.
        std::string b = readFile(dir / "Kontaktei.dbf");
        auto* u = reinterpret_cast<unsigned char*>(b.data());
        const size_t hlen = table::coding::load16(u + 8), rlen = table::coding::load16(u + 10);
        const uint32_t count = 20000;
        b.resize(hlen);
        table::coding::store32(reinterpret_cast<unsigned char*>(b.data()) + 4, count);
        for (uint32_t i = 0; i < count; ++i) {
            std::string rec(rlen, ' ');
            const std::string name = "N" + std::to_string(10000 + (i * 7919u) % 5000u);
            rec.replace(1, name.size(), name); // NAME is the first field
            b += rec;
        }
        b += '\x1A';
        writeFile(dir / "Kontaktei.dbf", b);
        auto t = std::make_unique<Table>();
        t->setTableName(dir / "Kontaktei.dbf");
        t->setIndexFiles(indexNames(table::catalogue::kIndexFiles));
        t->setExclusive(true);
        t->open();
        ASSERT_TRUE(t->pack().ok());
    }
    auto t = std::make_unique<Table>();
    t->setTableName(dir / "Kontaktei.dbf");
    t->setIndexFiles(indexNames(table::catalogue::kIndexFiles));
    t->setIndexName("NAME.NDX");
    t->open();
    const int name = t->fieldIndex("NAME"), ort = t->fieldIndex("ORT");
    auto order = [](const Table& x) {
        std::vector<long> recnos;
        for (long r = 0; r < x.rowCount(); ++r) recnos.push_back(x.rowRecNo(r));
        return recnos;
    };
    std::mt19937 rng(17);
    auto someName = [&] { return "N" + std::to_string(10000 + rng() % 5200); };
    for (int step = 0; step < 400; ++step) {
        if (step == 200) t->setIndexName("ORT.NDX");
        const unsigned op = rng() % 8;
        if (op < 3) {
            addRecord(*t, {{"NAME", someName()}, {"ORT", "Ort" + std::to_string(rng() % 3)}});
        } else if (op < 6) {
            t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
            t->edit();
            t->setText(op == 5 ? ort : name, op == 5 ? "Ort" + std::to_string(rng() % 3) : someName());
            t->post();
        } else {
            // A run of deleted records: later stores find their neighbours gone.
            t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
            for (int k = 0; k < 5 && !t->isEmpty(); ++k) t->remove();
        }
        if (step % 25 == 24) {
            Table fresh;
            fresh.setTableName(dir / "Kontaktei.dbf");
            fresh.setIndexFiles(indexNames(table::catalogue::kIndexFiles));
            fresh.setIndexName(step < 200 ? "NAME.NDX" : "ORT.NDX");
            fresh.open();
            ASSERT_EQ(order(*t), order(fresh)) << "step " << step;
        }
    }
    EXPECT_EQ(t->verify(), std::vector<std::string>{});
}

// An index that does not fit the table is refused on open, naming the file.
TEST(CursorOpen, IndexThatDoesNotFitTheTable)
{
    struct Case {
        const char* what;
        const char* expression;
        uint16_t keyLength;
        table::NdxFile::KeyType type;
    };
    const Case cases[] = {
        {"key shorter than the field", "UPPER(NAME)", 10, table::NdxFile::KeyType::Character},
        {"key longer than the field", "NAME", 30, table::NdxFile::KeyType::Character},
        {"field the table lacks", "UPPER(PLZ)", 5, table::NdxFile::KeyType::Character},
        {"numeric key on a character field", "NAME", 8, table::NdxFile::KeyType::Numeric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        table::createTable(dir / "t.dbf", table::layoutFields({{"NAME", 'C', 20, 0, 0}}), {});
        table::NdxBuilder(dir / "x.ndx", c.expression, c.keyLength, c.type).finish();
        Table t;
        t.setTableName(dir / "t.dbf");
        t.setIndexFiles({"x.ndx"});
        try {
            t.open();
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.kind(), TableError::Kind::Corrupt) << e.what();
            EXPECT_EQ(e.path(), dir / "x.ndx");
        }
        EXPECT_FALSE(t.isOpen());
    }
}
