// The key-holding AI relay: the game's client talks to the room server,
// which forwards to the upstream (the fake server) with its own key.

#include "AiRelay.h"
#include "FakeChatServer.h"
#include "Server.h"

#include "engine/ai/ChatCompletionClient.h"
#include "engine/core/FrameQueue.h"
#include "engine/core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace engine::ai;
using Reply = FakeChatServer::Reply;

namespace {

// The fake upstream demands this key and the relay sends it, so a forwarded request succeeds when
// both agree. The failure test also searches replies and log lines for pieces of it.
const std::string kRelayKey = "sk-relay-secret-7f3a9c";

// Builds the chain of client, room server, relay and fake upstream for one test. The room server
// runs on serverThread, while the Qt event loop and the frame queue turn only inside pumpUntil on
// the test's thread, so a test that waits for a reply has to wait through it.
class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(upstream.listen());
        upstream.setRequiredKey(QString::fromStdString(kRelayKey));
        log.setEcho(false);
    }

    // Builds the relay, then the server, then the client, since each step needs the one before. An
    // ASSERT that fails here leaves just this function, so the thread and the client may not exist
    // afterwards; TearDown allows for that.
    void startRelay(airelay::AiRelayOptions o)
    {
        // A test that needs its own address, such as a closed port, sets it beforehand; an empty
        // one means the fake server.
        if (o.upstream.empty()) {
            o.upstream = upstream.baseUrl().toStdString();
        }
        o.key = kRelayKey;
        // Requests are served while the server runs on serverThread, so the list of lines is
        // guarded here and again in lines().
        relay = std::make_unique<airelay::AiRelay>(o, [this](const std::string &line) {
            std::lock_guard lock(linesMutex);
            relayLines.push_back(line);
        });
        roomservice::ServerOptions so;
        // Port 0 lets the system pick a free port, so the real number is read from the server
        // after start().
        so.port = 0;
        so.applications = {"partycards"};
        server = std::make_unique<roomservice::Server>(so);
        // The routes go in before start(), so the first request already finds the relay.
        relay->addTo(server->routes());
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        serverThread = std::thread([this]() { server->run(false); });
        settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(server->port()));
        settings.requestTimeoutMs = 5000;
        // The client gets a function that returns the settings, not a fixed copy, so a test may
        // change them after startRelay. Its tasks go to frames and run when pumpUntil drains that
        // queue.
        client = std::make_unique<ChatCompletionClient>(
            &network, [this]() { return settings; }, [this](engine::FrameQueue::Task t) { frames.post(std::move(t)); },
            &log);
    }

    // The order matters. The client goes first because it points at the network manager and the
    // log; the server's thread is stopped and joined next; the relay goes last, when that thread
    // can no longer be running one of its routes.
    void TearDown() override
    {
        client.reset();
        if (server) {
            server->shutdown();
        }
        // Joining a thread that was not started, or was already joined by the test, would throw,
        // so both cases are passed over here.
        if (serverThread.joinable()) {
            serverThread.join();
        }
        relay.reset();
    }

    // Turns the event loop and the frame queue until done() holds. The condition is checked before
    // the deadline, so one that holds already returns true without any pumping. On a timeout it
    // returns false and reports nothing, leaving the failure to the caller.
    template <class Pred>
    bool pumpUntil(Pred done, int timeoutMs = 8000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            // Network replies arrive through the event loop and may post tasks, so the queue is
            // drained after it in the same round.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frames.drain();
        }
        return true;
    }

    // Sends one chat request through the game's client and blocks until its callback has run. A
    // timeout fails the EXPECT and yields a default ChatResult, so the caller's own checks still
    // run.
    ChatResult send(int maxTokens = 500)
    {
        ChatRequest r;
        r.model = QStringLiteral("gpt-3.5-turbo");
        r.temperature = 0.9;
        r.maxTokens = maxTokens;
        r.messages = {{ChatMessage::Role::System, QStringLiteral("Crie cartas. O tema das cartas é: praia")}};
        std::optional<ChatResult> got;
        client->send(r, {1, 10, 10, 0}, [&](const ChatResult &res) { got = res; });
        EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
        return got.value_or(ChatResult{});
    }

    // A raw POST, for bodies the game's client would never send.
    std::pair<int, QByteArray> post(const QByteArray &body)
    {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(server->port())));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.post(req, body);
        pumpUntil([&] { return reply->isFinished(); });
        // When no HTTP answer arrived the attribute is empty and converts to 0, which matches none
        // of the statuses the tests expect.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray out = reply->readAll();
        reply->deleteLater();
        return {status, out};
    }

    std::vector<std::string> lines()
    {
        // Returns a copy made under the lock, so callers can loop over it while the relay goes on
        // logging.
        std::lock_guard lock(linesMutex);
        return relayLines;
    }

    FakeChatServer upstream;
    engine::Log log;
    engine::FrameQueue frames;
    QNetworkAccessManager network;
    AiSettings settings;
    std::unique_ptr<airelay::AiRelay> relay;
    std::unique_ptr<roomservice::Server> server;
    std::thread serverThread;
    std::unique_ptr<ChatCompletionClient> client;
    std::mutex linesMutex;
    std::vector<std::string> relayLines;
};

