/*
 * Drives GameAds frame by frame against a scripted network, so that each answer from the network
 * comes when a test calls for it. A test hands a ScriptedAds to the device's AdsService, loads the
 * home scene to get the component, and steps the device; requests are then read from the script's
 * call list, and outcomes from callbacks, clocks and the last show time. Provider and app keys
 * must be in place before the first frame, because that frame starts the network. Tests with a
 * case table build a fresh device for each case, since the network starts once per run and the
 * last show time carries over.
 */
#include "ScriptedAds.h"

#include "Ads/AdsService.h"
#include "Managers/GameAds.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using ads_test::ScriptedAds;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

constexpr int kHome = 0;
constexpr int kGameSelection = 2;
// Frames of a binary fraction of a second keep the clock exact, so the
// spacing can be checked at exactly its limit.
constexpr double kTick = 0.25;

class GameAdsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        // AdsService takes ownership of the provider, so a plain pointer is kept first for
        // scripting it. It is good only as long as the service holds this provider.
        auto owned = std::make_unique<ScriptedAds>(dev.device());
        net = owned.get();
        dev->service<AdsService>().setProvider(std::move(owned));
    }

    // The home scene brings the device's ads component, as in the app.
    void start(int settleFrames = 2)
    {
        // Loaded with no frames run, which leaves room to set the keys below before the network
        // starts.
        ASSERT_TRUE(dev.loadScene(kHome, 0));
        ads = GameAds::self(&dev.device());
        ASSERT_NE(ads, nullptr);
        ads->androidAppKey = QStringLiteral("android-key");
        ads->iosAppKey = QStringLiteral("ios-key");
        // With the default two frames, the first validates and initialises the network and the
        // second requests a video.
        for (int i = 0; i < settleFrames; ++i) {
            dev->step(kTick);
        }
    }

    // Moves the run's clock to exactly `seconds` (whole steps add exactly).
    void clockAt(double seconds)
    {
        // The frame is as long as the whole remaining distance: clockAt(50.0) at 20.0 runs one
        // frame of 30 s. A target already passed fails the check below. The unscaled clock is used
        // because the last show time is taken from it.
        const double dt = seconds - dev->unscaledTime();
        ASSERT_GE(dt, 0.0);
        dev->step(dt);
    }

    TestDevice dev{"ads", 5};
    ScriptedAds *net = nullptr;
    GameAds *ads = nullptr;
};

TEST_F(GameAdsFixture, StartsTheNetworkWithThePlatformsKeyAndLoadsWhenItIsReady)
{
    struct Case {
        bool android;
        const char *init;
    };
    for (const Case &c : {Case{true, "init:android-key"}, Case{false, "init:ios-key"}}) {
        TestDevice device("ads-start", 1);
        auto owned = std::make_unique<ScriptedAds>(device.device());
        ScriptedAds *n = owned.get();
        device->service<AdsService>().setProvider(std::move(owned));
        // The target must be set before the first frame, where the key is chosen: the first flag
        // set selects androidAppKey, all three clear select iosAppKey.
        device->platform().overrideTarget(c.android, false, false);
        ASSERT_TRUE(device.loadScene(kHome, 0));
        GameAds *a = GameAds::self(&device.device());
        ASSERT_NE(a, nullptr);
        a->androidAppKey = QStringLiteral("android-key");
        a->iosAppKey = QStringLiteral("ios-key");
        device->step();
        // The whole list is compared, so a load requested before initialisation completes fails
        // here, as does init ahead of validate.
        EXPECT_EQ(n->calls, QStringList({"validate", c.init})) << c.init;
        // Initialisation completes between frames; then a video is loaded.
        device->step();
        EXPECT_EQ(n->calls, QStringList({"validate", c.init, "load"})) << c.init;
    }
}

TEST_F(GameAdsFixture, ReadinessAsksTheNetworkAndLoadsOnlyWhenNoneIsReady)
{
    start();
    // Drops the calls made while starting, so the counts below cover these queries alone.
    net->calls.clear();
    EXPECT_TRUE(ads->IsRewardedVideoReady());
    EXPECT_EQ(net->count("load"), 0);
    net->available = false;
    EXPECT_FALSE(ads->IsRewardedVideoReady());
    EXPECT_FALSE(ads->CanShowRV());
    // The two queries that found nothing ready add up to two load requests: asking also triggers
    // loading.
    EXPECT_EQ(net->count("load"), 2);
}

