// The AI category creation screen on one device, against the fake server.

#include "AiTestSupport.h"

#include "ChatGPT/AISugestionButton.h"
#include "ChatGPT/GPTCategoryCreation.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/GameManager.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Dialog/LoadingDialog.h"
#include "UI/Screens/GameCategoryManager.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace ai_test;
using Reply = FakeChatServer::Reply;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// Drives the AI category screen as a player would, by entering a theme, pressing a suggestion,
// confirming or going back, and checks the panel, the dialogs and the session's options. One theme
// sends two requests, told apart by their token limit: 500 for the description and 1000 for the
// questions. The fake server answers, holds or fails each kind separately, so a test chooses the
// order in which replies arrive. Network waits run on real time through runUntil, while the
// screen's own limits are crossed by advancing the device's clock.
const QString kDescription = QStringLiteral(
    "Uma categoria inteira sobre praia, com protetor esquecido, areia em todo lugar e micos inesquecíveis.");

// Starts each test with the AI screen open in a Portuguese single-player session of NHIEGame.
class CreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        ASSERT_TRUE(server.listen());
        // Has to come before the screen is opened and used, so that requests go to the fake
        // server.
        useFake(dev, server);
        open(QStringLiteral("NHIEGame"), QStringLiteral("PRT"));
    }

    // Loads the category scene for a game and language and enters its AI screen. It can be called
    // again to switch both, and then replaces the pointers below, which belong to the old scene.
    // It returns void because the ASSERT macros need that.
    void open(const QString &gameRecord, const QString &language)
    {
        // Set before the scene loads, so the screen is built in this language from the start.
        LanguagesMng::of(dev.device()).ChangeLanguage(language);
        // Marks the tutorial of the category screen as seen, or it could get in the way of the
        // steps below.
        dev->store().setInt(QStringLiteral("FTUE_CATEGORIES"), 1);
        auto &options = dev->service<GameOptionsData>();
        options.setSinglePlayer(true);
        ASSERT_TRUE(options.setCurrentGame(gameRecord));
        ASSERT_TRUE(dev.loadScene(3, 2));
        manager = dev.find<GameCategoryManager>("gameCategoryManager");
        creation = dev.find<GPTCategoryCreation>("gptCategoryCreation");
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(creation, nullptr);
        aiButton = manager->buttonFor(QStringLiteral("ai"));
        ASSERT_NE(aiButton, nullptr);
        aiButton->ActivateCategory();
        dev->step();
        ASSERT_TRUE(manager->aiScreenOpen());
    }

    // Dereferences the current game, so it may only be used after open has chosen one.
    const GameData &game() { return *dev->service<GameOptionsData>().currentGame(); }
    QString text(const char *id) { return LanguagesMng::of(dev.device()).GetText(QString::fromLatin1(id)); }
    // Null when no dialog is up, which tests use to check that an attempt ended without an error.
    Dialog *dialog() { return DialogManager::instance(&dev.device())->showingDialog(); }
    // Waits for the attempt to end, well or badly. If none was started, it returns true at once,
    // so callers must check the outcome themselves.
    bool idle()
    {
        return runUntil(dev, [&] { return !creation->generating(); });
    }
    // Holds both requests of the next attempt; answers come by kind.
    void holdBoth(const QString &description = kDescription, const QString &questions = numbered(10))
    {
        // The first argument is the request's token limit, so each reply finds its request
        // whichever of the two arrives first. The default texts make an attempt succeed.
        server.scriptFor(500, Reply::held(description));
        server.scriptFor(1000, Reply::held(questions));
    }
    // Counts every held reply, including those of earlier attempts, so a second attempt on top of
    // an unanswered one needs 4.
    bool waitHeld(int n = 2)
    {
        return runUntil(dev, [&] { return server.heldCount() == n; });
    }
    // Frees the first held reply with this token limit, and returns false if there is none. With
    // two attempts held, that is the one that arrived earlier.
    bool release(int maxTokens)
    {
        for (int i = 0; i < server.heldCount(); ++i) {
            if (server.heldBody(i).value("max_tokens").toInt() == maxTokens) {
                return server.release(i);
            }
        }
        return false;
    }
    // Gives an empty string once the loading dialog is gone, so it has to be read while an attempt
    // is running.
    QString loadingText() const
    {
        LoadingDialog *l = creation->loadingDialog();
        return l && l->textUI ? l->textUI->property("text").toString() : QString();
    }
    // Gives the dialog time to appear before the press and to leave after it, so the next attempt
    // starts on a clear screen. Does nothing but wait if no dialog is up.
    void closeDialog()
    {
        dev->advance(0.6);
        if (Dialog *d = dialog()) {
            d->PressOption(1);
        }
        dev->advance(1.0);
    }

    TestDevice dev{"creation", 3};
    FakeChatServer server;
    GameCategoryManager *manager = nullptr;
    GPTCategoryCreation *creation = nullptr;
    CategoryChooseButton *aiButton = nullptr;
};

