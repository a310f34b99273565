// The services' storage on a scratch SQLite file: schema and migration,
// batches stored once across a reopen, push messages, the report.

#include "ServiceStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace services;

namespace {

// Runs ServiceStore against a real SQLite file in a scratch directory, calling the store directly
// and passing in the times it works with. The fixture makes the directory and path; test bodies
// open the store there, some of them more than once. Persistence tests close the store by leaving
// a block and open the same path again, so what they read next has to come from disk. Two helpers
// build events and the parameter JSON of a finished game, whose averages the report test checks
// against hand-worked figures.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
// 2026-12-20 12:00 UTC.
constexpr std::int64_t kNoon = 1797768000000LL;

// Stores are locals of the test bodies, so they are closed before TearDown deletes the directory
// under them.
class ScratchDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir =
            std::filesystem::temp_directory_path() / ("services_store_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run leaves its directory behind and a later process can get the same pid; an
        // old database found here would no longer count as a new file.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "services.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A lower version leaves the file at that older schema, which gives the migration test its
    // starting point. Failure is an EXPECT because gtest's ASSERT macros need a function returning
    // void.
    std::unique_ptr<ServiceStore> open(int version = ServiceStore::kSchemaVersion)
    {
        std::string error;
        auto s = ServiceStore::open(path, error, version);
        EXPECT_TRUE(s) << error;
        return s;
    }

    static StoredEvent event(const std::string &name, std::int64_t t, const std::string &params = "[]")
    {
        return {name, t, params};
    }

    std::filesystem::path dir;
    std::string path;
};

// Builds the params the report reads for GameFinished. multiplayer is the text "true" or "false",
// not a JSON boolean, and category is a text that itself holds a JSON list, hence the escaped
// quotes. game goes in unescaped, so it must contain no quote or backslash. Whole times print
// without a point (60.0 becomes 60, 90.5 stays), so the report meets both forms.
std::string finished(const std::string &game, bool multi, int players, int viewed, double time)
{
    std::ostringstream o;
    o << R"([{"name":"gameName","type":"text","value":")" << game << R"("},)"
      << R"({"name":"multiplayer","type":"text","value":")" << (multi ? "true" : "false") << R"("},)"
      << R"({"name":"players","type":"int","value":)" << players << "},"
      << R"({"name":"gameTime","type":"real","value":)" << time << "},"
      << R"({"name":"category","type":"text","value":"[\"friends\"]"},)"
      << R"({"name":"cardsNumber","type":"int","value":40},)"
      << R"({"name":"viewedCards","type":"int","value":)" << viewed << "}]";
    return o.str();
}

} // namespace

TEST_F(ScratchDb, NewFileGetsTheLatestSchemaInWalMode)
{
    auto store = open();
    EXPECT_EQ(store->schemaVersion(), ServiceStore::kSchemaVersion);
    EXPECT_EQ(store->journalMode(), "wal");
}

TEST_F(ScratchDb, MigrationKeepsDevicesAndEventsOfTheOlderSchema)
{
    DeviceIdentity id;
    {
        // Device and event are written under schema 1; leaving the block closes the file, so the
        // next open finds an old database to migrate.
        auto v1 = open(1);
        ASSERT_EQ(v1->schemaVersion(), 1);
        id = v1->createDevice(kNoon);
        EXPECT_EQ(v1->storeBatch(id.device, "b1", {event("ButtonClick", kNoon)}, kNoon).stored, 1);
    }
    auto latest = open();
    EXPECT_EQ(latest->schemaVersion(), ServiceStore::kSchemaVersion);
    EXPECT_EQ(latest->deviceForToken(id.token), id.device);
    EXPECT_EQ(latest->eventCount(), 1);
    // What the migration added works on the old rows.
    EXPECT_TRUE(latest->registerPush(id.device, kNoon));
}

