// The room server attacked on loopback as a hostile client would: buffers
// held open with trickled bytes, a receiver's queue flooded by one member,
// rooms squatted, room names guessed. Each case checks that the attacker
// meets its limit and that a room of legitimate players keeps working.

#include "RawPeer.h"
#include "Server.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace transporttest;
using Clock = std::chrono::steady_clock;

// The first message of type T, reading past others; nothing when the
// connection ends or the wait runs out.
template <typename T>
std::optional<T> awaitMessage(RawPeer &peer)
{
    for (;;) {
        const auto messages = peer.nextMessage();
        if (messages.empty()) {
            return std::nullopt;
        }
        for (const auto &m : messages) {
            if (const auto *found = std::get_if<T>(&m)) {
                return *found;
            }
        }
    }
}

class Attack : public ::testing::Test {
protected:
    void start(ServerOptions options)
    {
        options.port = 0;
        options.applications = {"app"};
        m_server = std::make_unique<Server>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        m_thread = std::thread([this] { m_server->run(false); });
    }

    void TearDown() override
    {
        if (m_server) {
            m_server->shutdown();
            m_thread.join();
        }
    }

    std::uint16_t port() const { return m_server->port(); }

    static wire::Hello hello(const std::string &nick) { return wire::Hello{wire::kProtocolVersion, "app", "1", nick}; }

    void greet(RawPeer &peer, const std::string &nick, int receiveBuffer = 0)
    {
        ASSERT_TRUE(peer.open(port(), "13", receiveBuffer));
        peer.sendMessage(hello(nick));
        ASSERT_TRUE(awaitMessage<wire::Welcome>(peer));
    }

    // Two players in room "sala": host (actor 1) and guest (actor 2).
    void legitimateRoom(RawPeer &host, RawPeer &guest)
    {
        greet(host, "host");
        host.sendMessage(wire::CreateRoom{"sala", 10, 60000, {}});
        ASSERT_TRUE(awaitMessage<wire::Joined>(host));
        greet(guest, "guest");
        guest.sendMessage(wire::JoinRoom{"sala", {}});
        ASSERT_TRUE(awaitMessage<wire::Joined>(guest));
    }

    // The room still carries a call from host to guest.
    void roomStillWorks(RawPeer &host, RawPeer &guest, const std::string &method)
    {
        host.sendMessage(wire::Call{1, method, wire::Target::Others, 0, {}});
        const auto call = awaitMessage<wire::CallEvent>(guest);
        ASSERT_TRUE(call) << method;
        EXPECT_EQ(call->method, method);
        EXPECT_EQ(call->sender, 1);
    }

    std::unique_ptr<Server> m_server;
    std::thread m_thread;
};

