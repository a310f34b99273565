#pragma once

#include "Managers/DeviceSingletons.h"
#include "engine/core/Component.h"

#include <QMetaObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif

class HouseAdProvider;
class RewardedVideoProvider;

// The rewarded-video side of the advertising network, once per device for
// the whole run (qml/components/ads/AdsHost.qml creates it in the persistent
// layer; a second one removes itself). Code reaches it with
// GameAds::self(device).
//
// It starts the network, keeps a video loaded, spaces the offers (no new
// offer until minimumTimeToShowRV seconds after the start of the last
// video, counted on the run's unscaled clock), and pauses the game while a
// video is on screen (the game clock stands still; the network is told when
// the app itself is paused or resumed).
class GameAds : public engine::Component, public OnePerDevice<GameAds> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString androidAppKey MEMBER androidAppKey NOTIFY configChanged)
    Q_PROPERTY(QString iosAppKey MEMBER iosAppKey NOTIFY configChanged)
    Q_PROPERTY(double minimumTimeToShowRV MEMBER minimumTimeToShowRV NOTIFY configChanged)
    Q_PROPERTY(double lastRVTime READ lastRVTime NOTIFY lastRVTimeChanged)
    Q_PROPERTY(bool videoOnScreen READ videoOnScreen NOTIFY videoOnScreenChanged)
    Q_PROPERTY(HouseAdProvider *houseAd READ houseAd NOTIFY providerChanged)

public:
    using Action = std::function<void()>;

    explicit GameAds(QObject *parent = nullptr);
    ~GameAds() override;

    // The network's application keys; from the settings unless authored.
    QString androidAppKey;
    QString iosAppKey;
    double minimumTimeToShowRV = 60.0;
    // Run when the video being shown grants its reward; stays set until the
    // next ShowRewardedVideo.
    Action OnRewardedVideoSuccess;

    // A video is ready and none started in the last minimumTimeToShowRV
    // seconds (strictly more must have passed).
    Q_INVOKABLE bool CanShowRV();
    // Asks the network; when none is ready, also asks it to load one.
    Q_INVOKABLE bool IsRewardedVideoReady();
    // Shows a video when one is ready and returns true; otherwise shows
    // nothing, stores nothing and returns false. onRVEndedWithoutReward runs
    // once if that show ends without its reward (closed early, or failed).
    bool ShowRewardedVideo(Action onRVEnd, Action onRVEndedWithoutReward = {});
    Q_INVOKABLE void LoadRewardedVideo();
    // "ShowRV" from the host of the room: this device shows a video of its
    // own, with no reward action, when its own spacing allows one.
    Q_INVOKABLE void ShowRVFromHost();

    // Seconds since the start of the run when the last video started; 0 = never.
    double lastRVTime() const { return m_lastRVTime; }
    bool videoOnScreen() const { return m_videoOnScreen; }
    HouseAdProvider *houseAd() const;

signals:
    void configChanged();
    void lastRVTimeChanged();
    void videoOnScreenChanged();
    void providerChanged();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    RewardedVideoProvider *provider() const;
    void connectProvider();
    void initProvider();
    void onInitializationCompleted();
    void onRewarded();
    void onClosed();
    void onShowFailed(const QString &reason);
    void setVideoOnScreen(bool on);
    void endWithoutReward();

    double m_lastRVTime = 0.0;
    bool m_videoOnScreen = false;
    bool m_showRewarded = false;
    double m_timeScaleBeforeVideo = 1.0;
    Action m_onEndedWithoutReward;
    QList<QMetaObject::Connection> m_connections;
};
