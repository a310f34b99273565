// The room server's WebSocket transport as a peer sees it on the wire: the
// upgrade, framing, fragments, pings, closing handshakes, bad frames and how
// queued frames are batched into messages.

#include "RawPeer.h"
#include "Server.h"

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

using namespace transporttest;
using Clock = std::chrono::steady_clock;

// Each test gets its own server on a free port, with the loop on a second thread. The tests talk
// to it only through sockets, so they see what a real client would.
class RoomTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerOptions options;
        options.port = 0;
        options.applications = {"app"};
        // High enough that the 600 calls one test sends in a single message stay below it.
        options.limits.rateBurst = 5000;
        m_server = std::make_unique<Server>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        m_thread = std::thread([this] { m_server->run(false); });
    }

    void TearDown() override
    {
        // run() has to return before the join can finish, and the thread must be joined before the
        // fixture's members are destroyed.
        m_server->shutdown();
        m_thread.join();
    }

    std::uint16_t port() const { return m_server->port(); }

    static wire::Hello hello(const std::string &nick) { return wire::Hello{wire::kProtocolVersion, "app", "1", nick}; }

    // A peer that said hello and is in room "sala".
    void enter(RawPeer &peer, const std::string &nick, bool create)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(peer.open(port()));
        helloAndEnter(peer, nick, create);
    }

    std::unique_ptr<Server> m_server;
    std::thread m_thread;
};

TEST_F(RoomTransport, UpgradeAnswersWithTheAcceptKeyAndRefusesOtherVersions)
{
    RawPeer good;
    ASSERT_TRUE(good.open(port()));
    EXPECT_EQ(good.handshake.rfind("HTTP/1.1 101", 0), 0u) << good.handshake;
    // This value is derived from the fixed key that RawPeer::open() sends, as the WebSocket
    // standard lays down. Changing the key there means changing it here.
    EXPECT_NE(good.handshake.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos)
        << good.handshake;

    RawPeer old;
    // open() succeeds once a complete header block has arrived, whatever its status, so a refused
    // upgrade passes here too and is told apart by the status line below.
    ASSERT_TRUE(old.open(port(), "8"));
    EXPECT_EQ(old.handshake.rfind("HTTP/1.1 400", 0), 0u) << old.handshake;
}

TEST_F(RoomTransport, FragmentedMessageIsAssembledAndPingsBetweenFragmentsAreAnswered)
{
    RawPeer peer;
    ASSERT_TRUE(peer.open(port()));
    const std::string body = wire::encodeFrame(hello("Ana"));
    // The message is cut after bytes 3 and 5, so it must be longer for the last fragment to carry
    // something.
    ASSERT_GT(body.size(), 6u);
    // The first fragment carries the binary opcode and the later ones opcode 0; only the last has
    // the final bit. The ping sits between them, which is allowed for control frames, and must not
    // disturb the message being assembled.
    peer.sendRaw(RawPeer::frame(0x2, body.substr(0, 3), false) + RawPeer::frame(0x9, "eco") +
                 RawPeer::frame(0x0, body.substr(3, 2), false) + RawPeer::frame(0x0, body.substr(5)));
    // The ping is complete before the message is, so its answer comes first. It must return the
    // same payload.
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
    // The message limit case sends only a header claiming 1 GiB, so the server must refuse it
    // without waiting for the payload. In the last case 5 bytes are already held and the next
    // fragment claims 2^64 - 1: added in 64 bits that wraps to 4, which would look small enough if
    // the sum were compared with the limit.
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
        // The server hangs up after each bad frame, so every case needs its own connection.
        RawPeer peer;
        ASSERT_TRUE(peer.open(port()));
        peer.sendRaw(c.bytes);
        const auto close = peer.next();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->opcode, 0x8);
        ASSERT_GE(close->payload.size(), 2u);
        // A close payload starts with the code in two bytes, high byte first: 0x03 0xEA is 1002.
        EXPECT_EQ((static_cast<unsigned char>(close->payload[0]) << 8) | static_cast<unsigned char>(close->payload[1]),
                  c.code);
        // next() also returns nothing on a timeout, so ended() is needed to show that the
        // connection was really closed.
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
    // Ana is told that Bia came in. Reading that here leaves "left" as the next message she can
    // get.
    const auto entered = ana.nextMessage();
    ASSERT_EQ(entered.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<wire::PlayerEntered>(entered[0]));

    // The two bytes are 0x03E8, code 1000 for a normal close. The length is given explicitly to
    // make a two-byte payload.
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
    // Bia entered second, after Ana created the room, so her number is 2.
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
        // Each call carries its index as the argument, so the receiving side can check that none
        // is lost, repeated or out of order.
        wire::appendFrame(batch, wire::Call{7, "m", wire::Target::Others, 0, {std::int32_t{i}}});
    }
    bia.sendRaw(RawPeer::frame(0x2, batch));

    int expected = 0;
    int messages = 0;
    while (expected < kCalls) {
        const auto frames = ana.nextMessage();
        // nextMessage() comes back empty on a timeout or a closed connection. Stopping here keeps
        // the loop from running forever when calls are missing.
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
    // Two messages hold at most 512 frames, so 600 need a third, for example 256 + 256 + 88.
    EXPECT_GE(messages, 3) << "600 frames need at least three messages of 256";
}

TEST_F(RoomTransport, PeerThatPingsWithoutReadingThePongsIsCutOff)
{
    RawPeer peer;
    // The small receive buffer is filled quickly by pongs nobody reads, so they soon have to wait
    // on the server's side.
    ASSERT_TRUE(peer.open(port(), "13", 4096));
    const timeval deadline{5, 0}; // a send blocked this long means the server stopped reading
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof deadline);
    std::string pings;
    for (int i = 0; i < 64; ++i) {
        // 125 bytes is the largest payload a control frame may have, so each ping asks for the
        // largest possible pong.
        pings += RawPeer::frame(0x9, std::string(125, 'p'));
    }
    std::size_t sent = 0;
    bool cut = false;
    // The limit of 64 MiB ends the test even if the server keeps reading and never cuts the peer
    // off.
    while (!cut && sent < (64u << 20)) {
        const ssize_t n = ::send(peer.fd(), pings.data(), pings.size(), MSG_NOSIGNAL);
        if (n < 0) {
            // These two errors mean the connection is gone. A send that ran into the 5 second
            // limit reports another error and fails here, so a stalled server doesn't pass as one
            // that hung up. MSG_NOSIGNAL makes the broken pipe an error code instead of a signal
            // that would end the process.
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
    // The cause comes first as an ordinary data message, and the close frame follows it.
    const auto frames = peer.nextMessage();
    ASSERT_EQ(frames.size(), 1u);
    const auto *d = std::get_if<wire::Disconnect>(&frames[0]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->cause, wire::DisconnectCause::LimitExceeded);
    EXPECT_EQ(d->message, "Message too large");
    const auto close = peer.next();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, 0x8);
    // The reason text follows the two code bytes in the payload, so the name is searched for and
    // not compared with the whole.
    EXPECT_NE(close->payload.find("LimitExceeded"), std::string::npos) << close->payload;
}

} // namespace
