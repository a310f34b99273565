// The room server's WebSocket transport as a peer sees it on the wire: the
// upgrade, framing, fragments, pings, closing handshakes, bad frames and how
// queued frames are batched into messages.

#include "Server.h"
#include "roomlogic/Wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace roomservice;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000;

struct WsFrame {
    std::uint8_t opcode = 0;
    std::string payload;
};

// A minimal WebSocket client on a plain socket, so tests can send exactly the
// bytes they mean, including wrong ones.
class RawPeer {
public:
    ~RawPeer() { closeSocket(); }

    bool open(std::uint16_t port, std::string version = "13", int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            return false;
        }
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: " +
                version + "\r\n\r\n");
        while (m_in.find("\r\n\r\n") == std::string::npos) {
            if (!fill()) {
                return false;
            }
        }
        const auto end = m_in.find("\r\n\r\n") + 4;
        handshake = m_in.substr(0, end);
        m_in.erase(0, end);
        return true;
    }

    void sendRaw(const std::string &bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    static std::string frame(std::uint8_t opcode, const std::string &payload, bool fin = true, bool masked = true,
                             std::uint8_t extraBits = 0, std::optional<std::uint64_t> claimedLength = {})
    {
        std::string out;
        out.push_back(static_cast<char>((fin ? 0x80 : 0) | extraBits | opcode));
        const std::uint64_t n = claimedLength.value_or(payload.size());
        const char maskBit = masked ? static_cast<char>(0x80) : 0;
        if (n < 126) {
            out.push_back(static_cast<char>(maskBit | static_cast<char>(n)));
        } else if (n <= 0xffff) {
            out.push_back(static_cast<char>(maskBit | 126));
            out.push_back(static_cast<char>(n >> 8));
            out.push_back(static_cast<char>(n & 0xff));
        } else {
            out.push_back(static_cast<char>(maskBit | 127));
            for (int shift = 56; shift >= 0; shift -= 8) {
                out.push_back(static_cast<char>((n >> shift) & 0xff));
            }
        }
        const unsigned char mask[4] = {0x37, 0xfa, 0x21, 0x3d};
        if (masked) {
            out.append(reinterpret_cast<const char *>(mask), 4);
        }
        for (std::size_t i = 0; i < payload.size(); ++i) {
            out.push_back(masked ? static_cast<char>(payload[i] ^ mask[i & 3]) : payload[i]);
        }
        return out;
    }

    void sendMessage(const wire::Message &m) { sendRaw(frame(0x2, wire::encodeFrame(m))); }

    // The next frame from the server; nothing when the connection ended or
    // nothing came before the deadline (ended() tells which).
    std::optional<WsFrame> next()
    {
        for (;;) {
            if (m_in.size() >= 2) {
                const auto *p = reinterpret_cast<const unsigned char *>(m_in.data());
                std::uint64_t n = p[1] & 0x7f;
                std::size_t header = 2;
                if (n == 126 && m_in.size() >= 4) {
                    n = (std::uint64_t{p[2]} << 8) | p[3];
                    header = 4;
                } else if (n == 127 && m_in.size() >= 10) {
                    n = 0;
                    for (int i = 0; i < 8; ++i) {
                        n = (n << 8) | p[2 + i];
                    }
                    header = 10;
                }
                EXPECT_EQ(p[1] & 0x80, 0) << "server frames are never masked";
                if ((n < 126 || header > 2) && m_in.size() >= header + n) {
                    WsFrame f{static_cast<std::uint8_t>(p[0] & 0x0f), m_in.substr(header, n)};
                    EXPECT_NE(p[0] & 0x80, 0) << "server messages are single frames";
                    m_in.erase(0, header + n);
                    return f;
                }
            }
            if (!fill()) {
                return std::nullopt;
            }
        }
    }

    // Protocol frames of the next data message, skipping control frames.
    std::vector<wire::Message> nextMessage()
    {
        std::vector<wire::Message> out;
        while (auto f = next()) {
            if (f->opcode == 0x2) {
                EXPECT_TRUE(wire::decodeMessage(f->payload, out));
                return out;
            }
        }
        return out;
    }

    bool ended() const { return m_eof; }
    int fd() const { return m_fd; }
    void closeSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::string handshake;

private:
    bool fill()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0) {
            return false;
        }
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_in.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::string m_in;
    bool m_eof = false;
};

class RoomTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerOptions options;
        options.port = 0;
        options.applications = {"app"};
        options.limits.rateBurst = 5000;
        m_server = std::make_unique<Server>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        m_thread = std::thread([this] { m_server->run(false); });
    }

    void TearDown() override
    {
        m_server->shutdown();
        m_thread.join();
    }

    std::uint16_t port() const { return m_server->port(); }

    static wire::Hello hello(const std::string &nick) { return wire::Hello{wire::kProtocolVersion, "app", "1", nick}; }

    // A peer that said hello and is in room "sala".
    void enter(RawPeer &peer, const std::string &nick, bool create)
    {
        ASSERT_TRUE(peer.open(port()));
        peer.sendMessage(hello(nick));
        ASSERT_EQ(peer.nextMessage().size(), 1u);
        if (create) {
            peer.sendMessage(wire::CreateRoom{"sala", 10, 60000, {}});
        } else {
            peer.sendMessage(wire::JoinRoom{"sala", {}});
        }
        const auto joined = peer.nextMessage();
        ASSERT_FALSE(joined.empty());
        ASSERT_TRUE(std::holds_alternative<wire::Joined>(joined.front()));
    }

    std::unique_ptr<Server> m_server;
    std::thread m_thread;
};

TEST_F(RoomTransport, UpgradeAnswersWithTheAcceptKeyAndRefusesOtherVersions)
{
    RawPeer good;
    ASSERT_TRUE(good.open(port()));
    EXPECT_EQ(good.handshake.rfind("HTTP/1.1 101", 0), 0u) << good.handshake;
    EXPECT_NE(good.handshake.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos)
        << good.handshake;

    RawPeer old;
    ASSERT_TRUE(old.open(port(), "8"));
    EXPECT_EQ(old.handshake.rfind("HTTP/1.1 400", 0), 0u) << old.handshake;
}

TEST_F(RoomTransport, FragmentedMessageIsAssembledAndPingsBetweenFragmentsAreAnswered)
{
    RawPeer peer;
    ASSERT_TRUE(peer.open(port()));
    const std::string body = wire::encodeFrame(hello("Ana"));
    ASSERT_GT(body.size(), 6u);
    peer.sendRaw(RawPeer::frame(0x2, body.substr(0, 3), false) + RawPeer::frame(0x9, "eco") +
                 RawPeer::frame(0x0, body.substr(3, 2), false) + RawPeer::frame(0x0, body.substr(5)));
    const auto pong = peer.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, 0xA);
    EXPECT_EQ(pong->payload, "eco");
    const auto welcome = peer.nextMessage();
    ASSERT_EQ(welcome.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wire::Welcome>(welcome[0]));
}

TEST_F(RoomTransport, BadFramesCloseWithTheirCode)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::uint16_t code;
    };
    const std::string body = wire::encodeFrame(hello("Ana"));
    const std::vector<Case> cases = {
        {"unmasked", RawPeer::frame(0x2, body, true, false), 1002},
        {"reserved bit", RawPeer::frame(0x2, body, true, true, 0x40), 1002},
        {"fragmented ping", RawPeer::frame(0x9, "x", false), 1002},
        {"continuation first", RawPeer::frame(0x0, body), 1002},
        {"unknown opcode", RawPeer::frame(0x3, body), 1002},
        {"new message inside a fragmented one", RawPeer::frame(0x2, "a", false) + RawPeer::frame(0x2, "b"), 1002},
        {"over the message limit", RawPeer::frame(0x2, "", true, true, 0, 1ull << 30), 1009},
        {"fragment length that wraps the total",
         RawPeer::frame(0x2, "abcde", false) + RawPeer::frame(0x0, "", true, true, 0, ~0ull), 1009},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer;
        ASSERT_TRUE(peer.open(port()));
        peer.sendRaw(c.bytes);
        const auto close = peer.next();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->opcode, 0x8);
        ASSERT_GE(close->payload.size(), 2u);
        EXPECT_EQ((static_cast<unsigned char>(close->payload[0]) << 8) | static_cast<unsigned char>(close->payload[1]),
                  c.code);
        EXPECT_FALSE(peer.next());
        EXPECT_TRUE(peer.ended()) << "the server hangs up after a bad frame";
    }
}

