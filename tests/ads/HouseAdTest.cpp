/*
 * Plays the packaged clip through HouseAdProvider with the real media back end, first by calling
 * the provider directly and later through the game's ads component, view and bonus offer. The
 * provider's signals are written to one events list in order of arrival, which the tests compare
 * whole or search for entries. Playback runs in real time, so a test waits with runUntil, which
 * pumps Qt's event loop and steps the device together; a check straight after a call sees only
 * what the provider changes at once.
 */
#include "Ads/AdsService.h"
#include "Ads/HouseAdProvider.h"
#include "Ads/RewardedCategoryManager.h"
#include "Managers/GameAds.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/RVCategoryChooseButton.h"
#include "tests/games/GameTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>

using namespace games_test;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// The packaged clip, played for real by Qt Multimedia.
class HouseAd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        // Ownership goes to AdsService; house may be used only while this device's service holds
        // the provider.
        auto owned = std::make_unique<HouseAdProvider>(dev.device());
        house = owned.get();
        dev->service<AdsService>().setProvider(std::move(owned));
        // All five signals go to one list, so their order can be checked as well as their
        // presence.
        QObject::connect(house, &RewardedVideoProvider::rewardedVideoOpened, [this] { events << "opened"; });
        QObject::connect(house, &RewardedVideoProvider::rewardedVideoRewarded, [this] { events << "rewarded"; });
        QObject::connect(house, &RewardedVideoProvider::rewardedVideoClosed, [this] { events << "closed"; });
        QObject::connect(house, &RewardedVideoProvider::rewardedVideoShowFailed,
                         [this](const QString &) { events << "failed"; });
        QObject::connect(house, &RewardedVideoProvider::rewardedVideoAvailabilityChanged,
                         [this](bool available) { events << (available ? "available" : "unavailable"); });
    }

    // Runs the media back end and the device's frames until `done` holds.
    bool runUntil(const std::function<bool()> &done, int timeoutMs = 15000)
    {
        // The timeout is wall-clock time, while each round moves the device by 1/60 s however long
        // it really took. The condition is tested before the deadline, so one that comes true in
        // the last round still counts. A condition that is always false turns the call into a
        // plain wait, and its false result is then ignored.
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            dev->step(1.0 / 60.0);
        }
        return true;
    }

    bool loaded()
    {
        // Waiting for either outcome ends the wait as soon as loading fails, instead of after the
        // full 15 s; the last check then tells success from failure.
        house->LoadRewardedVideo();
        return runUntil([this] { return house->IsRewardedVideoAvailable() || house->failed(); }) &&
               house->IsRewardedVideoAvailable();
    }

    TestDevice dev{"house", 1};
    HouseAdProvider *house = nullptr;
    QStringList events;
};

TEST_F(HouseAd, TheClipRewardsOnlyOnceItHasPlayedToItsEnd)
{
    ASSERT_TRUE(loaded()) << "the packaged clip must load (GStreamer base and good plugins)";
    house->ShowRewardedVideo();
    EXPECT_TRUE(house->showing());
    EXPECT_FALSE(house->IsRewardedVideoAvailable()) << "one show at a time";
    // Progress past 0.2 proves that playback is under way, which gives the checks for no reward
    // yet their meaning.
    ASSERT_TRUE(runUntil([this] { return house->progress() > 0.2; }));
    EXPECT_FALSE(house->finished());
    EXPECT_FALSE(events.contains("rewarded"));
    EXPECT_GT(house->secondsLeft(), 0);
    ASSERT_TRUE(runUntil([this] { return events.contains("rewarded"); }));
    EXPECT_TRUE(house->finished());
    EXPECT_TRUE(house->showing()) << "the player closes it";
    EXPECT_EQ(house->progress(), 1.0);
    house->Close();
    ASSERT_TRUE(runUntil([this] { return events.contains("closed"); }));
    // The exact list also shows that no availability change is signalled for the show itself,
    // although IsRewardedVideoAvailable turned false while it ran.
    EXPECT_EQ(events, QStringList({"available", "opened", "rewarded", "closed"}));
    EXPECT_TRUE(house->IsRewardedVideoAvailable()) << "ready for the next offer";
}

