// The client following the server's redirects, over a scripted transport:
// which server it opens, what it sends there, and where following stops.

#include "ClientHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace roomtest;
namespace wire = roomservice::wire;

// A transport the test plays the server on: every opening is recorded with
// its address and what the client sent through it.
class ScriptedClient : public RoomClientBase {
public:
    using RoomClientBase::RoomClientBase;

    // One attempt to reach a server. The generation is the client's own number for it and has to
    // be handed back with each transport event.
    struct Opening {
        std::string url;
        std::uint64_t generation = 0;
        std::vector<wire::Message> sent;
        bool closed = false;
    };

    // Packs the frames into one transport message on the newest opening, so there must have been
    // an opening before this is called.
    void serverSends(const std::vector<wire::Message> &frames)
    {
        std::string bytes;
        for (const auto &f : frames) {
            wire::appendFrame(bytes, f);
        }
        transportMessage(openings.back().generation, bytes);
    }
    void opened() { transportOpened(openings.back().generation); }
    void lost(DisconnectCause cause) { transportClosed(openings.back().generation, cause); }

    // Oldest first. The events a test plays and the bytes the client sends both go to the last
    // entry, so an earlier one stays as it was when the client moved on.
    std::vector<Opening> openings;

protected:
    void openTransport(const ConnectSettings &settings, std::uint64_t generation) override
    {
        openings.push_back(Opening{settings.serverUrl, generation, {}, false});
    }
    void sendTransport(std::string bytes) override
    {
        std::vector<wire::Message> decoded;
        ASSERT_TRUE(wire::decodeMessage(bytes, decoded));
        for (auto &m : decoded) {
            openings.back().sent.push_back(std::move(m));
        }
    }
    void closeTransport() override { openings.back().closed = true; }
};

// The reply that puts the client in a room. Its token "tok" is what a later rejoin must present.
wire::Joined joined(const std::string &room)
{
    return wire::Joined{room, 1, 1, 10, 1000, "tok", {wire::PlayerInfo{1, "me", true, {}}}};
}

class ClientRedirects : public ::testing::Test {
protected:
    ClientRedirects()
    {
        // The lambda looks up device when it runs, not when it is made. It has to, because the
        // client is built first and the Device that owns the queue only afterwards.
        auto c =
            std::make_unique<ScriptedClient>([this](engine::FrameQueue::Task t) { device->queue.post(std::move(t)); });
        // Kept as a plain pointer before ownership moves into the Device; it is valid only as long
        // as that Device lives.
        client = c.get();
        device = std::make_unique<Device>(std::move(c));
    }

    // Runs the tasks the client has posted, so tests call it after playing a server or transport
    // event and before looking at the outcome.
    void pump() { device->queue.drain(); }

    // Connected to the first server, welcomed.
    void connectTo(const std::string &url)
    {
        ConnectSettings s;
        s.serverUrl = url;
        s.appId = "test-app";
        s.gameVersion = "1.0";
        client->connect(s);
        client->opened();
        pump();
        client->serverSends({wire::Welcome{}});
        pump();
        ASSERT_TRUE(device->saw("connected"));
    }

    // Connected to url and in room "sala", created with a one-second seat hold.
    void createSalaOn(const std::string &url)
    {
        connectTo(url);
        RoomOptions o;
        o.playerTtlMs = 1000;
        client->createRoom("sala", o);
        client->serverSends({joined("sala")});
        pump();
    }

    // Welcomes the client on its newest opening.
    void welcomeOnNewest()
    {
        client->opened();
        pump();
        client->serverSends({wire::Welcome{}});
        pump();
    }

    ScriptedClient *client = nullptr;
    std::unique_ptr<Device> device;
};

TEST_F(ClientRedirects, ACreateOrJoinIsSentAgainWhereTheRedirectSays)
{
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "create" : "join");
        // Destroys the previous round's Device and its client, so both rounds start with no
        // openings and no events. The client pointer dangles until it is set again below.
        device = nullptr;
        auto c =
            std::make_unique<ScriptedClient>([this](engine::FrameQueue::Task t) { device->queue.post(std::move(t)); });
        client = c.get();
        device = std::make_unique<Device>(std::move(c));
        connectTo("ws://a/");
        create ? client->createRoom("sala") : client->joinRoom("sala");
        const wire::RoomOp op = create ? wire::RoomOp::Create : wire::RoomOp::Join;
        client->serverSends({wire::Redirect{op, "ws://b/", "sala"}});
        pump();
        // A rename asked for on the way waits for the new server's welcome.
        client->setNickname("moved");
        ASSERT_EQ(client->openings.size(), 2u);
        EXPECT_TRUE(client->openings[0].closed) << "the first server is left";
        EXPECT_EQ(client->openings[1].url, "ws://b/");
        EXPECT_EQ(client->serverUrl(), "ws://b/");
        // Still true though the new server has not welcomed the client yet: the move is hidden
        // from the game.
        EXPECT_TRUE(client->isConnected());
        welcomeOnNewest();

        const auto &sent = client->openings[1].sent;
        // Exactly three, in this order: the greeting, the repeated request, then the rename that
        // was held back.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_TRUE(std::holds_alternative<wire::Hello>(sent[0]));
        if (create) {
            const auto &m = std::get<wire::CreateRoom>(sent[1]);
            EXPECT_EQ(m.room, "sala");
            EXPECT_EQ(m.redirects, 1u) << "so the second server does not place it elsewhere again";
        } else {
            EXPECT_EQ(std::get<wire::JoinRoom>(sent[1]).room, "sala");
        }
        EXPECT_EQ(std::get<wire::SetNickname>(sent[2]).nickname, "moved");

        client->serverSends({joined("sala")});
        pump();
        EXPECT_TRUE(client->inRoom());
        // The game saw one connection and one join, nothing of the move.
        EXPECT_EQ(device->events, (std::vector<std::string>{"connected", "joined"}));
    }
}

