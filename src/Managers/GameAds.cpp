/*
 * Stands between the game and the rewarded video provider: it initialises the provider, loads and
 * shows videos, and reports the outcome through two callbacks. awake claims the device's place and
 * connects the provider's signals, and start initialises it; a provider replaced later is
 * reconnected and, once started, initialised again. ShowRewardedVideo stores the callbacks, after
 * which the provider's signals drive the rest: opening freezes game time, a reward runs the
 * success action, and closing or failing restores time and may run the other action.
 */
#include "Managers/GameAds.h"

#include "Ads/AdsService.h"
#include "Ads/HouseAdProvider.h"

#include "engine/core/Device.h"

#include <QGuiApplication>

#include <limits>

GameAds::GameAds(QObject *parent)
    : engine::Component(parent), androidAppKey(AdsService::androidAppKeySetting()),
      iosAppKey(AdsService::iosAppKeySetting())
{
}

GameAds::~GameAds() = default;

RewardedVideoProvider *GameAds::provider() const
{
    return device() ? &device()->service<AdsService>().provider() : nullptr;
}

HouseAdProvider *GameAds::houseAd() const
{
    // Null when the current provider is of another class, or when there is no device.
    return qobject_cast<HouseAdProvider *>(provider());
}

void GameAds::awake()
{
    if (!claim(this, this)) {
        return;
    }
    connectProvider();
    // Bindings made before the component reached its device see the
    // network now.
    emit providerChanged();
    // Signals are connected before initialising, so a completion reported during Init is not
    // missed. Before start, initialising is left to start itself.
    connect(&device()->service<AdsService>(), &AdsService::providerChanged, this, [this] {
        connectProvider();
        if (isStarted()) {
            initProvider();
        }
        emit providerChanged();
    });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (RewardedVideoProvider *p = provider()) {
                p->OnApplicationPause(state != Qt::ApplicationActive);
            }
        });
    }
}

void GameAds::start()
{
    // A duplicate is destroyed only at the end of the frame, so its start may still run and must
    // not initialise the provider.
    if (!removedAsDuplicate()) {
        initProvider();
    }
}

void GameAds::onDestroy()
{
    if (!device()) {
        return;
    }
    release(this);
    if (!removedAsDuplicate()) {
        // Gives the game its time scale back if the component goes while a video is showing.
        setVideoOnScreen(false);
    }
}

void GameAds::connectProvider()
{
    // Without this, a provider signal could reach the handlers twice after reconnecting.
    for (const auto &c : m_connections) {
        disconnect(c);
    }
    m_connections.clear();
    RewardedVideoProvider *p = provider();
    if (!p) {
        return;
    }
    m_connections = {
        connect(p, &RewardedVideoProvider::initializationCompleted, this, &GameAds::onInitializationCompleted),
        connect(p, &RewardedVideoProvider::rewardedVideoOpened, this, [this] { setVideoOnScreen(true); }),
        connect(p, &RewardedVideoProvider::rewardedVideoRewarded, this, &GameAds::onRewarded),
        connect(p, &RewardedVideoProvider::rewardedVideoClosed, this, &GameAds::onClosed),
        connect(p, &RewardedVideoProvider::rewardedVideoShowFailed, this, &GameAds::onShowFailed),
        // Availability and clicks need nothing of the game.
    };
}

void GameAds::initProvider()
{
    RewardedVideoProvider *p = provider();
    p->ValidateIntegration();
    // Every platform other than Android gets the iOS key.
    p->Init(device()->platform().isAndroid() ? androidAppKey : iosAppKey);
}

void GameAds::onInitializationCompleted()
{
    LoadRewardedVideo();
}

bool GameAds::IsRewardedVideoReady()
{
    RewardedVideoProvider *p = provider();
    if (!p) {
        return false;
    }
    const bool ready = p->IsRewardedVideoAvailable();
    // Asking also requests a load, so a caller that polls keeps prompting the provider until a
    // video is available.
    if (!ready) {
        p->LoadRewardedVideo();
    }
    return ready;
}

bool GameAds::CanShowRV()
{
    if (!IsRewardedVideoReady()) {
        return false;
    }
    if (m_lastRVTime == 0.0) {
        return true;
    }
    // The wait must be exceeded, not just reached: with a minimum of 30 and a video started at
    // 100, 130 is refused and 130.5 is accepted.
    return device()->unscaledTime() - m_lastRVTime > minimumTimeToShowRV;
}

void GameAds::LoadRewardedVideo()
{
    if (RewardedVideoProvider *p = provider()) {
        p->LoadRewardedVideo();
    }
}

bool GameAds::ShowRewardedVideo(Action onRVEnd, Action onRVEndedWithoutReward)
{
    if (!IsRewardedVideoReady()) {
        return false;
    }
    // Stored before the provider is called, so signals sent during that call find this video's
    // callbacks and a cleared reward flag.
    OnRewardedVideoSuccess = std::move(onRVEnd);
    m_onEndedWithoutReward = std::move(onRVEndedWithoutReward);
    m_showRewarded = false;
    provider()->ShowRewardedVideo();
    // 0 stands for "never", so a video started at the very first instant
    // of the run still counts as one.
    m_lastRVTime = std::max(device()->unscaledTime(), std::numeric_limits<double>::min());
    emit lastRVTimeChanged();
    return true;
}

void GameAds::ShowRVFromHost()
{
    if (!CanShowRV()) {
        device()->log().info(QStringLiteral("GameAds: the host's video is not shown here (none ready, or too soon)"));
        return;
    }
    ShowRewardedVideo({});
}

void GameAds::onRewarded()
{
    LoadRewardedVideo();
    m_showRewarded = true;
    // Cleared before the action runs; clearing it afterwards would wipe the callback of a video
    // that the action itself starts.
    m_onEndedWithoutReward = {};
    if (OnRewardedVideoSuccess) {
        // A copy: the action may start another video, which replaces it.
        const Action action = OnRewardedVideoSuccess;
        action();
    }
}

void GameAds::onClosed()
{
    LoadRewardedVideo();
    // Time runs again before endWithoutReward, so its action does not start in a frozen game.
    setVideoOnScreen(false);
    if (!m_showRewarded) {
        endWithoutReward();
    }
}

void GameAds::onShowFailed(const QString &reason)
{
    device()->log().warning(QStringLiteral("GameAds: the rewarded video did not show: ") + reason);
    // Does nothing if the video never opened, because the flag is still false.
    setVideoOnScreen(false);
    LoadRewardedVideo();
    endWithoutReward();
}

void GameAds::endWithoutReward()
{
    // Emptied before the call, so the action runs at most once and may store a new callback by
    // starting another video.
    const Action action = std::exchange(m_onEndedWithoutReward, Action{});
    if (action) {
        action();
    }
}

void GameAds::setVideoOnScreen(bool on)
{
    // A second "on" would save the frozen scale: after 1 is saved and time set to 0, it would save
    // 0, and closing would leave the game stopped.
    if (m_videoOnScreen == on) {
        return;
    }
    m_videoOnScreen = on;
    // The game stands still behind the video.
    if (on) {
        m_timeScaleBeforeVideo = device()->timeScale();
        device()->setTimeScale(0.0);
    } else {
        device()->setTimeScale(m_timeScaleBeforeVideo);
    }
    emit videoOnScreenChanged();
}