// The client asks for 1000 tokens and the relay's cap is 300, so the upstream must see 300. The
// model has no override here and passes through as sent.
TEST_F(RelayTest, ForwardsWithTheServersKeyAndCapsTheTokens)
{
    airelay::AiRelayOptions o;
    o.maxTokens = 300;
    startRelay(o);
    // The client now holds a key of its own. The check on the authorization header shows that the
    // relay's key replaces it.
    settings.apiKey = QStringLiteral("sk-app-should-not-travel");
    upstream.script(Reply::text(QStringLiteral("1. Eu nunca fui à praia.")));
    const ChatResult r = send(1000);
    ASSERT_TRUE(r.ok()) << describe(r.error);
    EXPECT_EQ(r.message.content, QStringLiteral("1. Eu nunca fui à praia."));
    ASSERT_EQ(upstream.requestCount(), 1);
    const FakeChatServer::Request &seen = upstream.requests().first();
    EXPECT_EQ(seen.authorization.toStdString(), "Bearer " + kRelayKey);
    EXPECT_EQ(seen.body.value("max_tokens").toInt(), 300);
    EXPECT_EQ(seen.body.value("model").toString(), QStringLiteral("gpt-3.5-turbo"));
    EXPECT_TRUE(upstream.violations().isEmpty()) << upstream.violations().join('\n').toStdString();
    EXPECT_EQ(relay->forwarded(), 1u);
}

TEST_F(RelayTest, ForwardsOnlyTheMembersTheGameUsesAndRefusesBadBodies)
{
    airelay::AiRelayOptions o;
    // A model set in the options wins over the one in the body, so "gpt-4" has to arrive as
    // "relay-model".
    o.model = "relay-model";
    startRelay(o);
    // "n" would multiply the cost; "stream" changes the reply's shape.
    auto [status, body] = post(R"({"model":"gpt-4","n":20,"stream":true,"max_tokens":50,"temperature":1,
                                   "messages":[{"role":"user","content":"oi","name":"x"}]})");
    EXPECT_EQ(status, 200) << body.toStdString();
    ASSERT_EQ(upstream.requestCount(), 1);
    EXPECT_TRUE(upstream.violations().isEmpty()) << upstream.violations().join('\n').toStdString();
    EXPECT_EQ(upstream.requests().first().body.value("model").toString(), QStringLiteral("relay-model"));

    struct Case {
        const char *name;
        QByteArray body;
    };
    // After the first entry, every body is valid JSON with one thing wrong, so a 400 points at the
    // check for that thing.
    const Case bad[] = {
        {"not json", "hello"},
        {"no messages", R"({"model":"m"})"},
        {"unknown role", R"({"model":"m","messages":[{"role":"tool","content":"x"}]})"},
        {"content not text", R"({"model":"m","messages":[{"role":"user","content":[1]}]})"},
        {"temperature out of range", R"({"model":"m","temperature":7,"messages":[{"role":"user","content":"x"}]})"},
        {"max_tokens not a count", R"({"model":"m","max_tokens":-3,"messages":[{"role":"user","content":"x"}]})"},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(post(c.body).first, 400);
    }
    EXPECT_EQ(upstream.requestCount(), 1) << "refused bodies never go upstream";
    // Over the body limit: refused by the server before the relay reads it.
    EXPECT_NE(post(QByteArray(70 * 1024, 'x')).first, 200);
    // The body was 70 * 1024 = 71680 bytes. The count still stands at the one good request from
    // the start of the test.
    EXPECT_EQ(upstream.requestCount(), 1);
}