TEST_F(HouseAd, ClosingEarlyForfeitsTheReward)
{
    ASSERT_TRUE(loaded());
    house->ShowRewardedVideo();
    // Waits for some progress, so that the close interrupts a clip that is really playing.
    ASSERT_TRUE(runUntil([this] { return house->progress() > 0.05; }));
    house->Close();
    ASSERT_TRUE(runUntil([this] { return events.contains("closed"); }));
    // Nothing more arrives after the close.
    runUntil([] { return false; }, 300);
    EXPECT_EQ(events, QStringList({"available", "opened", "closed"}));
    EXPECT_FALSE(house->showing());
}

TEST_F(HouseAd, AClipThatCannotBePlayedLeavesNoVideoReadyAndFailsItsShow)
{
    // Set before the first load, so the packaged clip cannot become ready instead.
    house->setClip(QUrl::fromLocalFile(QStringLiteral("/nonexistent/house_rewarded.webm")));
    EXPECT_FALSE(loaded());
    EXPECT_TRUE(house->failed());
    EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("House ads:")));
    // A show without a loaded clip is answered with the failed signal, so a caller waiting for an
    // end still gets one.
    house->ShowRewardedVideo();
    ASSERT_TRUE(runUntil([this] { return events.contains("failed"); }));
    EXPECT_FALSE(house->showing());
    EXPECT_FALSE(events.contains("opened"));

    // Asked again at every offer decision, it tries again only now and then.
    auto warnings = [this] {
        // The comparison adds 1 for each warning with the prefix. Only the difference from an
        // earlier count matters, as the failure above has already logged.
        int n = 0;
        for (const auto &line : dev->log().lines()) {
            n += line.level == engine::LogLevel::Warning && line.text.startsWith(QStringLiteral("House ads:"));
        }
        return n;
    };
    const int before = warnings();
    for (int i = 0; i < 10; ++i) {
        house->LoadRewardedVideo();
        dev->step(1.0);
    }
    EXPECT_EQ(warnings(), before);
    // Moves the device's clock by the whole retry delay in one frame, so the next request may try
    // again. The clip is still missing, so that attempt adds exactly one warning.
    dev->step(HouseAdProvider::kRetryAfterFailure);
    house->LoadRewardedVideo();
    runUntil([&] { return warnings() > before; }, 2000);
    EXPECT_EQ(warnings(), before + 1);
}

TEST_F(HouseAd, AnAppPausedMidClipHoldsItAndResumesIt)
{
    ASSERT_TRUE(loaded());
    house->ShowRewardedVideo();
    ASSERT_TRUE(runUntil([this] { return house->progress() > 0.05; }));
    house->OnApplicationPause(true);
    // The position is read only after 150 ms, so a pause that takes effect with some delay is not
    // mistaken for playback.
    runUntil([] { return false; }, 150);
    const double held = house->progress();
    runUntil([] { return false; }, 500);
    EXPECT_NEAR(house->progress(), held, 0.01) << "no playback while the app is paused";
    house->OnApplicationPause(false);
    // Progress of more than 0.03 lies clear of the 0.01 tolerance above, so it can only come from
    // resumed playback.
    ASSERT_TRUE(runUntil([&] { return house->progress() > held + 0.03; }, 3000));
    house->Close();
    ASSERT_TRUE(runUntil([this] { return events.contains("closed"); }));
    EXPECT_FALSE(events.contains("rewarded"));
}

TEST_F(HouseAd, ADeviceShutDownInTheMiddleOfTheClipLetsGoOfIt)
{
    // Goes through the home scene instead of loaded(), because the GameAds component used below
    // comes with it.
    ASSERT_TRUE(dev.loadScene(0, 2));
    ASSERT_TRUE(runUntil([this] { return house->IsRewardedVideoAvailable() || house->failed(); }));
    ASSERT_TRUE(GameAds::self(&dev.device())->ShowRewardedVideo({}));
    ASSERT_TRUE(runUntil([this] { return house->progress() > 0.05; }));
    EXPECT_TRUE(dev.find<QQuickItem>(QStringLiteral("houseAdView"))->isVisible());
    // Restarts with the clip still playing and no Close first, so the shutdown itself has to end
    // playback.
    dev.restart();
    // The provider belonged to the device that was shut down, so the pointer must not be used
    // again.
    house = nullptr;
    // The restarted device starts from nothing shown.
    EXPECT_EQ(GameAds::self(&dev.device()), nullptr);
}

