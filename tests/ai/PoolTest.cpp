// The question pool against the fake server, and the texts it builds.

#include "AiTestSupport.h"

#include "ChatGPT/AIQuestionsPool.h"
#include "ChatGPT/AITexts.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Dialog/LoadingDialog.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ai_test;
using engine::ai::ChatMessage;
using Reply = FakeChatServer::Reply;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// The rows fit one rule: a line starting with a digit loses everything through the full stop plus
// one more character. "1.Texto" has its stop at index 1, so the text starts at index 3 and gives
// "exto". In "3) Texto" the search gives -1, so the text starts at index 1 and gives ") Texto".
TEST(AITextsTest, ParsesNumberedLinesAsTheGameExpects)
{
    struct Case {
        const char *name;
        QString content;
        QString remove;
        bool truncated;
        QStringList expected;
    };
    const Case cases[] = {
        {"introduction and blank line fall away",
         "Claro, aqui estão:\n\n1. Texto um\n2. Texto dois",
         "",
         false,
         {"Texto um", "Texto dois"}},
        {"two-digit number", "10. Texto", "", false, {"Texto"}},
        {"no full stop loses one character", "3) Texto", "", false, {") Texto"}},
        {"the character after the full stop always goes", "1.Texto", "", false, {"exto"}},
        {"prefix cut once", "4. P P texto", "P ", false, {"P texto"}},
        {"no prefix, unchanged", "4. Outro texto", "P ", false, {"Outro texto"}},
        {"spaces and carriage returns stay", "1.  dois espaços \r\n2. x", "", false, {" dois espaços \r", "x"}},
        {"nothing left is skipped", "1. \n2. P \n3.", "P ", false, {}},
        {"closing remark skipped", "1. a\nEspero que gostem!", "", false, {"a"}},
        {"cut at the token limit drops the unfinished line", "1. Um\n2. Dois\n3. Tr", "", true, {"Um", "Dois"}},
        {"cut with one line keeps nothing", "1. Tr", "", true, {}},
    };
    // The trace adds the row's name to a failure message, since the rows share one EXPECT line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AITexts::parseQuestions(c.content, c.remove, c.truncated), c.expected);
    }
}

// Doubled braces stand for literal ones, and a placeholder without a matching argument stays as
// written: with a single argument, {1} survives while the {{ and }} around it shrink to single
// braces.
TEST(AITextsTest, CompositeFormatAndPrompts)
{
    EXPECT_EQ(AITexts::format("tema: {0}.", {"praia"}), QStringLiteral("tema: praia."));
    EXPECT_EQ(AITexts::format("{{0}} e {0}", {"x"}), QStringLiteral("{0} e x"));
    EXPECT_EQ(AITexts::format("json {{\"a\": {1}}}", {"x"}), QStringLiteral("json {\"a\": {1}}"));
    EXPECT_EQ(AITexts::format("{0}{0}", {""}), QString());

    GameData g;
    // Holds both brace forms: {0} is filled with nothing, giving "Crie cartas", and {{numeradas}}
    // comes out in single braces. The theme is then added at the end.
    g.questionStartText = QStringLiteral("Crie {0}cartas {{numeradas}}. O tema é: ");
    g.AIAdjectives = {QStringLiteral("engraçadas"), QStringLiteral("curiosas")};
    g.aiPrompts.insert(QStringLiteral("ENG"), {QString(),
                                               QStringLiteral("Make cards. The theme is: "),
                                               QString(),
                                               {QStringLiteral("funny"), QStringLiteral("curious")}});
    // PRT has no entry in aiPrompts, so the prompts come from the game's own fields.
    const AITexts::Prompts prt = AITexts::promptsFor(g, QStringLiteral("PRT"));
    EXPECT_EQ(AITexts::questionsPrompt(prt, "viagens"), QStringLiteral("Crie cartas {numeradas}. O tema é: viagens"));
    // The double space is expected. In Portuguese each adjective is followed by a comma and a
    // space, and the next part starts with a space of its own; with no adjectives the two spaces
    // remain. The English text joins its adjectives with commas in between and has no such gap.
    EXPECT_EQ(AITexts::moreQuestionsPrompt(prt, "viagens"),
              QStringLiteral("mais perguntas engraçadas, curiosas,  com o tema viagens. Evite perguntas parecidas"));
    g.AIAdjectives.clear();
    EXPECT_EQ(AITexts::moreQuestionsPrompt(AITexts::promptsFor(g, "PRT"), "viagens"),
              QStringLiteral("mais perguntas  com o tema viagens. Evite perguntas parecidas"));

    const AITexts::Prompts eng = AITexts::promptsFor(g, QStringLiteral("ENG"));
    EXPECT_EQ(AITexts::questionsPrompt(eng, "travel"), QStringLiteral("Make cards. The theme is: travel"));
    EXPECT_EQ(AITexts::moreQuestionsPrompt(eng, "travel"),
              QStringLiteral("more funny, curious questions on the theme travel. Avoid similar questions"));

    EXPECT_EQ(AITexts::infoPanelText("PRT", "Desc", {"a", "b"}), QStringLiteral("Desc\n\nExemplos:\n- a\n- b\n"));
    EXPECT_EQ(AITexts::infoPanelText("ENG", "Desc", {"a"}), QStringLiteral("Desc\n\nExamples:\n- a\n"));
}

