// What only the network server has: its HTTP endpoints and its heartbeat.

#include "ClientHarness.h"

#include <QTcpSocket>

#include <signal.h>

namespace roomtest {
namespace {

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
    bool open(int port)
    {
        m_socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
        if (!m_socket.waitForConnected(3000)) {
            return false;
        }
        m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray reply;
        while (!reply.contains("\r\n\r\n") && m_socket.waitForReadyRead(3000)) {
            reply += m_socket.readAll();
        }
        return reply.startsWith("HTTP/1.1 101");
    }

    void sendFrame(const roomservice::wire::Message &m)
    {
        const std::string payload = roomservice::wire::encodeFrame(m);
        QByteArray frame;
        frame.append(static_cast<char>(0x82));
        frame.append(static_cast<char>(0x80 | payload.size())); // short payloads only
        frame.append(QByteArray(4, '\0'));                      // a zero mask leaves the payload as is
        frame.append(payload.data(), static_cast<qsizetype>(payload.size()));
        m_socket.write(frame);
        m_socket.flush();
    }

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
    EXPECT_NE(health.find("\r\n\r\nok"), std::string::npos) << health;

    const std::string metrics = httpGet(port, "/metrics");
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
    ASSERT_TRUE(world.waitFor([&] { return a.saw("entered:2:Mudo"); }));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(world.waitFor([&] { return a.saw("left:2"); }, 8000));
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
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    // The silent server times out; the reconnect attempt it triggers cannot
    // complete its handshake and times out too.
    const bool reported = world.waitFor([&] { return a.count("disconnected") == 1; }, 8000);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(a.saw("disconnected:ServerTimeout"));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_FALSE(a.client->inRoom());
}

} // namespace
} // namespace roomtest