TEST_F(RoomTransport, ClosingHandshakeIsAnsweredAndLeavesTheRoomAtOnce)
{
    RawPeer ana;
    RawPeer bia;
    enter(ana, "Ana", true);
    enter(bia, "Bia", false);
    const auto entered = ana.nextMessage();
    ASSERT_EQ(entered.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<wire::PlayerEntered>(entered[0]));

    bia.sendRaw(RawPeer::frame(0x8, std::string("\x03\xe8", 2)));
    const auto reply = bia.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->opcode, 0x8);
    EXPECT_FALSE(bia.next());
    EXPECT_TRUE(bia.ended());

    // The room's time-to-live is a minute: only a goodbye makes "left" come now.
    const auto left = ana.nextMessage();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<wire::PlayerLeft>(left[0]));
    EXPECT_EQ(std::get<wire::PlayerLeft>(left[0]).actor, 2);
}

TEST_F(RoomTransport, ManyQueuedFramesArriveInOrderSplitIntoBoundedMessages)
{
    RawPeer ana;
    RawPeer bia;
    enter(ana, "Ana", true);
    enter(bia, "Bia", false);
    ASSERT_EQ(ana.nextMessage().size(), 1u); // Bia entered

    // One message of 600 calls: the server queues 600 frames for Ana at once.
    constexpr int kCalls = 600;
    std::string batch;
    for (int i = 0; i < kCalls; ++i) {
        wire::appendFrame(batch, wire::Call{7, "m", wire::Target::Others, 0, {std::int32_t{i}}});
    }
    bia.sendRaw(RawPeer::frame(0x2, batch));

    int expected = 0;
    int messages = 0;
    while (expected < kCalls) {
        const auto frames = ana.nextMessage();
        ASSERT_FALSE(frames.empty()) << "after " << expected << " calls";
        EXPECT_LE(frames.size(), 256u);
        ++messages;
        for (const auto &m : frames) {
            const auto *call = std::get_if<wire::CallEvent>(&m);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->sender, 2);
            ASSERT_EQ(call->args.size(), 1u);
            EXPECT_EQ(std::get<std::int32_t>(call->args[0]), expected);
            ++expected;
        }
    }
    EXPECT_GE(messages, 3) << "600 frames need at least three messages of 256";
}

TEST_F(RoomTransport, PeerThatPingsWithoutReadingThePongsIsCutOff)
{
    RawPeer peer;
    ASSERT_TRUE(peer.open(port(), "13", 4096));
    const timeval deadline{5, 0}; // a send blocked this long means the server stopped reading
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof deadline);
    std::string pings;
    for (int i = 0; i < 64; ++i) {
        pings += RawPeer::frame(0x9, std::string(125, 'p'));
    }
    std::size_t sent = 0;
    bool cut = false;
    while (!cut && sent < (64u << 20)) {
        const ssize_t n = ::send(peer.fd(), pings.data(), pings.size(), MSG_NOSIGNAL);
        if (n < 0) {
            ASSERT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
            cut = true;
        } else {
            sent += static_cast<std::size_t>(n);
        }
    }
    EXPECT_TRUE(cut) << "the pongs it never read must not pile up on the server; sent " << sent;
}

TEST_F(RoomTransport, MessageSpanningSeveralReadsReachesTheLogic)
{
    RawPeer peer;
    ASSERT_TRUE(peer.open(port()));
    peer.sendMessage(hello("Ana"));
    ASSERT_EQ(peer.nextMessage().size(), 1u);
    // Larger than one 64 KB read and than the logic's message limit, but under
    // the transport's cap: the logic itself answers with its cause.
    std::string big = wire::encodeFrame(wire::SetNickname{std::string(100 * 1024, 'x')});
    peer.sendRaw(RawPeer::frame(0x2, big));
    const auto frames = peer.nextMessage();
    ASSERT_EQ(frames.size(), 1u);
    const auto *d = std::get_if<wire::Disconnect>(&frames[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->cause, wire::DisconnectCause::LimitExceeded);
    EXPECT_EQ(d->message, "Message too large");
    const auto close = peer.next();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, 0x8);
    EXPECT_NE(close->payload.find("LimitExceeded"), std::string::npos) << close->payload;
}

} // namespace