TEST_F(CreationTest, ThemeLengthDecidesWhetherAnAttemptStarts)
{
    struct Case {
        QString theme;
        bool starts;
    };
    // The limit is 25 characters. The accented letter takes two bytes in UTF-8, so the last theme
    // would fail if bytes were counted: 25 characters are 50 bytes.
    const Case cases[] = {{QString(), false}, {QString(26, QChar('a')), false}, {QString(25, QChar(u'ç')), true}};
    int requests = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme.size());
        creation->EndEditCategoryInputField(c.theme);
        ASSERT_TRUE(idle());
        // An accepted theme costs two requests and a refused one none, so the running total goes
        // 0, 0, 2.
        requests += c.starts ? 2 : 0;
        EXPECT_EQ(server.requestCount(), requests);
    }
    // Only the accepted theme counts as a try.
    EXPECT_EQ(creation->categoryTryIndex(), 1);
}

TEST_F(CreationTest, BothRepliesFillThePanelWithTheDescriptionAndThreeSamples)
{
    holdBoth();
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    // The field locks at once, before any request has reached the server, so a second theme cannot
    // be typed over the first.
    EXPECT_FALSE(creation->inputEditable());
    ASSERT_TRUE(waitHeld());
    LoadingDialog *loading = creation->loadingDialog();
    ASSERT_NE(loading, nullptr);
    // The bar may not pass 95% while replies are outstanding, so it does not look finished too
    // early.
    EXPECT_DOUBLE_EQ(loading->maxLoadingProgress, 0.95);
    EXPECT_DOUBLE_EQ(loading->fakeLoadingTime, 10.0);
    EXPECT_DOUBLE_EQ(loading->maxLoadingTime, 0.0);
    EXPECT_EQ(loadingText(), text("GPT_LOADING_1"));

    // The request bodies: the game's prompts with the theme.
    for (int i = 0; i < 2; ++i) {
        // The two requests can arrive in either order, so the token limit decides which prompt to
        // compare with.
        const QJsonObject body = server.heldBody(i);
        const QJsonArray msgs = body.value("messages").toArray();
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs[0].toObject().value("role").toString(), QStringLiteral("system"));
        EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-3.5-turbo"));
        EXPECT_NEAR(body.value("temperature").toDouble(), game().temperature, 1e-6);
        const QString content = msgs[0].toObject().value("content").toString();
        if (body.value("max_tokens").toInt() == 500) {
            // A copy, because replace changes the string in place and the game's own prompt must
            // stay as it is.
            QString expected = game().descriptionStartText;
            EXPECT_EQ(content, expected.replace(QStringLiteral("{0}"), QStringLiteral("praia")));
        } else {
            EXPECT_EQ(body.value("max_tokens").toInt(), 1000);
            EXPECT_EQ(content, game().questionStartText + QStringLiteral("praia"));
        }
    }

    // The description first.
    dev->advance(0.5);
    // Adds the progress still waiting to be shown, since a jump reaches the bar only bit by bit.
    // The first reply must raise this sum by at least 0.2.
    const double before = loading->loadingProgress() + loading->loadingProgressToAdd();
    ASSERT_TRUE(release(500));
    ASSERT_TRUE(runUntil(dev, [&] { return !creation->waitingFullCategoryResponse(); }));
    EXPECT_EQ(loadingText(), text("GPT_LOADING_2"));
    EXPECT_GE(loading->loadingProgress() + loading->loadingProgressToAdd(), before + 0.2);
    ASSERT_TRUE(release(1000));
    ASSERT_TRUE(idle());

    EXPECT_TRUE(creation->inputEditable());
    EXPECT_EQ(creation->fullDescription(), kDescription);
    EXPECT_EQ(creation->initialAIQuestions().size(), 10);
    ASSERT_EQ(creation->sampleQuestions().size(), 3);
    const QStringList &all = creation->initialAIQuestions();
    // Which three of the ten are picked is left open, but they must keep the order they have in
    // the list.
    EXPECT_LT(all.indexOf(creation->sampleQuestions()[0]), all.indexOf(creation->sampleQuestions()[1]));
    EXPECT_LT(all.indexOf(creation->sampleQuestions()[1]), all.indexOf(creation->sampleQuestions()[2]));
    QString panel = kDescription + QStringLiteral("\n\nExemplos:\n");
    for (const QString &q : creation->sampleQuestions()) {
        panel += QStringLiteral("- ") + q + QStringLiteral("\n");
    }
    EXPECT_EQ(creation->infoName(), QStringLiteral("praia"));
    EXPECT_EQ(creation->infoDescription(), panel);
    EXPECT_TRUE(creation->info->showing());
    EXPECT_EQ(creation->loadingDialog(), nullptr);
    // The prompt and the model's answer, kept as the start of the conversation that confirming
    // hands to the game.
    EXPECT_EQ(creation->lastGeneratedQuestionsMessage().size(), 2);
    EXPECT_TRUE(server.violations().isEmpty());
}

