// The sync state file: round trip, damage, failing writes, the clean-up's
// renumbering.
#include "sync/state.h"

#include "../table/fault_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using davsync::StateEntry;
using davsync::SyncState;

namespace {

// One entry whose field texts test the file's escaping: non-ASCII letters, a quote, a backslash, a
// tab, a control character and a character beyond U+FFFF. The stored card text also holds a
// non-ASCII name.
SyncState sample()
{
    SyncState s;
    s.book = QStringLiteral("http://127.0.0.1:5232/anna/buch/");
    s.token = "http://radicale.org/ns/sync/abc";
    StateEntry e;
    e.uid = QStringLiteral("4f1c");
    e.recNo = 7;
    e.uidInRes1 = true;
    e.href = QStringLiteral("/anna/buch/4f1c.vcf");
    e.etag = "\"e1\"";
    e.fields[2] = QStringLiteral("Müller");
    e.fields[8] = QStringLiteral("0221 12345");
    e.fields[3] = QStringLiteral("J\u00f6\"rg\\\t\x01 \U0001F600");
    e.card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:4f1c\r\nN:Müller;;;;\r\nEND:VCARD\r\n";
    s.entries.push_back(e);
    return s;
}

// Reads a whole file as bytes. It returns an empty string when the file cannot be opened, so a
// missing file and an empty one look the same.
std::string readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A missing state file loads as an empty state rather than an error. What is saved must load back
// field for field.
TEST(SyncStateTest, ReadsBackWhatItWroteAndAMissingFileIsEmpty)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("Kontaktei.sync")).toStdString();
    EXPECT_TRUE(SyncState::load(path).entries.empty());
    sample().save(path);
    const SyncState back = SyncState::load(path);
    ASSERT_EQ(back.entries.size(), 1u);
    const StateEntry& e = back.entries[0];
    EXPECT_EQ(back.book, sample().book);
    EXPECT_EQ(back.token, sample().token);
    EXPECT_EQ(e.uid, QStringLiteral("4f1c"));
    EXPECT_EQ(e.recNo, 7);
    EXPECT_TRUE(e.uidInRes1);
    EXPECT_EQ(e.etag, QByteArray("\"e1\""));
    EXPECT_EQ(e.fields, sample().entries[0].fields);
    EXPECT_EQ(e.card, sample().entries[0].card);
    // Only the state file is left in the folder: no temporary files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Kontaktei.sync")});
    // The state file sits next to the table, with the .dbf suffix replaced by .sync.
    EXPECT_EQ(davsync::statePathFor("/x/Kontaktei.dbf"), "/x/Kontaktei.sync");
}

// Four damaged inputs: cut-off JSON, an array instead of an object, an unknown version, and an
// entry with only a UID. Each must raise a Local error that calls the file damaged.
TEST(SyncStateTest, ADamagedFileIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kontaktei.sync"));
    for (const QByteArray& bytes :
         {QByteArray("{\"version\":1,\"entries\":[{\"uid\":"), QByteArray("[]"), QByteArray("{\"version\":99}"),
          QByteArray("{\"version\":1,\"entries\":[{\"uid\":\"x\"}]}")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        try {
            SyncState::load(path.toStdString());
            ADD_FAILURE() << bytes.toStdString();
        } catch (const davsync::SyncError& e) {
            EXPECT_EQ(e.kind(), davsync::SyncError::Kind::Local);
            EXPECT_TRUE(e.message().contains(QStringLiteral("beschädigt"))) << e.message().toStdString();
        }
        // A refused load must leave the damaged file byte for byte as it was, neither rewritten
        // nor removed.
        EXPECT_EQ(readAll(path), bytes.toStdString());
    }
}

// The fault layer fails its n-th counted call once, for n = 1, 2 and so on. Every failing save
// must leave the old file or the whole new one. The loop ends at the first n whose save runs
// without the fault firing, so every step of a save has been failed once.
TEST(SyncStateTest, AFailingWriteAtAnyStepLeavesAWholeState)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("Kontaktei.sync")).toStdString();
    sample().save(path);
    const std::string before = readAll(QString::fromStdString(path));
    // The changed state differs only in one ETag. Its bytes, saved elsewhere, give the only other
    // content the file may hold after a failure.
    SyncState changed = sample();
    changed.entries[0].etag = "\"e2\"";
    QTemporaryDir other;
    const std::string afterPath = other.filePath(QStringLiteral("s")).toStdString();
    changed.save(afterPath);
    const std::string after = readAll(QString::fromStdString(afterPath));
    kt_test::FaultLayer faults;
    for (long n = 1;; ++n) {
        faults.arm(kt_test::FaultLayer::Mode::FailOnce, n);
        try {
            changed.save(path);
        } catch (const davsync::SyncError& e) {
            EXPECT_EQ(e.kind(), davsync::SyncError::Kind::Local);
            // The old state, or (when only the folder's sync failed, after
            // the rename) the whole new one; never a mix or nothing.
            const std::string now = readAll(QString::fromStdString(path));
            EXPECT_TRUE(now == before || now == after) << "call " << n;
            // Still exactly one file in the folder, so no temporary file is left behind by a
            // failed save.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "call " << n;
            continue;
        }
        // The folder's sync is the last step: past it the new state stands.
        if (!faults.fired()) break;
    }
    faults.disarm();
    // After the loop the last save went through, so the file holds the new ETag.
    EXPECT_EQ(SyncState::load(path).entries[0].etag, QByteArray("\"e2\""));
}

// An entry's new number is the 1-based position of its old number in the list of live records, and
// a number missing from the list becomes 0. Traced: 2 is missing and gives 0, 3 is second and
// gives 2, 5 gives 0, 9 is fourth and gives 4, and the entry already at 0 stays 0.
TEST(SyncStateTest, TheCleanUpRenumbersAndForgetsRemovedRecords)
{
    SyncState s;
    for (long n : {2L, 3L, 5L, 9L}) {
        StateEntry e;
        e.uid = QString::number(n);
        e.href = QStringLiteral("/b/%1.vcf").arg(n);
        e.recNo = n;
        s.entries.push_back(e);
    }
    // An entry with record number 0 and empty remaining members, to show that an entry without a
    // record stays at 0.
    s.entries.push_back(StateEntry{QStringLiteral("gone"), 0, false, QStringLiteral("/b/g.vcf"), {}, {}, {}});
    // Records 1, 3, 4 and 9 were live; 2 and 5 were deleted.
    s.renumber({1, 3, 4, 9});
    std::vector<long> got;
    for (const auto& e : s.entries) got.push_back(e.recNo);
    EXPECT_EQ(got, (std::vector<long>{0, 2, 0, 4, 0}));
}

} // namespace