// Eleven messages go in: the prompt "S" and turns "0" to "9". A window of 4 keeps turns 6 to 9 and
// puts the prompt in front, which makes five. Three messages are within the limit and come back
// whole.
TEST(AITextsTest, TheSentWindowKeepsThePromptAndTheLastTurns)
{
    engine::ai::Conversation all{{ChatMessage::Role::System, "S"}};
    for (int i = 0; i < 10; ++i) {
        all.append({i % 2 ? ChatMessage::Role::User : ChatMessage::Role::Assistant, QString::number(i)});
    }
    const engine::ai::Conversation w = AITexts::window(all, 4);
    ASSERT_EQ(w.size(), 5);
    EXPECT_EQ(w[0].content, QStringLiteral("S"));
    EXPECT_EQ(w[1].content, QStringLiteral("6"));
    EXPECT_EQ(w[4].content, QStringLiteral("9"));
    EXPECT_EQ(AITexts::window(all.mid(0, 3), 4).size(), 3);

    EXPECT_EQ(
        AITexts::debugText(
            {{ChatMessage::Role::System, "s"}, {ChatMessage::Role::User, "u"}, {ChatMessage::Role::Assistant, "a"}}),
        QStringLiteral("CHATGPT MESSAGES:\n\n\n<color=blue>[System]\n\ns </color>\n\n<color=green>[User]\n\nu "
                       "</color>\n\n<color=red>[Assistant]\n\na </color>\n"));
}

// Drives the pool directly, without a game scene. Tests script replies, build a pool with
// makePool(), start it with GeneratePool() and wait with idle(). The game record holds Portuguese
// texts in its own fields and English ones in aiPrompts, and the language set last in SetUp()
// picks between them.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        ASSERT_TRUE(server.listen());
        server.setRequiredKey(QStringLiteral("sk-local-test-key-42"));
        useFake(dev, server);
        ASSERT_TRUE(dev.loadScene(0, 2)); // a scene with the dialog host
        game.questionStartText = QStringLiteral("Crie cartas {0}numeradas. O tema das cartas é: ");
        game.questionRemoveText = QStringLiteral("Eu nunca ");
        game.AIAdjectives = {QStringLiteral("engraçadas"), QStringLiteral("curiosas")};
        game.temperature = 0.9f;
        game.aiPrompts.insert(QStringLiteral("ENG"), {QString(),
                                                      QStringLiteral("Make numbered cards. Theme: "),
                                                      QStringLiteral("Never have I ever "),
                                                      {QStringLiteral("funny")}});
        LanguagesMng::of(dev.device()).ChangeLanguage(QStringLiteral("PRT"));
    }

    // Returns a pool that has sent nothing yet. The conversation it gets is also kept in
    // hubConversation, so tests can see what the pool adds. Without a conversation the pool
    // receives an empty one, not a null pointer.
    std::unique_ptr<AIQuestionsPool> makePool(QStringList start, bool withConversation = true)
    {
        auto conversation = std::make_shared<engine::ai::Conversation>();
        if (withConversation) {
            conversation->append({ChatMessage::Role::System, QStringLiteral("Crie cartas numeradas. O tema das "
                                                                            "cartas é: praia")});
            conversation->append({ChatMessage::Role::Assistant, numbered(10)});
        }
        hubConversation = conversation;
        auto pool = std::make_unique<AIQuestionsPool>(dev.device(), std::move(start), conversation);
        // Set before the first GeneratePool() call, so the retries in these tests run under this
        // policy.
        pool->retryPolicy = {0, 10, 40, 0};
        return pool;
    }

    // Gives n distinct texts, q0 to q(n-1), which makes the pool's starting size exact.
    static QStringList questions(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            out << QStringLiteral("q%1").arg(i);
        }
        return out;
    }

    // Relies on generatingPool() turning true within the call that starts a request; otherwise
    // this would return before the request had begun.
    bool idle(AIQuestionsPool &pool)
    {
        return runUntil(dev, [&] { return !pool.generatingPool(); });
    }

    // Requests count from 0 in order of arrival, and the one asked for must already have reached
    // the server.
    QJsonArray sentMessages(int request) const { return server.requests()[request].body.value("messages").toArray(); }

    TestDevice dev{"pool", 5};
    FakeChatServer server;
    GameData game;
    std::shared_ptr<engine::ai::Conversation> hubConversation;
};

