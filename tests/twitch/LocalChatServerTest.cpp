// The local chat stand-in against the real chat client: what a person trying
// the streamer vote without internet relies on.

#include "LocalChatServer.h"
#include "Pump.h"
#include "TwitchChatClient.h"

#include "engine/core/FrameQueue.h"
#include "engine/core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace engine::twitch;

namespace {

// Runs a real TwitchChatClient against the local chat server, first in-process and then as the
// separate fakechat tool, and checks the line parser and the environment settings on their own.
// The fixture owns the frame queue, the log and the vectors that the client's handlers fill. A
// networked test starts a server on a free port, builds a client for that port, waits until the
// channel is joined or messages arrive, and then compares what was recorded. Waiting goes through
// the fixture's pump, which is handed the same queue the client posts its tasks to.
class LocalChatServerTest : public ::testing::Test {
protected:
    LocalChatServerTest() { log.setEcho(false); }

    template <class Pred>
    bool pumpUntil(Pred done, int timeoutMs = 5000)
    {
        // The leading :: is needed: an unqualified name would find this member, which takes no
        // queue.
        return ::pumpUntil(done, &frames, timeoutMs);
    }

    std::unique_ptr<TwitchChatClient> clientFor(quint16 port, const QString &channel)
    {
        ChatClientSettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.useTls = false;
        // A retry after 5 ms lets the reconnect test finish well inside the 5000 ms default wait.
        s.reconnectDelayMs = [](int) { return 5; };
        auto client = std::make_unique<TwitchChatClient>(
            [this](engine::FrameQueue::Task t) { frames.post(std::move(t)); }, s, &log);
        // Both handlers capture the fixture and are set before connect(), so the first state
        // changes are recorded too. The client must not outlive the fixture; as a local of the
        // test body it is destroyed first.
        client->onMessage([this](const ChatMessage &m) { messages.push_back(m); });
        client->onStateChanged([this](ChatState st) { states.push_back(st); });
        client->setChannel(channel);
        client->connect();
        return client;
    }

    engine::FrameQueue frames;
    engine::Log log{"fakechat-test"};
    std::vector<ChatMessage> messages;
    std::vector<ChatState> states;
};

TEST(ChatLineFormat, ReadsLoginAndTextAsTyped)
{
    struct Case {
        QString line;
        bool ok;
        QString login, text;
    };
    const std::vector<Case> cases = {
        {"ana: #euja", true, "ana", "#euja"},
        {"Bia_99:#EuNunca ", true, "bia_99", "#EuNunca "},  // text kept as typed
        {"carl:  two spaces", true, "carl", " two spaces"}, // one separator space only
        {"dee: a: b", true, "dee", "a: b"},
        {": no login", false, {}, {}},
        {"no colon at all", false, {}, {}},
        {"two words: x", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        fakechat::ChatLine out;
        ASSERT_EQ(fakechat::parseChatLine(c.line, out), c.ok);
        // For a rejected line only the return value is checked; what is left in out is not part of
        // the expectation.
        if (c.ok) {
            EXPECT_EQ(out.login, c.login);
            EXPECT_EQ(out.text, c.text);
        }
    }
}

TEST_F(LocalChatServerTest, ClientJoinsAndReceivesOnlyItsChannelInOrder)
{
    fakechat::LocalChatServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto client = clientFor(server.port(), "#MyStream");
    // Joining is asynchronous, and the say() calls below expect to reach one client, so the join
    // has to be seen first.
    ASSERT_TRUE(pumpUntil([&] { return server.joinedCount("mystream") == 1; }));

    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(server.say("MyStream", {"viewer" + QString::number(i % 9), "#euja " + QString::number(i)}), 1);
        // Runs at i = 0, 50, 100 and 150. A leaked line would show up early: the one sent after i
        // = 0 would land at index 1, where "#euja 1" is expected.
        if (i % 50 == 0) {
            EXPECT_EQ(server.say("other", {"x", "not ours"}), 0);
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 200; }));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(messages[i].text, "#euja " + std::to_string(i));
        EXPECT_EQ(messages[i].login, "viewer" + std::to_string(i % 9));
        EXPECT_EQ(messages[i].channel, "mystream");
    }
    EXPECT_TRUE(log.texts(engine::LogLevel::Warning).isEmpty());
}

