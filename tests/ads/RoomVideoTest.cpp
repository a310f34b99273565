#include "ScriptedAds.h"

#include "Ads/AdsService.h"
#include "Ads/RewardedCategoryManager.h"
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "Managers/GameAds.h"
#include "UI/RVCategoryChooseButton.h"
#include "tests/room_play/RoomPlayFixture.h"

using ads_test::ScriptedAds;
using room_play_test::RoomPlayFixture;
using testing_support::TestDevice;

namespace {

constexpr int kHome = 0;
constexpr int kNhieScene = 4;

class RoomVideo : public RoomPlayFixture {
protected:
    ScriptedAds *network(TestDevice &d)
    {
        auto owned = std::make_unique<ScriptedAds>(d.device());
        ScriptedAds *n = owned.get();
        d->service<AdsService>().setProvider(std::move(owned));
        return n;
    }

    // A room game of NHIE on this device (the menus' choices, in a room).
    void openGame(TestDevice &d)
    {
        d->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
        auto &options = d->service<GameOptionsData>();
        ASSERT_TRUE(options.setCurrentGame(QStringLiteral("NHIEGame")));
        options.clearSelectedCategories();
        ASSERT_TRUE(options.selectCategory(QStringLiteral("friends")));
        options.setSinglePlayer(false);
        ASSERT_TRUE(d.loadScene(kNhieScene, 0));
        stepAll(2);
    }
};

// The host picks a bonus category: every guest with a video of its own ready
// and its own spacing run out watches one too; only the host's reward deals
// bonus cards.
TEST_F(RoomVideo, TheHostsVideoPlaysOnTheGuestsThatMayShowOne)
{
    TestDevice &host = addDevice(QStringLiteral("host"));
    TestDevice &ready = addDevice(QStringLiteral("ready"));
    TestDevice &none = addDevice(QStringLiteral("none"));
    TestDevice &recent = addDevice(QStringLiteral("recent"));
    ScriptedAds *hostNet = network(host);
    ScriptedAds *readyNet = network(ready);
    ScriptedAds *noneNet = network(none);
    ScriptedAds *recentNet = network(recent);
    noneNet->available = false;
    for (TestDevice *d : {&host, &ready, &none, &recent}) {
        ASSERT_TRUE(d->loadScene(kHome, 0));
    }
    stepAll(2);
    enter(host, "bonus", "Host", true);
    enter(ready, "bonus", "Ready", false);
    enter(none, "bonus", "None", false);
    enter(recent, "bonus", "Recent", false);

    // "recent" watched a video of its own 30 s ago.
    ASSERT_TRUE(GameAds::self(&recent.device())->ShowRewardedVideo({}));
    recentNet->watchToEnd();
    stepAll(30, 1.0);
    recentNet->available = true;

    openGame(host);
    openGame(ready);
    // In a room the host deals the first card at once: let its turn end.
    stepAll(3, 1.0);
    auto *game = host.find<SimpleGameBase>(QStringLiteral("game"));
    auto *offer = host.find<RewardedCategoryManager>(QStringLiteral("rewardedCategoryManager"));
    auto *guestGame = ready.find<SimpleGameBase>(QStringLiteral("game"));
    auto *guestOffer = ready.find<RewardedCategoryManager>(QStringLiteral("rewardedCategoryManager"));
    ASSERT_TRUE(game && offer && guestGame && guestOffer);
    offer->setProbabilityCurve(engine::Curve::constant(1.0));
    guestOffer->setProbabilityCurve(engine::Curve::constant(1.0));

    // A guest deals nothing, so it never makes an offer of its own.
    guestGame->CallNextQuestion();
    EXPECT_EQ(guestOffer->offerState(), RewardedCategoryManager::Dealing);
    const QStringList guestOrder = guestGame->cardsCategories();

    game->CallNextQuestion();
    ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    stepAll(40);
    auto *button = host.find<RVCategoryChooseButton>(QStringLiteral("rvCategoryButton_party"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isMultiplayer());
    button->PressButton();
    EXPECT_EQ(hostNet->count("show"), 1);
    stepAll(4);

    EXPECT_EQ(readyNet->count("show"), 1) << "a guest with a video ready";
    EXPECT_EQ(noneNet->count("show"), 0) << "a guest with none ready";
    EXPECT_GE(noneNet->count("load"), 1) << "which is asked to load one";
    EXPECT_EQ(recentNet->count("show"), 1) << "only its own earlier video: 30 s ago is too soon";

    // The guest's video ends first: its reward deals nothing anywhere.
    readyNet->watchToEnd();
    stepAll(2);
    EXPECT_EQ(guestGame->cardsCategories(), guestOrder);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Watching);

    hostNet->watchToEnd();
    stepAll(30);
    EXPECT_EQ(offer->offerState(), RewardedCategoryManager::Dealing);
    EXPECT_FALSE(game->WaitForAd());
    EXPECT_EQ(game->currentQuestion().categoryName, QStringLiteral("party"));
    EXPECT_EQ(static_cast<int>(game->cardsCategories().count(QStringLiteral("party"))), offer->cardsToAdd());
    EXPECT_EQ(guestGame->cardsCategories(), guestOrder);
}

} // namespace
