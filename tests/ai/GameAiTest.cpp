// AI cards in the game scenes: the pool built at game start from the
// session hub, the wait for an empty pool, and the failure dialogs.

#include "AiTestSupport.h"

#include "ChatGPT/AIQuestionsPool.h"
#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/GameManager.h"
#include "Managers/SceneHost.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ai_test;
using engine::ai::ChatMessage;
using Reply = FakeChatServer::Reply;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// One row per game under test: `label` ends the test name, `scene` is the index that play() loads,
// and `record` is the name handed to setCurrentGame().
struct SceneCase {
    const char *label;
    int scene;
    const char *record;
};

// Each test scripts the server, calls play() to fill the hub and enter the game scene, then drives
// cards with deal(). `game` stays null until play() has loaded the scene.
class GameAiTest : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        ASSERT_TRUE(server.listen());
        useFake(dev, server);
        // The flags are stored before the first scene loads, so whatever reads them during loading
        // already finds 1.
        for (const char *k : {"FTUE_NHIE", "FTUE_MLT", "FTUE_GAME"}) {
            dev->store().setInt(QString::fromLatin1(k), 1);
        }
        ASSERT_TRUE(dev.loadScene(0, 2)); // the session hub comes with the first scene
    }

    // Options and hub are filled before the game scene loads, because the pool is built from them
    // at game start. The ASSERT macros need a void function and end this helper, not the calling
    // test.
    void play(const QStringList &categories, const QStringList &startQuestions)
    {
        auto &options = dev->service<GameOptionsData>();
        options.setSinglePlayer(true);
        ASSERT_TRUE(options.setCurrentGame(QString::fromLatin1(GetParam().record)));
        options.clearSelectedCategories();
        for (const QString &c : categories) {
            ASSERT_TRUE(options.selectCategory(c));
        }
        options.setAiCategoryName(QStringLiteral("praia"));
        GameManager *hub = GameManager::self(&dev.device());
        ASSERT_NE(hub, nullptr);
        // Seeds two messages, the system prompt and a numbered assistant turn, so the first
        // follow-up a test sees is the third message.
        hub->SetAICategory(startQuestions,
                           {{ChatMessage::Role::System, options.currentGame()->questionStartText + "praia"},
                            {ChatMessage::Role::Assistant, numbered(static_cast<int>(startQuestions.size()))}});
        // Shares the hub's conversation object, which lets a test watch the messages that the pool
        // adds later.
        conversation = hub->aiChatMessages;
        ASSERT_TRUE(dev.loadScene(GetParam().scene, 2));
        game = dev.find<SimpleGameBase>("game");
        ASSERT_NE(game, nullptr);
        if (auto *card = dev.find<Card>("cardLogic")) {
            card->setProperty("animationIntroTime", 0.05f);
        }
    }

    // Asks for the next card and steps until its animation ends. The cap of 300 steps keeps a
    // stuck animation from hanging the run; reaching it raises no failure here, so the checks
    // after the call must notice.
    void deal()
    {
        game->CallNextQuestion();
        for (int i = 0; i < 300 && game->animating(); ++i) {
            dev->step();
        }
    }
    Dialog *dialog() { return DialogManager::instance(&dev.device())->showingDialog(); }
    QString text(const char *id) { return LanguagesMng::of(dev.device()).GetText(QString::fromLatin1(id)); }

    TestDevice dev{"aigame", 9};
    FakeChatServer server;
    SimpleGameBase *game = nullptr;
    std::shared_ptr<engine::ai::Conversation> conversation;
};

TEST_P(GameAiTest, AICardsComeFromThePoolWhichAsksForMoreAtOnce)
{
    // Scripted before play(), since three questions are already few enough for the pool to send a
    // request as the game starts.
    server.script(Reply::held());
    play({"ai"}, {"Primeira", "Segunda", "Terceira"});
    ASSERT_NE(game->aiPool(), nullptr);
    ASSERT_TRUE(runUntil(dev, [&] { return server.heldCount() == 1; }));
    // The follow-up continues the session's conversation.
    const QJsonArray sent = server.heldBody(0).value("messages").toArray();
    // Two seeded messages plus the follow-up make three. The conversation also counts three while
    // the reply is held, so the user turn is added on sending, not on the answer.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[2].toObject().value("content").toString().startsWith(QStringLiteral("mais perguntas ")));
    EXPECT_EQ(conversation->size(), 3);

    deal();
    const SimpleCardInGameData &q = game->currentQuestion();
    EXPECT_TRUE(q.isAIQuestion);
    EXPECT_EQ(q.categoryName, QStringLiteral("ai"));
    // Draws are random, so membership is checked and not a particular question.
    EXPECT_TRUE(QStringList({"Primeira", "Segunda", "Terceira"}).contains(q.text)) << q.text.toStdString();
    EXPECT_EQ(game->viewedCards(), 1);
    EXPECT_EQ(server.requestCount(), 1) << "one request at a time";
    server.release(0);
    // The reply is the fourth message. The test accepts more because a pool that is still low may
    // already have added its next follow-up.
    ASSERT_TRUE(runUntil(dev, [&] { return conversation->size() >= 4; }));
}