TEST_F(CreationTest, QuestionsFirstShowTheThirdLoadingText)
{
    holdBoth();
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    ASSERT_TRUE(waitHeld());
    // The reverse of the order above: with the questions in, only the description is missing, and
    // the loading text has to say so.
    ASSERT_TRUE(release(1000));
    ASSERT_TRUE(runUntil(dev, [&] { return !creation->waitingQuestionsResponse(); }));
    EXPECT_EQ(loadingText(), text("GPT_LOADING_3"));
    ASSERT_TRUE(release(500));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(creation->info->showing());
}

TEST_F(CreationTest, ShortDescriptionsAndEmptyListsFailTheAttempt)
{
    struct Case {
        const char *name;
        QString description;
        QString questions;
        bool success;
        int samples;
        int initial;
    };
    const QString d70 = QString(70, QChar('d'));
    // A description needs at least 70 characters, so 69 and 70 sit on either side of the limit.
    // The list of questions needs only one numbered line: two give two samples and still succeed,
    // while a plain sentence gives none and fails.
    const Case cases[] = {
        {"69 characters", QString(69, QChar('d')), numbered(10), false, 3, 10},
        {"70 characters", d70, numbered(10), true, 3, 10},
        {"two numbered lines", d70, numbered(2), true, 2, 2},
        {"no numbered line", d70, QStringLiteral("Não sei fazer isso."), false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.scriptFor(500, Reply::text(c.description));
        server.scriptFor(1000, Reply::text(c.questions));
        creation->EndEditCategoryInputField(QStringLiteral("praia"));
        ASSERT_TRUE(idle());
        // Holds for failed attempts too: with a description that is too short, the ten questions
        // and three samples were still read.
        EXPECT_EQ(creation->sampleQuestions().size(), c.samples);
        EXPECT_EQ(creation->initialAIQuestions().size(), c.initial);
        Dialog *d = dialog();
        if (c.success) {
            EXPECT_TRUE(creation->info->showing());
            EXPECT_EQ(d, nullptr);
        } else {
            ASSERT_NE(d, nullptr);
            // The dialog stores its text after conversion for its text item, so the expected text
            // has to go through the same step.
            EXPECT_EQ(d->message(), TextMeshProID::convertForItem(text("GPT_CREATE_ERROR"), d->textUI));
            EXPECT_TRUE(creation->inputEditable());
            closeDialog();
        }
    }
}

TEST_F(CreationTest, ATimedOutAttemptsLateRepliesChangeNothing)
{
    // The first attempt's replies are held past its 15 s.
    holdBoth(QStringLiteral("Antiga ") + kDescription, numbered(10, 100));
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    ASSERT_TRUE(waitHeld());
    // Half a second past the limit on the device's clock, so the test does not have to wait 15
    // real seconds.
    dev->advance(15.5);
    EXPECT_FALSE(creation->generating());
    EXPECT_TRUE(dev->log().contains(engine::LogLevel::Info, "Timeout"));
    ASSERT_NE(dialog(), nullptr);
    // One step for the start of the attempt and one for its timeout. Moving on at the timeout is
    // what makes the held replies out of date.
    EXPECT_EQ(creation->categoryTryIndex(), 2);
    closeDialog();

    // A second attempt; the first one's replies arrive in the middle of it.
    holdBoth();
    creation->EndEditCategoryInputField(QStringLiteral("viagem"));
    // Two replies from the old attempt and two from the new one.
    ASSERT_TRUE(waitHeld(4));
    EXPECT_EQ(creation->categoryTryIndex(), 3);
    // Releasing index 0 twice frees the two oldest replies, as the list closes up after the first.
    ASSERT_TRUE(server.release(0));
    ASSERT_TRUE(server.release(0));
    // Pumps for the full 200 ms, because replies that are ignored leave no sign to wait for.
    runUntil(
        dev, [] { return false; }, 200);
    // Both flags are still set, so the old replies were not taken for answers to the new attempt.
    EXPECT_TRUE(creation->waitingFullCategoryResponse());
    EXPECT_TRUE(creation->waitingQuestionsResponse());
    ASSERT_TRUE(server.release(0));
    ASSERT_TRUE(server.release(0));
    ASSERT_TRUE(idle());
    EXPECT_EQ(creation->fullDescription(), kDescription);
    // The old questions were numbered from 100, so any that slipped in would show up here.
    EXPECT_FALSE(creation->initialAIQuestions().contains(QStringLiteral("Pergunta 100")));
    EXPECT_EQ(creation->infoName(), QStringLiteral("viagem"));
}

TEST_F(CreationTest, ANewThemeHidesTheOpenPanelAndWaitsASecond)
{
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(creation->info->showing());
    const int sent = server.requestCount();
    creation->EndEditCategoryInputField(QStringLiteral("viagem"));
    EXPECT_FALSE(creation->info->showing());
    // 0.9 s is still inside the one-second pause and the next 0.2 s crosses it, at 1.1 s in total.
    dev->advance(0.9);
    EXPECT_EQ(server.requestCount(), sent);
    dev->advance(0.2);
    ASSERT_TRUE(runUntil(dev, [&] { return server.requestCount() == sent + 2; }));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(creation->info->showing());
}

TEST_F(CreationTest, ConfirmingMakesTheThemeTheSessionsAICategory)
{
    const QString remove = game().questionRemoveText;
    ASSERT_FALSE(remove.isEmpty());
    // Puts the game's prefix before each question, so the checks can tell where it is kept and
    // where it is removed.
    server.scriptFor(1000, Reply::text(numbered(4, 1, remove)));
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    ASSERT_TRUE(idle());
    for (const QString &s : creation->sampleQuestions()) {
        EXPECT_TRUE(s.startsWith(remove)) << "the panel's samples keep the prefix";
    }
    creation->FinalizeCategoryCreation();
    dev->step();

    auto &options = dev->service<GameOptionsData>();
    EXPECT_EQ(options.aiCategoryName(), QStringLiteral("praia"));
    EXPECT_FALSE(manager->aiScreenOpen());
    EXPECT_TRUE(options.isCategorySelected(QStringLiteral("ai")));
    EXPECT_EQ(aiButton->shownName(), aiButton->originalName() + QStringLiteral(" - praia"));
    GameManager *hub = GameManager::self(&dev.device());
    ASSERT_NE(hub, nullptr);
    // The questions the game will deal have lost the prefix that the panel's samples still show.
    EXPECT_EQ(hub->aiStartQuestions, (QStringList{"Pergunta 1", "Pergunta 2", "Pergunta 3", "Pergunta 4"}));
    ASSERT_EQ(hub->aiChatMessages->size(), 2);
    EXPECT_EQ(hub->aiChatMessages->at(0).role, engine::ai::ChatMessage::Role::System);
    // The conversation keeps the reply word for word, prefix included, so later requests continue
    // from what the model really said.
    EXPECT_EQ(hub->aiChatMessages->at(1).content, numbered(4, 1, remove));
    QFile events(dev.dataDir() + QStringLiteral("/events.jsonl"));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    EXPECT_TRUE(events.readAll().contains("AICategoryCreated"));

    // Editing it again and going back keeps the confirmed theme.
    aiButton->OpenAICategoryDialog();
    dev->step();
    creation->BackButton();
    EXPECT_EQ(options.aiCategoryName(), QStringLiteral("praia"));
    // Opening the screen again and leaving it must neither drop the AI category nor select it a
    // second time.
    EXPECT_EQ(options.selectedCount(), 1);
}

TEST_F(CreationTest, BackBeforeConfirmingLeavesNoCategory)
{
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    ASSERT_TRUE(idle());
    creation->BackButton();
    dev->advance(0.5);
    EXPECT_FALSE(manager->aiScreenOpen());
    EXPECT_FALSE(creation->info->showing());
    // Without a confirmation the generated theme reaches neither the session's options nor the
    // selection, and the screen forgets it as well.
    EXPECT_TRUE(dev->service<GameOptionsData>().aiCategoryName().isEmpty());
    EXPECT_TRUE(creation->categoryName().isEmpty());
    EXPECT_FALSE(dev->service<GameOptionsData>().isCategorySelected(QStringLiteral("ai")));
}

TEST_F(CreationTest, NoNetworkShowsItsDialogAndSendsNothing)
{
    dev->platform().setNetworkReachable(false);
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    dev->step();
    Dialog *d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->message(), TextMeshProID::convertForItem(text("GPT_NO_CONNECTION"), d->textUI));
    // The network is checked before anything is sent, so no request reaches the server and no
    // attempt is left running.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(creation->generating());
}

