// The chat client against a fake chat server run by the test on loopback.

#include "Pump.h"
#include "TwitchChatClient.h"

#include "engine/core/FrameQueue.h"
#include "engine/core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

using namespace engine::twitch;

namespace {

// Speaks enough of the chat protocol to log a client in: ACKs the
// capabilities, welcomes the NICK and echoes JOINs, like the real server.
class FakeChatServer {
public:
    // One accepted connection as the server saw it. Each is heap-allocated through a unique_ptr,
    // because the socket callbacks keep a raw Conn pointer that must stay valid when the vector of
    // connections grows.
    struct Conn {
        QTcpSocket *socket = nullptr;
        QStringList lines;
        // Bytes received after the last CRLF. A line may be spread over several reads, so the tail
        // waits here for the rest.
        QByteArray pending;
        bool closed = false;
        // The NICK line is already counted when this is set. After CAP, PASS and NICK it is 3, so
        // a JOIN sent after the welcome has index 3 or higher in lines; it stays -1 if no welcome
        // went out.
        int welcomeSentAtLine = -1; // number of lines received when 001 went out
    };

    // The caller may pass in another QTcpServer, which is how the TLS test runs the same protocol
    // over a QSslServer. Port 0 lets the system pick a free port, so a test has to read the real
    // one from port().
    explicit FakeChatServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : m_server(std::move(server))
    {
        // QSslServer queues a socket only once its handshake is done, and this signal follows the
        // queue, so the same handler serves plain and TLS connections.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                         [this] { acceptAll(); });
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
    }

    quint16 port() const { return m_server->serverPort(); }

    bool welcome = true;          // answer NICK with 001
    // Compared with the connection count as each one is accepted, so it has to be set before the
    // client connects.
    int dropFirstConnections = 0; // close the first n connections at once

    // Grows by one per accepted connection and keeps the closed ones. Its size therefore counts
    // the client's attempts that got through, and conns[0] stays the first of them.
    std::vector<std::unique_ptr<Conn>> conns;

    // Needs at least one connection; tests wait for joined() or a non-empty conns before calling
    // it.
    Conn &last() { return *conns.back(); }
    // The flush passes the bytes to the socket at once instead of on the next turn of the event
    // loop, so data given to two calls is written in two steps.
    void send(Conn &c, const QByteArray &data)
    {
        c.socket->write(data);
        c.socket->flush();
    }
    void sendLine(Conn &c, const QByteArray &line) { send(c, line + "\r\n"); }

    // Joined: the client's JOIN for `channel` arrived on the newest connection.
    bool joined(const QString &channel) const
    {
        // Looks at the newest connection only. Right after a drop that is still the old one with
        // its old JOIN, so reconnect tests check conns.size() in the same condition.
        return !conns.empty() && conns.back()->lines.contains("JOIN #" + channel);
    }

private:
    void acceptAll()
    {
        // One signal may stand for several waiting sockets, so the queue is emptied until it
        // returns null.
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            auto conn = std::make_unique<Conn>();
            conn->socket = s;
            Conn *c = conn.get();
            conns.push_back(std::move(conn));
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, c] { onRead(*c); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [c] { c->closed = true; });
            // The new connection is already in the vector, so with a value of 3 the sizes 1, 2 and
            // 3 are dropped and the fourth is served.
            if (static_cast<int>(conns.size()) <= dropFirstConnections) {
                s->abort();
                // Set by hand as well, since abort() emits no signal on a socket that is already
                // unconnected.
                c->closed = true;
            }
        }
    }

    // Cuts the byte stream into lines and answers each as it is read. Replies go out in the order
    // of the requests, and tests that wait for a later reply rely on that.
    void onRead(Conn &c)
    {
        c.pending += c.socket->readAll();
        // One read may hold several lines or only part of one. Each pass removes a line with its
        // two end bytes, and whatever has no CRLF yet stays in pending.
        for (qsizetype nl; (nl = c.pending.indexOf("\r\n")) >= 0;) {
            const QString line = QString::fromUtf8(c.pending.left(nl));
            c.pending.remove(0, nl + 2);
            // Stored before any reply is sent, so a line the client sends in response always comes
            // later in the list.
            c.lines << line;
            if (line.startsWith("CAP REQ :")) {
                // "CAP REQ :" is nine characters, so mid(9) is the bare capability list, which is
                // acknowledged unchanged.
                sendLine(c, ":tmi.twitch.tv CAP * ACK :" + line.mid(9).toUtf8());
            } else if (line.startsWith("NICK ") && welcome) {
                const QByteArray nick = line.mid(5).toUtf8();
                c.welcomeSentAtLine = static_cast<int>(c.lines.size());
                // Two replies in one write: 001 and 376 are separated by the inner CRLF, and
                // sendLine() adds the last one.
                sendLine(c, ":tmi.twitch.tv 001 " + nick + " :Welcome, GLHF!\r\n:tmi.twitch.tv 376 " + nick + " :>");
            } else if (line.startsWith("JOIN #")) {
                sendLine(c, ":justinfan!justinfan@justinfan.tmi.twitch.tv " + line.toUtf8());
            }
        }
    }

    // Declared after conns and so destroyed before it. The sockets are children of the server and
    // may emit disconnected while they are deleted, and that callback writes to a Conn that must
    // still exist.
    std::unique_ptr<QTcpServer> m_server;
};