// The pool goes 22, 21, 20, 19 as three questions are drawn, and the refill request starts at 20.
// The third draw finds that request under way and adds none. The held reply brings ten, so 19
// becomes 29.
TEST_F(PoolTest, RefillsAtTwentyOrFewerOneRequestAtATime)
{
    auto pool = makePool(questions(22));
    // With no numbered line the reply adds nothing, and 22 is above the threshold, so the pool
    // goes idle instead of asking again.
    server.script(Reply::text("Nada numerado aqui."));
    pool->GeneratePool("praia", game);
    pool->GeneratePool("praia", game); // a second call while one is under way sends nothing
    ASSERT_TRUE(idle(*pool));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(pool->questionsPool().size(), 22);

    EXPECT_FALSE(pool->GetQuestionFromPool().isEmpty()); // 21 left: no request
    EXPECT_FALSE(pool->generatingPool());
    server.script(Reply::held());
    EXPECT_FALSE(pool->GetQuestionFromPool().isEmpty()); // 20 left: a request
    EXPECT_TRUE(pool->generatingPool());
    ASSERT_TRUE(runUntil(dev, [&] { return server.heldCount() == 1; }));
    EXPECT_FALSE(pool->GetQuestionFromPool().isEmpty()); // still one under way
    EXPECT_EQ(server.requestCount(), 2);
    server.release(0);
    ASSERT_TRUE(idle(*pool));
    EXPECT_EQ(pool->questionsPool().size(), 29);
    EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join('\n').toStdString();
}

// A single GeneratePool() call leads to three requests: the pool grows from 0 to 10 to 20, both
// still low, and then to 21, where it stops.
TEST_F(PoolTest, RequestsCarryTheExactFollowUpAndABoundedConversation)
{
    auto pool = makePool({});
    // Three refills in a row: each batch of ten leaves the pool at 20 or
    // fewer until the third.
    server.script(
        {Reply::text(numbered(10, 11, "Eu nunca ")), Reply::text(numbered(10, 21)), Reply::text(numbered(1, 31))});
    bool generated = false;
    pool->addOnGeneratedPool([&](bool ok) { generated = ok; });
    pool->GeneratePool("praia", game);
    ASSERT_TRUE(runUntil(dev, [&] { return server.requestCount() == 3 && !pool->generatingPool(); }));
    EXPECT_TRUE(generated);
    EXPECT_EQ(pool->questionsPool().size(), 21);
    EXPECT_TRUE(pool->questionsPool().contains(QStringLiteral("Pergunta 11"))) << "prefix removed";

    const QString follow = QStringLiteral("mais perguntas engraçadas, curiosas,  com o tema praia. Evite perguntas "
                                          "parecidas");
    const QJsonArray first = sentMessages(0);
    // The two seeded messages and the follow-up, which is sent in the user role.
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[2].toObject().value("role").toString(), QStringLiteral("user"));
    EXPECT_EQ(first[2].toObject().value("content").toString(), follow);
    const QJsonObject body = server.requests()[0].body;
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-3.5-turbo"));
    EXPECT_EQ(body.value("max_tokens").toInt(), 1000);
    EXPECT_NEAR(body.value("temperature").toDouble(), 0.9, 1e-6);

    // The session's conversation keeps everything; what is sent is the
    // prompt and the last turns.
    EXPECT_EQ(hubConversation->size(), 2 + 3 * 2);
    // Compares addresses: the pool must work on the session's own conversation and not on a copy.
    EXPECT_EQ(&pool->messages(), hubConversation.get());
    // Replies without questions leave the pool at 21, above the threshold, so a GeneratePool()
    // call below makes one request and no refill follows by itself.
    for (int i = 0; i < 10; ++i) {
        server.script(Reply::text(numbered(0)));
    }
    for (int i = 0; i < 4; ++i) {
        pool->GeneratePool("praia", game);
        ASSERT_TRUE(idle(*pool));
    }
    const QJsonArray last = sentMessages(server.requestCount() - 1);
    // The prompt is counted apart from the window, hence the added one. The newest follow-up has
    // to be inside the window, as its last message.
    EXPECT_EQ(last.size(), 1 + AIQuestionsPool::kSentMessages);
    EXPECT_EQ(last[0].toObject().value("role").toString(), QStringLiteral("system"));
    EXPECT_EQ(last.last().toObject().value("content").toString(), follow);
}

