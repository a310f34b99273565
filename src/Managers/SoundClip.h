#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QAudioSink;
class QBuffer;

// An interface sound decoded into memory: the PCM samples of a WAVE file and
// their format. Decoding is done here, synchronously, on the thread that asks
// (the clips are a few kilobytes), so no sound is ever half-loaded on another
// thread when the app quits.
struct SoundClip {
    QAudioFormat format;
    QByteArray samples;
    // Why the clip could not be decoded; empty when it was.
    QString error;

    bool isValid() const { return error.isEmpty() && format.isValid() && !samples.isEmpty(); }

    // Uncompressed PCM WAVE: 8-bit unsigned, 16- or 32-bit signed integer or
    // 32-bit float samples, any channel count and rate.
    static SoundClip fromWave(const QByteArray &bytes);
    // Reads a qrc:, file: or plain path and decodes it.
    static SoundClip load(const QUrl &source);
};

// One decoded clip and the output it plays on. The audio sink is made on
// the first play with an audio output and kept for the voice's life.
class SoundVoice : public QObject {
    Q_OBJECT

public:
    SoundVoice(const QUrl &source, QObject *parent = nullptr);
    ~SoundVoice() override;

    QUrl source() const { return m_source; }
    const SoundClip &clip() const { return m_clip; }
    float volume() const { return m_volume; }
    // Whether its samples are being sent to the speakers right now.
    bool isPlaying() const;

    // Plays from the start at that volume (0..1). Without an audio output,
    // or with a clip that could not be decoded, it stays silent.
    void play(float volume, bool hasOutput);
    void stop();

private:
    QUrl m_source;
    SoundClip m_clip;
    float m_volume = 1.0f;
    QAudioSink *m_sink = nullptr;
    QBuffer *m_buffer = nullptr;
};