// Delays handed out by the client's backoff hook, which runs on its thread.
struct DelayRecorder {
    // Guards attempts, which the hook appends to on the client's thread while the test reads it on
    // its own.
    std::mutex mutex;
    std::vector<int> attempts;
    // Short enough that a test can go through several retries in milliseconds. The value also
    // appears in the client's reconnect warnings.
    int delayMs = 5;

    // The returned function captures this, so the recorder must outlive each client that was given
    // the hook.
    std::function<int(int)> hook()
    {
        return [this](int attempt) {
            std::lock_guard lock(mutex);
            attempts.push_back(attempt);
            return delayMs;
        };
    }
    // Returns a copy taken under the lock, so the caller can compare it while the client's thread
    // goes on recording.
    std::vector<int> seen()
    {
        std::lock_guard lock(mutex);
        return attempts;
    }
};

// Fixture that ties a client to a frame queue, a log and a delay recorder. The client posts its
// callbacks as tasks into the queue, and they fill messages and states only when a test pumps or
// drains that queue. Tests hold their client as a local variable, so it is destroyed before the
// fixture members it refers to.
class ChatClientTest : public ::testing::Test {
protected:
    ChatClientTest() { log.setEcho(false); }

    // Runs the event loop and the frame queue (as the frame loop would)
    // until `done` or a deadline.
    template <class Pred>
    bool pumpUntil(Pred done, int timeoutMs = 5000)
    {
        return ::pumpUntil(done, &frames, timeoutMs);
    }
    // Only the event loop: posted tasks stay queued, as between two frames.
    template <class Pred>
    bool pumpNetworkUntil(Pred done, int timeoutMs = 5000)
    {
        return ::pumpUntil(done, nullptr, timeoutMs);
    }

    // Plain TCP settings for the given server. Tests change single values, such as timeouts or
    // TLS, on the returned copy before they build the client.
    ChatClientSettings settingsFor(const FakeChatServer &server)
    {
        ChatClientSettings s;
        s.host = "127.0.0.1";
        s.port = server.port();
        s.useTls = false;
        s.reconnectDelayMs = delays.hook();
        return s;
    }

    std::unique_ptr<TwitchChatClient> makeClient(ChatClientSettings s)
    {
        auto client = std::make_unique<TwitchChatClient>(
            [this](engine::FrameQueue::Task t) { frames.post(std::move(t)); }, std::move(s), &log);
        client->onMessage([this](const ChatMessage &m) {
            messages.push_back(m);
            // The comparison adds 0 or 1, so this counts the messages handled on a thread other
            // than the application's and should stay 0.
            offMainThread += QThread::currentThread() != QCoreApplication::instance()->thread();
        });
        // Keeps every reported state in order, so a test can compare the whole sequence and not
        // just the final state.
        client->onStateChanged([this](ChatState s) { states.push_back(s); });
        return client;
    }

    int warningsStartingWith(const QString &prefix) const
    {
        int n = 0;
        for (const QString &t : log.texts(engine::LogLevel::Warning)) {
            n += t.startsWith(prefix);
        }
        return n;
    }

    // The client is handed a pointer to log and callbacks that reach frames, messages and states
    // through this, so these objects have to live longer than it does.
    engine::FrameQueue frames;
    engine::Log log{"twitch-test"};
    DelayRecorder delays;
    std::vector<ChatMessage> messages;
    std::vector<ChatState> states;
    int offMainThread = 0;
};