// An empty conversation makes the first request carry just the system prompt, with no follow-up
// text. The next request uses the English follow-up. Starting with 30 questions keeps the pool
// above the refill threshold throughout.
TEST_F(PoolTest, WithoutAConversationItStartsFromTheGamesPromptInTheSessionsLanguage)
{
    LanguagesMng::of(dev.device()).ChangeLanguage(QStringLiteral("ENG"));
    auto pool = makePool(questions(30), false);
    server.script(Reply::text(numbered(2, 1, "Never have I ever ")));
    pool->GeneratePool("beach", game);
    ASSERT_TRUE(idle(*pool));
    const QJsonArray sent = sentMessages(0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject().value("role").toString(), QStringLiteral("system"));
    EXPECT_EQ(sent[0].toObject().value("content").toString(), QStringLiteral("Make numbered cards. Theme: beach"));
    EXPECT_TRUE(pool->questionsPool().contains(QStringLiteral("Pergunta 1")));

    pool->GeneratePool("beach", game);
    ASSERT_TRUE(idle(*pool));
    EXPECT_EQ(sentMessages(1).last().toObject().value("content").toString(),
              QStringLiteral("more funny questions on the theme beach. Avoid similar questions"));
}

// A draw from an empty pool returns an empty string at once and leaves the outcome to the
// listeners. The held reply keeps the request open, so the time limit alone decides.
TEST_F(PoolTest, AnEmptyDrawWaitsUnderTheLoadingDialogAndGivesUpAfterTwentySeconds)
{
    auto pool = makePool({});
    server.script(Reply::held());
    pool->GeneratePool("praia", game);
    ASSERT_TRUE(runUntil(dev, [&] { return server.heldCount() == 1; }));

    std::vector<bool> told;
    pool->addOnGeneratedPool([&](bool ok) { told.push_back(ok); });
    EXPECT_TRUE(pool->GetQuestionFromPool().isEmpty());
    EXPECT_EQ(server.requestCount(), 1) << "no second request while one is under way";
    LoadingDialog *loading = pool->loadingDialog();
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->loading());
    EXPECT_DOUBLE_EQ(loading->maxLoadingProgress, 0.9);
    EXPECT_DOUBLE_EQ(loading->maxLoadingTime, 20.0);
    const QString waitText = LanguagesMng::of(dev.device()).GetText(QStringLiteral("GPT_LOADING_4"));
    EXPECT_FALSE(waitText.isEmpty());
    ASSERT_NE(loading->textUI, nullptr);

    // Tests both sides of the 20-second limit: nothing is told at 19.5, and at 20.5 the listener
    // hears false. It is dropped after that one call, which is why the count falls to zero.
    dev->advance(19.5);
    EXPECT_TRUE(told.empty());
    dev->advance(1.0);
    ASSERT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(pool->listenerCount(), 0);

    // A reply after the limit still lands in the pool.
    server.release(0);
    ASSERT_TRUE(runUntil(dev, [&] { return pool->questionsPool().size() >= 10; }));
    // The late reply fills the pool but must not call the listener a second time.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(pool->loadingDialog(), nullptr);
}

