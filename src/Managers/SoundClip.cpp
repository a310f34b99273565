/*
 * Decodes WAVE files into memory and plays them. load turns a URL into a path and hands the file's
 * bytes to fromWave, which walks the chunks and returns either samples with their format or a clip
 * that holds only an error. A SoundVoice decodes its clip once, on construction, and each play
 * rewinds one buffer over those samples for one audio sink.
 */
#include "Managers/SoundClip.h"

#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <cstring>

namespace {

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

SoundClip failed(const QString &why)
{
    SoundClip clip;
    clip.error = why;
    return clip;
}

} // namespace

SoundClip SoundClip::fromWave(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    // The header takes 12 bytes: "RIFF", a length that is not used here, and "WAVE". The size test
    // comes first so that the comparisons stay inside the data.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return failed(QStringLiteral("not a WAVE file"));
    }
    bool haveFormat = false;
    quint16 encoding = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    qsizetype at = 12;
    while (at + 8 <= size) {
        const char *chunk = data + at;
        const quint32 length = le32(chunk + 4);
        const qsizetype body = at + 8;
        // Compared with the bytes that are left, not by adding length to body, so a huge length
        // cannot overflow. The loop condition keeps size - body from being negative.
        if (length > static_cast<quint64>(size - body)) {
            return failed(
                QStringLiteral("chunk '%1' runs past the end of the file").arg(QString::fromLatin1(chunk, 4)));
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                return failed(QStringLiteral("format chunk too short"));
            }
            encoding = le16(data + body);
            channels = le16(data + body + 2);
            rate = le32(data + body + 4);
            bits = le16(data + body + 14);
            if (encoding == 0xFFFE && length >= 40) { // extensible: the sub-format's first two bytes
                encoding = le16(data + body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format has to be known by now, because it decides the sample type and the frame
            // size below.
            if (!haveFormat) {
                return failed(QStringLiteral("samples before the format chunk"));
            }
            QAudioFormat format;
            format.setChannelCount(channels);
            format.setSampleRate(static_cast<int>(rate));
            if (encoding == 1 && bits == 8) {
                format.setSampleFormat(QAudioFormat::UInt8);
            } else if (encoding == 1 && bits == 16) {
                format.setSampleFormat(QAudioFormat::Int16);
            } else if (encoding == 1 && bits == 32) {
                format.setSampleFormat(QAudioFormat::Int32);
            } else if (encoding == 3 && bits == 32) {
                format.setSampleFormat(QAudioFormat::Float);
            } else {
                return failed(QStringLiteral("unsupported samples (encoding %1, %2 bits)").arg(encoding).arg(bits));
            }
            // Must come before the division by the frame size, which would be 0 without channels.
            if (channels == 0 || rate == 0 || rate > 384000) {
                return failed(QStringLiteral("no channels or a bad sample rate"));
            }
            const qsizetype frame = static_cast<qsizetype>(channels) * (bits / 8);
            // Cuts off a partial last frame: 16-bit stereo has 4 bytes a frame, so a length of
            // 4003 keeps 4000.
            const qsizetype whole = static_cast<qsizetype>(length) / frame * frame;
            if (whole == 0) {
                return failed(QStringLiteral("no samples"));
            }
            SoundClip clip;
            clip.format = format;
            clip.samples = bytes.mid(body, whole);
            return clip;
        }
        at = body + length + (length & 1); // chunks are padded to even sizes
    }
    return failed(haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"));
}

SoundClip SoundClip::load(const QUrl &source)
{
    QString path;
    if (source.scheme() == QLatin1String("qrc")) {
        // QFile names packaged files with a leading colon: qrc:/a.wav becomes :/a.wav.
        path = QLatin1Char(':') + source.path();
    } else if (source.isLocalFile()) {
        path = source.toLocalFile();
    } else if (source.scheme().isEmpty()) {
        path = source.path();
    } else {
        return failed(QStringLiteral("only packaged and local files are played"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failed(file.errorString());
    }
    return fromWave(file.readAll());
}

SoundVoice::SoundVoice(const QUrl &source, QObject *parent)
    : QObject(parent), m_source(source), m_clip(SoundClip::load(source))
{
}

SoundVoice::~SoundVoice()
{
    // The sink reads the samples through the buffer, so it is stopped while m_clip still exists;
    // the child objects are deleted later, by QObject.
    stop();
}

bool SoundVoice::isPlaying() const
{
    // A sink that has run out of samples turns idle and no longer counts as playing.
    return m_sink && m_sink->state() == QAudio::ActiveState;
}

void SoundVoice::play(float volume, bool hasOutput)
{
    m_volume = volume;
    // Stops first in all cases, so an earlier sound ends even when the new one has no output to
    // play on.
    stop();
    if (!hasOutput || !m_clip.isValid()) {
        return;
    }
    if (!m_sink) {
        m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), m_clip.format, this);
        // The buffer works on m_clip.samples itself, not on a copy, so the array must stay
        // unchanged while the buffer is open.
        m_buffer = new QBuffer(&m_clip.samples, this);
        m_buffer->open(QIODevice::ReadOnly);
    }
    // The last play left the buffer where it stopped reading.
    m_buffer->seek(0);
    m_sink->setVolume(volume);
    m_sink->start(m_buffer);
}

void SoundVoice::stop()
{
    if (m_sink && m_sink->state() != QAudio::StoppedState) {
        m_sink->stop();
    }
}