// Builds one chat line without its line ending. The caller adds that through sendLine() or by
// hand, which lets a test join lines into a burst or cut one in the middle.
QByteArray privmsg(const QByteArray &login, const QByteArray &channel, const QByteArray &text,
                   const QByteArray &tags = "badges=;color=#8A2BE2;display-name=X")
{
    return "@" + tags + " :" + login + "!" + login + "@" + login + ".tmi.twitch.tv PRIVMSG #" + channel + " :" + text;
}

TEST_F(ChatClientTest, LogsInAnonymouslyThenJoinsTheLowerCasedChannel)
{
    const std::vector<std::pair<QString, QString>> channels = {
        {"SomeChannel", "somechannel"}, {"#Mixed_Case9", "mixed_case9"}, {"  lower  ", "lower"}};
    // Each round has a server and client of its own but shares the fixture's records. The three
    // names cover upper case, a leading # and surrounding spaces.
    for (const auto &[typed, joined] : channels) {
        SCOPED_TRACE(typed.toStdString());
        FakeChatServer server;
        auto client = makeClient(settingsFor(server));
        client->setChannel(typed);
        EXPECT_EQ(client->channel(), joined);
        client->connect();
        ASSERT_TRUE(pumpUntil([&] { return server.joined(joined); }));

        const FakeChatServer::Conn &c = server.last();
        // CAP, PASS, NICK and JOIN make four lines; the indexing below needs at least that many.
        ASSERT_GE(c.lines.size(), 4);
        EXPECT_EQ(c.lines[0], "CAP REQ :twitch.tv/tags twitch.tv/commands");
        EXPECT_EQ(c.lines[1], "PASS SCHMOOPIIE");
        EXPECT_TRUE(QRegularExpression("^NICK justinfan[0-9]+$").match(c.lines[2]).hasMatch())
            << c.lines[2].toStdString();
        EXPECT_EQ(c.lines[2], "NICK " + client->nick());
        // JOIN waits for the welcome.
        EXPECT_GE(c.lines.indexOf("JOIN #" + joined), c.welcomeSentAtLine);
        // The server can see the JOIN before the queued state callback has run on this side, so
        // the state needs its own wait.
        ASSERT_TRUE(pumpUntil([&] { return !states.empty() && states.back() == ChatState::Connected; }));
        EXPECT_TRUE(delays.seen().empty());
        // Without this the next round would find Connected from this round at the back and end its
        // wait at once.
        states.clear();
    }
}

TEST_F(ChatClientTest, DeliversChannelMessagesInOrderOnTheMainThread)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("Dallas");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("dallas"); }));
    FakeChatServer::Conn &c = server.last();

    // A multiple of 50, so each of the four extra lines below is mixed in six times.
    constexpr int kCount = 300;
    QByteArray burst;
    for (int i = 0; i < kCount; ++i) {
        burst += privmsg("user" + QByteArray::number(i % 7), "dallas", "msg " + QByteArray::number(i)) + "\r\n";
        switch (i % 50) {
        case 10:
            burst += "@only=tags\r\n"; // malformed: the stream goes on
            break;
        case 20:
            burst += privmsg("someone", "otherchannel", "not ours") + "\r\n";
            break;
        case 30:
            burst += "@msg-id=sub;system-msg=a\\shas\\ssubscribed :tmi.twitch.tv USERNOTICE #dallas :hi\r\n";
            break;
        case 40:
            burst += ": PRIVMSG #dallas :no source\n"; // malformed, bare LF ending
            break;
        default:
            break;
        }
    }
    // One message arrives in two writes, cut inside its tags.
    const QByteArray split = privmsg("ronni", "dallas", "Kappa  #euja ",
                                     "color=#ff4500;display-name=Ronni\\sX;room-id=1337;user-id=42;"
                                     "badges=subscriber/6;emotes=25:0-4") +
                             "\r\n";
    // The first 20 bytes of the split line travel with the burst and end inside its tags, so the
    // client has to keep an unfinished line after handling 300 complete ones.
    server.send(c, burst + split.left(20));
    // The rest is sent only after the burst was delivered, which keeps the two halves from being
    // read as one piece.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= kCount; }));
    server.send(c, split.mid(20));
    // The exact count also shows that the other channel's messages, the USERNOTICE and the
    // malformed lines produced no message.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == kCount + 1; }));

    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(messages[i].text, "msg " + std::to_string(i)) << i;
        EXPECT_EQ(messages[i].login, "user" + std::to_string(i % 7));
        EXPECT_EQ(messages[i].channel, "dallas");
        EXPECT_EQ(messages[i].color, "#8A2BE2");
    }
    const ChatMessage &last = messages.back();
    EXPECT_EQ(last.login, "ronni");
    EXPECT_EQ(last.text, "Kappa  #euja ");
    EXPECT_EQ(last.displayName, "Ronni X");
    EXPECT_EQ(last.color, "#FF4500");
    EXPECT_EQ(last.channelId, "1337");
    EXPECT_EQ(last.userId, "42");
    EXPECT_EQ(last.badges, "subscriber/6");
    EXPECT_EQ(last.emotes, "25:0-4");
    EXPECT_EQ(offMainThread, 0);
    // Each block of 50 has two malformed lines, at 10 and 40, so 300 messages give 2 * 6 = 12
    // warnings. The lines at 20 and 30 are well formed and are passed over without this warning.
    EXPECT_EQ(warningsStartingWith("Twitch chat: malformed line"), 2 * (kCount / 50));
    EXPECT_TRUE(delays.seen().empty());
}

