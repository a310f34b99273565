/*
 * Plays the offer of bonus cards for a watched video in two game scenes, with a scripted ad
 * network. The fixture loads a scene and installs a probability curve; its helpers then request
 * cards and answer the offer, and the tests read the offer state, the dealt cards, the videos
 * shown and the reported events. The ad provider, the remote values and the session must be in
 * place before the scene loads. The pointers net, game and offer follow the device opened last,
 * while request(), pick(), decline() and events() work on the fixture's own dev.
 */
#include "ScriptedAds.h"

#include "Ads/AdsService.h"
#include "Ads/RewardedCategoryManager.h"
#include "Analytics/AnalyticsParams.h"
#include "Data/GameData.h"
#include "Managers/GameAds.h"
#include "Managers/GameManager.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/RVCategoryChooseButton.h"
#include "tests/games/GameTestSupport.h"

using ads_test::ScriptedAds;
using namespace games_test;
using testing_support::TestApp;
using testing_support::TestDevice;
namespace ap = AnalyticsParams;

namespace {

// Frames of a binary fraction of a second keep the clock exact, so the
// spacing can be checked at exactly its limit.
constexpr double kTick = 1.0 / 64.0;

// Steps until the game's animation ends, but gives up without a failure after 300 frames (300 /
// 64, about 4.7 s), so a stuck animation shows up in the checks that follow.
void settleOn(TestDevice &device, SimpleGameBase *game)
{
    for (int i = 0; i < 300 && game->animating(); ++i) {
        device->step(kTick);
    }
}

// The label names the test instance, recordName selects the session, and gameName is the text the
// reported events must carry.
struct SceneCase {
    const char *label;
    int sceneIndex;
    const char *recordName;
    const char *gameName;
};

// A game scene on one device with a scripted advertising network.
class BonusOffer : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override { TestApp::ensure(); }

    void open(engine::Curve curve, const QStringList &categories = {"friends", "party"},
              const QString &remoteConfig = {})
    {
        openOn(dev, curve, categories, remoteConfig);
    }

    // remoteConfig: the values the remote configuration last fetched (its
    // cache), as JSON.
    void openOn(TestDevice &device, engine::Curve curve, const QStringList &categories,
                const QString &remoteConfig = {})
    {
        // The service takes ownership of the provider, so the raw pointer is taken before the
        // move; the tests script the network through it.
        auto owned = std::make_unique<ScriptedAds>(device.device());
        net = owned.get();
        device->service<AdsService>().setProvider(std::move(owned));
        if (!remoteConfig.isEmpty()) {
            // Wraps the values in the form the cache is stored in: {"RV_REWARD_CARD_NUMBER":5}
            // becomes {"version":"t","values":{"RV_REWARD_CARD_NUMBER":5}}. With no values given
            // the key is left alone.
            device->store().setString(QStringLiteral("REMOTE_CONFIG_CACHE"),
                                      QStringLiteral("{\"version\":\"t\",\"values\":") + remoteConfig +
                                          QStringLiteral("}"));
        }
        // Both keys are set whichever game runs, so one setup serves both parameters.
        device->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
        device->store().setString(QStringLiteral("FTUE_MLT"), QStringLiteral("viewed"));
        chooseSession(device, QString::fromLatin1(GetParam().recordName), categories);
        ASSERT_TRUE(device.loadScene(GetParam().sceneIndex, 0));
        game = device.find<SimpleGameBase>("game");
        offer = device.find<RewardedCategoryManager>("rewardedCategoryManager");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(offer, nullptr);
        // The offer must be tied to this very game, or the card counts read from game would say
        // nothing about what the offer did.
        ASSERT_EQ(offer->game(), static_cast<Game *>(game));
        device.find<Card>("cardLogic")->setProperty("animationIntroTime", 0.05f);
        // The manager exists only once the scene is loaded, so the curve cannot be set earlier.
        offer->setProbabilityCurve(std::move(curve));
        device->step(kTick);
        device->step(kTick);
    }

    // A request for the next card, as a tap on the card makes it.
    void request()
    {
        // If the offer opens, this call deals no card: the request is held until the offer ends.
        game->CallNextQuestion();
        settleOn(dev, game);
    }