// Four different failures, two of them error statuses and two unusable bodies, are retried within
// one GeneratePool() call. The listener hears nothing of them and is told true once, after the
// fifth reply.
TEST_F(PoolTest, AFailedRequestIsRetriedInsteadOfEndingTheSupply)
{
    auto pool = makePool({});
    server.script({Reply::error(500), Reply::error(429, "0"), Reply::of(Reply::Kind::NoChoices),
                   Reply::of(Reply::Kind::BadJson), Reply::text(numbered(25))});
    std::vector<bool> told;
    pool->addOnGeneratedPool([&](bool ok) { told.push_back(ok); });
    pool->GeneratePool("praia", game);
    ASSERT_TRUE(idle(*pool));
    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(pool->questionsPool().size(), 25);
    // Only the answered turn joined the conversation.
    EXPECT_EQ(hubConversation->size(), 4);

    // A refused key is final for that request; the next draw asks again.
    server.script({Reply::error(401), Reply::text(numbered(10))});
    // Draws from 25 down to 21 without starting a request. The draw after the loop leaves 20 and
    // sends the sixth request, which gets the 401 and is not repeated. One more draw leaves 19 and
    // sends the seventh, whose ten questions bring the pool to 29.
    while (pool->questionsPool().size() > 21) {
        pool->GetQuestionFromPool();
    }
    pool->GetQuestionFromPool();
    ASSERT_TRUE(idle(*pool));
    EXPECT_EQ(server.requestCount(), 6);
    pool->GetQuestionFromPool();
    ASSERT_TRUE(idle(*pool));
    EXPECT_EQ(server.requestCount(), 7);
    EXPECT_EQ(pool->questionsPool().size(), 29);
}

// A reply that arrives but holds no numbered line counts as a failure for the listener. With 5
// questions left the pool is still low, so it sends a second request unprompted; the held reply
// keeps that one visible as under way.
TEST_F(PoolTest, AReplyWithoutQuestionsTellsFalseAndAsksAgainWhenLow)
{
    auto pool = makePool(questions(5));
    server.script({Reply::text("Desculpe, não posso ajudar."), Reply::held()});
    std::vector<bool> told;
    pool->addOnGeneratedPool([&](bool ok) { told.push_back(ok); });
    pool->GeneratePool("praia", game);
    ASSERT_TRUE(runUntil(dev, [&] { return server.heldCount() == 1; }));
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_TRUE(pool->generatingPool());
    EXPECT_EQ(server.requestCount(), 2);
    server.release(0);
    ASSERT_TRUE(idle(*pool));
}

// Thirty new questions join the three at the start. At 33 the pool is well above the refill
// threshold, and five draws leave 28, so no request disturbs the order being checked.
TEST_F(PoolTest, InsertsAtRandomPositionsAndDrawsAtRandom)
{
    auto pool = makePool({"a", "b", "c"});
    server.script(Reply::text(numbered(30)));
    pool->GeneratePool("praia", game);
    ASSERT_TRUE(idle(*pool));
    // A copy taken before the draws, so it still shows the order the pool had before questions
    // were removed.
    const QStringList q = pool->questionsPool();
    ASSERT_EQ(q.size(), 33);
    // Every question is there once; the new ones are not simply appended.
    EXPECT_EQ(QSet<QString>(q.begin(), q.end()).size(), 33);
    // If new questions were simply appended, the part after the first three would equal the parsed
    // list. The next check adds that "a" has lost its first place, so something was inserted ahead
    // of it.
    EXPECT_NE(q.mid(3), AITexts::parseQuestions(numbered(30)));
    EXPECT_NE(q.indexOf("a"), 0);
    QStringList drawn;
    for (int i = 0; i < 5; ++i) {
        drawn << pool->GetQuestionFromPool();
    }
    // Drawing from the front would give exactly the first five entries of the copy.
    EXPECT_NE(drawn, q.mid(0, 5));
}

} // namespace