TEST_F(ChatClientTest, AnswersPingWithTheSamePayload)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("c");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("c"); }));
    FakeChatServer::Conn &c = server.last();
    // The reply carries the payload after a colon even when the PING had none, and tags or a
    // source in front of PING make no difference. The payloads all differ, so an earlier PONG
    // cannot satisfy a later wait.
    const std::vector<std::pair<QByteArray, QString>> pings = {
        {"PING :tmi.twitch.tv", "PONG :tmi.twitch.tv"},
        {"PING :a b c", "PONG :a b c"},
        {"PING bare", "PONG :bare"},
        {"@t=1 :tmi.twitch.tv PING :x", "PONG :x"},
    };
    for (const auto &[ping, pong] : pings) {
        server.sendLine(c, ping);
        ASSERT_TRUE(pumpUntil([&] { return c.lines.contains(pong); })) << ping.toStdString();
    }
    EXPECT_EQ(server.conns.size(), 1u);
}

TEST_F(ChatClientTest, HonoursReconnectAndRejoins)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("StreamerName");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("streamername"); }));

    server.sendLine(server.last(), ":tmi.twitch.tv RECONNECT");
    // joined() alone is already true for the first connection, so the count of 2 is what proves
    // the reconnection.
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() == 2 && server.joined("streamername"); }));
    EXPECT_TRUE(pumpUntil([&] { return server.conns[0]->closed; }));
    // A requested reconnect also goes through the delay hook once, as attempt 0.
    EXPECT_EQ(delays.seen(), std::vector<int>{0});

    // The new connection carries the chat.
    server.sendLine(server.last(), privmsg("viewer", "streamername", "#euja"));
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].text, "#euja");

    // The wait before the retry is reported even though the server asked for the reconnect, and no
    // further state appears between the two sessions.
    const std::vector<ChatState> expected = {ChatState::Connecting, ChatState::Connected, ChatState::WaitingToRetry,
                                             ChatState::Connecting, ChatState::Connected};
    EXPECT_EQ(states, expected);
}

TEST_F(ChatClientTest, BacksOffAfterFailuresAndStartsOverAfterAGoodLogin)
{
    FakeChatServer server;
    // Three refused connections use attempts 0, 1 and 2; the fourth connection logs in.
    server.dropFirstConnections = 3;
    auto client = makeClient(settingsFor(server));
    client->setChannel("c");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() == 4 && server.joined("c"); }));
    EXPECT_EQ(delays.seen(), (std::vector<int>{0, 1, 2}));

    // A drop after a good login waits the first delay again, then rejoins.
    server.last().socket->abort();
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() == 5 && server.joined("c"); }));
    // The last entry is 0 and not 3, because the completed login reset the attempt counter.
    EXPECT_EQ(delays.seen(), (std::vector<int>{0, 1, 2, 0}));
    int announced = 0;
    for (const QString &t : log.texts(engine::LogLevel::Warning)) {
        announced += t.endsWith("; reconnecting in 5 ms");
    }
    // Three dropped connections and one drop after login each announce a retry with the recorder's
    // 5 ms.
    EXPECT_EQ(announced, 4);
}