    // Picks a category once the panel takes presses.
    void pick(const QString &category)
    {
        // The panel ignores presses for interactionDelay seconds; the extra 0.125 s (eight frames)
        // puts the press clearly past that limit.
        dev->advance(offer->interactionDelay + 0.125, kTick);
        auto *button = dev.find<RVCategoryChooseButton>(QStringLiteral("rvCategoryButton_") + category);
        ASSERT_NE(button, nullptr) << category.toStdString();
        button->PressButton();
        dev->step(kTick);
    }

    // Refuses by calling the manager directly, where pick() goes through a button, but after the
    // same wait.
    void decline()
    {
        dev->advance(offer->interactionDelay + 0.125, kTick);
        offer->DeclinedRV();
        settleOn(dev, game);
    }

    // Returns a copy of the matching events in the order they were logged, so call it again after
    // further steps.
    QList<ap::Event> events(const QString &name)
    {
        QList<ap::Event> out;
        for (const ap::Event &e : ap::SessionEvents(dev.device())) {
            if (e.name == name) {
                out.append(e);
            }
        }
        return out;
    }

    // Keeps the order of the parameters, so comparing the result with a list checks order and
    // completeness as well as the names.
    static QStringList parameterNames(const ap::Event &e)
    {
        QStringList names;
        for (const auto &p : e.parameters) {
            names << p.name;
        }
        return names;
    }

    TestDevice dev{"bonus", 21};
    // None of these pointers owns its object: net belongs to the ad service and the other two to
    // the loaded scene, so they must not be used once that device is gone.
    ScriptedAds *net = nullptr;
    SimpleGameBase *game = nullptr;
    RewardedCategoryManager *offer = nullptr;
};

TEST_P(BonusOffer, AnOfferListsTheGamesCategoriesButTheAIOneAndHoldsTheCardBack)
{
    // A curve of 1 is at least as high as any draw, so the first request is certain to open the
    // offer.
    open(engine::Curve::constant(1.0));
    request();
    ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    EXPECT_TRUE(game->WaitForAd());
    EXPECT_EQ(game->viewedCards(), 0) << "the first request opened the offer";
    EXPECT_EQ(offer->counter(), 0);
    ASSERT_NE(offer->categoriesDialog, nullptr);
    EXPECT_TRUE(offer->categoriesDialog->item()->isVisible());

    // Built from the game's own catalogue, in its order, so the test still holds when categories
    // are added or moved.
    QStringList expected;
    const QList<CategoryData> &all = game->gameOptions().currentGame()->categories;
    for (const CategoryData &c : all) {
        if (!c.isAICategory) {
            expected << c.categoryName;
        }
    }
    // Makes sure exactly one entry was left out; with no AI category in the catalogue, the
    // comparison below would not test the exclusion at all.
    ASSERT_EQ(expected.size(), all.size() - 1) << "the catalogue has one AI category";
    QStringList shown;
    for (RVCategoryChooseButton *b : offer->buttons()) {
        shown << b->categoryName();
        EXPECT_EQ(b->is18plus(), b->categoryName() == QLatin1String("spicy"));
        EXPECT_FALSE(b->iconUrl().isEmpty());
        EXPECT_FALSE(b->isMultiplayer());
    }
    EXPECT_EQ(shown, expected);

    // Declining asks for the held card again, and that request meets the
    // offer decision afresh: with a curve of 1 the offer opens again at
    // once (and the card is held again), on the same buttons.
    decline();
    EXPECT_EQ(offer->counter(), 0);
    EXPECT_EQ(game->viewedCards(), 0);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    EXPECT_TRUE(game->WaitForAd());
    EXPECT_EQ(offer->buttons().size(), expected.size());
    dev->advance(1.0, kTick);
    EXPECT_TRUE(offer->categoriesDialog->item()->isVisible()) << "the earlier hide must not take the new offer away";
}