TEST_F(GameAdsFixture, OffersAreSpacedByMoreThanTheMinimumSinceTheLastVideoStarted)
{
    struct Case {
        double secondsAfter;
        bool canShow;
    };
    // The limit is 60 s and the comparison is strict: a video started at 10.0 still blocks at 70.0
    // and stops blocking at 70.25, one tick later.
    const Case cases[] = {{0.0, false}, {30.0, false}, {59.5, false}, {60.0, false}, {60.25, true}, {600.0, true}};
    for (const Case &c : cases) {
        TestDevice device("ads-spacing", 2);
        auto owned = std::make_unique<ScriptedAds>(device.device());
        ScriptedAds *n = owned.get();
        device->service<AdsService>().setProvider(std::move(owned));
        ASSERT_TRUE(device.loadScene(kHome, 0));
        device->step(kTick);
        device->step(kTick);
        GameAds *a = GameAds::self(&device.device());
        ASSERT_NE(a, nullptr);
        // 10 s is less than the spacing, so the offer allowed below shows that the initial last
        // show time of 0.0 does not count as a video.
        device->step(10.0 - device->unscaledTime());
        ASSERT_EQ(device->unscaledTime(), 10.0);
        EXPECT_TRUE(a->CanShowRV()) << "never shown before";
        ASSERT_TRUE(a->ShowRewardedVideo({}));
        EXPECT_EQ(a->lastRVTime(), 10.0);
        n->watchToEnd();
        // A frame of zero length delivers the end of the video without moving the clock, so the
        // case's seconds still count from exactly 10.0.
        device->step(0.0);
        // With a video ready again, the spacing alone decides the answer.
        n->available = true;
        device->step(c.secondsAfter);
        ASSERT_EQ(device->unscaledTime(), 10.0 + c.secondsAfter);
        EXPECT_EQ(a->CanShowRV(), c.canShow) << c.secondsAfter << " s after";
    }
}

