// The chat-completion client against the fake server on loopback.

#include "FakeChatServer.h"
#include "engine/ai/AiSettings.h"
#include "engine/ai/ChatCompletionClient.h"

#include "engine/core/FrameQueue.h"
#include "engine/core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace engine::ai;
using Reply = FakeChatServer::Reply;

namespace {

// Checks the chat client from the request it sends to the result it hands back, along with the
// reply decoder and the loading of settings. A fake server on loopback plays scripted replies; the
// client reads them in the Qt event loop and posts the result to a frame queue, and the callback
// runs when that queue is drained. Tests therefore have to pump both, which the fixture's helpers
// do. The fixture shares one settings object with the client, so a test can change the address,
// key, model or timeout just before it sends.
const QString kKey = QStringLiteral("sk-test-0123456789abcdef");

// Gives each test its own server, queue, log and client, so request counts start at 0 and no
// scripted reply carries over from another test.
class ChatClientTest : public ::testing::Test {
protected:
    ChatClientTest()
    {
        log.setEcho(false);
        EXPECT_TRUE(server.listen());
        // The server refuses any other key with a 401, which the key test below relies on.
        server.setRequiredKey(kKey);
        settings.baseUrl = QUrl(server.baseUrl());
        settings.apiKey = kKey;
        settings.requestTimeoutMs = 2000;
        // The client gets a function that returns the settings, not a fixed set, so changes a test
        // makes after construction still count for its next send.
        client = std::make_unique<ChatCompletionClient>(
            &network, [this]() { return settings; }, [this](engine::FrameQueue::Task t) { frames.post(std::move(t)); },
            &log);
        // A fixed seed makes the random part of the retry delays the same on every run.
        client->seedJitter(7);
    }

    // Alternates between network events and queued frame tasks until the condition holds. Both are
    // needed: events bring the reply in, and draining delivers it to the callback. Returns false
    // once the real-time deadline has passed.
    template <class Pred>
    bool pumpUntil(Pred done, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frames.drain();
        }
        return true;
    }

    // Uses all three roles and accented text, so one request covers the role names and the UTF-8
    // encoding.
    static ChatRequest request(int maxTokens = 1000)
    {
        ChatRequest r;
        r.model = QStringLiteral("gpt-3.5-turbo");
        r.temperature = 0.9;
        r.maxTokens = maxTokens;
        r.messages = {{ChatMessage::Role::System, QStringLiteral("Você cria cartas. O tema das cartas é: praia")},
                      {ChatMessage::Role::Assistant, QStringLiteral("1. Eu nunca fui à praia.")},
                      {ChatMessage::Role::User, QStringLiteral("mais perguntas com o tema praia")}};
        return r;
    }

    // Sends one request and blocks until its result arrives. The first number of the policy is the
    // limit on attempts, so by default a failure is reported at once and not retried.
    ChatResult run(const ChatRequest &r, RetryPolicy policy = {1, 10, 50, 0})
    {
        std::optional<ChatResult> got;
        client->send(r, policy, [&](const ChatResult &res) { got = res; });
        EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
        // If nothing came, the expectation above has already failed, and an empty result lets the
        // test go on to its end.
        return got.value_or(ChatResult{});
    }

    engine::Log log;
    engine::FrameQueue frames;
    QNetworkAccessManager network;
    FakeChatServer server;
    AiSettings settings;
    // Declared last, so it is destroyed first, while the network manager, queue and log it uses
    // still exist.
    std::unique_ptr<ChatCompletionClient> client;
};