TEST_P(GameAiTest, AnEmptyPoolWaitsAndDealsWhenQuestionsArrive)
{
    server.script(Reply::held());
    play({"ai"}, {});
    ASSERT_TRUE(runUntil(dev, [&] { return server.heldCount() == 1; }));
    deal();
    // A draw from the empty pool uses up nothing: neither the viewed count nor the index moves
    // while the game waits.
    EXPECT_EQ(game->viewedCards(), 0);
    EXPECT_EQ(game->questionIndex(), 0);
    server.release(0);
    // There is no second deal() here; the arrival of questions must itself bring out the waiting
    // card.
    ASSERT_TRUE(runUntil(dev, [&] { return game->viewedCards() == 1; }));
    EXPECT_TRUE(game->currentQuestion().isAIQuestion);
    EXPECT_FALSE(game->currentQuestion().text.isEmpty());
}

TEST_P(GameAiTest, WithOnlyTheAICategoryAFailureOffersTheWayOut)
{
    // Scripts plenty of refusals, so requests made by later draws fail as well as the first.
    for (int i = 0; i < 50; ++i) {
        server.script(Reply::error(401));
    }
    play({"ai"}, {});
    auto *pool = dynamic_cast<AIQuestionsPool *>(game->aiPool());
    ASSERT_NE(pool, nullptr);
    // Waits for the opening request to be refused and the pool to go idle. The count of one shows
    // that a 401 is not retried.
    ASSERT_TRUE(runUntil(dev, [&] { return server.requestCount() == 1 && !pool->generatingPool(); }));
    deal();
    // Passes the pool's 20-second waiting limit, after which the failure dialog must be up.
    dev->advance(20.5);
    Dialog *d = dialog();
    ASSERT_NE(d, nullptr);
    // The expected text goes through the same conversion with the dialog's own text element, so
    // both sides are in displayed form.
    EXPECT_EQ(d->message(), TextMeshProID::convertForItem(text("GPT_ERROR_EXIT_TEXT"), d->textUI));
    dev->advance(0.6);
    d->PressOption(1);
    for (int i = 0; i < 200 && dev->service<SceneHost>().currentSceneIndex() != 3; ++i) {
        dev->step();
    }
    EXPECT_EQ(dev->service<SceneHost>().currentSceneIndex(), 3) << "back to the categories on one device";
}

TEST_P(GameAiTest, WithOtherCategoriesAFailureDropsTheAICards)
{
    for (int i = 0; i < 50; ++i) {
        server.script(Reply::error(401));
    }
    play({"friends", "ai"}, {});
    // Counted before the failure so that the zero checked at the end proves a removal and not a
    // list that never held the category.
    const auto aiEntries = game->cardsCategories().count(QStringLiteral("ai"));
    ASSERT_GT(aiEntries, 0);
    // Deal until the AI entry comes up and the wait ends in the dialog.
    Dialog *d = nullptr;
    // After a deal, questionIndex() points at the entry to come. When that is "ai", the next
    // deal() draws from the empty pool and the wait runs out. Otherwise the loop goes on through
    // the "friends" cards.
    for (int i = 0; i < 400 && !d; ++i) {
        deal();
        if (game->cardsCategories().value(game->questionIndex()) == QStringLiteral("ai")) {
            deal();
            dev->advance(20.5);
            d = dialog();
        }
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->message(), TextMeshProID::convertForItem(text("GPT_ERROR_REMOVE_TEXT"), d->textUI));
    // Taken while the dialog is still open, so the replacement card must raise it by exactly one.
    const int viewed = game->viewedCards();
    dev->advance(0.6);
    d->PressOption(1);
    for (int i = 0; i < 300 && game->animating(); ++i) {
        dev->step();
    }
    EXPECT_EQ(game->cardsCategories().count(QStringLiteral("ai")), 0);
    EXPECT_EQ(game->viewedCards(), viewed + 1);
    EXPECT_FALSE(game->currentQuestion().isAIQuestion);
}

// Runs the four tests once per game. The lambda makes the label the suffix, as in
// BothGames/GameAiTest.<test>/NHIE; GoogleTest needs these suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(BothGames, GameAiTest,
                         ::testing::Values(SceneCase{"NHIE", 4, "NHIEGame"}, SceneCase{"MLT", 5, "MLTGame"}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
