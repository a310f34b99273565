/*
 * Turns a requested interface sound into a clip, checks it against the settings and plays it
 * through a voice shared by the device. awake claims the device's single place and builds the clip
 * table, which PlayAudio then reads. PlayAudio records and announces the request before passing it
 * to SoundVoices, which caches one voice per clip and stops the previous sound. UISounds forwards
 * QML calls to whichever manager is registered.
 */
#include "Managers/AudioManager.h"

#include "Settings/SettingsSave.h"

#include "engine/core/Device.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaEnum>
#include <QQmlEngine>

AudioManager::AudioManager(QObject *parent) : engine::Component(parent) {}

AudioManager::~AudioManager() = default;

QString AudioManager::audioName(Audios sound)
{
    return QString::fromLatin1(QMetaEnum::fromType<Audios>().valueToKey(sound));
}

void AudioManager::awake()
{
    // A duplicate stops here, with no clip table and no output check.
    if (!claim(this, this)) {
        return;
    }
    buildDictionary();
    m_hasOutput = !QMediaDevices::audioOutputs().isEmpty();
    if (!m_hasOutput) {
        device()->log().info(QStringLiteral("AudioManager: no audio output; interface sounds stay silent"));
    }
}

void AudioManager::onDestroy()
{
    // Harmless for a duplicate, because the registry entry is removed only if it points to this
    // object.
    release(this);
}

void AudioManager::buildDictionary()
{
    m_audioDictionary.clear();
    for (const QVariant &v : audios) {
        const QVariantMap record = v.toMap();
        bool ok = false;
        const int key = record.value(QStringLiteral("key")).toInt(&ok);
        // A record without a key fails as well, since converting an invalid QVariant clears ok.
        if (!ok || key < 0 || key >= kAudioCount) {
            device()->log().warning(QStringLiteral("AudioManager: a record has no valid key"));
            continue;
        }
        if (m_audioDictionary.contains(key)) {
            device()->log().warning(QStringLiteral("AudioManager: %1 is listed twice; the first clip is kept")
                                        .arg(audioName(static_cast<Audios>(key))));
            continue;
        }
        m_audioDictionary.insert(key, record.value(QStringLiteral("clip")).toUrl());
    }
    // Runs after the records so that packaged clips fill only the gaps; afterwards every key from
    // 0 to 4 has an entry.
    for (int key = 0; key < kAudioCount; ++key) {
        if (!m_audioDictionary.contains(key)) {
            const QString url =
                device()->resources().url(QStringLiteral("Sounds/") + audioName(static_cast<Audios>(key)));
            m_audioDictionary.insert(key, QUrl(url));
        }
    }
}

void AudioManager::PlayAudio(AudioManager::Audios sound)
{
    if (!device() || sound < 0 || sound >= kAudioCount) {
        return;
    }
    const SettingsSave &settings = SettingsSave::of(*device());
    if (!settings.useSound()) {
        return;
    }
    const float volume = settings.soundVolume();
    // Recorded before the clip is checked, so a sound with an empty clip still counts, whereas one
    // refused by the sound switch does not.
    m_last = {sound, m_audioDictionary.value(sound), volume};
    ++m_playCount;
    emit played(sound, volume);
    if (m_last.clip.isEmpty()) {
        return;
    }
    device()->service<SoundVoices>().play(m_last.clip, volume, m_hasOutput);
}

SoundVoices::~SoundVoices()
{
    qDeleteAll(m_voices);
}

void SoundVoices::play(const QUrl &clip, float volume, bool hasOutput)
{
    if (m_playing) {
        m_playing->stop();
    }
    // A reference to the hash slot: a new clip inserts a null pointer, and the assignment below
    // stores the voice in place.
    SoundVoice *&voice = m_voices[clip];
    if (!voice) {
        voice = new SoundVoice(clip);
        // The voice stays cached even when its clip is invalid, so the warning appears once per
        // clip.
        if (!voice->clip().isValid()) {
            m_device.log().warning(
                QStringLiteral("AudioManager: cannot play %1: %2").arg(clip.toString(), voice->clip().error));
        }
    }
    voice->play(volume, hasOutput);
    m_playing = voice;
}

void UISounds::play(int sound)
{
    if (AudioManager *m = AudioManager::self(&m_device)) {
        m->PlayAudio(static_cast<AudioManager::Audios>(sound));
    }
}