TEST_F(Attack, HoardersOfUnfinishedMessagesMeetTheTimeLimitAndTheMemoryBudgetRefusesNewcomersMeanwhile)
{
    ServerOptions options;
    options.messageTimeoutMs = 800;
    options.memoryBudgetBytes = 1u << 20;
    start(options);
    RawPeer host;
    RawPeer guest;
    legitimateRoom(host, guest);

    // Each hoarder starts a 100 KiB frame, sends most of it, then trickles.
    const std::string body(100 * 1024, 'z');
    const std::string frame = RawPeer::frame(0x2, body);
    std::vector<std::unique_ptr<RawPeer>> hoarders;
    bool turnedAway = false;
    std::string health;
    for (int i = 0; i < 30 && !turnedAway; ++i) {
        auto peer = std::make_unique<RawPeer>();
        ASSERT_TRUE(peer->open(port()));
        if (peer->handshake.rfind("HTTP/1.1 503", 0) == 0) {
            // Over the budget: newcomers are turned away and /health says so.
            turnedAway = true;
            health = httpGetResponse(port(), "/health");
            break;
        }
        peer->sendMessage(hello("h"));
        ASSERT_TRUE(awaitMessage<wire::Welcome>(*peer));
        peer->sendRaw(frame.substr(0, 90 * 1024));
        hoarders.push_back(std::move(peer));
    }
    ASSERT_TRUE(turnedAway) << hoarders.size() << " hoarders were all let in";
    EXPECT_GE(hoarders.size(), 5u) << "the budget is not that small";
    EXPECT_NE(health.find("HTTP/1.1 503"), std::string::npos) << health;
    EXPECT_NE(health.find("refusing new connections: memory budget reached"), std::string::npos) << health;
    roomStillWorks(host, guest, "During");

    // Trickling a byte every 100 ms does not keep them past the limit: each
    // round waits up to 100 ms for the servers' close frames, then sends a
    // byte on the connections that have none yet.
    const std::size_t admitted = hoarders.size();
    std::vector<bool> closed(admitted, false);
    std::size_t cut = 0;
    const auto limit = Clock::now() + std::chrono::seconds(4);
    while (cut < admitted && Clock::now() < limit) {
        std::vector<pollfd> fds;
        for (auto &h : hoarders) {
            fds.push_back({h->fd(), POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 100);
        for (std::size_t i = 0; i < admitted; ++i) {
            if (!closed[i] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                closed[i] = true;
                ++cut;
            }
            if (!closed[i]) {
                const char one = 'z';
                ::send(hoarders[i]->fd(), &one, 1, MSG_NOSIGNAL);
            }
        }
    }
    EXPECT_EQ(cut, admitted);
    const auto close = hoarders.front()->next();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, 0x8);
    EXPECT_EQ((static_cast<unsigned char>(close->payload[0]) << 8) | static_cast<unsigned char>(close->payload[1]),
              1008);
    hoarders.clear();

    const auto after = Clock::now() + std::chrono::seconds(3);
    do {
        health = httpGetResponse(port(), "/health");
    } while (health.find(" 200 ") == std::string::npos && Clock::now() < after);
    EXPECT_NE(health.find("HTTP/1.1 200"), std::string::npos) << health;
    RawPeer welcome;
    greet(welcome, "later");
    roomStillWorks(host, guest, "After");
    EXPECT_NE(m_server->metricsText().find("roomserver_slow_messages_dropped_total " + std::to_string(admitted) + "\n"),
              std::string::npos)
        << m_server->metricsText();
}

TEST_F(Attack, AMemberFloodingOnePlayerIsStoppedAndThePlayerStays)
{
    ServerOptions options;
    options.limits.rateBurst = 5000;
    options.limits.ratePerSecond = 5000;
    start(options);
    RawPeer host;
    RawPeer victim;
    legitimateRoom(host, victim); // the victim is the guest, actor 2; it reads nothing for now
    RawPeer attacker;
    greet(attacker, "attacker");
    attacker.sendMessage(wire::JoinRoom{"sala", {}});
    ASSERT_TRUE(awaitMessage<wire::Joined>(attacker));

    // Calls of nearly the message limit at the victim alone, far past its
    // 1 MiB queue and what the socket buffers hold.
    const std::string big(60 * 1024, 'x');
    for (int i = 0; i < 250; ++i) {
        const std::string bytes =
            RawPeer::frame(0x2, wire::encodeFrame(wire::Call{1, "Spam", wire::Target::Player, 2, {big}}));
        if (::send(attacker.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
            break; // the server already hung up
        }
    }
    const auto stopped = awaitMessage<wire::Disconnect>(attacker);
    ASSERT_TRUE(stopped) << "the sender is stopped";
    EXPECT_EQ(stopped->cause, wire::DisconnectCause::LimitExceeded);

    // The host sees the attacker go, not the victim; the victim catches up.
    const auto left = awaitMessage<wire::PlayerLeft>(host);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->actor, 3);
    host.sendMessage(wire::Call{1, "Question", wire::Target::Others, 0, {}});
    std::size_t spam = 0;
    bool question = false;
    while (!question) {
        const auto messages = victim.nextMessage();
        ASSERT_FALSE(messages.empty()) << "the victim was dropped after " << spam << " calls";
        for (const auto &m : messages) {
            if (const auto *c = std::get_if<wire::CallEvent>(&m)) {
                spam += c->method == "Spam" ? 1 : 0;
                question = question || c->method == "Question";
            }
        }
    }
    EXPECT_GT(spam, 0u);
    EXPECT_NE(m_server->metricsText().find("roomserver_senders_stopped_total 1\n"), std::string::npos);
}

TEST_F(Attack, SquattersMeetTheIdleRoomLimitOfTheirAddress)
{
    start({});
    RawPeer host;
    RawPeer guest;
    legitimateRoom(host, guest);
    int created = 0;
    int refused = 0;
    for (int c = 0; c < 40; ++c) {
        RawPeer squatter;
        greet(squatter, "s");
        for (int i = 0; i < 5; ++i) {
            squatter.sendMessage(wire::CreateRoom{"squat" + std::to_string(c * 10 + i), 2, 3600000, {}});
            for (;;) {
                const auto messages = squatter.nextMessage();
                ASSERT_FALSE(messages.empty());
                if (std::holds_alternative<wire::Joined>(messages.front())) {
                    ++created;
                    EXPECT_LE(std::get<wire::Joined>(messages.front()).playerTtlMs, 5u * 60 * 1000)
                        << "the time-to-live is capped";
                    squatter.sendMessage(wire::LeaveRoom{true});
                    break;
                }
                if (std::holds_alternative<wire::OpFailed>(messages.front())) {
                    EXPECT_EQ(std::get<wire::OpFailed>(messages.front()).code, -11);
                    ++refused;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(created, 16) << "idle rooms allowed per address";
    EXPECT_EQ(refused, 40 * 5 - 16);
    roomStillWorks(host, guest, "StillHere");
    const std::string metrics = m_server->metricsText();
    EXPECT_NE(metrics.find("roomserver_rooms 17\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("roomserver_idle_rooms 16\n"), std::string::npos) << metrics;
}

TEST_F(Attack, NameGuessersAreSlowedToAFewTriesASecond)
{
    start({});
    RawPeer host;
    RawPeer guest;
    legitimateRoom(host, guest);
    RawPeer guesser;
    greet(guesser, "g");
    int answered = 0;
    int throttled = 0;
    for (int i = 0; i < 150; ++i) { // within the message rate
        guesser.sendMessage(wire::JoinRoom{"room" + std::to_string(i), {}});
    }
    while (answered + throttled < 150) {
        const auto messages = guesser.nextMessage();
        ASSERT_FALSE(messages.empty());
        for (const auto &m : messages) {
            if (const auto *f = std::get_if<wire::OpFailed>(&m)) {
                answered += f->code == 32758 ? 1 : 0;
                throttled += f->code == -11 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(answered, 10) << "a burst a person typing never meets";
    EXPECT_EQ(throttled, 140);
    roomStillWorks(host, guest, "StillHere");
    RawPeer late;
    greet(late, "late");
    late.sendMessage(wire::JoinRoom{"sala", {}});
    EXPECT_TRUE(awaitMessage<wire::Joined>(late)) << "a right name from a fresh connection still joins";
}

} // namespace
