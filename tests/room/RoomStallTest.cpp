// Delivery through a network that stalls: one device reaches the server
// through a proxy that pauses its connection, in one direction or both,
// while both devices keep calling each other. Every call must arrive once,
// in order, or, when the stall outlasts the seat's time-to-live, the game
// must be told by a deliveryGap event.

#include "ClientHarness.h"
#include "StallProxy.h"

namespace roomtest {
namespace {

struct StallCase {
    const char *label;
    StallProxy::Direction direction;
    int pauseMs;
    std::uint32_t ttlMs;
    bool seatKept;
};

class RoomStall : public ::testing::TestWithParam<StallCase> {};

// The numbers of "call:<method>:from<actor>:<n>" events, in arrival order.
std::vector<int> numbersOf(const Device &d, const std::string &method, int actor)
{
    std::vector<int> out;
    const std::string prefix = "call:" + method + ":from" + std::to_string(actor) + ":";
    for (const auto &e : d.matching(prefix)) {
        out.push_back(std::stoi(e.substr(prefix.size())));
    }
    return out;
}

std::vector<int> upTo(int n)
{
    std::vector<int> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] = i;
    }
    return out;
}

TEST_P(RoomStall, EveryCallArrivesOnceInOrderOrTheGapIsNamed)
{
    const auto &c = GetParam();
    World world(EnvKind::Server);
    ASSERT_TRUE(world.ready());
    StallProxy proxy(world.server().port());
    Device &a = world.device("Ana");
    Device &b = world.device("Bia");
    ASSERT_TRUE(world.create(a, "sala", RoomOptions{4, c.ttlMs}));
    auto viaProxy = world.settings();
    viaProxy.serverUrl = "ws://127.0.0.1:" + std::to_string(proxy.port()) + "/";
    ASSERT_TRUE(world.connect(b, viaProxy));
    ASSERT_TRUE(b.client->joinRoom("sala"));
    ASSERT_TRUE(world.waitFor([&] { return b.client->inRoom() && a.client->players().size() == 2; }));

    // Both call every 20 ms; the stall starts after 200 ms and calling goes
    // on for a second after it ends.
    QElapsedTimer clock;
    clock.start();
    int sentA = 0;
    int sentB = 0;
    bool paused = false;
    const int callingMs = 200 + c.pauseMs + 1000;
    world.waitFor(
        [&] {
            const qint64 t = clock.elapsed();
            if (!paused && t >= 200) {
                proxy.pause(c.direction, c.pauseMs);
                paused = true;
            }
            while (sentA * 20 < t && t < callingMs) {
                if (!a.client->call(1, "A", Target::Others, {std::int32_t{sentA}})) {
                    break;
                }
                ++sentA;
            }
            while (b.client->inRoom() && sentB * 20 < t && t < callingMs) {
                if (!b.client->call(1, "B", Target::Others, {std::int32_t{sentB}})) {
                    break;
                }
                ++sentB;
            }
            return t >= callingMs;
        },
        callingMs + 2000);
    ASSERT_GT(sentA, c.pauseMs / 20);

    if (c.seatKept) {
        ASSERT_TRUE(world.waitFor(
            [&] {
                return numbersOf(a, "B", 2).size() >= static_cast<std::size_t>(sentB) &&
                       numbersOf(b, "A", 1).size() >= static_cast<std::size_t>(sentA);
            },
            15000))
            << "A got " << numbersOf(a, "B", 2).size() << "/" << sentB << ", B got " << numbersOf(b, "A", 1).size()
            << "/" << sentA;
        world.settle();
        EXPECT_EQ(numbersOf(a, "B", 2), upTo(sentB)) << "B's calls at A: once each, in order";
        EXPECT_EQ(numbersOf(b, "A", 1), upTo(sentA)) << "A's calls at B: once each, in order";
        EXPECT_EQ(b.count("gap:"), 0u);
        EXPECT_EQ(b.count("disconnected"), 0u);
        EXPECT_EQ(a.count("left:"), 0u) << "nobody saw B go";
        EXPECT_TRUE(b.client->inRoom());
    } else {
        ASSERT_TRUE(world.waitFor([&] { return b.count("disconnected") == 1; }, 15000));
        const auto gaps = b.matching("gap:");
        ASSERT_EQ(gaps.size(), 1u) << "the loss is named";
        EXPECT_NE(gaps[0].find(":seatLost"), std::string::npos) << gaps[0];
        EXPECT_TRUE(world.waitFor([&] { return a.saw("left:2"); }));
        // What did arrive came once, in order.
        const auto got = numbersOf(a, "B", 2);
        EXPECT_EQ(got, upTo(static_cast<int>(got.size())));
    }
    EXPECT_TRUE(a.client->inRoom());
}

INSTANTIATE_TEST_SUITE_P(Pauses, RoomStall,
                         ::testing::Values(StallCase{"both_1s", StallProxy::Both, 1000, 20000, true},
                                           StallCase{"both_3s", StallProxy::Both, 3000, 20000, true},
                                           StallCase{"both_4500ms", StallProxy::Both, 4500, 20000, true},
                                           StallCase{"upstream_3s", StallProxy::Up, 3000, 20000, true},
                                           StallCase{"downstream_4500ms", StallProxy::Down, 4500, 20000, true},
                                           StallCase{"both_6s_past_the_ttl", StallProxy::Both, 6000, 1000, false}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace roomtest
