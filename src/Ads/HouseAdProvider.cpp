/*
 * Drives one media player through loading and showing a clip, and turns its status reports into
 * the rewarded-video signals. `LoadRewardedVideo` sets the source and `onStatus` marks it ready;
 * `ShowRewardedVideo` plays it, `onStatus` grants the reward at the end, and `Close` or `onError`
 * ends the show. `m_load` tracks the clip, while `m_showing` and `m_finished` track the current
 * show. State is changed before an outcome is passed to `deliver`, and the property signals are
 * emitted directly.
 */
#include "Ads/HouseAdProvider.h"

#include "engine/core/Device.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

HouseAdProvider::HouseAdProvider(engine::Device &device, QObject *parent)
    : RewardedVideoProvider(device.poster(), parent), m_device(device),
      m_clip(device.resources().url(defaultClipName()))
{
}

HouseAdProvider::~HouseAdProvider()
{
    // The player is a child object and is deleted only by the QObject base, after the members here
    // are gone. Stopping it now ends playback while the frame and the unpacked clip still exist.
    if (m_player) {
        m_player->stop();
    }
}

void HouseAdProvider::ValidateIntegration()
{
    m_device.log().info(QStringLiteral("House ads: clip %1, %2")
                            .arg(m_clip.toString(), QMediaDevices::audioOutputs().isEmpty()
                                                        ? QStringLiteral("no audio output (picture only)")
                                                        : QStringLiteral("with sound")));
}

void HouseAdProvider::Init(const QString &)
{
    deliver([this] { emit initializationCompleted(); });
}

void HouseAdProvider::setClip(const QUrl &clip)
{
    m_clip = clip;
    m_unpacked.reset();
    // Drops a Ready or Failed result that belonged to the old clip, so the next load starts
    // without the retry wait. A load or show under way keeps its state.
    if (m_load != Load::Loading && !m_showing) {
        m_load = Load::Idle;
    }
}

void HouseAdProvider::ensurePlayer()
{
    // Made on the first load and reused for later ones, so the signals are connected just once.
    if (m_player) {
        return;
    }
    m_player = new QMediaPlayer(this);
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // Frames decoded outside a show, such as while loading or after closing, are not put on
        // screen.
        if (m_showing) {
            m_frame = frame;
            emit frameChanged();
        }
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &HouseAdProvider::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &message) { onError(message); });
    // `progress` and `secondsLeft` depend on both position and duration, so either change
    // announces both.
    connect(m_player, &QMediaPlayer::positionChanged, this, &HouseAdProvider::progressChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &HouseAdProvider::progressChanged);
}

QUrl HouseAdProvider::playableClip()
{
    // Media back ends read files, not the app's compiled-in resources: the
    // packaged clip is unpacked once into a folder of its own.
    if (m_clip.scheme() != QLatin1String("qrc")) {
        return m_clip;
    }
    if (!m_unpacked) {
        m_unpacked = std::make_unique<QTemporaryDir>();
    }
    // Keeps the clip's own file name, extension included. QFile reads resources under ":" paths,
    // so qrc:/Ads/a.webm is copied from :/Ads/a.webm. A file already unpacked is reused, since
    // QFile::copy does not overwrite; an empty URL tells the caller that the copy failed.
    const QString target = m_unpacked->filePath(m_clip.fileName());
    if (!QFile::exists(target) && !QFile::copy(QLatin1Char(':') + m_clip.path(), target)) {
        return {};
    }
    return QUrl::fromLocalFile(target);
}

void HouseAdProvider::LoadRewardedVideo()
{
    // Makes repeated calls harmless: they neither restart a load nor disturb a ready clip or a
    // show.
    if (m_load == Load::Loading || m_load == Load::Ready || m_showing) {
        return;
    }
    // After a failure at 100 seconds, calls before 130 do nothing. Unscaled time is used for both
    // ends of the wait.
    if (m_load == Load::Failed && m_device.unscaledTime() - m_failedAt < kRetryAfterFailure) {
        return;
    }
    ensurePlayer();
    const QUrl source = playableClip();
    if (source.isEmpty()) {
        onError(QStringLiteral("the clip %1 cannot be read").arg(m_clip.toString()));
        return;
    }
    // Must precede `setSource`: `onStatus` accepts a loaded clip only in this state, and the
    // status may arrive during that call.
    m_load = Load::Loading;
    m_player->setSource(source);
    // Some back ends report a broken source at once, before any status.
    if (m_player->error() != QMediaPlayer::NoError) {
        // If the error signal has already been handled, the state is Failed and this second report
        // is ignored.
        onError(m_player->errorString());
    }
}