TEST_F(ChatClientTest, DisconnectClosesDropsQueuedMessagesAndStaysDown)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("c");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("c"); }));

    // Between two frames: the message is queued, not yet handed to the game.
    server.sendLine(server.last(), privmsg("late", "c", "too late"));
    // Pumps without running the frame queue, so a posted task is still waiting there when
    // disconnect() is called.
    ASSERT_TRUE(pumpNetworkUntil([&] { return !frames.empty(); }));
    client->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return server.last().closed; }));
    // Runs whatever is still queued. A message accepted before the disconnect must not reach the
    // handler even though its task runs now.
    frames.drain();
    EXPECT_TRUE(messages.empty());
    // A disconnect asked for by the caller is not a failure, so the backoff hook is not called and
    // no second connection appears.
    EXPECT_TRUE(delays.seen().empty());
    EXPECT_EQ(server.conns.size(), 1u);

    // Connecting again works and delivers again.
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() == 2 && server.joined("c"); }));
    server.sendLine(server.last(), privmsg("back", "c", "hello"));
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].login, "back");
}

TEST_F(ChatClientTest, DestroyedClientLeavesHarmlessTasksBehind)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("c");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("c"); }));
    server.sendLine(server.last(), privmsg("x", "c", "queued"));
    ASSERT_TRUE(pumpNetworkUntil([&] { return !frames.empty(); }));
    // The client goes away while its task is still in the queue, so that task must not touch the
    // client or call its handlers.
    client.reset();
    // At least one task is left and runs after the client is gone; the empty message list below
    // shows that it did nothing visible.
    EXPECT_GE(frames.drain(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(pumpNetworkUntil([&] { return server.last().closed; }));
}

TEST_F(ChatClientTest, ChangingChannelLeavesTheOldOne)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("first");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("first"); }));
    client->setChannel("Second");
    ASSERT_TRUE(pumpUntil([&] { return server.joined("second"); }));
    FakeChatServer::Conn &c = server.last();
    EXPECT_EQ(c.lines.indexOf("PART #first") + 1, c.lines.indexOf("JOIN #second"));

    // The old channel's message goes first. The stream keeps its order, so once the second message
    // is delivered the first has already been handled and left out.
    server.sendLine(c, privmsg("a", "first", "old channel"));
    server.sendLine(c, privmsg("b", "second", "new channel"));
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "new channel");

    // A reconnection rejoins the current channel only.
    c.socket->abort();
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() == 2 && server.joined("second"); }));
    EXPECT_FALSE(server.last().lines.contains("JOIN #first"));
}

TEST(ChatChannelName, OnlyTwitchLoginsAreAccepted)
{
    // Pairs of typed text and result, where an empty result means refused. Outer white space and
    // one leading # are removed, letters are lowered, and 25 characters is the longest name
    // accepted. An inner line break is refused, as it would otherwise start a command of its own
    // on the wire.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Streamer", "streamer"},
        {"#streamer_01", "streamer_01"},
        {" \tPadded\n", "padded"},
        {"a", "a"},
        {QString(25, 'x'), QString(25, 'x')},
        {QString(26, 'x'), ""},
        {"", ""},
        {"#", ""},
        {"two words", ""},
        {"chan\r\nPRIVMSG #x :hi", ""},
        {"a,b", ""},
        {"##double", ""},
        {QString::fromUtf8("canção"), ""},
    };
    for (const auto &[typed, expected] : cases) {
        EXPECT_EQ(TwitchChatClient::normaliseChannel(typed), expected) << typed.toStdString();
    }
}

TEST_F(ChatClientTest, RefusedChannelNameNeverReachesTheWire)
{
    FakeChatServer server;
    auto client = makeClient(settingsFor(server));
    client->setChannel("x\r\nQUIT :bye");
    // The refusal is reported by setChannel() itself, before there is a connection.
    EXPECT_EQ(warningsStartingWith("Twitch chat: not a channel name"), 1);
    client->connect();
    // No JOIN will come, so joined() cannot serve as the signal here; the recorded welcome shows
    // that the login went through.
    ASSERT_TRUE(pumpUntil([&] { return !server.conns.empty() && server.last().welcomeSentAtLine > 0; }));
    // A PING answered proves the welcome was handled before we look.
    server.sendLine(server.last(), "PING :probe");
    ASSERT_TRUE(pumpUntil([&] { return server.last().lines.contains("PONG :probe"); }));
    for (const QString &line : server.last().lines) {
        EXPECT_FALSE(line.startsWith("JOIN") || line.startsWith("QUIT")) << line.toStdString();
    }
}