TEST_F(LocalChatServerTest, DroppedClientComesBackAndGetsLaterLines)
{
    fakechat::LocalChatServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto client = clientFor(server.port(), "chan");
    ASSERT_TRUE(pumpUntil([&] { return server.joinedCount("chan") == 1; }));
    server.say("chan", {"a", "before"});
    // Receiving the first line before the drop fixes its place at index 0, so "after" must be at
    // index 1.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 1; }));

    server.dropAll();
    // No pumping happens between the drop and this check, so the count of 1 awaited next can only
    // come from a new join.
    EXPECT_EQ(server.joinedCount("chan"), 0);
    ASSERT_TRUE(pumpUntil([&] { return server.joinedCount("chan") == 1; }));
    server.say("chan", {"b", "after"});
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1].text, "after");
    // The client has already rejoined by now, so the retry state is looked up in the recorded
    // history.
    EXPECT_NE(std::find(states.begin(), states.end(), ChatState::WaitingToRetry), states.end());
}

// The tool as a person runs it: a replay file, port 0, the port on stdout.
TEST_F(LocalChatServerTest, ToolReplaysAFileOnceSomeoneJoined)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("chat.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ana: #euja\n\nnot a chat line\nbia: #eununca\nCarl: #EUJA\n");
    f.close();

    QProcess tool;
    tool.start(QStringLiteral(GAME_BUILD_DIR "/bin/fakechat"),
               {"--port", "0", "--replay", f.fileName(), "--rate", "200", "--channel", "stream"});
    ASSERT_TRUE(tool.waitForStarted());
    QString first;
    // Output may arrive in pieces, so it is gathered up to a newline; matching earlier could cut
    // the port number short.
    ASSERT_TRUE(pumpUntil([&] {
        first += QString::fromUtf8(tool.readAllStandardOutput());
        return first.contains('\n');
    }));
    const auto m = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)").match(first);
    ASSERT_TRUE(m.hasMatch()) << first.toStdString();

    auto client = clientFor(static_cast<quint16>(m.captured(1).toUInt()), "stream");
    ASSERT_TRUE(pumpUntil([&] { return messages.size() == 3; }));
    EXPECT_EQ(messages[0].login, "ana");
    EXPECT_EQ(messages[1].text, "#eununca");
    EXPECT_EQ(messages[2].login, "carl");
    EXPECT_EQ(messages[2].text, "#EUJA");
    tool.kill();
    tool.waitForFinished();
    // The malformed line must be reported on stderr by its number in the file, without stopping
    // the lines after it.
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains("line 3"));
}

} // namespace

namespace {

TEST(ChatSettings, EnvironmentPointsTheClientAtALocalServer)
{
    struct Case {
        std::vector<std::pair<QString, QString>> env;
        QString host;
        quint16 port;
        bool tls;
        int warnings;
    };
    // Expected defaults come from a default-constructed settings object, so a changed default host
    // or port needs no edit in the table.
    const ChatClientSettings service;
    // A bad value keeps its default and costs one warning: 70000 does not fit a 16-bit port, and
    // "66x" with "no" gives two. Spaces around the host are trimmed.
    const std::vector<Case> cases = {
        {{}, service.host, service.port, true, 0},
        {{{"GAME_CHAT_HOST", "127.0.0.1"}, {"GAME_CHAT_PORT", "6667"}, {"GAME_CHAT_TLS", "0"}},
         "127.0.0.1",
         6667,
         false,
         0},
        {{{"GAME_CHAT_PORT", "70000"}}, service.host, service.port, true, 1},
        {{{"GAME_CHAT_PORT", "66x"}, {"GAME_CHAT_TLS", "no"}}, service.host, service.port, true, 2},
        {{{"GAME_CHAT_TLS", "1"}, {"GAME_CHAT_HOST", "  chat.example.org "}},
         "chat.example.org",
         service.port,
         true,
         0},
    };
    for (const Case &c : cases) {
        // Starts empty, so variables set in the shell running the tests cannot affect a case.
        QProcessEnvironment env;
        QString trace;
        for (const auto &[k, v] : c.env) {
            env.insert(k, v);
            trace += k + "=" + v + " ";
        }
        SCOPED_TRACE(trace.toStdString());
        // A new log for each case keeps warnings from adding up across cases.
        engine::Log log{"chat-settings"};
        log.setEcho(false);
        const ChatClientSettings s = chatSettingsFromEnvironment(env, &log);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.useTls, c.tls);
        EXPECT_EQ(log.texts(engine::LogLevel::Warning).size(), c.warnings);
    }
}

} // namespace
