// The two-way sync against Radicale and Xandikos, with the tests' own HTTP
// requests as the other client that changes the server's side, and one
// round with vdirsyncer as a second real client.
#include "sync_support.h"

#include "sync/carddav.h"

#include <QFile>

using namespace testing_sync;
using davsync::Resolution;
using davsync::SyncError;
using davsync::SyncReport;

namespace {

// Parameterised by server kind. Each test gets a fresh server and book, a local table, the vCard
// mapping and a scripted UI whose recorded questions and prepared answers the tests read and set.
class SyncTest : public ::testing::TestWithParam<DavServer::Kind> {
protected:
    void SetUp() override
    {
        server = std::make_unique<DavServer>(GetParam());
        ASSERT_TRUE(server->start()) << server->log().toStdString();
        book = server->makeBook(QStringLiteral("buch"));
        ASSERT_FALSE(book.isEmpty());
    }

    // Each call builds a new client and Synchronizer on the same table and state file, so one run
    // passes to the next only through those two. The save interval sets how often the state is
    // written during the run. The hook is called with each step's number and can interrupt the run
    // there.
    SyncReport sync(const QString& password = QStringLiteral("geheim"), int saveInterval = 1000,
                    std::function<void(int)> hook = {})
    {
        davsync::Http http;
        http.setOrigin(server->base());
        http.setCredentials({server->user(), password});
        http.setTimeout(20000);
        davsync::CardDav dav(http);
        davsync::Synchronizer s(here.t, here.statePath(), dav, book, mapping, ui);
        s.setSaveInterval(saveInterval);
        if (hook) s.setStepHook(std::move(hook));
        // Returns the counts of the run; a failed run throws instead.
        return s.run();
    }

    QByteArray cardText(const QString& name) { return server->getCard(book, name).body; }
    // The card of the only address on the server with that text in it.
    QByteArray cardWith(const QString& text)
    {
        QByteArray found;
        for (const QString& n : server->cardNames(book)) {
            const QByteArray c = cardText(n);
            if (QString::fromUtf8(c).contains(text)) {
                EXPECT_TRUE(found.isEmpty()) << "twice: " << text.toStdString();
                found = c;
            }
        }
        return found;
    }
    QString nameWith(const QString& text)
    {
        // The name of the first matching card on the server, or an empty string.
        for (const QString& n : server->cardNames(book))
            if (QString::fromUtf8(cardText(n)).contains(text)) return n;
        return {};
    }
    // Changes a card on the server as another client: a line replaced.
    void editThere(const QString& name, const QByteArray& from, const QByteArray& to)
    {
        const Reply r = server->getCard(book, name);
        ASSERT_EQ(r.status, 200);
        QByteArray body = r.body;
        ASSERT_TRUE(body.contains(from)) << body.toStdString();
        // QByteArray::replace changes every occurrence, so callers pass text that occurs once in
        // the card.
        body.replace(from, to);
        // The write is conditional on the ETag just read, like a well-behaved second client.
        ASSERT_GE(server->putCard(book, name, body, r.etag), 200);
    }

