#pragma once

#include "engine/core/FrameQueue.h"

#include <QObject>
#include <QString>

// What the game asks of a rewarded-video advertising network: start it with
// an application key, load a video, ask whether one is ready, show it, and
// hear that the app was paused or resumed. The network answers through the
// signals, always on the main thread between frames (deliver() posts them
// through the device's queue), never from inside the call that caused them.
//
// A show ends with closed (the player left the video, whether or not it had
// granted its reward before) or with showFailed (nothing was shown, or
// playback broke off). rewarded comes before closed, once per video watched
// to the end.
class RewardedVideoProvider : public QObject {
    Q_OBJECT

public:
    explicit RewardedVideoProvider(engine::Poster poster, QObject *parent = nullptr);

    // A diagnostic of the network's set-up, written to the log.
    virtual void ValidateIntegration() = 0;
    virtual void Init(const QString &appKey) = 0;
    virtual void LoadRewardedVideo() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;
    virtual void OnApplicationPause(bool paused) = 0;

signals:
    void initializationCompleted();
    void rewardedVideoOpened();
    void rewardedVideoAvailabilityChanged(bool available);
    void rewardedVideoRewarded();
    void rewardedVideoClosed();
    void rewardedVideoShowFailed(const QString &reason);
    void rewardedVideoClicked();

protected:
    // Runs `event` between frames, unless the provider is gone by then.
    void deliver(std::function<void()> event);

private:
    engine::Poster m_poster;
};

// The network of a build without adverts: it starts, but never has a video.
class NoAdsProvider : public RewardedVideoProvider {
    Q_OBJECT

public:
    using RewardedVideoProvider::RewardedVideoProvider;

    void ValidateIntegration() override {}
    void Init(const QString &) override;
    void LoadRewardedVideo() override {}
    bool IsRewardedVideoAvailable() const override { return false; }
    void ShowRewardedVideo() override;
    void OnApplicationPause(bool) override {}
};
