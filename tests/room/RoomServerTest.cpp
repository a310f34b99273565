// What only the network server has: its HTTP endpoints and its heartbeat.

#include "ClientHarness.h"

#include <QTcpSocket>

#include <signal.h>

namespace roomtest {
namespace {

// Sends one blocking GET and returns the raw reply: status line, headers and body together.
// Because the request asks for Connection: close, the read loop normally ends when the server
// closes the socket; otherwise it ends after 3 s without data and returns whatever arrived,
// possibly nothing. The text "no connection" holds no status code, so callers that search for one
// simply don't find it.
std::string httpGet(int port, const std::string &path)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    if (!socket.waitForConnected(3000)) {
        return "no connection";
    }
    socket.write(
        QByteArray::fromStdString("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    QByteArray reply;
    while (socket.waitForReadyRead(3000)) {
        reply += socket.readAll();
    }
    return reply.toStdString();
}

// A peer that completes the handshake, says hello, joins, then goes silent:
// it never answers the server's pings.
class SilentPeer {
public:
    // Performs the WebSocket upgrade by hand and blocks until the answer is known. Only a 101
    // status counts as success, so a plain HTTP refusal such as 503 yields false, as does a failed
    // connection or a timeout.
    bool open(int port)
    {
        m_socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
        if (!m_socket.waitForConnected(3000)) {
            return false;
        }
        m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray reply;
        // The response headers may arrive in several pieces, so they are gathered until the blank
        // line that ends them.
        while (!reply.contains("\r\n\r\n") && m_socket.waitForReadyRead(3000)) {
            reply += m_socket.readAll();
        }
        return reply.startsWith("HTTP/1.1 101");
    }

    void sendFrame(const roomservice::wire::Message &m)
    {
        const std::string payload = roomservice::wire::encodeFrame(m);
        QByteArray frame;
        // 0x82 marks a final, binary frame. The next byte joins the mask bit, which clients must
        // set, with a 7-bit length. Lengths 126 and 127 announce an extended length field, so this
        // form holds only for payloads up to 125 bytes: a 20-byte payload gives 0x94.
        frame.append(static_cast<char>(0x82));
        frame.append(static_cast<char>(0x80 | payload.size())); // short payloads only
        frame.append(QByteArray(4, '\0'));                      // a zero mask leaves the payload as is
        frame.append(payload.data(), static_cast<qsizetype>(payload.size()));
        m_socket.write(frame);
        m_socket.flush();
    }

    // This class never closes the socket itself, so after a successful open() an unconnected state
    // means the connection ended from outside. Before open() it is true as well.
    bool closedByServer() { return m_socket.state() == QAbstractSocket::UnconnectedState; }

private:
    QTcpSocket m_socket;
};

TEST(RoomServer, HealthAndMetricsReportTheRooms)
{
    World world(EnvKind::Server);
    ASSERT_TRUE(world.ready());
    Device &a = world.device("Ana");
    Device &b = world.device("Bia");
    ASSERT_TRUE(world.create(a, "sala"));
    ASSERT_TRUE(world.join(b, "sala"));
    const int port = world.server().port();

    const std::string health = httpGet(port, "/health");
    EXPECT_NE(health.find("200 OK"), std::string::npos) << health;
    // The blank line in the pattern ties "ok" to the start of the body, so the "OK" of the status
    // line can't satisfy it.
    EXPECT_NE(health.find("\r\n\r\nok"), std::string::npos) << health;

    const std::string metrics = httpGet(port, "/metrics");
    // The trailing newline makes the match exact: "roomserver_players 2" alone would also be found
    // in a count of 20.
    for (const char *line : {"roomserver_rooms 1\n", "roomserver_players 2\n", "roomserver_connections 2\n"}) {
        EXPECT_NE(metrics.find(line), std::string::npos) << line << " in " << metrics;
    }
    EXPECT_NE(metrics.find("roomserver_messages_in_total"), std::string::npos);
    EXPECT_NE(metrics.find("roomserver_errors_total 0\n"), std::string::npos);
    EXPECT_NE(httpGet(port, "/nothing").find("404"), std::string::npos);
}

TEST(RoomServer, SilentPeerIsDetectedByHeartbeatThenLeavesAfterItsTimeToLive)
{
    World world(EnvKind::Server); // idle timeout 1500 ms
    ASSERT_TRUE(world.ready());
    Device &a = world.device("Ana");
    ASSERT_TRUE(world.create(a, "sala"));

    SilentPeer peer;
    ASSERT_TRUE(peer.open(world.server().port()));
    peer.sendFrame(roomservice::wire::Hello{roomservice::wire::kProtocolVersion, "test-app", "1.0", "Mudo"});
    peer.sendFrame(roomservice::wire::JoinRoom{"sala", {}});
    // Waiting for the entry proves that the server has handled both frames, so the clock below
    // doesn't include the joining.
    ASSERT_TRUE(world.waitFor([&] { return a.saw("entered:2:Mudo"); }));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(world.waitFor([&] { return a.saw("left:2"); }, 8000));
    // The sum is 2400 ms. A departure at 1600 ms, for example, would mean the player was removed
    // on the heartbeat timeout with no time-to-live after it.
    EXPECT_GE(clock.elapsed(), 1500 + 900) << "heartbeat timeout, then the time-to-live";
    EXPECT_TRUE(world.waitFor([&] { return peer.closedByServer(); }, 2000));
    EXPECT_TRUE(a.client->isConnected()) << "a client that answers pings stays";
}

TEST(RoomServer, ClientNoticesAFrozenServerAndReportsATimeout)
{
    World world(EnvKind::Server);
    ASSERT_TRUE(world.ready());
    Device &a = world.device("Ana");
    auto s = world.settings();
    s.heartbeatMs = 200;
    s.serverTimeoutMs = 1000;
    ASSERT_TRUE(world.connect(a, s));
    ASSERT_TRUE(a.client->createRoom("sala"));
    ASSERT_TRUE(world.waitFor([&] { return a.client->inRoom(); }));

    const auto pid = static_cast<pid_t>(world.server().pid());
    // SIGSTOP halts the process but leaves its sockets open in the kernel. The client sees no
    // close or reset, so silence is its only clue.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    // The silent server times out; the reconnect attempt it triggers cannot
    // complete its handshake and times out too.
    const bool reported = world.waitFor([&] { return a.count("disconnected") == 1; }, 8000);
    ::kill(pid, SIGCONT);
    // Checked only after SIGCONT, because a failed ASSERT returns from the test at once and would
    // leave the server process stopped.
    ASSERT_TRUE(reported);
    EXPECT_TRUE(a.saw("disconnected:ServerTimeout"));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_FALSE(a.client->inRoom());
}

TEST(RoomServer, AtTheDescriptorLimitHealthAnswersTheRoomGoesOnAndAcceptDoesNotSpin)
{
    qtApp();
    // 64 descriptors: the server takes what fits below them less its reserve.
    World world(EnvKind::Server);
    ServerProcess &plain = world.server();
    // The world's own server runs without the limit, so it is replaced by a second one. The
    // devices must then connect with settings that carry the new URL.
    plain.terminate();
    ASSERT_TRUE(plain.waitStopped());
    ServerProcess limited;
    // Sets the soft and the hard limit alike, so an unprivileged process can't raise its own limit
    // again.
    ASSERT_TRUE(limited.start({}, {"prlimit", "--nofile=64:64"}));
    auto settings = world.settings();
    settings.serverUrl = limited.url();
    Device &a = world.device("Ana");
    Device &b = world.device("Bia");
    ASSERT_TRUE(world.connect(a, settings));
    ASSERT_TRUE(a.client->createRoom("sala"));
    ASSERT_TRUE(world.waitFor([&] { return a.client->inRoom(); }));
    ASSERT_TRUE(world.connect(b, settings));
    ASSERT_TRUE(b.client->joinRoom("sala"));
    ASSERT_TRUE(world.waitFor([&] { return b.client->inRoom(); }));

    // An attacker opens far more connections than there are descriptors.
    std::vector<std::unique_ptr<SilentPeer>> flood;
    int upgraded = 0;
    for (int i = 0; i < 120; ++i) {
        auto peer = std::make_unique<SilentPeer>();
        upgraded += peer->open(limited.port()) ? 1 : 0;
        flood.push_back(std::move(peer));
    }
    EXPECT_GT(upgraded, 0);
    EXPECT_LT(upgraded, 64) << "the limit sits below the descriptors";

    // /health still answers (from the reserve) and says why it refuses.
    std::string health;
    // A request may get no reply while the server is full. Such a result lacks "HTTP/1.1" and is
    // tried again, up to 20 times.
    for (int tries = 0; tries < 20 && health.find("HTTP/1.1") == std::string::npos; ++tries) {
        health = httpGet(limited.port(), "/health");
    }
    EXPECT_NE(health.find("HTTP/1.1 503"), std::string::npos) << health;
    EXPECT_NE(health.find("connection limit reached"), std::string::npos) << health;
    // Sent while the flood is still connected, so it shows that players already in the room can
    // reach each other.
    a.client->call(1, "During", Target::Others, {});
    EXPECT_TRUE(world.waitFor([&] { return b.saw("call:During:from1"); }));

    flood.clear();
    std::string metrics;
    ASSERT_TRUE(world.waitFor(
        [&] {
            // Fetched anew on each poll, since the count falls to Ana and Bia only once the server
            // has noticed the closed peers.
            metrics = httpGet(limited.port(), "/metrics");
            return metrics.find("roomserver_connections 2\n") != std::string::npos;
        },
        5000))
        << metrics;
    // The leading newline accepts the name only at the start of a line, not inside a comment line
    // of the metrics. The trailing space makes at + name.size() point at the first digit.
    const std::string name = "\nroomserver_accept_errors_total ";
    const auto at = metrics.find(name);
    // Must stop here if nothing was found: adding to npos would wrap round to a small offset and
    // parse unrelated text.
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::stoll(metrics.substr(at + name.size())), 100) << "failed accepts back off";
    EXPECT_NE(httpGet(limited.port(), "/health").find("HTTP/1.1 200"), std::string::npos);
    Device &c = world.device("Caio");
    ASSERT_TRUE(world.connect(c, settings));
    ASSERT_TRUE(c.client->joinRoom("sala"));
    EXPECT_TRUE(world.waitFor([&] { return c.client->inRoom(); })) << "room for players again once they leave";
}

TEST(RoomServer, TerminationTellsEveryoneAndExitsWithinTheCloseHandshakeTime)
{
    World world(EnvKind::Server);
    ASSERT_TRUE(world.ready());
    Device &a = world.device("Ana");
    ASSERT_TRUE(world.create(a, "sala"));
    // A peer that never reads, so it never answers the closing handshake.
    SilentPeer peer;
    ASSERT_TRUE(peer.open(world.server().port()));
    peer.sendFrame(roomservice::wire::Hello{roomservice::wire::kProtocolVersion, "test-app", "1.0", "Mudo"});
    peer.sendFrame(roomservice::wire::JoinRoom{"sala", {}});
    ASSERT_TRUE(world.waitFor([&] { return a.saw("entered:2:Mudo"); }));

    QElapsedTimer clock;
    clock.start();
    world.server().terminate();
    // The 8 s wait is longer than the bound checked below, so a slow exit is still measured and
    // reported with its time.
    ASSERT_TRUE(world.waitFor([&] { return !world.server().running(); }, 8000));
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(a.saw("disconnected:ServerShutdown"));
    EXPECT_EQ(world.server().exitCode(), 0);
    // docs/room-service.md: at most 3 s for peers to answer, then it exits.
    EXPECT_LT(took, 3800) << "exit took " << took << " ms";
}

} // namespace
} // namespace roomtest