TEST_P(BonusOffer, TheCurveOfTheRequestCountDecides)
{
    // Never with a curve of 0.
    open(engine::Curve::constant(0.0));
    for (int i = 0; i < 25; ++i) {
        request();
    }
    // Each dealt card adds one to the count, so cards and count stay equal as long as no offer
    // opens.
    EXPECT_EQ(game->viewedCards(), 25);
    EXPECT_EQ(offer->counter(), 25);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Dealing);
    EXPECT_EQ(net->count("show"), 0);

    // A step at 5: four cards, then the fifth request opens the offer.
    TestDevice other("bonus-step", 3);
    // The curve is 0 at 4 and 1 at 5, so requests 1 to 4 cannot open the offer and request 5 must.
    // From here game and offer belong to the second device, which is why the loop settles that
    // device itself instead of calling request().
    openOn(other, engine::Curve({{0, 0, 0, 0}, {4, 0, 0, 0}, {5, 1, 0, 0}}), {"friends"}, {});
    for (int i = 0; i < 4; ++i) {
        game->CallNextQuestion();
        settleOn(other, game);
        EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Dealing) << "request " << i + 1;
    }
    EXPECT_EQ(game->viewedCards(), 4);
    game->CallNextQuestion();
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    // The count stood at 4 before this request, so 0 shows that opening an offer starts the count
    // again.
    EXPECT_EQ(offer->counter(), 0);
    EXPECT_EQ(game->viewedCards(), 4);
}

TEST_P(BonusOffer, TheDrawIsUniformAndAnOfferNeedsTheCurveAtLeastAsHighAsIt)
{
    struct Case {
        const char *label;
        double delta;
        bool offers;
    };
    const Case cases[] = {{"curve just under the draw", -0.01, false},
                          {"curve equal to the draw", 0.0, true},
                          {"curve just over the draw", 0.01, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice device("bonus-draw", 4);
        constexpr std::uint64_t seed = 424242;
        // A second generator with the same seed gives in advance the number the device will draw.
        // Were it 0.40, the three curves would be 0.39, 0.40 and 0.41, and only the first would
        // make no offer.
        engine::Random replay(seed);
        const double r = replay.value();
        // Keeps all three curve values strictly between 0 and 1, so each case is decided by the
        // comparison with the draw and not by an end of the range.
        ASSERT_GT(r, 0.02);
        ASSERT_LT(r, 0.98);
        openOn(device, engine::Curve::constant(r + c.delta), {"friends"}, {});
        // Seeded only after the scene is open, since a draw made during loading would use up the
        // predicted number. The offer decision must be the first draw after this line.
        device->random().seed(seed);
        game->CallNextQuestion();
        EXPECT_EQ(offer->offerState() == RewardedCategoryManager::OfferOpen, c.offers);
    }
}

TEST_P(BonusOffer, EveryWayOutOfAnOfferDealsAgain)
{
    enum class Way { Rewarded, ClosedEarly, FailedToShow, BrokeOff, NoVideoAtPick };
    struct Case {
        const char *label;
        Way way;
        bool bonus;
    };
    const Case cases[] = {
        {"watched to the end", Way::Rewarded, true},
        {"closed early", Way::ClosedEarly, false},
        {"failed to show", Way::FailedToShow, false},
        {"broke off while playing", Way::BrokeOff, false},
        {"no video ready any more when picked", Way::NoVideoAtPick, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh device for each case, so no card order, show count or scripted failure carries
        // over from the one before.
        TestDevice device("bonus-ways", 6);
        openOn(device, engine::Curve::constant(1.0), {"friends"}, {});
        game->CallNextQuestion();
        settleOn(device, game);
        // This request comes while the offer is already open and must change nothing: the viewed
        // count below is still 0.
        game->CallNextQuestion();
        ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
        ASSERT_EQ(game->viewedCards(), 0);
        // Set before the press, because the press is what starts the video.
        net->failNextShow = c.way == Way::FailedToShow;
        // The video disappears only after the offer has opened, so the pick itself finds nothing
        // to show and no show is counted.
        if (c.way == Way::NoVideoAtPick) {
            net->available = false;
        }
        device->advance(offer->interactionDelay + 0.125, kTick);
        auto *button = device.find<RVCategoryChooseButton>(QStringLiteral("rvCategoryButton_love"));
        ASSERT_NE(button, nullptr);
        button->PressButton();
        // A show that is going to fail also counts as Watching here, since the failure is reported
        // only in a later frame.
        if (c.way != Way::NoVideoAtPick) {
            EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Watching);
            EXPECT_TRUE(game->WaitForAd());
            EXPECT_EQ(net->count("show"), 1);
        } else {
            EXPECT_EQ(net->count("show"), 0);
        }
        device->step(kTick);
        switch (c.way) {
        case Way::Rewarded:
            net->watchToEnd();
            break;
        case Way::ClosedEarly:
            net->closeEarly();
            break;
        case Way::BrokeOff:
            net->breakOff();
            break;
        // A failed show and a missing video end by themselves, so the network needs no further
        // instruction.
        default:
            break;
        }
        device->step(kTick);
        settleOn(device, game);
        EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Dealing);
        EXPECT_FALSE(game->WaitForAd());
        EXPECT_EQ(game->viewedCards(), 1) << "the held card (or the first bonus card) is dealt";
        EXPECT_EQ(game->currentQuestion().categoryName == QLatin1String("love"), c.bonus);
        // The session was opened with "friends" alone, so "love" entries can only come from the
        // reward: three of them, the authored number, or none.
        EXPECT_EQ(static_cast<int>(game->cardsCategories().count(QStringLiteral("love"))), c.bonus ? 3 : 0);
        // Gives the panel half a second to finish hiding before it is checked.
        device->advance(0.5, kTick);
        EXPECT_FALSE(offer->categoriesDialog->item()->isVisible());
    }
}

