// kontaktei-cli anrufer and geburtstage, run as the real program on a table
// made through the engine.
#include "tests/table/table_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace kt_test;

// Each test starts from a fresh folder holding three addresses. Becker's birthday is set to
// today's day and month in 1980, so "geburtstage 1" always lists her whatever day the test runs
// on. Huber and Zander have no GEBDAT, so they never appear in that list.
class Cli : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        auto t = makeTable(dir / "Kontaktei.dbf", addressLayout());
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char today[32];
        // tm_mon counts from 0, hence the +1. On 7 March this gives "07.03.1980".
        std::snprintf(today, sizeof today, "%02d.%02d.1980", tm.tm_mday, tm.tm_mon + 1);
        addRecord(*t, {{"NAME", "Becker"},
                       {"VORNAME", "Anna"},
                       {"ORT", "Berlin"},
                       {"TEL", "030 / 123 45 67"},
                       {"GEBDAT", today}});
        addRecord(*t, {{"NAME", "Huber"}, {"VORNAME", "Sepp"}, {"HANDY", "0664 1234567"}, {"LAND", "Österreich"}});
        addRecord(*t, {{"NAME", "Zander"}, {"VORNAME", "Jörg"}, {"TELDIENST", "+49 30 1234567"}});
        t->close();
        // Because the birthday is today, the age is just the difference of years. In 2026, tm_year
        // is 126, so 126 + 1900 - 1980 = 46.
        age = tm.tm_year + 1900 - 1980;
    }
    std::string cli(const std::string& args, int* status)
    {
        // Appending 2>&1 sends error text into the compared output too, so an unexpected message
        // makes the string checks fail.
        return run(std::string(KT_CLI) + " --dir " + quote(dir.path.string()) + " " + args + " 2>&1", status);
    }
    int age = 0;
};

TEST_F(Cli, CallerByNumber)
{
    int status = -1;
    // The query's spelling matches neither stored spelling, yet both Becker's TEL and Zander's
    // TELDIENST are found. Each hit is one tab-separated line with the phone fields in fixed
    // columns, left empty where the record has none.
    EXPECT_EQ(cli("anrufer '0049 (30) 1234567'", &status), "Anna Becker\tBerlin\t030 / 123 45 67\t\t\t\n"
                                                           "Jörg Zander\t\t\t\t+49 30 1234567\t\n");
    EXPECT_EQ(status, 0);
    // Huber's LAND is Österreich, so his 0664 number matches the +43 query.
    EXPECT_EQ(cli("anrufer +436641234567", &status), "Sepp Huber\t\t\t0664 1234567\t\t\n");
    EXPECT_EQ(status, 0);
    // A number found nowhere prints nothing and exits with status 1. A missing argument exits with
    // 2.
    EXPECT_EQ(cli("anrufer '030 7654321'", &status), "");
    EXPECT_EQ(status, 1);
    cli("anrufer", &status);
    EXPECT_EQ(status, 2);
}

TEST_F(Cli, ComingBirthdays)
{
    int status = -1;
    // The first ten characters are the date, which depends on the run day, so they are dropped
    // before comparing.
    EXPECT_EQ(cli("geburtstage 1", &status).substr(10),
              "\tAnna Becker\t" + std::to_string(age) + "\t030 / 123 45 67\n");
    EXPECT_EQ(status, 0);
    // A day count that is not a number is refused with status 2.
    cli("geburtstage null", &status);
    EXPECT_EQ(status, 2);
}

} // namespace
