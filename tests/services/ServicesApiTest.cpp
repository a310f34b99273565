// The services' endpoints without the HTTP layer: credentials, bad payloads,
// the operator switch, the remote config file and push, on a scratch file.

#include "ServicesApi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace services;
using nlohmann::json;

namespace {

// Calls ServicesApi::handle with a method, target, authorization and body, then checks the status,
// the answer and what reached the store. The fixture puts the store and the config file in one
// scratch directory and builds the api over them with a fixed clock, small limits and a log kept
// in a vector. Device tests sign in through the API to get their credential, while operator calls
// use the key given to build. Answers feed later calls: a registration and its cursor, for
// example, are what the push test polls with.
constexpr std::int64_t kNoon = 1797768000000LL; // 2026-12-20 12:00 UTC

class Api : public ::testing::Test {
protected:
    void SetUp() override { build(std::string("op-key-") + std::to_string(::getpid())); }
    void TearDown() override
    {
        // The api was built over the store, so it goes first; the store then closes its database
        // before the directory is deleted.
        api.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }

    // A test can call this again to change the operator key: the api and store from SetUp are
    // dropped and the directory starts empty. logLines is kept.
    void build(const std::string &operatorKey)
    {
        api.reset();
        store.reset();
        dir =
            std::filesystem::temp_directory_path() / ("services_api_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string error;
        store = ServiceStore::open((dir / "services.db").string(), error);
        ASSERT_TRUE(store) << error;
        configPath = (dir / "remote-config.json").string();
        config = std::make_unique<ConfigFile>(configPath);
        key = operatorKey;
        ApiLimits limits;
        // Small limits that tests can cross cheaply: 9000 bytes of padding, a sixth event, or a
        // 600-character value.
        limits.maxBodyBytes = 8192;
        limits.maxEventsPerBatch = 5;
        limits.maxEventBytes = 512;
        // With the clock fixed at kNoon, the day shown in the report does not depend on when the
        // test runs.
        api = std::make_unique<ServicesApi>(
            *store, *config, key, limits, [] { return kNoon; },
            [this](const std::string &l) { logLines.push_back(l); });
    }

    // target comes without the prefix and may carry a query. An empty token sends an empty
    // authorization string, not "Bearer " with nothing after it.
    ApiResponse call(const std::string &method, const std::string &target, const std::string &token = {},
                     const std::string &body = {})
    {
        return api->handle({method, std::string(ServicesApi::kPrefix) + target,
                            token.empty() ? std::string() : "Bearer " + token, body});
    }

    // at and get throw when a field is missing or not a string, so a malformed answer fails the
    // calling test here.
    DeviceIdentity signIn()
    {
        const ApiResponse r = call("POST", "signin");
        EXPECT_EQ(r.status, 200) << r.body;
        const json j = json::parse(r.body);
        return {j.at("device").get<std::string>(), j.at("token").get<std::string>()};
    }

    static std::string event(const std::string &name, const std::string &params = "[]")
    {
        return R"({"event":")" + name + R"(","time":)" + std::to_string(kNoon) + R"(,"params":)" + params + "}";
    }
    // Events are pasted in as they are, which lets a test put 42 where an object belongs.
    static std::string batch(const std::string &id, const std::vector<std::string> &events)
    {
        std::string list;
        for (const auto &e : events) {
            list += (list.empty() ? "" : ",") + e;
        }
        return R"({"batch":")" + id + R"(","events":[)" + list + "]}";
    }

    void writeConfig(const std::string &text)
    {
        // Replaced the way editors and deploy scripts do: a new file renamed over.
        const std::string tmp = configPath + ".tmp";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the rename. Both names are in one directory, so a reader finds the old
        // text or the new one, not a half-written file.
        std::ofstream(tmp) << text;
        std::filesystem::rename(tmp, configPath);
    }

    std::filesystem::path dir;
    std::string configPath;
    std::string key;
    std::unique_ptr<ServiceStore> store;
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<ServicesApi> api;
    std::vector<std::string> logLines;
};

} // namespace

TEST_F(Api, SignInGivesEachDeviceItsOwnRandomIdentity)
{
    const auto a = signIn();
    const auto b = signIn();
    EXPECT_NE(a.device, b.device);
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(a.device.size(), 32u);
    EXPECT_EQ(a.token.size(), 64u);
    // The path exists but takes POST, hence 405 rather than 404.
    EXPECT_EQ(call("GET", "signin").status, 405);
}

TEST_F(Api, DeviceEndpointsNeedTheDeviceCredential)
{
    const auto id = signIn();
    struct Case {
        const char *method;
        const char *target;
        std::string token;
    };
    const std::string body = batch("b1", {event("ButtonClick")});
    // Covers no token, made-up tokens, the device id used as a token, and the device token on the
    // endpoint that wants the push registration.
    for (const Case &c :
         {Case{"POST", "events", ""}, Case{"POST", "events", "nope"}, Case{"POST", "events", id.device},
          Case{"GET", "config", ""}, Case{"POST", "push/register", "x"}, Case{"GET", "push/messages", id.token}}) {
        const ApiResponse r = call(c.method, c.target, c.token, body);
        EXPECT_EQ(r.status, 401) << c.target << " with '" << c.token << "': " << r.body;
        EXPECT_EQ(r.body.find(id.token), std::string::npos);
    }
    EXPECT_EQ(store->eventCount(), 0);
    // The same body is now accepted, so the refused event posts above failed on the credential and
    // not on the payload.
    EXPECT_EQ(call("POST", "events", id.token, body).status, 200);
    EXPECT_EQ(call("GET", "nothing-here", id.token).status, 404);
}

TEST_F(Api, BadPayloadsGetAClear4xxAndStoreNothing)
{
    const auto id = signIn();
    struct Case {
        std::string name;
        std::string body;
        int status;
        std::string says;
    };
    const std::string big(9000, 'x');
    // 413 stands for both size rules, too many events and too many bytes. 422 means that the batch
    // itself was well formed but none of its events was usable.
    const std::vector<Case> cases{
        {"not JSON", R"({"batch":"b1","events":[)", 400, "not JSON"},
        {"no batch id", R"({"events":[]})", 400, "batch"},
        {"batch id with a quote", R"({"batch":"a'b","events":[]})", 400, "batch"},
        {"events not a list", R"({"batch":"b1","events":{}})", 400, "events"},
        {"too many events", batch("b1", std::vector<std::string>(6, event("A"))), 413, "more than 5"},
        {"body too large", R"({"batch":"b1","events":[],"pad":")" + big + "\"}", 413, "body over"},
        {"every event bad", batch("b1", {"42", R"({"event":"A"})"}), 422, "no event"},
    };
    for (const Case &c : cases) {
        const ApiResponse r = call("POST", "events", id.token, c.body);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        // With exceptions turned off, parse returns a discarded value for bad JSON, so the check
        // below fails with the case's name instead of a throw ending the loop.
        const json j = json::parse(r.body, nullptr, false);
        ASSERT_TRUE(j.is_object()) << c.name;
        EXPECT_NE(j.value("error", "").find(c.says), std::string::npos) << c.name << ": " << r.body;
    }
    EXPECT_EQ(store->eventCount(), 0);
}

TEST_F(Api, BadEventsAreRejectedOneByOneAndTheRestOfTheBatchIsStored)
{
    const auto id = signIn();
    const std::string tooBig = R"([{"name":"category","type":"text","value":")" + std::string(600, 'c') + "\"}]";
    // By position: 0 and 4 are good, 1 has a space in its name, 2 declares an int but sends the
    // text "3", and 3 is over the 512-byte event limit.
    const std::vector<std::string> events{
        event("PlayButton", R"([{"name":"players","type":"int","value":3}])"),        event("Bad Name"),
        event("RVAsk", R"([{"name":"players","type":"int","value":"3"}])"),           event("Huge", tooBig),
        event("GameFinished", R"([{"name":"gameTime","type":"real","value":12.5}])"),
    };
    const ApiResponse r = call("POST", "events", id.token, batch("mixed", events));
    ASSERT_EQ(r.status, 200) << r.body;
    const json j = json::parse(r.body);
    EXPECT_EQ(j["stored"], 2);
    EXPECT_EQ(j["duplicate"], false);
    ASSERT_EQ(j["rejected"].size(), 3u);
    // index is the position in the batch as it was sent, counting the accepted events too, so the
    // client can match a rejection to its own list.
    EXPECT_EQ(j["rejected"][0]["index"], 1);
    EXPECT_EQ(j["rejected"][1]["index"], 2);
    EXPECT_NE(j["rejected"][1]["error"].get<std::string>().find("players"), std::string::npos);
    EXPECT_EQ(j["rejected"][2]["index"], 3);
    EXPECT_EQ(store->eventCount(), 2);

