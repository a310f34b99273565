// Chat votes end to end: a host and two guests in a room of the in-memory
// hub (the room logic and wire encoding of the server), the host's chat
// client on the local chat server over loopback. Chat lines go in; the same
// counts show on every device by the next broadcast, a chat that drops and
// comes back keeps every vote that arrived, and the chat goes with the scene.

#include "StreamFixture.h"

#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "LocalChatServer.h"
#include "tests/room_play/RoomPlayFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace {

using namespace stream_test;
using room_play_test::RoomPlayFixture;
using testing_support::TestDevice;

class StreamRoom : public RoomPlayFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(chatServer.listen(QHostAddress::LocalHost, 0));
        enter(*host, "sala", "Ana", true);
        enter(*guest1, "sala", "Bia", false);
        enter(*guest2, "sala", "Caio", false);
    }

    // Every device opens the game scene; the host typed the channel.
    template <class G>
    void play(const char *game, int scene)
    {
        int i = 0;
        for (TestDevice *d : {host, guest1, guest2}) {
            SceneSetup s;
            s.game = game;
            s.scene = scene;
            s.chatPort = chatServer.port();
            s.channel = d == host ? QStringLiteral("canal_da_ana") : QString();
            // The flag as each device's own hub starts it; the host's answer
            // reaches the guests through the hub's calls.
            s.twitch = d == host;
            // In a room, the scene plays over the room connection by itself.
            G *g = openScene<G>(*d, nullptr, s);
            ASSERT_NE(g, nullptr) << i;
            ASSERT_TRUE(g->ownsRoom()) << i;
            games.push_back(g);
            ++i;
        }
        // Guests learn the host's flag; the host joins the channel.
        ASSERT_TRUE(run([&] {
            return chatServer.joinedCount(QStringLiteral("canal_da_ana")) == 1 &&
                   games[0]->streamChat()->status() == StreamChat::Status::Joined;
        }));
    }

    // Network events (chat sockets) and frames of every device together,
    // until the condition holds or a wall-clock deadline passes.
    bool run(const std::function<bool()> &condition, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stepAll();
        }
        return true;
    }
    void say(const char *login, const char *text)
    {
        chatServer.say(QStringLiteral("canal_da_ana"), {QString::fromLatin1(login), QString::fromUtf8(text)});
        ++said;
    }
    // Waits until the host has every line said so far, then one broadcast.
    void deliverAndBroadcast()
    {
        ASSERT_TRUE(run([&] { return games[0]->streamChat()->delivered() >= said; })) << "chat lines lost";
        advanceAll(1.05);
    }

    fakechat::LocalChatServer chatServer;
    TestDevice *host = &addDevice(QStringLiteral("host"));
    TestDevice *guest1 = &addDevice(QStringLiteral("guest1"));
    TestDevice *guest2 = &addDevice(QStringLiteral("guest2"));
    std::vector<SimpleGameBase *> games;
    quint64 said = 0;
};