TEST_F(ChatClientTest, SendsTheRequestFieldsAndReadsTheFirstChoice)
{
    // The finish reason "length" means the model stopped at its token limit, which the client
    // reports as truncated although the call succeeded.
    server.script(Reply::text(QStringLiteral("1. Eu nunca nadei à noite.\n2. Eu nunca perdi o chinelo."), "length"));
    const ChatResult r = run(request(1000));
    ASSERT_TRUE(r.ok()) << describe(r.error);
    EXPECT_EQ(r.message.role, ChatMessage::Role::Assistant);
    EXPECT_EQ(r.message.content, QStringLiteral("1. Eu nunca nadei à noite.\n2. Eu nunca perdi o chinelo."));
    EXPECT_TRUE(r.truncated);
    EXPECT_GT(r.completionTokens, 0);
    EXPECT_EQ(r.attempts, 1);

    ASSERT_EQ(server.requestCount(), 1);
    // The server keeps its own list of things wrong with a request, which catches mistakes the
    // field checks below do not look for.
    EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join('\n').toStdString();
    const FakeChatServer::Request &seen = server.requests().first();
    EXPECT_EQ(seen.authorization, "Bearer " + kKey.toUtf8());
    EXPECT_EQ(seen.path, "/v1/chat/completions");
    EXPECT_EQ(seen.body.value("model").toString(), QStringLiteral("gpt-3.5-turbo"));
    EXPECT_DOUBLE_EQ(seen.body.value("temperature").toDouble(), 0.9);
    EXPECT_EQ(seen.body.value("max_tokens").toInt(), 1000);
    const QJsonArray msgs = seen.body.value("messages").toArray();
    ASSERT_EQ(msgs.size(), 3);
    EXPECT_EQ(msgs[0].toObject().value("role").toString(), QStringLiteral("system"));
    EXPECT_EQ(msgs[1].toObject().value("role").toString(), QStringLiteral("assistant"));
    EXPECT_EQ(msgs[2].toObject().value("content").toString(), QStringLiteral("mais perguntas com o tema praia"));
}

TEST_F(ChatClientTest, ASettingsModelReplacesTheRequestsModel)
{
    // Set after the client was built, and it still wins over the gpt-3.5-turbo named in the
    // request.
    settings.model = QStringLiteral("local-model");
    ASSERT_TRUE(run(request()).ok());
    EXPECT_EQ(server.requests().first().body.value("model").toString(), QStringLiteral("local-model"));
}

TEST_F(ChatClientTest, EachFailureIsNamed)
{
    struct Case {
        const char *name;
        Reply reply;
        ChatError expected;
    };
    Reply slow = Reply::text("late");
    // Longer than the 300 ms timeout set below, so the client gives up first. The case is last in
    // the table, so no other one runs while this reply is still due.
    slow.delayMs = 1500;
    const Case cases[] = {
        {"401", Reply::error(401), ChatError::Unauthorized},
        {"429", Reply::error(429, "2"), ChatError::RateLimited},
        {"500", Reply::error(500), ChatError::ServerError},
        {"503", Reply::error(503), ChatError::ServerError},
        {"404", Reply::error(404), ChatError::HttpError},
        {"no choices", Reply::of(Reply::Kind::NoChoices), ChatError::NoChoices},
        {"bad json", Reply::of(Reply::Kind::BadJson), ChatError::Malformed},
        {"cut off", Reply::of(Reply::Kind::CutOff), ChatError::CutOff},
        {"oversized", Reply::of(Reply::Kind::Oversized), ChatError::Oversized},
        {"slow", slow, ChatError::Timeout},
    };
    settings.requestTimeoutMs = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.script(c.reply);
        const ChatResult r = run(request(100));
        EXPECT_EQ(r.error, c.expected) << describe(r.error);
        EXPECT_FALSE(r.ok());
        // The "2" scripted with the 429 is its Retry-After value and must come back as 2 seconds.
        if (c.expected == ChatError::RateLimited) {
            EXPECT_DOUBLE_EQ(r.retryAfterSeconds, 2.0);
        }
    }
}

TEST_F(ChatClientTest, UnreachableServerAndMissingAddress)
{
    // Listening on port 0 gets a free port from the system. Closing the socket again leaves an
    // address on which nothing answers, so the connection is refused quickly.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(run(request()).error, ChatError::NoNetwork);

    // An empty address is an error of its own, distinct from a server that cannot be reached.
    settings.baseUrl = QUrl();
    EXPECT_EQ(run(request()).error, ChatError::NotConfigured);
}

TEST_F(ChatClientTest, TransientFailuresAreRetriedWithBackoffOthersAreNot)
{
    // Three different passing failures in a row, then a good reply: 500, 429 and bad JSON use up
    // attempts 1 to 3, and the fourth succeeds within the limit of 5. The "0" asks for no extra
    // wait.
    server.script({Reply::error(500), Reply::error(429, "0"), Reply::of(Reply::Kind::BadJson),
                   Reply::text(QStringLiteral("ok"))});
    ChatResult r = run(request(), {5, 10, 40, 0});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.attempts, 4);
    EXPECT_EQ(server.requestCount(), 4);

    // A refused key is final: one request.
    server.script(Reply::error(401));
    r = run(request(), {5, 10, 40, 0});
    EXPECT_EQ(r.error, ChatError::Unauthorized);
    EXPECT_EQ(r.attempts, 1);
    // The count runs on through the test: 4 requests from the first call plus 1 here.
    EXPECT_EQ(server.requestCount(), 5);

    // Attempts run out.
    server.script({Reply::error(500), Reply::error(500), Reply::text(QStringLiteral("too late"))});
    // With a limit of 2 both errors are used up, and the good reply behind them is not asked for.
    r = run(request(), {2, 10, 40, 0});
    EXPECT_EQ(r.error, ChatError::ServerError);
    EXPECT_EQ(r.attempts, 2);
}