TEST_F(HouseAd, TheBackKeyClosesTheClipAndNotTheGame)
{
    dev->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
    chooseSession(dev, QStringLiteral("NHIEGame"), {"friends"});
    ASSERT_TRUE(dev.loadScene(kNhieScene, 2));
    ASSERT_TRUE(runUntil([this] { return house->IsRewardedVideoAvailable() || house->failed(); }));
    ASSERT_TRUE(GameAds::self(&dev.device())->ShowRewardedVideo({}));
    auto *view = dev.find<QQuickItem>(QStringLiteral("houseAdView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(runUntil([&] { return view->isVisible(); }));
    // Escape stands in for the back key. Both press and release are sent, so a game that reacts to
    // either one would be caught below.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
    ASSERT_TRUE(runUntil([this] { return events.contains("closed"); }));
    EXPECT_FALSE(events.contains("rewarded"));
    // A leave question might open some frames after the clip has closed, so its absence is checked
    // only after 200 ms.
    runUntil([] { return false; }, 200);
    DialogManager *dialogs = DialogManager::instance(&dev.device());
    ASSERT_NE(dialogs, nullptr);
    EXPECT_FALSE(dialogs->IsShowingDialog()) << "no leave question behind the clip";
    EXPECT_FALSE(view->isVisible());
}

// On one device: an offer after a request, the house clip watched to its end
// from the game's own offer, and the bonus cards dealt.
TEST_F(HouseAd, AWholeOfferOnOneDeviceWithTheHouseClip)
{
    dev->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
    // Only friends is chosen, which makes every party card recognisable as a bonus card later.
    chooseSession(dev, QStringLiteral("NHIEGame"), {"friends"});
    ASSERT_TRUE(dev.loadScene(kNhieScene, 0));
    auto *game = dev.find<SimpleGameBase>("game");
    auto *offer = dev.find<RewardedCategoryManager>("rewardedCategoryManager");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(offer, nullptr);
    // A curve fixed at 1 makes the offer certain instead of leaving it to chance. It must be set
    // before CallNextQuestion, which opens the offer.
    offer->setProbabilityCurve(engine::Curve::constant(1.0));
    // The ads component starts the network, which loads the clip.
    ASSERT_TRUE(runUntil([this] { return house->IsRewardedVideoAvailable() || house->failed(); }));
    ASSERT_TRUE(house->IsRewardedVideoAvailable());

    // Opens the offer in place of a deal: the first card is viewed only after the clip, and it
    // already comes from the bonus category.
    game->CallNextQuestion();
    ASSERT_EQ(offer->offerState(), RewardedCategoryManager::OfferOpen);
    // Waits out the offer's interaction delay, with 0.1 s to spare, before the button is pressed.
    dev->advance(offer->interactionDelay + 0.1);
    dev.find<RVCategoryChooseButton>(QStringLiteral("rvCategoryButton_party"))->PressButton();
    auto *view = dev.find<QQuickItem>(QStringLiteral("houseAdView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(house->showing());
    EXPECT_EQ(view->property("provider").value<QObject *>(), house);
    // The provider reports showing at once, while the view and GameAds may follow some frames
    // later, so both are awaited.
    ASSERT_TRUE(runUntil([&] { return view->isVisible(); }));
    ASSERT_TRUE(runUntil([this] { return GameAds::self(&dev.device())->videoOnScreen(); }));
    auto *collect = dev.find<QQuickItem>(QStringLiteral("houseAdCollect"));
    ASSERT_NE(collect, nullptr);
    EXPECT_FALSE(collect->isVisible());
    ASSERT_TRUE(runUntil([this] { return house->finished(); }));
    ASSERT_TRUE(runUntil([&] { return collect->isVisible(); }));
    // Invokes the button's clicked signal by name in place of a tap. The button must be hidden
    // during the clip and appear once it has finished.
    QMetaObject::invokeMethod(collect, "clicked");
    // The view must hide, the animation end and the first card count as viewed before the card is
    // read; reading earlier could catch the game in the middle of dealing.
    ASSERT_TRUE(runUntil([&] { return !view->isVisible() && !game->animating() && game->viewedCards() == 1; }));
    EXPECT_EQ(game->currentQuestion().categoryName, QStringLiteral("party"));
    // The count must match cardsToAdd exactly, so bonus cards that were lost or added twice would
    // both fail here.
    EXPECT_EQ(static_cast<int>(game->cardsCategories().count(QStringLiteral("party"))), offer->cardsToAdd());
    EXPECT_FALSE(game->WaitForAd());
}

} // namespace