    // Sent again (the answer was lost): recognised, nothing added.
    const json again = json::parse(call("POST", "events", id.token, batch("mixed", events)).body);
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["stored"], 0);
    EXPECT_EQ(store->eventCount(), 2);
}

TEST_F(Api, OperatorEndpointsAreOffWithoutACredentialInTheSettings)
{
    // Replaces the api from SetUp with one whose operator key is empty, which turns the operator
    // endpoints off.
    build("");
    for (const auto &[method, target] : {std::pair{"POST", "operator/push"}, std::pair{"GET", "operator/report"}}) {
        const ApiResponse r = call(method, target, "", R"({"title":"hi"})");
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_NE(r.body.find("off"), std::string::npos) << r.body;
        // Not even an empty credential opens them.
        EXPECT_EQ(call(method, target, " ", R"({"title":"hi"})").status, 404);
    }
    // An id of 0 means that no message has been stored, so none of the pushes above got through.
    EXPECT_EQ(store->lastMessageId(), 0);
}

TEST_F(Api, OperatorEndpointsRefuseAWrongCredential)
{
    const auto device = signIn();
    // The last two are near misses, the key with a character added and the key without its first
    // one, so matching on just a part of the key would be noticed.
    for (const std::string &wrong : {std::string(), device.token, key + "x", key.substr(1)}) {
        EXPECT_EQ(call("POST", "operator/push", wrong, R"({"title":"hi"})").status, 401) << wrong;
        EXPECT_EQ(call("GET", "operator/report", wrong).status, 401) << wrong;
    }
    EXPECT_EQ(store->lastMessageId(), 0);
    for (const auto &l : logLines) {
        // One of the refused credentials contains the whole key, so logging what the caller sent
        // would fail here as well.
        EXPECT_EQ(l.find(key), std::string::npos) << l;
    }
}

