// Deleted records brought back and the session's changes taken back: the
// undo list against a model of snapshots, the keys in every index after
// each step, and undo in shared use with another table object.
#include "table/error.h"
#include "table/undo.h"

#include "open_support.h"

#include <map>
#include <random>

using namespace kt_test;
using table::Table;
using table::TableError;
using table::UndoList;

namespace {

// The live records by record number, their texts joined by '|'.
using Snapshot = std::map<long, std::string>;

Snapshot snapshot(const Table& t)
{
    Snapshot s;
    for (long r = 0; r < t.rowCount(); ++r) {
        std::string line;
        for (size_t f = 0; f < t.fields().size(); ++f) line += t.rowText(r, static_cast<int>(f)) + '|';
        s[t.rowRecNo(r)] = line;
    }
    return s;
}

void editField(Table& t, const char* field, const std::string& text)
{
    t.edit();
    t.setText(t.fieldIndex(field), text);
    t.post();
}

} // namespace

TEST(Recall, ListsDeletedAndBringsThemBackWithTheirKeys)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (const char* n : {"Bauer", "Adler", "Cramer", "Dorn"})
        addRecord(*t, {{"NAME", n}, {"ORT", std::string("Ort ") + n}});
    ASSERT_TRUE(t->locate("NAME", "Cramer"));
    t->remove();
    ASSERT_TRUE(t->locate("NAME", "Adler"));
    t->remove();
    const int name = t->fieldIndex("NAME"), ort = t->fieldIndex("ORT");
    auto deleted = t->deletedRecords({name, ort});
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].recno, 2);
    EXPECT_EQ(deleted[0].texts, (std::vector<std::string>{"Adler", "Ort Adler"}));
    EXPECT_EQ(deleted[1].texts[0], "Cramer");

    t->recall(3);
    EXPECT_EQ(t->text("NAME"), "Cramer") << "the record brought back is current";
    EXPECT_EQ(t->recordCount(), 3);
    EXPECT_TRUE(t->verify().empty());
    EXPECT_THROW(t->recall(3), TableError) << "not deleted any more";
    t->close();
    // Opened again, every index finds it: the flag and the deleted count agree.
    auto again = openAddressTable(dir);
    EXPECT_EQ(again->recordCount(), 3);
    again->setIndexName("Ort.ndx");
    EXPECT_TRUE(again->locate("ORT", "Ort Cramer"));
    EXPECT_TRUE(again->verify().empty());
    EXPECT_EQ(again->deletedRecords({name}).size(), 1u);
}

// Random stores, inserts, deletes, recalls, undos and redos on a small table;
// after each step the table is the model's snapshot and every index agrees.
TEST(Undo, FollowsAModelOfSnapshots)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        TempDir dir;
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        for (const char* n : {"Bauer", "Adler", "Cramer"}) addRecord(*t, {{"NAME", n}, {"ORT", "Ort"}});
        UndoList undo(*t);
        std::vector<Snapshot> states{snapshot(*t)};
        size_t at = 0;
        std::mt19937 rng(seed);
        const char* names[] = {"Zander", "Müller", "Abel", "Ernst", "Kühn"};
        for (int step = 0; step < 120; ++step) {
            const int op = static_cast<int>(rng() % 7);
            bool changed = true;
            if (op == 0 && t->rowCount() > 0) {
                t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
                editField(*t, rng() % 2 ? "NAME" : "ORT", cp(names[rng() % 5]) + std::to_string(step));
            } else if (op == 1) {
                addRecord(*t, {{"NAME", names[rng() % 5]}, {"TEL", std::to_string(step)}});
            } else if (op == 2 && t->rowCount() > 1) {
                t->moveToRow(static_cast<long>(rng() % static_cast<unsigned>(t->rowCount())));
                t->remove();
            } else if (op == 3 && !t->deletedRecords({}).empty()) {
                t->recall(t->deletedRecords({}).front().recno);
            } else if (op == 4 || op == 5) {
                changed = false;
                ASSERT_EQ(undo.canUndo(), at > 0);
                if (at > 0) {
                    undo.undo();
                    --at;
                }
            } else {
                changed = false;
                ASSERT_EQ(undo.canRedo(), at + 1 < states.size());
                if (at + 1 < states.size()) {
                    undo.redo();
                    ++at;
                }
            }
            if (changed) {
                states.resize(at + 1);
                states.push_back(snapshot(*t));
                ++at;
            }
            ASSERT_EQ(snapshot(*t), states[at]) << "seed " << seed << " step " << step << " op " << op;
            ASSERT_TRUE(t->verify().empty()) << "seed " << seed << " step " << step;
        }
        // Opened again, the table is the last snapshot.
        const Snapshot last = states[at];
        t->close();
        auto again = openAddressTable(dir);
        EXPECT_EQ(snapshot(*again), last);
        EXPECT_TRUE(again->verify().empty());
    }
}