TEST_P(BonusOffer, AWatchedVideoSchedulesTheAuthoredNumberOfCardsAtTheCurrentPlace)
{
    struct Case {
        const char *label;
        std::optional<int> remote;
        int cards;
    };
    // The first case writes no remote value, so the authored number must hold; the second must
    // replace it.
    const Case cases[] = {{"authored default", std::nullopt, 3}, {"remote setting", 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice device("bonus-reward", 8);
        openOn(device, engine::Curve::constant(0.0), {"friends", "party"},
               c.remote ? QStringLiteral("{\"RV_REWARD_CARD_NUMBER\":%1}").arg(*c.remote) : QString());
        EXPECT_EQ(offer->cardsToAdd(), c.cards);
        // Four ordinary cards are dealt first with a curve of 0, so the reward has to land in the
        // middle of the order and not at its start.
        for (int i = 0; i < 4; ++i) {
            game->CallNextQuestion();
            settleOn(device, game);
        }
        // The place of the next card to deal, read before the offer opens. Cards before it are
        // already dealt and must stay where they are.
        const int at = game->questionIndex();
        const QStringList before = game->cardsCategories();
        offer->setProbabilityCurve(engine::Curve::constant(1.0));
        game->CallNextQuestion();
        ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
        // The number must be filled into the text; a remaining {0} would mean the placeholder was
        // never replaced.
        EXPECT_TRUE(offer->offerText().contains(QString::number(c.cards))) << offer->offerText().toStdString();
        EXPECT_FALSE(offer->offerText().contains(QStringLiteral("{0}")));
        device->advance(offer->interactionDelay + 0.125, kTick);
        device.find<RVCategoryChooseButton>(QStringLiteral("rvCategoryButton_travel"))->PressButton();
        device->step(kTick);
        net->watchToEnd();
        device->step(kTick);
        settleOn(device, game);

        QStringList expected = before;
        // Each insertion at the same place pushes the rest back. With at = 4 and three cards,
        // places 4 to 6 become "travel" and the old entry 4 moves to 7.
        for (int i = 0; i < c.cards; ++i) {
            expected.insert(at, QStringLiteral("travel"));
        }
        EXPECT_EQ(game->cardsCategories(), expected);
        EXPECT_EQ(game->currentQuestion().categoryName, QStringLiteral("travel"));
        // Starts at 1 because the first bonus card was already dealt when the video ended.
        for (int i = 1; i < c.cards; ++i) {
            game->CallNextQuestion();
            settleOn(device, game);
            EXPECT_EQ(game->currentQuestion().categoryName, QStringLiteral("travel")) << "bonus card " << i + 1;
        }
        game->CallNextQuestion();
        settleOn(device, game);
        EXPECT_EQ(game->currentQuestion().categoryName, before.at(at)) << "then the order goes on";
    }
}

TEST_P(BonusOffer, NoOfferForMoreThanAMinuteAfterAVideoStarted)
{
    open(engine::Curve::constant(1.0));
    request();
    pick(QStringLiteral("friends"));
    GameAds *ads = GameAds::self(&dev.device());
    ASSERT_NE(ads, nullptr);
    // The spacing runs from the start of the video, not its end, and is measured on the unscaled
    // clock.
    const double started = ads->lastRVTime();
    ASSERT_GT(started, 0.0);
    net->watchToEnd();
    dev->step(kTick);
    settleOn(dev, game);
    // With a video ready again, only the spacing can hold the offer back.
    net->available = true;
    for (double at : {1.0, 30.0, 59.875}) {
        // Jumps in one long step to the wanted moment. request() steps frames of its own while
        // settling, so the length is worked out from the clock each time: with a start at 10 and
        // the clock at 12, the 30 s case steps 28.
        dev->step(started + at - dev->unscaledTime());
        request();
        EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Dealing) << at << " s after";
    }
    // Settling after the request at 59.875 s must take no more than eight frames (0.125 s), or
    // this step would be negative.
    dev->step(started + 60.0 - dev->unscaledTime());
    ASSERT_EQ(dev->unscaledTime() - started, 60.0);
    request();
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Dealing) << "exactly 60 s is not enough";
    // The limit is strict, so a single further frame is enough to allow an offer.
    dev->step(kTick);
    game->CallNextQuestion();
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
}