TEST_F(Api, OperatorReportGivesTheTextReport)
{
    const auto id = signIn();
    call("POST", "events", id.token, batch("b", {event("ButtonClick"), event("ButtonClick")}));
    const ApiResponse r = call("GET", "operator/report?since=7d", key);
    ASSERT_EQ(r.status, 200) << r.body;
    // The trailing space keeps a longer name that begins with ButtonClick from matching. Reading
    // the row with >> skips the padding, so column widths can change without breaking the test.
    const auto line = r.body.find("2026-12-20  ButtonClick ");
    ASSERT_NE(line, std::string::npos) << r.body;
    std::istringstream row(r.body.substr(line, r.body.find('\n', line) - line));
    std::string day, name;
    int count = 0;
    row >> day >> name >> count;
    EXPECT_EQ(count, 2) << r.body;
    EXPECT_EQ(call("GET", "operator/report?since=forever", key).status, 400);
}

TEST_F(Api, PushMessageReachesARegisteredDeviceOnce)
{
    const auto id = signIn();
    // Sent before the device registers, so its id is not above the cursor and the poll below must
    // leave it out.
    call("POST", "operator/push", key, R"({"title":"before","body":"not for you"})");
    const ApiResponse reg = call("POST", "push/register", id.token);
    ASSERT_EQ(reg.status, 200) << reg.body;
    const json r = json::parse(reg.body);
    const std::string registration = r["registration"];
    const std::int64_t cursor = r["cursor"];

    const ApiResponse sent = call("POST", "operator/push", key, R"({"title":"New cards","body":"Try MLT"})");
    ASSERT_EQ(sent.status, 200) << sent.body;
    // The message id is a JSON string while the cursor is a number; the conversion here throws if
    // the id turns into a number.
    const std::string messageId = json::parse(sent.body)["id"];

    const ApiResponse polled = call("GET", "push/messages?after=" + std::to_string(cursor), registration);
    ASSERT_EQ(polled.status, 200) << polled.body;
    const json p = json::parse(polled.body);
    ASSERT_EQ(p["messages"].size(), 1u);
    EXPECT_EQ(p["messages"][0]["id"], messageId);
    EXPECT_EQ(p["messages"][0]["sender"], "operator");
    EXPECT_EQ(p["messages"][0]["title"], "New cards");
    EXPECT_EQ(p["messages"][0]["body"], "Try MLT");
    // The poll hands back a new cursor, and asking again from it gives nothing. Single delivery
    // therefore depends on the client carrying the cursor forward.
    const std::int64_t next = p["cursor"];
    EXPECT_TRUE(
        json::parse(call("GET", "push/messages?after=" + std::to_string(next), registration).body)["messages"].empty());
    // The device credential is not the push credential.
    EXPECT_EQ(call("GET", "push/messages", id.token).status, 401);
    EXPECT_EQ(call("GET", "push/messages?after=x1", registration).status, 400);
}