TEST_F(CreationTest, ServerFailuresEndInTheErrorDialogAfterTheLimit)
{
    struct Case {
        const char *name;
        Reply reply;
    };
    const Case cases[] = {{"401", Reply::error(401)},
                          {"500", Reply::error(500)},
                          {"no choices", Reply::of(Reply::Kind::NoChoices)},
                          {"bad json", Reply::of(Reply::Kind::BadJson)}};
    // One attempt only. With more, a retry could get past the single scripted failure to a good
    // reply, and the attempt would succeed.
    creation->retryPolicy = {1, 10, 10, 15000};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 500 here is the token limit of the description request, not a status code. The
        // questions request is not scripted and gets the server's ordinary reply.
        server.scriptFor(500, c.reply);
        creation->EndEditCategoryInputField(QStringLiteral("praia"));
        ASSERT_TRUE(runUntil(dev, [&] { return !creation->waitingQuestionsResponse(); }));
        EXPECT_TRUE(creation->generating()) << "the failed request's flag stays set until the limit";
        // A failed request does not end the attempt early; the error dialog comes only when the 15
        // s are over.
        dev->advance(15.5);
        ASSERT_FALSE(creation->generating());
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->message(), TextMeshProID::convertForItem(text("GPT_CREATE_ERROR"), dialog()->textUI));
        closeDialog();
    }
}

