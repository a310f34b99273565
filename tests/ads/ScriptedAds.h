#pragma once

#include "Ads/RewardedVideoProvider.h"

#include "engine/core/Device.h"

#include <QStringList>

namespace ads_test {

// An advertising network whose every answer the test decides. Its events
// arrive between frames, as a real network's do; what the game asked of it
// is written to `calls` in order.
class ScriptedAds : public RewardedVideoProvider {
public:
    explicit ScriptedAds(engine::Device &device) : RewardedVideoProvider(device.poster()) {}

    // A video is loaded.
    bool available = true;
    // A load request makes a video available (reported between frames).
    bool loadSucceeds = false;
    // The next show breaks off before anything is on screen.
    bool failNextShow = false;
    // A video is on screen.
    bool showing = false;
    QStringList calls;

    void ValidateIntegration() override { calls << QStringLiteral("validate"); }
    void Init(const QString &appKey) override
    {
        calls << QStringLiteral("init:") + appKey;
        deliver([this] { emit initializationCompleted(); });
    }
    void LoadRewardedVideo() override
    {
        calls << QStringLiteral("load");
        if (loadSucceeds && !available) {
            deliver([this] {
                available = true;
                emit rewardedVideoAvailabilityChanged(true);
            });
        }
    }
    bool IsRewardedVideoAvailable() const override { return available && !showing; }
    void ShowRewardedVideo() override
    {
        calls << QStringLiteral("show");
        if (!available || failNextShow) {
            failNextShow = false;
            deliver([this] { emit rewardedVideoShowFailed(QStringLiteral("scripted failure")); });
            return;
        }
        showing = true;
        available = false;
        deliver([this] { emit rewardedVideoOpened(); });
    }
    void OnApplicationPause(bool paused) override
    {
        calls << (paused ? QStringLiteral("pause") : QStringLiteral("resume"));
    }

    // The video on screen plays to its end, then the player closes it.
    void watchToEnd()
    {
        deliver([this] { emit rewardedVideoRewarded(); });
        closeEarly();
    }
    // The player closes the video on screen (before its end, unless
    // watchToEnd came first).
    void closeEarly()
    {
        deliver([this] {
            showing = false;
            emit rewardedVideoClosed();
        });
    }
    // Playback of the video on screen breaks off.
    void breakOff()
    {
        deliver([this] {
            showing = false;
            emit rewardedVideoShowFailed(QStringLiteral("scripted break-off"));
        });
    }
    int count(const QString &call) const { return static_cast<int>(calls.count(call)); }
};

} // namespace ads_test