TEST_P(BonusOffer, AnAdultsCategoryIsConfirmedFirstAndBothAnswersAreReported)
{
    open(engine::Curve::constant(1.0));
    request();
    pick(QStringLiteral("spicy"));
    DialogManager *dialogs = DialogManager::instance(&dev.device());
    ASSERT_NE(dialogs, nullptr);
    ASSERT_NE(dialogs->showingDialog(), nullptr) << "the 18+ question";
    // The pick alone must not start a video; that waits for the answer to the question.
    EXPECT_EQ(net->count("show"), 0);

    // "No": the offer stays open.
    dev->advance(dialogs->dialogDelay + 0.125, kTick);
    dialogs->showingDialog()->PressOption(2);
    dev->advance(0.5, kTick);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    EXPECT_EQ(net->count("show"), 0);
    ASSERT_EQ(events("Plus18DIalog").size(), 1);
    EXPECT_EQ(events("RVCategorySelected").size(), 0);

    // "Yes": the video starts, then both events.
    pick(QStringLiteral("spicy"));
    dev->advance(dialogs->dialogDelay + 0.125, kTick);
    ASSERT_NE(dialogs->showingDialog(), nullptr);
    dialogs->showingDialog()->PressOption(1);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Watching);
    EXPECT_EQ(net->count("show"), 1);
    EXPECT_EQ(offer->selectedCategory().categoryName, QStringLiteral("spicy"));

    const QList<ap::Event> all = ap::SessionEvents(dev.device());
    QStringList order;
    for (const ap::Event &e : all) {
        order << e.name;
    }
    // Only the last three events are compared, since others may come earlier. They are the
    // refusal, the selection and the consent: the selection is logged before the consent that led
    // to it.
    EXPECT_EQ(order.mid(order.size() - 3), QStringList({"Plus18DIalog", "RVCategorySelected", "Plus18DIalog"}));
    const QList<ap::Event> answers = events("Plus18DIalog");
    ASSERT_EQ(answers.size(), 2);
    struct Expect {
        const char *accepted;
    };
    // In the order of the answers, refusal first. The values are expected as text, not as
    // booleans.
    const Expect expected[] = {{"false"}, {"true"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(answers[i].value(QString::fromLatin1(ap::kLocationParameter)),
                  QVariant(QStringLiteral("rv_category_select")));
        EXPECT_EQ(answers[i].value("accepted"), QVariant(QString::fromLatin1(expected[i].accepted)));
        EXPECT_EQ(answers[i].value("multiplayer"), QVariant(QStringLiteral("false")));
    }
}