TEST_F(CreationTest, SuggestionsComeFromTheLanguagesListAndPressLikeATypedTheme)
{
    ASSERT_EQ(creation->suggestionCount(), 10);
    QStringList shown;
    for (int i = 0; i < creation->suggestionCount(); ++i) {
        shown << creation->suggestionButton(i)->sugestionText();
    }
    // A set drops duplicates, so a size of 10 means no suggestion is shown twice.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 10);
    EXPECT_TRUE(shown.contains(QStringLiteral("Praia")) || shown.contains(QStringLiteral("Faculdade")) ||
                shown.size() == 10);
    creation->ResetSuggestionsLayoutButton();
    QStringList again;
    for (int i = 0; i < creation->suggestionCount(); ++i) {
        again << creation->suggestionButton(i)->sugestionText();
    }
    // Compares the order too, so the same ten themes in another order count as a change.
    EXPECT_NE(again, shown);

    AISugestionButton *b = creation->suggestionButton(0);
    ASSERT_TRUE(b->pressable());
    b->Press();
    ASSERT_TRUE(idle());
    // A press goes through the same steps as a typed theme, so the panel carries the text of the
    // button.
    EXPECT_EQ(creation->infoName(), again[0]);

    // On the web build the buttons cannot be pressed.
    dev->platform().overrideTarget(false, false, true);
    // A list passed in is shown as given, in its order and with one button for each entry, so two
    // entries replace the ten from before.
    creation->ResetSuggestionsLayout({QStringLiteral("um"), QStringLiteral("dois")});
    ASSERT_EQ(creation->suggestionCount(), 2);
    EXPECT_EQ(creation->suggestionButton(1)->sugestionText(), QStringLiteral("dois"));
    EXPECT_FALSE(creation->suggestionButton(0)->pressable());
    const int sent = server.requestCount();
    // Calls the press directly, to show that the button itself refuses it and does not rely on the
    // interface to block it.
    creation->suggestionButton(0)->Press();
    dev->step();
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(CreationTest, AnEnglishSessionAsksInEnglish)
{
    // Opens the screen a second time, replacing the Portuguese session from the set-up.
    open(QStringLiteral("MLTGame"), QStringLiteral("ENG"));
    const AiPromptTexts eng = game().promptsFor(QStringLiteral("ENG"));
    // If the English prompts were the same as the default ones, the checks below could not tell
    // which had been used.
    ASSERT_NE(eng.questionStartText, game().questionStartText);
    server.scriptFor(1000, Reply::text(numbered(3, 1, eng.questionRemoveText)));
    creation->EndEditCategoryInputField(QStringLiteral("beach"));
    ASSERT_TRUE(idle());
    for (const auto &r : server.requests()) {
        const QString content = r.body.value("messages").toArray()[0].toObject().value("content").toString();
        EXPECT_TRUE(content.contains(QStringLiteral("in English"))) << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral("beach")));
    }
    // The heading follows the session's language, and the sample keeps the English prefix, as in
    // the Portuguese panel.
    EXPECT_TRUE(creation->infoDescription().contains(QStringLiteral("\n\nExamples:\n- Who is most likely to ")));
    creation->FinalizeCategoryCreation();
    // Confirming has to remove the prefix of the session's language; with the Portuguese one the
    // English words would stay in front.
    EXPECT_EQ(GameManager::self(&dev.device())->aiStartQuestions.first(), QStringLiteral("Pergunta 1"));
}

} // namespace