TEST_F(ChatClientTest, RetryAfterBeyondTheCallsTimeLimitEndsTheCall)
{
    // The server asks for 30 s but the whole call may take only 1000 ms, so waiting would be
    // pointless. The call ends at once with the rate limit as its error, after a single request.
    server.script({Reply::error(429, "30"), Reply::text(QStringLiteral("never"))});
    const ChatResult r = run(request(), {5, 10, 40, 1000});
    EXPECT_EQ(r.error, ChatError::RateLimited);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ChatClientTest, RepliesWaitForTheFrameQueueAndCancelledCallsStaySilent)
{
    bool called = false;
    client->send(request(), {}, [&](const ChatResult &) { called = true; });
    QDeadlineTimer deadline(3000);
    // Runs only the network side and leaves the queue undrained, so the moment between a reply's
    // arrival and its delivery can be looked at.
    while (frames.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_FALSE(called) << "a reply must reach the caller only between frames";
    frames.drain();
    EXPECT_TRUE(called);

    // Cancelled while under way, and cancelled after the reply was queued.
    bool a = false;
    bool b = false;
    server.script(Reply::held());
    const quint64 first = client->send(request(), {}, [&](const ChatResult &) { a = true; });
    // The request must have reached the server before it is cancelled, or the test would not cover
    // a call that is under way.
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
    client->cancel(first);
    // Lets the reply go after the cancel, so anything that still arrives belongs to a call nobody
    // waits for.
    server.release(0);
    const quint64 second = client->send(request(), {}, [&](const ChatResult &) { b = true; });
    deadline = QDeadlineTimer(3000);
    while (frames.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // By now the result is already a task in the queue. The cancel has to stop the callback even
    // though the task itself still runs in the drain below.
    client->cancel(second);
    frames.drain();
    // The condition is never true, so this pumps for the full 100 ms to give a stray callback time
    // to show up. The false it returns is expected.
    pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(client->callsInFlight(), 0);
}

TEST_F(ChatClientTest, TheKeyNeverReachesTheLog)
{
    // The server says the wrong key back, partly masked, as real ones do.
    settings.apiKey = QStringLiteral("sk-wrong-key-0123456789");
    // The key differs from the one the server requires, so this call ends in a 401 and leaves a
    // line in the log.
    run(request());
    // Makes sure the refusal was logged at all; with an empty log the checks in the loop would
    // pass without proving anything.
    bool named = false;
    for (const auto &line : log.lines()) {
        named |= line.text.contains(QStringLiteral("refused the key"));
        // Looks for pieces of the key from its middle and its end, because a partly masked key
        // would get past a search for the whole one.
        EXPECT_FALSE(line.text.contains(QStringLiteral("wrong"))) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(QStringLiteral("6789"))) << line.text.toStdString();
    }
    EXPECT_TRUE(named);
    EXPECT_FALSE(settings.describe().contains(settings.apiKey));
    EXPECT_TRUE(settings.describe().contains(QStringLiteral("key set")));
}

TEST(ChatReplyTest, DecodesAndRefuses)
{
    struct Case {
        const char *name;
        QByteArray body;
        int maxTokens;
        ChatError expected;
        bool truncated;
    };
    // 3000 characters against a limit of 10 tokens, far more text than so few tokens can hold, and
    // refused even though the JSON is valid and reports no usage.
    const QByteArray big =
        "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"" + QByteArray(3000, 'x') + "\"}}]}";
    const Case cases[] = {
        {"ok", R"({"choices":[{"message":{"role":"assistant","content":"hi"},"finish_reason":"stop"}]})", 10,
         ChatError::None, false},
        {"stopped at the limit", R"({"choices":[{"message":{"content":"1. a\n2. b"},"finish_reason":"length"}]})", 10,
         ChatError::None, true},
        {"no choices member", R"({"id":"x"})", 10, ChatError::NoChoices, false},
        {"choices not a list", R"({"choices":{}})", 10, ChatError::Malformed, false},
        {"content not text", R"({"choices":[{"message":{"content":null}}]})", 10, ChatError::Malformed, false},
        {"not json", "<html>", 10, ChatError::Malformed, false},
        {"longer than the tokens allow", big, 10, ChatError::Oversized, false},
        {"more tokens than asked", R"({"choices":[{"message":{"content":"hi"}}],"usage":{"completion_tokens":11}})", 10,
         ChatError::Oversized, false},
    };
    // Each body goes straight to the decoder without a server. The usage case reports 11 tokens
    // where 10 were asked for, so one too many is enough to refuse a reply whose text is short.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatResult r = decodeReply(c.body, c.maxTokens);
        EXPECT_EQ(r.error, c.expected) << describe(r.error);
        EXPECT_EQ(r.truncated, c.truncated);
    }
    EXPECT_DOUBLE_EQ(parseRetryAfter("7", 0), 7.0);
    // The second argument is the current time in seconds since 1970. The date is second 100, so at
    // second 40 there are 60 s left to wait.
    EXPECT_DOUBLE_EQ(parseRetryAfter("Thu, 01 Jan 1970 00:01:40 GMT", 40), 60.0);
    // A value that is neither a number nor a date gives -1, which cannot be mistaken for a wait of
    // 0.
    EXPECT_DOUBLE_EQ(parseRetryAfter("soon", 0), -1.0);
}

