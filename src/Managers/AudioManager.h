#pragma once

#include "engine/core/Device.h"

#include "Managers/DeviceSingletons.h"
#include "Managers/SoundClip.h"
#include "engine/core/Component.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Plays the interface sounds, honouring the sound switch and the volume of
// the settings. One per device: the first one created becomes the device's
// instance (AudioManager::self), a second one created while it lives removes
// itself. Scenes carry it through qml/components/AudioHost.qml.
//
// `audios` maps each sound to its clip: a list of {key: AudioManager.Click,
// clip: "qrc:/..."} records; sounds without a record use the packaged clip
// "Sounds/<Name>" (ToggleOn, ToggleOff, Error, Click, Confirm).
//
// Where the platform has no audio output the manager logs it once and goes
// on: requests are still recorded (lastPlayed, playCount), nothing sounds.
class AudioManager : public engine::Component, public OnePerDevice<AudioManager> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList audios MEMBER audios NOTIFY audiosChanged)

public:
    enum Audios { ToggleOn = 0, ToggleOff = 1, Error = 2, Click = 3, Confirm = 4 };
    Q_ENUM(Audios)
    static constexpr int kAudioCount = 5;

    struct Request {
        Audios sound = Click;
        QUrl clip;
        float volume = 0.0f;
    };

    explicit AudioManager(QObject *parent = nullptr);
    ~AudioManager() override;

    static QString audioName(Audios sound);

    QVariantList audios;

    Q_INVOKABLE void PlayAudio(AudioManager::Audios sound);

    // The clip each sound plays (built when the manager is created).
    QUrl clipFor(Audios sound) const { return m_audioDictionary.value(sound); }
    // What was last asked of the speakers, and how many times.
    const Request &lastPlayed() const { return m_last; }
    int playCount() const { return m_playCount; }
    bool hasOutput() const { return m_hasOutput; }

signals:
    void audiosChanged();
    void played(AudioManager::Audios sound, float volume);

protected:
    void awake() override;
    void onDestroy() override;

private:
    void buildDictionary();

    QHash<int, QUrl> m_audioDictionary;
    Request m_last;
    int m_playCount = 0;
    bool m_hasOutput = false;
};

// The device's speakers: the voices the sound players start, kept for the
// life of the device, so a sound outlives the scene whose press made it (a
// button that changes the screen still clicks). One voice: a new sound cuts
// the one still playing. Each clip is decoded once, on first use, here on
// the main thread (SoundClip): nothing is left loading when the app quits.
class SoundVoices : public QObject {
    Q_OBJECT

public:
    explicit SoundVoices(engine::Device &device) : m_device(device) {}
    ~SoundVoices() override;

    // Starts the clip at that volume; with no audio output the voice is set
    // up and stays silent.
    void play(const QUrl &clip, float volume, bool hasOutput);
    // The voice of the last sound started, while the device lives.
    SoundVoice *current() const { return m_playing; }

private:
    engine::Device &m_device;
    QHash<QUrl, SoundVoice *> m_voices;
    QPointer<SoundVoice> m_playing;
};

// QML access to the device's AudioManager from any screen:
// `UISounds.play(AudioManager.Click)`; does nothing when the scene carries
// no AudioManager.
class UISounds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UISounds(engine::Device &device) : m_device(device) {}
    static UISounds *create(QQmlEngine *qml, QJSEngine *) { return engine::Device::qmlSingleton<UISounds>(qml); }

    Q_INVOKABLE void play(int sound);

private:
    engine::Device &m_device;
};