TEST_F(ClientRedirects, FollowingStopsAfterAFewAndStaleRedirectsAreIgnored)
{
    connectTo("ws://a/");
    // Not asked for anything: ignored.
    client->serverSends({wire::Redirect{wire::RoomOp::Join, "ws://b/", "sala"}});
    pump();
    EXPECT_EQ(client->openings.size(), 1u);

    client->joinRoom("sala");
    // For another kind of request than the one in flight: ignored.
    client->serverSends({wire::Redirect{wire::RoomOp::Create, "ws://b/", "sala"}});
    pump();
    EXPECT_EQ(client->openings.size(), 1u);

    // The two ignored redirects above used up none of the allowance, so the full number is still
    // followed. Each round welcomes the client so that it repeats its join, which the next
    // redirect then answers.
    for (int i = 0; i < RoomClientBase::kMaxRedirects; ++i) {
        client->serverSends({wire::Redirect{wire::RoomOp::Join, "ws://s" + std::to_string(i) + "/", "sala"}});
        pump();
        welcomeOnNewest();
    }
    // The first server plus one opening for each redirect followed.
    EXPECT_EQ(client->openings.size(), 1u + RoomClientBase::kMaxRedirects);
    client->serverSends({wire::Redirect{wire::RoomOp::Join, "ws://again/", "sala"}});
    pump();
    EXPECT_EQ(client->openings.size(), 1u + RoomClientBase::kMaxRedirects) << "no further server opened";
    EXPECT_TRUE(device->saw("joinFailed:" + std::to_string(RoomClientBase::kTooManyRedirects) + ":Too many redirects"));
    // Only the join has failed; the client stays connected to the last server it reached.
    EXPECT_TRUE(client->isConnected());
}

TEST_F(ClientRedirects, ARoomServerThatCannotBeReachedAgainIsReportedAsLost)
{
    createSalaOn("ws://a/");
    ASSERT_TRUE(client->inRoom());

    struct Case {
        DisconnectCause reconnect;
        const char *reported;
    };
    // Refused outright: the server is gone. Anything else keeps the loss's own cause.
    for (const Case c : {Case{DisconnectCause::ConnectFailed, "disconnected:ServerLost"},
                         Case{DisconnectCause::ServerTimeout, "disconnected:ConnectionLost"}}) {
        SCOPED_TRACE(c.reported);
        // The first round ends with the seat lost, so the second has to create the room again.
        if (!client->inRoom()) {
            createSalaOn("ws://a/");
        }
        // Without this, events left from an earlier step could satisfy the checks below.
        device->events.clear();
        client->lost(DisconnectCause::ConnectionLost);
        pump();
        ASSERT_EQ(client->openings.back().url, "ws://a/") << "the reconnect goes to the room's server";
        // Ends the reconnect attempt before it was ever opened, with the cause under test.
        client->lost(c.reconnect);
        pump();
        EXPECT_TRUE(device->saw(c.reported)) << ::testing::PrintToString(device->events);
        EXPECT_TRUE(device->saw("gap:0:0:seatLost"));
    }
}

TEST_F(ClientRedirects, ARejoinRedirectedOnTheWayBackKeepsTheSeat)
{
    createSalaOn("ws://a/");
    client->lost(DisconnectCause::ConnectionLost);
    pump();
    welcomeOnNewest();
    // After the welcome the client asks for its old seat by itself; the test requested nothing.
    ASSERT_TRUE(std::holds_alternative<wire::Rejoin>(client->openings.back().sent.back()));
    client->serverSends({wire::Redirect{wire::RoomOp::Rejoin, "ws://b/", "sala"}});
    pump();
    ASSERT_EQ(client->openings.back().url, "ws://b/");
    welcomeOnNewest();
    // The second server gets the token that the first one issued, which is how the seat is kept
    // across the move.
    const auto &rejoin = std::get<wire::Rejoin>(client->openings.back().sent.back());
    EXPECT_EQ(rejoin.token, "tok");
    client->serverSends({wire::Rejoined{1, 0, 0}});
    pump();
    EXPECT_TRUE(client->inRoom());
    // Counts as one reconnection although two openings were needed, the second because of the
    // redirect.
    EXPECT_EQ(client->reconnections(), 1u);
    EXPECT_EQ(device->count("disconnected"), 0u);
}

} // namespace