TEST_F(Api, OperatorPushChecksItsMessage)
{
    struct Case {
        std::string body;
        int status;
    };
    // The long body makes a request of 5011 bytes, under maxBodyBytes (8192), so its 413 comes
    // from a tighter limit; it also lacks a title, yet the size is what gets reported. No device
    // "abc" has signed in, and a push addressed to it is still accepted.
    for (const Case &c :
         {Case{"nope", 400}, Case{"{}", 400}, Case{R"({"title":"t","device":7})", 400},
          Case{R"({"body":")" + std::string(5000, 'b') + "\"}", 413}, Case{R"({"title":"t","device":"abc"})", 200}}) {
        EXPECT_EQ(call("POST", "operator/push", key, c.body).status, c.status) << c.body.substr(0, 40);
    }
}

TEST_F(Api, RemoteConfigIsReadAgainWhenTheFileChanges)
{
    const auto id = signIn();
    // Goes through the endpoint each time, so a changed file has to show up in the next answer
    // without a reload call.
    auto values = [&] {
        const ApiResponse r = call("GET", "config", id.token);
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body);
    };
    EXPECT_TRUE(values()["values"].empty()) << "no file yet: no values";

    writeConfig(R"({"RV_REWARD_CARD_NUMBER": 3, "MULTIPLAYER_COMPATIBILITY_VERSION": 2})");
    const json first = values();
    EXPECT_EQ(first["values"]["RV_REWARD_CARD_NUMBER"], 3);
    EXPECT_EQ(first["values"]["MULTIPLAYER_COMPATIBILITY_VERSION"], 2);

    writeConfig(R"({"RV_REWARD_CARD_NUMBER": 5})");
    const json second = values();
    EXPECT_EQ(second["values"]["RV_REWARD_CARD_NUMBER"], 5);
    // A new file replaces the values as a whole: a name it leaves out is gone, not carried over
    // from the file before.
    EXPECT_FALSE(second["values"].contains("MULTIPLAYER_COMPATIBILITY_VERSION"));
    EXPECT_NE(second["version"], first["version"]);

    // A broken edit keeps the last good values and tells the operator why.
    for (const char *broken : {R"({"RV_REWARD_CARD_NUMBER": )", R"([1, 2])", R"({"A": {"nested": 1}})"}) {
        writeConfig(broken);
        // The three edits are cut-off JSON, valid JSON that is not an object, and an object with a
        // nested value. 5 comes from the last good file.
        EXPECT_EQ(values()["values"]["RV_REWARD_CARD_NUMBER"], 5) << broken;
        ASSERT_FALSE(logLines.empty());
        EXPECT_NE(logLines.back().find("remote-config.json"), std::string::npos) << logLines.back();
    }
}

TEST(ApiHelpers, DurationsAndQueryValues)
{
    struct Case {
        const char *text;
        std::optional<std::int64_t> ms;
    };
    // 7d is 7 * 86400000 = 604800000 ms. The refused texts lack the number or the unit, carry a
    // minus sign, use an unknown unit or are empty; they give nullopt, which stays distinct from a
    // duration of 0.
    for (const Case &c :
         {Case{"7d", 7LL * 86400000}, Case{"24h", 24LL * 3600000}, Case{"90m", 90LL * 60000}, Case{"d", std::nullopt},
          Case{"7", std::nullopt}, Case{"-1d", std::nullopt}, Case{"7w", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(parseDuration(c.text), c.ms) << c.text;
    }
    EXPECT_EQ(queryValue("after=3&since=7d", "since"), "7d");
    EXPECT_EQ(queryValue("after=3&since=7d", "after"), "3");
    // Names are compared whole, so xafter does not answer for after, and a name that is absent
    // gives an empty string.
    EXPECT_EQ(queryValue("xafter=3", "after"), "");
    EXPECT_EQ(queryValue("", "after"), "");
}