TEST(AiSettingsTest, SourcesInOrderAndTheKeyOnlyFromSafePlaces)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ai.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"baseUrl":"http://files.example/v1","model":"file-model","apiKey":"file-key","timeoutSeconds":5})");
    // Closing writes the buffered text to disk; the load below reads the file by its path.
    f.close();
    const QString keyFile = dir.filePath("key.txt");
    QFile k(keyFile);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    // The spaces and the line break around the key must be trimmed, as editors often add them.
    k.write("  key-from-file\n");
    k.close();

    // Empty, so variables set on the machine that runs the test cannot change the result.
    QProcessEnvironment none;
    AiSettings s = AiSettings::load({}, none, dir.path());
    EXPECT_EQ(s.baseUrl, QUrl("http://files.example/v1"));
    EXPECT_EQ(s.model, QStringLiteral("file-model"));
    EXPECT_EQ(s.apiKey, QStringLiteral("file-key"));
    EXPECT_EQ(s.requestTimeoutMs, 5000);
    EXPECT_EQ(s.endpoint(), QUrl("http://files.example/v1/chat/completions"));

    QProcessEnvironment env;
    // The slash at the end must not lead to a double slash in the endpoint.
    env.insert("GAME_AI_URL", "http://env.example:8080/v1/");
    env.insert("GAME_AI_KEY", "env-key");
    s = AiSettings::load({}, env, dir.path());
    EXPECT_EQ(s.endpoint(), QUrl("http://env.example:8080/v1/chat/completions"));
    EXPECT_EQ(s.apiKey, QStringLiteral("env-key"));
    // Sources are merged value by value: the environment replaces the address and the key, while
    // the model it does not name still comes from the file.
    EXPECT_EQ(s.model, QStringLiteral("file-model"));

    // Overrides come before both other sources, and a key file named here beats the key in the
    // environment.
    AiSettings::Overrides o;
    o.baseUrl = "http://127.0.0.1:9/v1";
    o.keyFile = keyFile;
    s = AiSettings::load(o, env, dir.path());
    EXPECT_EQ(s.baseUrl.port(), 9);
    EXPECT_EQ(s.apiKey, QStringLiteral("key-from-file"));

    QStringList errors;
    // Only the scheme is wrong. The address is dropped for the default one and reported as a
    // single error, and loading still succeeds.
    o.baseUrl = "ftp://nope";
    s = AiSettings::load(o, none, QString(), &errors);
    EXPECT_EQ(s.baseUrl, QUrl("https://api.openai.com/v1"));
    ASSERT_EQ(errors.size(), 1);

    // Without any source: the default address and no key.
    s = AiSettings::load({}, none, QString());
    // Being configured depends on having an address, so it holds here without a key.
    EXPECT_TRUE(s.configured());
    EXPECT_TRUE(s.apiKey.isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's event loop and network classes need an application object, so it has to exist before
    // any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