TEST_F(ChatClientTest, SilentServerIsPingedThenLeft)
{
    FakeChatServer server;
    ChatClientSettings s = settingsFor(server);
    // The fake server does not answer PING, so after the login it stays quiet and this short limit
    // is reached.
    s.idleTimeoutMs = 100;
    auto client = makeClient(s);
    client->setChannel("c");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("c"); }));
    // Checks conns[0] by index, since the client may already have moved to a second connection by
    // the time the condition runs.
    ASSERT_TRUE(pumpUntil([&] { return server.conns[0]->lines.contains("PING :tmi.twitch.tv"); }));
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() == 2 && server.joined("c"); }));
    EXPECT_TRUE(server.conns[0]->closed);
    EXPECT_EQ(warningsStartingWith("Twitch chat: the server went silent"), 1);
}

TEST_F(ChatClientTest, LoginThatNeverCompletesIsRetried)
{
    FakeChatServer server;
    // The server still acknowledges the capabilities but leaves NICK unanswered, so the TCP
    // connection succeeds and only the login hangs.
    server.welcome = false;
    ChatClientSettings s = settingsFor(server);
    s.connectTimeoutMs = 50;
    auto client = makeClient(s);
    client->setChannel("c");
    client->connect();
    // A third connection means two logins timed out. Each asked for a delay first, with the
    // attempt number rising because no login completed in between.
    ASSERT_TRUE(pumpUntil([&] { return server.conns.size() >= 3; }));
    const std::vector<int> seen = delays.seen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_GE(warningsStartingWith("Twitch chat: no welcome from the server"), 2);
}

TEST_F(ChatClientTest, OverlongLineIsDroppedAndTheStreamGoesOn)
{
    FakeChatServer server;
    ChatClientSettings s = settingsFor(server);
    // The 1500 byte text plus its tags and prefix fits under this limit, while the 3000 byte one
    // passes it before its line end has arrived.
    s.maxLineBytes = 2000;
    auto client = makeClient(s);
    client->setChannel("c");
    client->connect();
    ASSERT_TRUE(pumpUntil([&] { return server.joined("c"); }));
    FakeChatServer::Conn &c = server.last();

    server.sendLine(c, privmsg("a", "c", QByteArray(1500, 'k'))); // long but allowed
    server.send(c, privmsg("b", "c", QByteArray(3000, 'z')));     // too long, no end yet
    // The drop is reported while the line is still open, so the client does not store bytes until
    // an end that may never come.
    ASSERT_TRUE(pumpUntil([&] { return warningsStartingWith("Twitch chat: dropped a line") == 1; }));
    // This is the rest of the dropped line. It has to be discarded up to its CRLF, otherwise it
    // would be read as a new line, and the message after it must still get through.
    server.send(c, QByteArray(3000, 'z') + "\r\n");
    server.sendLine(c, privmsg("d", "c", "after"));
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[0].text.size(), 1500u);
    EXPECT_EQ(messages[1].login, "d");
    EXPECT_EQ(server.conns.size(), 1u);
}

// ---- TLS --------------------------------------------------------------------

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A throwaway self-signed certificate for 127.0.0.1, made with the openssl tool.
std::optional<TestCertificate> makeCertificate(const QTemporaryDir &dir)
{
    // Without the tool, or if any later step fails, the function returns nullopt and the TLS test
    // is skipped instead of failing.
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty()) {
        return std::nullopt;
    }
    QProcess p;
    p.start(openssl,
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    // waitForFinished() also returns false if the process could not start, so this covers a failed
    // start, a timeout and an error exit.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return std::nullopt;
    }
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    TestCertificate t{QSslCertificate(&certFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem)};
    // The Qt constructors report unreadable PEM data by giving a null object, so both are checked
    // before use.
    if (t.certificate.isNull() || t.key.isNull()) {
        return std::nullopt;
    }
    return t;
}