bool HouseAdProvider::IsRewardedVideoAvailable() const
{
    return m_load == Load::Ready && !m_showing;
}

void HouseAdProvider::ShowRewardedVideo()
{
    if (!IsRewardedVideoAvailable()) {
        deliver([this] { emit rewardedVideoShowFailed(QStringLiteral("no clip loaded")); });
        return;
    }
    // Cleared before the show is announced, so a view reacting to `showingChanged` does not see
    // the previous show's end.
    setFinished(false);
    setShowing(true);
    m_paused = false;
    // The clip stays Ready after a show, so the player may still stand at the end of the last one.
    m_player->setPosition(0);
    m_player->play();
    deliver([this] { emit rewardedVideoOpened(); });
}

void HouseAdProvider::OnApplicationPause(bool paused)
{
    m_paused = paused;
    // A finished clip is left alone, because `play` after the end would start it over.
    if (!m_showing || m_finished || !m_player) {
        return;
    }
    if (paused) {
        m_player->pause();
    } else {
        m_player->play();
    }
}

void HouseAdProvider::Close()
{
    // A second call, or one after an error ended the show, sends no further closed signal.
    if (!m_showing) {
        return;
    }
    if (m_player) {
        m_player->stop();
    }
    setShowing(false);
    deliver([this] { emit rewardedVideoClosed(); });
}

void HouseAdProvider::onStatus()
{
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
        // The player can report a loaded clip again later; only the report that ends a load
        // announces availability.
        if (m_load == Load::Loading) {
            m_load = Load::Ready;
            deliver([this] { emit rewardedVideoAvailabilityChanged(true); });
        }
        break;
    case QMediaPlayer::EndOfMedia:
        if (m_showing && !m_finished) {
            // Set before the signals, so `progress` reads 1 and `secondsLeft` 0 whatever position
            // the player reports. The flag also limits the reward to one per show; the show itself
            // stays open until `Close`.
            setFinished(true);
            emit progressChanged();
            deliver([this] { emit rewardedVideoRewarded(); });
        }
        break;
    case QMediaPlayer::InvalidMedia:
        onError(m_player->errorString().isEmpty() ? QStringLiteral("the clip cannot be played")
                                                  : m_player->errorString());
        break;
    default:
        break;
    }
}

void HouseAdProvider::onError(const QString &message)
{
    // One broken source can be reported by the error signal, by InvalidMedia and by the check
    // after `setSource`. Only the first is logged and starts the retry wait; an error during a
    // show always passes.
    if (m_load == Load::Failed && !m_showing) {
        return;
    }
    m_device.log().warning(QStringLiteral("House ads: ") + message);
    m_load = Load::Failed;
    m_failedAt = m_device.unscaledTime();
    deliver([this] { emit rewardedVideoAvailabilityChanged(false); });
    if (m_showing) {
        if (m_player) {
            m_player->stop();
        }
        setShowing(false);
        // A clip that broke off after its end has granted its reward; one that
        // broke off before has not, and is reported as a failed show.
        if (m_finished) {
            deliver([this] { emit rewardedVideoClosed(); });
        } else {
            deliver([this, message] { emit rewardedVideoShowFailed(message); });
        }
    }
}

double HouseAdProvider::progress() const
{
    if (m_finished) {
        return 1.0;
    }
    // The duration is 0 until the player knows it, which would make the division below
    // meaningless.
    if (!m_player || m_player->duration() <= 0) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(m_player->position()) / static_cast<double>(m_player->duration()), 0.0, 1.0);
}

int HouseAdProvider::secondsLeft() const
{
    if (m_finished || !m_player || m_player->duration() <= 0) {
        return 0;
    }
    const double left = static_cast<double>(m_player->duration() - m_player->position()) / 1000.0;
    // Rounded up, so 1200 ms left shows as 2 and 0 appears only once no time is left.
    return std::max(0, static_cast<int>(std::ceil(left)));
}

void HouseAdProvider::setShowing(bool showing)
{
    if (m_showing != showing) {
        // Changed before the frame is cleared, so the sink's handler refuses late frames. The
        // frame goes before `showingChanged`, so no listener finds the last picture of a show that
        // has ended.
        m_showing = showing;
        if (!showing) {
            m_frame = QVideoFrame();
            emit frameChanged();
        }
        emit showingChanged();
    }
}

void HouseAdProvider::setFinished(bool finished)
{
    if (m_finished != finished) {
        m_finished = finished;
        emit finishedChanged();
    }
}