TEST_F(ScratchDb, DatabaseOfANewerServerIsRefused)
{
    // Creates a complete database and closes it at once, so the raw handle below edits a file the
    // store no longer holds.
    open().reset();
    // A later server migrated it further.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // user_version is the integer SQLite keeps in the file header for the application's use; 99
    // stands for a schema above kSchemaVersion.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string error;
    EXPECT_FALSE(ServiceStore::open(path, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(ScratchDb, RepeatedBatchIsStoredOnceAcrossAReopen)
{
    DeviceIdentity a, b;
    {
        auto store = open();
        a = store->createDevice(kNoon);
        b = store->createDevice(kNoon);
        const std::vector<StoredEvent> two{event("PlayButton", kNoon), event("RVAsk", kNoon)};
        EXPECT_EQ(store->storeBatch(a.device, "batch-1", two, kNoon).stored, 2);
        // A repeat is not an error: it comes back with duplicate set and stored at 0.
        const BatchResult again = store->storeBatch(a.device, "batch-1", two, kNoon);
        EXPECT_TRUE(again.duplicate);
        EXPECT_EQ(again.stored, 0);
        // The same id from another device is another batch.
        EXPECT_EQ(store->storeBatch(b.device, "batch-1", two, kNoon).stored, 2);
    }
    auto reopened = open();
    // This repeat carries one event instead of two and still counts as a duplicate, so device and
    // batch id decide, not the content. The total stays 2 + 2 = 4.
    EXPECT_TRUE(reopened->storeBatch(a.device, "batch-1", {event("PlayButton", kNoon)}, kNoon).duplicate);
    EXPECT_EQ(reopened->eventCount(), 4);

    // Grouped into one transaction: a batch sent twice in the same group
    // (a retry racing its first try) is stored once too.
    const std::vector<BatchInput> group{{a.device, "batch-2", {event("A", kNoon)}},
                                        {b.device, "batch-2", {event("A", kNoon), event("B", kNoon)}},
                                        {a.device, "batch-2", {event("A", kNoon)}}};
    const auto results = reopened->storeBatches(group, kNoon);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].stored, 1);
    EXPECT_EQ(results[1].stored, 2);
    // The third entry repeats the first within the same call, so the check must also see what the
    // group itself has just added: 4 + 1 + 2 + 0 = 7 events.
    EXPECT_TRUE(results[2].duplicate);
    EXPECT_EQ(reopened->eventCount(), 7);
}

TEST_F(ScratchDb, CredentialsAreKeptOnlyAsDigests)
{
    DeviceIdentity id;
    std::string registration;
    {
        auto store = open();
        id = store->createDevice(kNoon);
        registration = store->registerPush(id.device, kNoon)->token;
        EXPECT_EQ(store->deviceForToken(id.token), id.device);
        EXPECT_EQ(store->deviceForRegistration(registration), id.device);
        // The two credentials are not interchangeable: a push registration finds no device through
        // deviceForToken.
        EXPECT_FALSE(store->deviceForToken(registration));
        EXPECT_FALSE(store->deviceForToken(id.token + "0"));
        // The device id is stored in plain form, so it must not give away the start of the token.
        EXPECT_NE(id.device, id.token.substr(0, id.device.size()));
    }
    std::string all;
    // Runs after the store is closed and reads whatever files are in the directory, so a remaining
    // -wal file would be searched too.
    for (const auto &f : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(f.path(), std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Finding the plain device id proves that the scan saw real content; without it, the two
    // searches below would also pass on empty input.
    EXPECT_NE(all.find(id.device), std::string::npos) << "the scan reads the files";
    EXPECT_EQ(all.find(id.token), std::string::npos);
    EXPECT_EQ(all.find(registration), std::string::npos);
}

TEST_F(ScratchDb, PushMessagesReachTheirTargetsAfterTheRegistrationCursor)
{
    auto store = open();
    const auto a = store->createDevice(kNoon);
    const auto b = store->createDevice(kNoon);
    const std::int64_t before = store->addPushMessage("operator", "old", "", std::nullopt, kNoon);
    const auto regA = store->registerPush(a.device, kNoon);
    ASSERT_TRUE(regA);
    // Registration starts at the newest message, so "old" is not delivered to a device that
    // registers after it.
    EXPECT_EQ(regA->cursor, before);
    const std::int64_t all = store->addPushMessage("operator", "to all", "hello", std::nullopt, kNoon);
    const std::int64_t onlyB = store->addPushMessage("operator", "to b", "", b.device, kNoon);

    // Returns messages with an id above the cursor that are addressed to everyone or to this
    // device, so a gets "to all" but not "to b".
    const auto forA = store->messagesFor(a.device, regA->cursor, 10);
    ASSERT_EQ(forA.size(), 1u);
    EXPECT_EQ(forA[0].id, all);
    EXPECT_EQ(forA[0].title, "to all");
    EXPECT_EQ(forA[0].body, "hello");
    EXPECT_EQ(forA[0].sender, "operator");
    // b has no push registration here and can still be queried; from the same cursor it gets both
    // messages, oldest first.
    const auto forB = store->messagesFor(b.device, before, 10);
    ASSERT_EQ(forB.size(), 2u);
    EXPECT_EQ(forB[1].id, onlyB);
    EXPECT_TRUE(store->messagesFor(a.device, all, 10).empty());

    // A new registration replaces the old credential.
    const auto again = store->registerPush(a.device, kNoon);
    EXPECT_FALSE(store->deviceForRegistration(regA->token));
    EXPECT_EQ(store->deviceForRegistration(again->token), a.device);
    EXPECT_FALSE(store->registerPush("no-such-device", kNoon));
}

TEST_F(ScratchDb, ReportCountsEventsPerNamePerDayAndSummarisesFinishedGames)
{
    auto store = open();
    const auto a = store->createDevice(kNoon);
    const auto b = store->createDevice(kNoon);
    // Ten days back is 2026-12-10, before the window that opens on 2026-12-13, so this click must
    // be missing from perDay.
    store->storeBatch(a.device, "old", {event("ButtonClick", kNoon - 10 * kDay)}, kNoon);
    store->storeBatch(a.device, "a1",
                      {event("ButtonClick", kNoon - kDay), event("ButtonClick", kNoon - kDay),
                       event("GameFinished", kNoon, finished("NHIE", false, 1, 5, 60.0))},
                      kNoon);
    store->storeBatch(b.device, "b1",
                      {event("ButtonClick", kNoon), event("GameFinished", kNoon, finished("NHIE", true, 3, 11, 120.0)),
                       event("GameFinished", kNoon, finished("MLT", true, 4, 8, 90.5))},
                      kNoon);

    const Report r = store->report(kNoon - 7 * kDay);
    EXPECT_EQ(r.sinceDay, "2026-12-13");
    EXPECT_EQ(r.devices, 2);
    // Rows are ordered by day, then name, and add up over devices: the 3 GameFinished events are
    // one from a and two from b.
    ASSERT_EQ(r.perDay.size(), 3u);
    EXPECT_EQ(r.perDay[0].day, "2026-12-19");
    EXPECT_EQ(r.perDay[0].name, "ButtonClick");
    EXPECT_EQ(r.perDay[0].events, 2);
    EXPECT_EQ(r.perDay[1].day, "2026-12-20");
    EXPECT_EQ(r.perDay[1].name, "ButtonClick");
    EXPECT_EQ(r.perDay[1].events, 1);
    EXPECT_EQ(r.perDay[2].name, "GameFinished");
    EXPECT_EQ(r.perDay[2].events, 3);

    // Games are grouped and sorted by name. NHIE averages (1 + 3) / 2 = 2 players, (5 + 11) / 2 =
    // 8 viewed cards and a game time of (60 + 120) / 2 = 90; one of its two games was multiplayer.
    ASSERT_EQ(r.games.size(), 2u);
    EXPECT_EQ(r.games[0].gameName, "MLT");
    EXPECT_EQ(r.games[1].gameName, "NHIE");
    EXPECT_EQ(r.games[1].games, 2);
    EXPECT_EQ(r.games[1].multiplayer, 1);
    EXPECT_DOUBLE_EQ(r.games[1].averagePlayers, 2.0);
    EXPECT_DOUBLE_EQ(r.games[1].averageViewedCards, 8.0);
    EXPECT_DOUBLE_EQ(r.games[1].averageGameTime, 90.0);
    EXPECT_DOUBLE_EQ(r.games[1].averageCardsNumber, 40.0);

    const std::string text = formatReport(r);
    EXPECT_NE(text.find("2026-12-19  ButtonClick"), std::string::npos) << text;
    EXPECT_NE(text.find("total: 3 game(s)"), std::string::npos) << text;
}

TEST(UtcDay, DaysChangeAtMidnightUtc)
{
    EXPECT_EQ(utcDay(kNoon), "2026-12-20");
    // Noon plus twelve hours less one millisecond is 23:59:59.999, still the 20th; the next
    // millisecond is midnight and belongs to the 21st.
    EXPECT_EQ(utcDay(kNoon + 12 * 3600 * 1000 - 1), "2026-12-20");
    EXPECT_EQ(utcDay(kNoon + 12 * 3600 * 1000), "2026-12-21");
    EXPECT_EQ(utcDay(0), "1970-01-01");
}