std::unique_ptr<QTcpServer> tlsServer(const TestCertificate &cert)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert.certificate);
    conf.setPrivateKey(cert.key);
    // The server asks the client for no certificate; only the client's check of the server is
    // under test.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(conf);
    return server;
}

TEST_F(ChatClientTest, TlsConnectionVerifiesTheServer)
{
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend";
    }
    QTemporaryDir dir;
    const auto cert = makeCertificate(dir);
    if (!cert) {
        GTEST_SKIP() << "openssl could not make a test certificate";
    }

    {
        // Trusted: the whole exchange runs over TLS.
        FakeChatServer server(tlsServer(*cert));
        ChatClientSettings s = settingsFor(server);
        s.useTls = true;
        // The certificate is self-signed, so adding it as a CA is enough to make its own chain
        // valid.
        s.extraCaCertificates = {cert->certificate};
        auto client = makeClient(s);
        client->setChannel("Secure");
        client->connect();
        ASSERT_TRUE(pumpUntil([&] { return server.joined("secure"); }, 15000));
        // Shows that the accepted socket really is a TLS one, since the protocol lines alone look
        // the same over plain TCP.
        EXPECT_NE(qobject_cast<QSslSocket *>(server.last().socket), nullptr);
        server.sendLine(server.last(), privmsg("v", "secure", "over tls"));
        ASSERT_TRUE(pumpUntil([&] { return messages.size() == 1; }));
        EXPECT_EQ(messages[0].text, "over tls");
    }

    {
        // Not trusted: no login goes out and the client keeps trying.
        FakeChatServer server(tlsServer(*cert));
        ChatClientSettings s = settingsFor(server);
        s.useTls = true;
        auto client = makeClient(s);
        client->setChannel("secure");
        client->connect();
        // Two requested delays mean that a first failure was followed by another attempt that
        // failed too.
        ASSERT_TRUE(pumpUntil([&] { return delays.seen().size() >= 2; }, 15000));
        for (const auto &conn : server.conns) {
            // Not even the CAP request may arrive, because the client must finish checking the
            // certificate before it writes a line.
            EXPECT_TRUE(conn->lines.isEmpty());
        }
        EXPECT_GE(warningsStartingWith("Twitch chat: TLS error"), 1);
    }
}

// ---- backoff ----------------------------------------------------------------

TEST(ReconnectBackoff, GrowsDoublingUpToTheCapWithJitter)
{
    // First ceiling 100 ms, cap 1000 ms, and a fixed seed so that the random draws repeat from run
    // to run.
    ReconnectBackoff backoff(100, 1000, 7);
    // The ceiling doubles from 100 per attempt: attempt 3 gives 800, and attempt 4 would give 1600
    // but is held at 1000.
    const std::vector<int> ceilings = {100, 200, 400, 800, 1000, 1000, 1000};
    for (std::size_t attempt = 0; attempt < ceilings.size(); ++attempt) {
        std::set<int> distinct;
        for (int i = 0; i < 200; ++i) {
            const int d = backoff.delayMs(static_cast<int>(attempt));
            // A delay lies between half the ceiling and the ceiling, so attempt 0 gives 50 to 100
            // and attempt 4 gives 500 to 1000.
            ASSERT_GE(d, ceilings[attempt] / 2) << attempt;
            ASSERT_LE(d, ceilings[attempt]) << attempt;
            distinct.insert(d);
        }
        // Attempt 0 has the narrowest range with 51 possible values, so more than 10 different
        // ones in 200 draws is a modest demand even there.
        EXPECT_GT(distinct.size(), 10u) << "no jitter at attempt " << attempt;
    }
    // Huge attempt numbers neither overflow nor pass the cap.
    const int d = backoff.delayMs(1 << 30);
    EXPECT_GE(d, 500);
    EXPECT_LE(d, 1000);
}

TEST(ReconnectBackoff, SameSeedSameDelays)
{
    // Two separate objects with equal settings are asked for the same attempts in the same order,
    // so their random sequences stay in step.
    ReconnectBackoff a(50, 5000, 42);
    ReconnectBackoff b(50, 5000, 42);
    for (int attempt = 0; attempt < 20; ++attempt) {
        EXPECT_EQ(a.delayMs(attempt), b.delayMs(attempt));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Created before any test runs, because sockets, timers and the event loop pumped by the tests
    // need an application object, and the fixture compares threads with this object's thread.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
