#pragma once

#include "Ads/RewardedVideoProvider.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace engine {
class Device;
}

// The desktop build's own advertising network: one rewarded clip made for
// the game (packaged as "Ads/house_rewarded.webm"), decoded by Qt Multimedia
// and shown over the whole canvas by qml/components/ads/HouseAdView.qml
// (its HouseAdPicture paints the current frame, on any scene renderer),
// which binds to the properties below and calls Close() from its close
// control. The reward is granted when the clip has played to its end;
// closing earlier forfeits it.
//
// A device without an audio output plays the picture alone. A device that
// cannot decode the clip has no video ready: loading fails, it is logged,
// and showing reports showFailed, so the game never waits on it.
class HouseAdProvider : public RewardedVideoProvider {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the device's ads service")
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY progressChanged)

public:
    explicit HouseAdProvider(engine::Device &device, QObject *parent = nullptr);
    ~HouseAdProvider() override;

    static QString defaultClipName() { return QStringLiteral("Ads/house_rewarded"); }
    // A clip that failed to load is tried again after this many seconds at
    // the earliest (the game asks at every offer decision).
    static constexpr double kRetryAfterFailure = 30.0;

    void ValidateIntegration() override;
    void Init(const QString &appKey) override;
    void LoadRewardedVideo() override;
    bool IsRewardedVideoAvailable() const override;
    void ShowRewardedVideo() override;
    void OnApplicationPause(bool paused) override;

    // The view's close control: ends the show, with the reward when the clip
    // had played to its end.
    Q_INVOKABLE void Close();
    // The frame on screen now (invalid when none).
    const QVideoFrame &currentFrame() const { return m_frame; }

    bool showing() const { return m_showing; }
    bool finished() const { return m_finished; }
    double progress() const;
    int secondsLeft() const;

    // Another clip (a file or resource URL); the next load uses it.
    void setClip(const QUrl &clip);
    bool loading() const { return m_load == Load::Loading; }
    bool failed() const { return m_load == Load::Failed; }

signals:
    void showingChanged();
    void finishedChanged();
    void progressChanged();
    void frameChanged();

private:
    enum class Load { Idle, Loading, Ready, Failed };

    void ensurePlayer();
    QUrl playableClip();
    void onStatus();
    void onError(const QString &message);
    void setShowing(bool showing);
    void setFinished(bool finished);

    engine::Device &m_device;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    QVideoFrame m_frame;
    QUrl m_clip;
    std::unique_ptr<QTemporaryDir> m_unpacked;
    Load m_load = Load::Idle;
    double m_failedAt = 0.0;
    bool m_showing = false;
    bool m_finished = false;
    bool m_paused = false;
};