TEST_F(StreamRoom, NhieCountsReachEveryDeviceByTheNextBroadcast)
{
    play<NHIE>("NHIEGame", kNhieScene);
    for (SimpleGameBase *g : games) {
        EXPECT_TRUE(g->streamOn()) << "every device follows the host's flag";
        EXPECT_TRUE(g->playerRows()->rows().at(0).streamPlayer) << "the audience row first";
    }
    struct Line {
        const char *login, *text;
    };
    const Line lines[] = {
        {"kaka", "#hype"},  {"ursula", "#euja"},  {"rafa", "#EUJA"},    {"sofia", "#eununca"}, {"ursula", "#euja"},
        {"quel", "#euja "}, {"nina", "#eununca"}, {"quel", "#eununca"}, {"theo", "euja"},      {"kaka", "#euja"},
    };
    for (const Line &l : lines) {
        say(l.login, l.text);
    }
    deliverAndBroadcast();
    // ursula, rafa, kaka: I have; sofia, nina, quel: I never.
    for (SimpleGameBase *g : games) {
        auto *n = static_cast<NHIE *>(g);
        EXPECT_EQ(n->audience()->haveNumber(), QStringLiteral("3")) << n->device()->name().toStdString();
        EXPECT_EQ(n->audience()->neverNumber(), QStringLiteral("3")) << n->device()->name().toStdString();
    }

    // The chat drops mid-round and comes back: the votes that arrived stay,
    // the chatters who voted still cannot vote again, and new votes count.
    chatServer.dropAll();
    ASSERT_TRUE(run([&] { return games[0]->streamChat()->status() == StreamChat::Status::Reconnecting; }));
    ASSERT_TRUE(run([&] {
        return games[0]->streamChat()->status() == StreamChat::Status::Joined &&
               chatServer.joinedCount(QStringLiteral("canal_da_ana")) == 1;
    }));
    said = games[0]->streamChat()->delivered();
    say("ursula", "#eununca");
    say("vini", "#eununca");
    deliverAndBroadcast();
    for (SimpleGameBase *g : games) {
        auto *n = static_cast<NHIE *>(g);
        EXPECT_EQ(n->audience()->haveNumber(), QStringLiteral("3")) << n->device()->name().toStdString();
        EXPECT_EQ(n->audience()->neverNumber(), QStringLiteral("4")) << n->device()->name().toStdString();
    }

    // The scene closes: the host leaves the channel.
    ASSERT_TRUE(host->loadScene(0));
    ASSERT_TRUE(run([&] { return chatServer.joinedCount(QStringLiteral("canal_da_ana")) == 0; }));
}

TEST_F(StreamRoom, MltChatVotesReachEveryDevicesRows)
{
    play<MLT>("MLTGame", kMltScene);
    // Every device knows the room's players from the game scene's calls.
    advanceAll(0.5);
    for (SimpleGameBase *g : games) {
        ASSERT_EQ(g->players().size(), 3) << g->device()->name().toStdString();
    }
    say("a", "#bia");
    say("b", "#BIA");
    say("c", "#caio");
    say("d", "#ana!");
    say("e", "#Ana");
    say("a", "#ana");
    deliverAndBroadcast();
    const int bia = conn(*guest1).localPlayer()->actor;
    const int caio = conn(*guest2).localPlayer()->actor;
    const int ana = conn(*host).localPlayer()->actor;
    for (SimpleGameBase *g : games) {
        auto *m = static_cast<MLT *>(g);
        SCOPED_TRACE(m->device()->name().toStdString());
        EXPECT_EQ(m->streamVotesOf(bia), 2);
        EXPECT_EQ(m->streamVotesOf(caio), 1);
        EXPECT_EQ(m->streamVotesOf(ana), 1);
        // Bia's row: 2 chat votes of 4 in the round, plus one possible vote
        // per player (3).
        for (const auto &r : m->playerRows()->rows()) {
            if (r.playerID == bia) {
                EXPECT_EQ(r.votes, 2);
                EXPECT_DOUBLE_EQ(r.barTargetValue, 2.0 / 7.0);
            }
        }
    }
}

TEST_F(StreamRoom, OnlyTheHostMaySendTheCounts)
{
    play<NHIE>("NHIEGame", kNhieScene);
    advanceAll(0.2);
    const auto refusedBefore = conn(*guest2).refusedCalls();
    // A guest forges counts for the others.
    const std::vector<engine::room::Value> counts{std::int32_t{99}, std::int32_t{0}};
    ASSERT_TRUE(
        conn(*guest1).client().call(ViewIds::GameScene, "UpdateStreamAnswer", engine::room::Target::Others, counts));
    advanceAll(0.2);
    EXPECT_GT(conn(*guest2).refusedCalls(), refusedBefore);
    EXPECT_EQ(static_cast<NHIE *>(games[2])->audience()->haveNumber(), QStringLiteral("0"));
}

} // namespace
