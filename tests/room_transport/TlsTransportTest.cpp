// The server's TLS transport from raw sockets (OpenSSL on the client side):
// a receiver that falls behind gets every byte in order once it reads
// again, frames sent right behind the upgrade request count, and an
// unfinished TLS record meets the unfinished-message time limit.

#include "RawPeer.h"
#include "Server.h"

#include <openssl/ssl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace transporttest;

// A self-signed certificate for localhost made with the openssl command line.
class SelfSigned {
public:
    SelfSigned()
    {
        char pattern[] = "/tmp/roomtls-XXXXXX";
        if (const char *made = ::mkdtemp(pattern)) {
            m_dir = made;
        }
        const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" +
                                    key() + "' -out '" + cert() +
                                    "' -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 "
                                    "2>/dev/null";
        ok = !m_dir.empty() && std::system(command.c_str()) == 0;
    }
    ~SelfSigned()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string cert() const { return m_dir + "/cert.pem"; }
    std::string key() const { return m_dir + "/key.pem"; }
    bool ok = false;

private:
    std::string m_dir;
};

class TlsTransport : public ::testing::Test {
protected:
    void start(ServerOptions options)
    {
        ASSERT_TRUE(m_pki.ok) << "openssl could not make a certificate";
        options.port = 0;
        options.applications = {"app"};
        options.tlsCertFile = m_pki.cert();
        options.tlsKeyFile = m_pki.key();
        m_server = std::make_unique<Server>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        m_thread = std::thread([this] { m_server->run(false); });
        m_client.reset(SSL_CTX_new(TLS_client_method()));
        ASSERT_TRUE(m_client);
    }

    void TearDown() override
    {
        if (m_server) {
            m_server->shutdown();
            m_thread.join();
        }
    }

    void enter(RawPeer &peer, const std::string &nick, bool create, int receiveBuffer = 0)
    {
        peer.useTls(m_client.get());
        ASSERT_TRUE(peer.open(m_server->port(), "13", receiveBuffer));
        ASSERT_EQ(peer.handshake.rfind("HTTP/1.1 101", 0), 0u) << peer.handshake;
        helloAndEnter(peer, nick, create);
    }

    bool metric(const std::string &line) const { return m_server->metricsText().find(line) != std::string::npos; }

    SelfSigned m_pki;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    struct FreeContext {
        void operator()(SSL_CTX *c) const { SSL_CTX_free(c); }
    };
    std::unique_ptr<SSL_CTX, FreeContext> m_client;
};

TEST_F(TlsTransport, AReceiverThatFellBehindGetsEveryCallInOrderOnceItReads)
{
    ServerOptions options;
    options.limits.rateBurst = 5000;
    options.limits.ratePerSecond = 5000;
    options.maxQueuedBytes = std::size_t{64} << 20; // the backlog is the point here, not the limit
    start(options);
    RawPeer host;
    RawPeer guest;
    enter(host, "host", true);
    enter(guest, "guest", false, 4096);       // a small window; it reads nothing for now
    ASSERT_FALSE(host.nextMessage().empty()); // the guest entered

    // More than the socket buffers hold, so the server's writes to the guest
    // stop on a full socket and go on when it is writable again.
    const std::string payload(4000, 'c');
    constexpr int kCalls = 1500;
    for (int i = 0; i < kCalls; ++i) {
        host.sendMessage(wire::Call{1, "Tick", wire::Target::Others, 0, {std::int32_t{i}, payload}});
    }
    int expected = 0;
    while (expected < kCalls) {
        const auto messages = guest.nextMessage();
        ASSERT_FALSE(messages.empty()) << "nothing more after call " << expected;
        for (const auto &m : messages) {
            const auto *c = std::get_if<wire::CallEvent>(&m);
            if (!c || c->method != "Tick") {
                continue;
            }
            ASSERT_EQ(c->args.size(), 2u);
            ASSERT_EQ(std::get<std::int32_t>(c->args[0]), expected) << "lost or out of order";
            ASSERT_EQ(std::get<std::string>(c->args[1]), payload);
            ++expected;
        }
    }
    EXPECT_TRUE(metric("roomserver_connections 2\n")) << m_server->metricsText();
}

TEST_F(TlsTransport, FramesRightBehindTheUpgradeRequestAreRead)
{
    start({});
    RawPeer peer;
    peer.useTls(m_client.get());
    peer.skipUpgrade();
    ASSERT_TRUE(peer.open(m_server->port()));
    // The request and the first frame in one TLS write.
    peer.sendRaw("GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" +
                 RawPeer::frame(0x2, wire::encodeFrame(wire::Hello{wire::kProtocolVersion, "app", "1", "eager"})));
    ASSERT_TRUE(peer.readHandshake());
    EXPECT_EQ(peer.handshake.rfind("HTTP/1.1 101", 0), 0u) << peer.handshake;
    const auto welcome = peer.nextMessage();
    ASSERT_EQ(welcome.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wire::Welcome>(welcome[0]));
}

TEST_F(TlsTransport, AnUnfinishedTlsRecordMeetsTheMessageTimeLimit)
{
    ServerOptions options;
    options.messageTimeoutMs = 300;
    options.idleTimeoutMs = 60000; // only the unfinished record may end it
    start(options);
    RawPeer peer;
    enter(peer, "slow", true);
    // The header of an application-data record of 200 bytes, and 10 of them.
    const std::string partial = std::string("\x17\x03\x03\x00\xc8", 5) + std::string(10, 'x');
    ASSERT_EQ(::send(peer.fd(), partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
    // The server closes; nothing from the record ever became a message.
    while (peer.next()) {}
    EXPECT_TRUE(peer.ended());
    EXPECT_TRUE(metric("roomserver_slow_messages_dropped_total 1\n")) << m_server->metricsText();
}

TEST_F(TlsTransport, APlainUpgradeOnTheTlsPortIsNotAnsweredAndCounted)
{
    start({});
    RawPeer plain;
    EXPECT_FALSE(plain.open(m_server->port()));
    EXPECT_EQ(plain.handshake, "");
    EXPECT_TRUE(plain.ended());
    // Counted before the server let go of the socket.
    EXPECT_TRUE(metric("roomserver_tls_handshake_failures_total 1\n")) << m_server->metricsText();
}

} // namespace