TEST_P(BonusOffer, DecliningAndPickingAreReportedWithTheGameAndItsTime)
{
    open(engine::Curve::constant(1.0));
    // Two seconds of play before the offer, so that a gameTime stuck at 0 would fail the 1.9 check
    // below.
    dev->advance(2.0, kTick);
    request();
    decline();
    const QList<ap::Event> asks = events("RVAsk");
    ASSERT_EQ(asks.size(), 1);
    EXPECT_EQ(parameterNames(asks[0]),
              QStringList({"gameName", "gameTime", "players", "rvReward", "accepted", "multiplayer"}));
    EXPECT_EQ(asks[0].value("gameName"), QVariant(QString::fromLatin1(GetParam().gameName)));
    // The match time is read after decline() has settled the game, later than the event was
    // logged, so the tolerance is wide. After pick() only one frame has passed, and 0.1 is enough
    // there.
    EXPECT_NEAR(asks[0].value("gameTime").toDouble(), game->GetMatchTime(), 0.6);
    EXPECT_GT(asks[0].value("gameTime").toDouble(), 1.9);
    EXPECT_EQ(asks[0].value("players").toLongLong(), 1);
    EXPECT_EQ(asks[0].value("rvReward"), QVariant(QStringLiteral("cards")));
    EXPECT_EQ(asks[0].value("accepted"), QVariant(QStringLiteral("false")));
    EXPECT_EQ(asks[0].value("multiplayer"), QVariant(QStringLiteral("false")));

    // The decline reopened the offer; this time a category is picked.
    ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    pick(QStringLiteral("party"));
    const QList<ap::Event> picks = events("RVCategorySelected");
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(parameterNames(picks[0]), QStringList({"category", "gameName", "gameTime", "players", "multiplayer"}));
    EXPECT_EQ(picks[0].value("category"), QVariant(QStringLiteral("party")));
    EXPECT_EQ(picks[0].value("gameName"), QVariant(QString::fromLatin1(GetParam().gameName)));
    EXPECT_NEAR(picks[0].value("gameTime").toDouble(), game->GetMatchTime(), 0.1);
    EXPECT_EQ(picks[0].value("players").toLongLong(), 1);
    EXPECT_EQ(picks[0].value("multiplayer"), QVariant(QStringLiteral("false")));
    EXPECT_EQ(events("RVAsk").size(), 1) << "picking is not declining";
}

TEST_P(BonusOffer, AnOpenOfferTakesNoEarlyTapAndCountsNoHeldRequest)
{
    open(engine::Curve::constant(1.0));
    request();
    ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    // The tap that asked for the card lands again at once: nothing happens.
    auto *button = dev.find<RVCategoryChooseButton>(QStringLiteral("rvCategoryButton_friends"));
    ASSERT_NE(button, nullptr);
    // Both answers, a pick and a refusal, are tried inside the delay; neither may change the state
    // or start a video.
    button->PressButton();
    offer->DeclinedRV();
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    EXPECT_EQ(net->count("show"), 0);
    // Once it takes presses, the info control shows the category's card and
    // leaves the offer open.
    dev->advance(offer->interactionDelay + 0.125, kTick);
    ASSERT_NE(offer->infoCard, nullptr);
    EXPECT_FALSE(offer->infoCard->showing());
    button->PressInfo();
    dev->advance(0.5, kTick);
    EXPECT_TRUE(offer->infoCard->showing());
    // Compared by text id, so the check does not depend on the wording shown.
    EXPECT_EQ(offer->infoCard->categoryNameTextId(), button->nameTextId());
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    // More requests while the offer is open deal nothing and count nothing.
    game->CallNextQuestion();
    game->CallNextQuestion();
    // Held requests leave the count at 0, so repeated taps cannot bring a later offer closer.
    EXPECT_EQ(offer->counter(), 0);
    EXPECT_EQ(game->viewedCards(), 0);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
}

// Runs each test once per game. The label becomes part of the test's name, so it must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(BothGames, BonusOffer,
                         ::testing::Values(SceneCase{"NHIE", kNhieScene, "NHIEGame", "NHIE"},
                                           SceneCase{"MLT", kMltScene, "MLTGame", "MLT"}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