    std::unique_ptr<DavServer> server;
    QUrl book;
    LocalTable here;
    davsync::VCardMapping mapping;
    ScriptedUi ui;
};

TEST_P(SyncTest, FirstSyncCarriesBothWaysAndASecondFindsNothingToDo)
{
    const long mine = here.add({{Name, QStringLiteral("Müller")},
                                {Vorname, QStringLiteral("Jörg")},
                                {Tel, QStringLiteral("0221 1234")},
                                {Ort, QStringLiteral("Köln")}});
    const long foreign = here.add({{Name, QStringLiteral("Schulz")}});
    here.setRes1(foreign, QStringLiteral("Text eines anderen Programms"));
    // A card on the server with a cell number, to check it is mapped into the Handy field.
    ASSERT_EQ(server->putCard(book, "b1.vcf", vcard("b-1", "Brandt", "Anna", "TEL;TYPE=CELL:0171 555\r\n")), 201);

    const SyncReport first = sync();
    // Both local records went up and the server's card came down.
    EXPECT_EQ(first.uploaded, 2);
    EXPECT_EQ(first.downloaded, 1);

    const QByteArray card = cardWith(QStringLiteral("Müller"));
    // The Tel field goes up as a home voice number.
    EXPECT_TRUE(card.contains("TEL;TYPE=home,voice:0221 1234")) << card.toStdString();
    EXPECT_TRUE(card.contains("Köln"));
    EXPECT_EQ(server->cardNames(book).size(), 3);
    // Names are first name, a space and the surname, so the record with no first name starts with
    // a space.
    EXPECT_EQ(here.names(),
              (QStringList{QStringLiteral(" Schulz"), QStringLiteral("Anna Brandt"), QStringLiteral("Jörg Müller")}));
    const long brandt = here.recNoOf(QStringLiteral("Brandt"));
    EXPECT_EQ(here.text(brandt, Handy), QStringLiteral("0171 555"));
    // UIDs: in RES1 where it was empty; another program's RES1 text stays.
    EXPECT_EQ(here.res1(brandt), QStringLiteral("b-1"));
    EXPECT_TRUE(card.contains(("UID:" + here.res1(mine)).toUtf8()));
    // A RES1 holding another program's text is left alone, and that text never reaches the
    // record's card.
    EXPECT_EQ(here.res1(foreign), QStringLiteral("Text eines anderen Programms"));
    EXPECT_FALSE(cardWith(QStringLiteral("Schulz")).contains("anderen Programms"));

    const QByteArray stateBefore = [&] {
        QFile f(QString::fromStdString(here.statePath()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const SyncReport second = sync();
    // A second run with nothing changed on either side moves and deletes nothing.
    EXPECT_EQ(second.uploaded + second.downloaded + second.deletedHere + second.deletedThere, 0);
    EXPECT_EQ(server->cardNames(book).size(), 3);
    EXPECT_EQ(here.names().size(), 3);
    EXPECT_FALSE(stateBefore.isEmpty());
}

// Different fields changed on each side merge without a question, and both sides end with both
// changes.
TEST_P(SyncTest, ChangesOfDifferentFieldsOnBothSidesAreMerged)
{
    const long r =
        here.add({{Name, QStringLiteral("Meier")}, {Tel, QStringLiteral("111")}, {Ort, QStringLiteral("Bonn")}});
    sync();
    const QString name = nameWith(QStringLiteral("Meier"));
    here.set(r, Tel, QStringLiteral("222"));
    editThere(name, "Bonn", "Berlin");

    const SyncReport report = sync();
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(report.conflicts, 0);
    EXPECT_EQ(here.text(r, Ort), QStringLiteral("Berlin"));
    EXPECT_EQ(here.text(r, Tel), QStringLiteral("222"));
    const QByteArray card = cardText(name);
    EXPECT_TRUE(card.contains("Berlin")) << card.toStdString();
    EXPECT_TRUE(card.contains(":222\r\n")) << card.toStdString();
}

// Tel changed on both sides makes a conflict, while Ort changed only here is merged. Each case
// answers the single question differently. Both keeps the local value on both sides and stores the
// server's in Zusatz as "Telefon: 444".
TEST_P(SyncTest, TheSameFieldChangedOnBothSidesIsAskedOnceAndEndsAsAnswered)
{
    struct Case {
        Resolution answer;
        const char* here;
        const char* there;
        const char* zusatz;
    };
    const Case cases[] = {{Resolution::Local, "333", "333", ""},
                          {Resolution::Server, "444", "444", ""},
                          {Resolution::Both, "333", "333", "Telefon: 444"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString who = QStringLiteral("Konflikt%1").arg(++n);
        const long r = here.add({{Name, who}, {Tel, QStringLiteral("111")}, {Ort, QStringLiteral("Bonn")}});
        sync();
        const QString name = nameWith(who);
        here.set(r, Tel, QStringLiteral("333"));
        here.set(r, Ort, QStringLiteral("Bad Godesberg"));
        // The match includes the colon and CRLF so that only the whole value 111 is replaced.
        editThere(name, ":111\r\n", ":444\r\n");

        ui.asked.clear();
        ui.answers = {c.answer};
        sync();
        ASSERT_EQ(ui.asked.size(), 1);
        // The question lists only the Tel field.
        EXPECT_EQ(ui.asked[0].fields, QList<int>{Tel});
        EXPECT_EQ(here.text(r, Tel), QString::fromLatin1(c.here));
        EXPECT_EQ(here.text(r, Zusatz), QString::fromLatin1(c.zusatz));
        EXPECT_EQ(here.text(r, Ort), QStringLiteral("Bad Godesberg")); // merged, not asked
        const QByteArray card = cardText(name);
        EXPECT_TRUE(card.contains(QByteArray(":") + c.there + "\r\n")) << card.toStdString();
        EXPECT_TRUE(card.contains("Bad Godesberg"));
        // Settled: the next sync asks nothing and changes nothing.
        ui.asked.clear();
        const SyncReport again = sync();
        EXPECT_TRUE(ui.asked.isEmpty());
        EXPECT_EQ(again.uploaded + again.downloaded, 0);
    }
}

// Four records cover the four cases: deleted here, deleted there, deleted here but changed there,
// and deleted there but changed here. A deletion wins only when the other side left the address
// unchanged. Otherwise the address is kept and counted in kept.
TEST_P(SyncTest, DeletionsReachTheOtherSideUnlessTheOtherSideChangedTheAddress)
{
    const long goneHere = here.add({{Name, QStringLiteral("HierWeg")}});
    const long goneThere = here.add({{Name, QStringLiteral("DortWeg")}});
    const long goneHereChangedThere =
        here.add({{Name, QStringLiteral("HierWegDortNeu")}, {Ort, QStringLiteral("Alt")}});
    const long goneThereChangedHere =
        here.add({{Name, QStringLiteral("DortWegHierNeu")}, {Ort, QStringLiteral("Alt")}});
    sync();
    // The N: prefix and the semicolon are needed because HierWeg and DortWeg are also the start of
    // longer names in this test.
    const QString hereWeg = nameWith(QStringLiteral("N:HierWeg;"));
    const QString dortWeg = nameWith(QStringLiteral("N:DortWeg;"));
    const QString dortWegHierNeu = nameWith(QStringLiteral("DortWegHierNeu"));
    const QString hierWegDortNeu = nameWith(QStringLiteral("HierWegDortNeu"));

    here.remove(goneHere);
    ASSERT_EQ(server->deleteCard(book, dortWeg) / 100, 2);
    here.remove(goneHereChangedThere);
    editThere(hierWegDortNeu, "Alt", "Neu");
    ASSERT_EQ(server->deleteCard(book, dortWegHierNeu) / 100, 2);
    here.set(goneThereChangedHere, Ort, QStringLiteral("Neu"));

    const SyncReport report = sync();
    // One deletion goes each way, and the two deletions that meet a change are undone, which makes
    // kept 2.
    EXPECT_EQ(report.deletedThere, 1);
    EXPECT_EQ(report.deletedHere, 1);
    EXPECT_EQ(report.kept, 2);

    const QStringList names = server->cardNames(book);
    EXPECT_FALSE(names.contains(hereWeg));
    EXPECT_FALSE(here.live(goneThere)); // marked deleted here
    // Deleted here, changed there: back here with the server's change.
    const long back = here.recNoOf(QStringLiteral("HierWegDortNeu"));
    ASSERT_GT(back, 0);
    EXPECT_EQ(here.text(back, Ort), QStringLiteral("Neu"));
    // Deleted there, changed here: on the server again with this change.
    EXPECT_TRUE(cardWith(QStringLiteral("DortWegHierNeu")).contains("Neu"));
    // The two restored addresses are all that is left on the server.
    EXPECT_EQ(server->cardNames(book).size(), 2);

    const SyncReport again = sync();
    // Once everything is settled, a further run counts nothing at all, kept included.
    EXPECT_EQ(again.uploaded + again.downloaded + again.deletedHere + again.deletedThere + again.kept, 0);
}

// Records 1 to 4 are Anton, Berta, Caesar and Dora. After these runs only Caesar is live, and
// Dora's deletion has not yet reached the server.
TEST_P(SyncTest, AfterTheCleanUpDeletionsReachTheServerAndNothingDeletedThereComesBack)
{
    const long a = here.add({{Name, QStringLiteral("Anton")}});
    const long b = here.add({{Name, QStringLiteral("Berta")}});
    here.add({{Name, QStringLiteral("Caesar")}, {Ort, QStringLiteral("Alt")}});
    sync();
    here.remove(a);
    ASSERT_EQ(server->deleteCard(book, nameWith(QStringLiteral("N:Berta;"))) / 100, 2);
    sync(); // Anton's card goes; Berta is marked deleted here
    EXPECT_FALSE(here.live(b));
    const long d = here.add({{Name, QStringLiteral("Dora")}});
    sync();
    here.remove(d); // deleted here, the server not told yet

    // The clean-up as the main window does it: the numbers before the pack,
    // the pack, the state renumbered.
    here.t.close();
    // The pack runs on an exclusively opened table. The live numbers are taken before it because
    // the pack changes them. Here the list is {3}, so Caesar becomes record 1 and the other state
    // entries drop to 0.
    here.t.setExclusive(true);
    here.t.open();
    const std::vector<long> live = davsync::liveRecordNumbers(here.t);
    ASSERT_TRUE(here.t.pack().ok());
    davsync::renumberStateFile(here.statePath(), live);
    here.t.close();
    here.t.setExclusive(false);
    here.t.open();
    const long c = here.recNoOf(QStringLiteral("Caesar"));
    ASSERT_EQ(c, 1);
    here.set(c, Ort, QStringLiteral("Neu"));

    // The sync after the clean-up must delete Dora's card on the server, must not bring back
    // Berta, and must carry Caesar's new Ort up.
    sync();
    EXPECT_EQ(here.names(), QStringList{QStringLiteral(" Caesar")});
    EXPECT_EQ(server->cardNames(book).size(), 1);
    EXPECT_TRUE(cardWith(QStringLiteral("Caesar")).contains("Neu"));
}

TEST_P(SyncTest, PropertiesTheTableCannotHoldSurviveAnEditHere)
{
    // Properties outside the table's fields: an organisation, a second e-mail, a private X-
    // property and a photo, plus a cell number the table can hold.
    const QByteArray extra = "ORG:Beispiel GmbH\r\n"
                             "EMAIL;TYPE=work:erste@example.org\r\n"
                             "EMAIL;TYPE=home:zweite@example.org\r\n"
                             "X-SPITZNAME:Kalle\r\n"
                             "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBD\r\n"
                             "TEL;TYPE=CELL:0171 1\r\n";
    ASSERT_EQ(server->putCard(book, "k.vcf", vcard("k-1", "Kaiser", "Karl", extra)), 201);
    sync();
    const long r = here.recNoOf(QStringLiteral("Kaiser"));
    ASSERT_GT(r, 0);
    // Of the two e-mails, the first one fills the EMail field.
    EXPECT_EQ(here.text(r, EMail), QStringLiteral("erste@example.org"));
    here.set(r, Handy, QStringLiteral("0171 2"));
    sync();

    const QByteArray card = cardText(QStringLiteral("k.vcf"));
    for (const char* line : {"ORG:Beispiel GmbH", "EMAIL;TYPE=home:zweite@example.org", "X-SPITZNAME:Kalle",
                             "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBD", "UID:k-1"})
        EXPECT_TRUE(card.contains(line)) << line << "\n" << card.toStdString();
    EXPECT_TRUE(card.contains("0171 2"));
    // The edited cell number replaces the old one, while every other line survives the local edit.
    EXPECT_FALSE(card.contains("0171 1"));
    EXPECT_FALSE(card.contains("zweite@example.org;")) << "the import's additions went into NOTE";
}

TEST_P(SyncTest, AWrongPasswordChangesNothing)
{
    if (server->kind() == DavServer::Kind::Xandikos) GTEST_SKIP() << "Xandikos checks no password";
    here.add({{Name, QStringLiteral("Meier")}});
    try {
        sync(QStringLiteral("falsch"));
        FAIL();
    } catch (const SyncError& e) {
        EXPECT_EQ(e.kind(), SyncError::Kind::Auth);
    }
    // The failed run wrote no UID into RES1, saved no state file and uploaded nothing.
    EXPECT_EQ(here.res1(here.recNoOf(QStringLiteral("Meier"))), QString());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(here.statePath())));
    EXPECT_TRUE(server->cardNames(book).isEmpty());
}

TEST_P(SyncTest, AServerKilledMidSyncAndRestartedIsCaughtUpWithoutDoubles)
{
    // 30 local records and 10 server cards, so a complete sync must end with 40 on both sides.
    for (int i = 0; i < 30; ++i) here.add({{Name, QStringLiteral("Hier%1").arg(i)}});
    for (int i = 0; i < 10; ++i)
        server->putCard(book, QStringLiteral("d%1.vcf").arg(i),
                        vcard(QStringLiteral("d-%1").arg(i), QStringLiteral("Dort%1").arg(i), {}));
    bool killed = false;
    EXPECT_THROW(sync(QStringLiteral("geheim"), 1000,
                      [&](int step) {
                          // The server is killed once, at step 12, and the run must then end in a
                          // SyncError.
                          if (step == 12 && !killed) {
                              killed = true;
                              server->kill();
                          }
                      }),
                 SyncError);
    ASSERT_TRUE(killed);
    ASSERT_TRUE(server->start()) << server->log().toStdString();
    // After the restart one run catches up. The counts of exactly 40 show no card or record was
    // created twice.
    sync();
    EXPECT_EQ(server->cardNames(book).size(), 40);
    EXPECT_EQ(here.names().size(), 40);
    const SyncReport again = sync();
    EXPECT_EQ(again.uploaded + again.downloaded, 0);
}

// A kill of this program: nothing after the step happens, not even the
// state's save, which the long interval puts off to the end.
struct Killed {};

TEST_P(SyncTest, AKillOfTheClientMidSyncResumesWithoutDoubles)
{
    // 20 local records and 10 server cards, so a finished sync leaves 30 on each side.
    for (int i = 0; i < 20; ++i) here.add({{Name, QStringLiteral("Hier%1").arg(i)}});
    for (int i = 0; i < 10; ++i)
        server->putCard(book, QStringLiteral("d%1.vcf").arg(i),
                        vcard(QStringLiteral("d-%1").arg(i), QStringLiteral("Dort%1").arg(i), {}));
    // Two interrupted runs, the first stopped at step 25 and the second at step 5, before a full
    // run resumes.
    for (int killAt : {25, 5}) {
        SCOPED_TRACE(killAt);
        EXPECT_THROW(sync(QStringLiteral("geheim"), 1000000,
                          [&](int step) {
                              if (step == killAt) throw Killed{};
                          }),
                     Killed);
        // The table's cancel is called after each interrupted run, before the next run starts.
        here.t.cancel();
    }
    sync();
    EXPECT_EQ(server->cardNames(book).size(), 30);
    EXPECT_EQ(here.names().size(), 30);
    const SyncReport again = sync();
    EXPECT_EQ(again.uploaded + again.downloaded, 0);
}

TEST_P(SyncTest, AThousandCardsGoUpAndStay)
{
    // Names are zero-padded to four digits, Name0000 to Name0999, and the Tel values run from
    // 100000 to 100999.
    for (int i = 0; i < 1000; ++i)
        here.add(
            {{Name, QStringLiteral("Name%1").arg(i, 4, 10, QLatin1Char('0'))}, {Tel, QString::number(100000 + i)}});
    const SyncReport first = sync();
    EXPECT_EQ(first.uploaded, 1000);
    EXPECT_EQ(server->cardNames(book).size(), 1000);
    const SyncReport again = sync();
    // After 1000 uploads, a second run must find nothing to move either way.
    EXPECT_EQ(again.uploaded + again.downloaded, 0);
}

TEST_P(SyncTest, ASecondRealClientVdirsyncerMeetsThisTable)
{
    // The second client keeps one card file per UID in its own folder. Its run syncs that folder
    // with the same book.
    VdirSyncer other(*server, book);
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    auto readFile = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Its card goes up and reaches this table; this table's address goes
    // the other way.
    writeFile(other.card(QStringLiteral("v-1")),
              vcard("v-1", "Vogel", "Vera", "TEL;TYPE=CELL:0170 1\r\nORG:Vogelwarte\r\n"));
    ASSERT_TRUE(other.run()) << other.log().toStdString();
    // The second client's card is on the server before this table's first sync, so that run both
    // downloads it and uploads this record.
    const long mine = here.add({{Name, QStringLiteral("Meier")}, {Tel, QStringLiteral("111")}});
    const SyncReport first = sync();
    EXPECT_EQ(first.downloaded, 1);
    EXPECT_EQ(first.uploaded, 1);
    const long vera = here.recNoOf(QStringLiteral("Vogel"));
    ASSERT_GT(vera, 0);
    EXPECT_EQ(here.text(vera, Handy), QStringLiteral("0170 1"));

    here.set(vera, Ort, QStringLiteral("Bremen"));
    sync();
    ASSERT_TRUE(other.run()) << other.log().toStdString();
    // The other client stores this record's card under the UID this table wrote into RES1.
    const QString meierFile = other.card(here.res1(mine));
    EXPECT_TRUE(readFile(meierFile).contains("TEL;TYPE=home,voice:111")) << readFile(meierFile).toStdString();
    const QByteArray veraThere = readFile(other.card(QStringLiteral("v-1")));
    EXPECT_TRUE(veraThere.contains("Bremen")) << veraThere.toStdString();
    EXPECT_TRUE(veraThere.contains("ORG:Vogelwarte"));

    // Its change and its deletion reach this table.
    QByteArray changed = veraThere;
    changed.replace("0170 1", "0170 2");
    writeFile(other.card(QStringLiteral("v-1")), changed);
    // Removing the file makes the other client delete the card on the server, which this table
    // must then take as a deletion here.
    ASSERT_TRUE(QFile::remove(meierFile));
    ASSERT_TRUE(other.run()) << other.log().toStdString();
    const SyncReport back = sync();
    EXPECT_EQ(back.downloaded, 1);
    EXPECT_EQ(back.deletedHere, 1);
    EXPECT_EQ(here.text(vera, Handy), QStringLiteral("0170 2"));
    // The other client's new cell number arrives, while the Ort set here earlier stays.
    EXPECT_EQ(here.text(vera, Ort), QStringLiteral("Bremen"));
    EXPECT_FALSE(here.live(mine));
}

// Runs every sync test once per server kind, with the kind's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Servers, SyncTest, ::testing::Values(DavServer::Kind::Radicale, DavServer::Kind::Xandikos),
                         [](const auto& info) {
                             return info.param == DavServer::Kind::Radicale ? "Radicale" : "Xandikos";
                         });

} // namespace