TEST_F(GameAdsFixture, EveryEndOfAShowIsReportedOnceAndTheGameStandsStillMeanwhile)
{
    enum class End { WatchedToEnd, ClosedEarly, FailedToShow, BrokeOff };
    struct Case {
        const char *label;
        End end;
        int rewards;
        int withoutReward;
    };
    const Case cases[] = {
        {"watched to the end", End::WatchedToEnd, 1, 0},
        {"closed early", End::ClosedEarly, 0, 1},
        {"failed to show", End::FailedToShow, 0, 1},
        {"broke off while playing", End::BrokeOff, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice device("ads-end", 3);
        auto owned = std::make_unique<ScriptedAds>(device.device());
        ScriptedAds *n = owned.get();
        device->service<AdsService>().setProvider(std::move(owned));
        ASSERT_TRUE(device.loadScene(kHome, 0));
        device->step(kTick);
        device->step(kTick);
        GameAds *a = GameAds::self(&device.device());
        int rewards = 0;
        int withoutReward = 0;
        // Must be set before the show. ShowRewardedVideo still returns true in this case, and the
        // failure arrives later through the second callback.
        n->failNextShow = c.end == End::FailedToShow;
        ASSERT_TRUE(a->ShowRewardedVideo([&] { ++rewards; }, [&] { ++withoutReward; }));
        device->step();
        if (c.end != End::FailedToShow) {
            EXPECT_TRUE(a->videoOnScreen());
            const double gameTime = device->time();
            device->step(2.0);
            EXPECT_EQ(device->time(), gameTime) << "the game clock stands still behind a video";
        }
        switch (c.end) {
        case End::WatchedToEnd:
            n->watchToEnd();
            break;
        case End::ClosedEarly:
            n->closeEarly();
            break;
        case End::BrokeOff:
            n->breakOff();
            break;
        case End::FailedToShow:
            break;
        }
        // Two frames, so that an end reported a second time would show up in the counts as 2.
        device->step();
        device->step();
        EXPECT_EQ(rewards, c.rewards);
        EXPECT_EQ(withoutReward, c.withoutReward);
        EXPECT_FALSE(a->videoOnScreen());
        const double gameTime = device->time();
        device->step(1.0);
        EXPECT_EQ(device->time(), gameTime + 1.0) << "the game runs again";
        // Every end asks for the next video.
        EXPECT_GE(n->count("load"), 2);
    }
}

TEST_F(GameAdsFixture, NothingIsShownOrStoredWhenNoVideoIsReady)
{
    start();
    net->available = false;
    int rewards = 0;
    int withoutReward = 0;
    // A refused show is told to the caller by the return value alone: neither callback runs, and
    // the last show time stays put, so no spacing begins.
    EXPECT_FALSE(ads->ShowRewardedVideo([&] { ++rewards; }, [&] { ++withoutReward; }));
    EXPECT_EQ(net->count("show"), 0);
    EXPECT_EQ(ads->lastRVTime(), 0.0);
    // A stray reward report finds no action to run.
    emit net->rewardedVideoRewarded();
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(withoutReward, 0);
}

TEST_F(GameAdsFixture, TheRewardActionStaysUntilTheNextShowReplacesIt)
{
    start();
    int first = 0;
    int second = 0;
    ASSERT_TRUE(ads->ShowRewardedVideo([&] { ++first; }));
    net->watchToEnd();
    dev->step();
    EXPECT_EQ(first, 1);
    net->available = true;
    // Follows the first show by a single frame and is still accepted: ShowRewardedVideo does not
    // apply the spacing itself, unlike CanShowRV and ShowRVFromHost.
    ASSERT_TRUE(ads->ShowRewardedVideo([&] { ++second; }));
    net->watchToEnd();
    dev->step();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The host's video shown on a guest carries no action at all.
    net->available = true;
    // The spacing must have run out here, or ShowRVFromHost would refuse and the old action would
    // not be put to the test.
    dev->step(61.0);
    ads->ShowRVFromHost();
    net->watchToEnd();
    dev->step();
    EXPECT_EQ(second, 1);
}

TEST_F(GameAdsFixture, AGuestShowsTheHostsVideoOnlyWhenItsOwnSpacingAllows)
{
    start();
    clockAt(20.0);
    ads->ShowRVFromHost();
    EXPECT_EQ(net->count("show"), 1);
    EXPECT_EQ(ads->lastRVTime(), 20.0);
    net->watchToEnd();
    dev->step(0.0);
    net->available = true;

    clockAt(50.0);
    ads->ShowRVFromHost();
    EXPECT_EQ(net->count("show"), 1) << "30 s after its last video";
    EXPECT_EQ(ads->lastRVTime(), 20.0);

    // 81 - 20 = 61 s, just past the limit. The refused request at 50 did not restart the spacing,
    // or only 31 s would have passed.
    clockAt(81.0);
    ads->ShowRVFromHost();
    EXPECT_EQ(net->count("show"), 2);

    net->available = false;
    // 200 - 81 = 119 s, so the spacing has long run out.
    clockAt(200.0);
    ads->ShowRVFromHost();
    EXPECT_EQ(net->count("show"), 2) << "no video ready";
}

TEST_F(GameAdsFixture, OneComponentForTheWholeRunAcrossSceneChanges)
{
    start();
    clockAt(15.0);
    ASSERT_TRUE(ads->ShowRewardedVideo({}));
    net->closeEarly();
    ASSERT_TRUE(dev.loadScene(kGameSelection, 2));
    // Loads the scene that brings an ads component a second time; the first component must remain
    // and keep its last show time.
    ASSERT_TRUE(dev.loadScene(kHome, 2));
    dev->step(kTick);
    EXPECT_EQ(GameAds::self(&dev.device()), ads);
    EXPECT_EQ(ads->lastRVTime(), 15.0);
    EXPECT_EQ(net->count("validate"), 1) << "the network is started once";
}

TEST_F(GameAdsFixture, TheNetworkHearsWhenTheAppIsPausedAndResumed)
{
    start();
    net->calls.clear();
    // The state signal belongs to QGuiApplication, hence the cast. Emitting it by hand stands in
    // for the platform suspending the app.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    emit app->applicationStateChanged(Qt::ApplicationSuspended);
    emit app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(net->calls, QStringList({"pause", "resume"}));
}

} // namespace