TEST(Undo, APendingEditIsStoredAndIsTheStepTakenBack)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    addRecord(*t, {{"NAME", "Bauer"}});
    UndoList undo(*t);
    t->edit();
    t->setText(t->fieldIndex("NAME"), "Baumann");
    undo.undo();
    EXPECT_EQ(t->text("NAME"), "Bauer");
    EXPECT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(t->text("NAME"), "Baumann");
}

TEST(Undo, AStepOfSeveralChangesGoesBackWhole)
{
    TempDir dir;
    auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
    for (const char* n : {"Bauer", "Baur", "Adler"}) addRecord(*t, {{"NAME", n}});
    UndoList undo(*t);
    const Snapshot before = snapshot(*t);
    undo.beginStep();
    ASSERT_TRUE(t->locate("NAME", "Bauer"));
    editField(*t, "TEL", "0711 1");
    ASSERT_TRUE(t->locate("NAME", "Baur"));
    t->remove();
    undo.endStep();
    EXPECT_EQ(undo.undoCount(), 1u);
    const Snapshot after = snapshot(*t);
    undo.undo();
    EXPECT_EQ(snapshot(*t), before);
    undo.redo();
    EXPECT_EQ(snapshot(*t), after);

    // A step whose second change is refused leaves the first undone as well.
    auto other = openAddressTable(dir);
    ASSERT_TRUE(other->locate("NAME", "Bauer"));
    editField(*other, "TEL", "0711 2");
    EXPECT_THROW(undo.undo(), TableError);
    t->refresh();
    EXPECT_EQ(t->recordCount(), 2) << "Baur stays deleted";
    ASSERT_TRUE(t->locate("NAME", "Bauer"));
    EXPECT_EQ(t->text("TEL"), "0711 2");
    EXPECT_TRUE(undo.canUndo());
    EXPECT_TRUE(t->verify().empty());
}

// Another table object (as another program) changes the record meanwhile.
TEST(Undo, InSharedUseRefusesToOverwriteAnotherProgramsChange)
{
    TempDir dir;
    {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        addRecord(*t, {{"NAME", "Bauer"}, {"ORT", "Bonn"}});
    }
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    UndoList undo(*a);
    editField(*a, "ORT", "Berlin");

    // b changes another field: the undo writes ORT back and keeps b's TEL.
    b->refresh();
    editField(*b, "TEL", "030 1");
    undo.undo();
    EXPECT_EQ(a->text("ORT"), "Bonn");
    EXPECT_EQ(a->text("TEL"), "030 1");
    undo.redo();
    EXPECT_EQ(a->text("ORT"), "Berlin");

    // b changes the same field: refused, nothing written, the step stays.
    b->refresh();
    editField(*b, "ORT", "Hamburg");
    try {
        undo.undo();
        FAIL() << "the undo overwrote another program's change";
    } catch (const TableError& e) {
        EXPECT_EQ(e.kind(), TableError::Kind::Invalid);
        EXPECT_NE(std::string(e.what()).find("ORT"), std::string::npos) << e.what();
    }
    EXPECT_EQ(a->text("ORT"), "Hamburg") << "the table as it is now";
    EXPECT_EQ(undo.undoCount(), 1u);

    // b deletes the record: an undo of a's store is refused as well.
    b->refresh();
    b->remove();
    EXPECT_THROW(undo.undo(), TableError);
    a->refresh();
    EXPECT_EQ(a->recordCount(), 0);
    EXPECT_TRUE(a->verify().empty());
}

TEST(Undo, AnInsertTakenBackAfterAnotherProgramChangedItStays)
{
    TempDir dir;
    {
        makeTable(dir / "Kontaktei.dbf", addressLayout());
    }
    auto a = openAddressTable(dir);
    auto b = openAddressTable(dir);
    UndoList undo(*a);
    addRecord(*a, {{"NAME", "Neu"}});
    b->refresh();
    b->first();
    editField(*b, "TEL", "1");
    EXPECT_THROW(undo.undo(), TableError);
    a->refresh();
    EXPECT_EQ(a->recordCount(), 1);
}