// Checks the limit twice: through the whole chain on the real clock, then on a bare RateLimiter
// with times passed in, where exact waits can be compared.
TEST_F(RelayTest, EachAddressHasARateLimit)
{
    airelay::AiRelayOptions o;
    o.requestsPerMinute = 3;
    startRelay(o);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(send().ok());
    }
    const ChatResult limited = send();
    EXPECT_EQ(limited.error, ChatError::RateLimited);
    EXPECT_GT(limited.retryAfterSeconds, 0.0);
    // Three requests a minute means one comes back every 60 / 3 = 20 seconds, so the wait cannot
    // be longer than that.
    EXPECT_LE(limited.retryAfterSeconds, 20.0);
    EXPECT_EQ(upstream.requestCount(), 3);
    EXPECT_EQ(relay->limited(), 1u);

    // At 60 a minute one request comes back each second. Sixty at t0 use up the budget, the next
    // is told to wait 1.0 second, and one second later a take succeeds again. The refused take
    // therefore cost nothing.
    airelay::RateLimiter limiter(60);
    const auto t0 = airelay::RateLimiter::Clock::now();
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(limiter.take("a", t0), 0.0);
    }
    EXPECT_NEAR(limiter.take("a", t0), 1.0, 1e-9);
    EXPECT_EQ(limiter.take("b", t0), 0.0) << "other addresses have their own budget";
    EXPECT_EQ(limiter.take("a", t0 + std::chrono::seconds(1)), 0.0);
}

// A 429 keeps its status and its retry time, an upstream 500 becomes 502, and an answer that is
// too slow becomes 504. The client sees the last two as ServerError.
TEST_F(RelayTest, UpstreamFailuresAreNamedWithoutTheUpstreamsWords)
{
    airelay::AiRelayOptions o;
    o.timeoutMs = 300;
    startRelay(o);
    struct Case {
        const char *name;
        Reply reply;
        int status;
        ChatError error;
    };
    Reply slow = Reply::text("late");
    // The delay of 2000 ms lies beyond the relay's 300 ms and below the client's 5000 ms, so it is
    // the relay that gives up and answers.
    slow.delayMs = 2000;
    const Case cases[] = {
        {"rate limit", Reply::error(429, "7"), 429, ChatError::RateLimited},
        {"server error", Reply::error(500), 502, ChatError::ServerError},
        {"slow", slow, 504, ChatError::ServerError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        upstream.script(c.reply);
        const ChatResult r = send();
        EXPECT_EQ(r.httpStatus, c.status);
        EXPECT_EQ(r.error, c.error);
        if (c.status == 429) {
            EXPECT_DOUBLE_EQ(r.retryAfterSeconds, 7.0);
        }
    }
    // A wrong relay key: the upstream quotes part of it; the client and the
    // relay's log never see it.
    relay.reset();
    server->shutdown();
    // startRelay assigns a new thread to serverThread, and assigning over a std::thread that is
    // still joinable ends the program, so the old one is joined first.
    serverThread.join();
    upstream.setRequiredKey(QStringLiteral("sk-some-other-key"));
    startRelay(o);
    auto [status, body] = post(R"({"model":"m","temperature":1,"messages":[{"role":"user","content":"x"}]})");
    EXPECT_EQ(status, 502);
    EXPECT_FALSE(body.contains("sk-relay")) << body.toStdString();
    EXPECT_FALSE(body.contains("9c")) << body.toStdString();
    for (const std::string &l : lines()) {
        EXPECT_EQ(l.find(kRelayKey.substr(0, 8)), std::string::npos) << l;
    }
}

TEST_F(RelayTest, AnUnreachableUpstreamIsABadGateway)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    airelay::AiRelayOptions o;
    // The port has to be read before close(), because a closed QTcpServer reports 0. Closing it
    // then leaves an address where nothing listens.
    o.upstream = QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort()).toStdString();
    closed.close();
    startRelay(o);
    EXPECT_EQ(post(R"({"model":"m","messages":[{"role":"user","content":"x"}]})").first, 502);
}

// The extractor removes the arguments it takes and leaves the rest for the server's own parser, so
// args shrinks to the port pair. A key given as an argument makes it fail, in both spellings.
TEST(RelayOptionsTest, ReadsSettingsAndKeepsTheKeyOffTheCommandLine)
{
    std::vector<std::string> args{"--port", "7350", "--ai-relay", "https://api.example/v1", "--ai-relay-rate", "5"};
    // Stands in for the process environment and, like getenv, gives null for a name that is not
    // set.
    auto env = [](const char *name) -> const char * {
        return std::string(name) == "ROOMSERVER_AI_KEY" ? "sk-env-key" : nullptr;
    };
    airelay::AiRelayOptions o;
    std::string error;
    ASSERT_TRUE(airelay::extractAiRelayOptions(args, env, o, error)) << error;
    EXPECT_EQ(args, (std::vector<std::string>{"--port", "7350"}));
    EXPECT_EQ(o.upstream, "https://api.example/v1");
    EXPECT_EQ(o.key, "sk-env-key");
    EXPECT_EQ(o.requestsPerMinute, 5);

    std::vector<std::string> withKey{"--ai-relay", "http://x/v1", "--ai-relay-key", "sk-visible"};
    EXPECT_FALSE(airelay::extractAiRelayOptions(withKey, env, o, error));
    std::vector<std::string> badUrl{"--ai-relay", "ftp://x"};
    EXPECT_FALSE(airelay::extractAiRelayOptions(badUrl, env, o, error));

    // The "--name=value" form, as the settings file and the other options take it.
    std::vector<std::string> joined{"--ai-relay=https://api.example/v2", "--port=7350", "--ai-relay-rate=9"};
    // The same options object is used again, so the new address and the rate of 9 must overwrite
    // the earlier address and the 5.
    ASSERT_TRUE(airelay::extractAiRelayOptions(joined, env, o, error)) << error;
    EXPECT_EQ(joined, (std::vector<std::string>{"--port=7350"}));
    EXPECT_EQ(o.upstream, "https://api.example/v2");
    EXPECT_EQ(o.requestsPerMinute, 9);
    std::vector<std::string> joinedKey{"--ai-relay=http://x/v1", "--ai-relay-key=sk-visible"};
    EXPECT_FALSE(airelay::extractAiRelayOptions(joinedKey, env, o, error));
    EXPECT_NE(error.find("is not taken"), std::string::npos) << error;

    // With no port in the address, https gives 443, and the slash at the end of the path is
    // dropped.
    const auto up = airelay::parseUpstream("https://api.openai.com/v1/");
    ASSERT_TRUE(up.has_value());
    EXPECT_TRUE(up->tls);
    EXPECT_EQ(up->host, "api.openai.com");
    EXPECT_EQ(up->port, "443");
    EXPECT_EQ(up->basePath, "/v1");
    EXPECT_EQ(airelay::parseUpstream("http://127.0.0.1:8080")->port, "8080");
    EXPECT_FALSE(airelay::parseUpstream("http://user:pw@host/v1").has_value());
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's event loop and network classes need an application object, so it is made before any
    // test runs and outlives them all.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
