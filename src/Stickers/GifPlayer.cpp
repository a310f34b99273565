/*
 * Holds the picture element that others observe and the player that feeds it decoded GIF frames.
 * Load fetches the bytes, onBytes decodes the first frame and keeps it back, and Play draws it;
 * after that advance counts down the frame delay and decodes further frames. A token raised by
 * each Cancel, and so by each Load, ties a reply to the load that asked for it.
 */
#include "Stickers/GifPlayer.h"

#include "Stickers/StickerStore.h"
#include "engine/core/Device.h"

#include <QFile>
#include <QImageReader>

namespace {

// Browsers show frames asking for less than 20 ms for 100 ms; so do we.
double frameSeconds(int delayMs)
{
    // A delay of 10 ms becomes 0.1 s, while 20 ms stays 0.02 s.
    return (delayMs < 20 ? 100 : delayMs) / 1000.0;
}

} // namespace

void ImageElement::setPicture(const QImage &picture)
{
    // Clearing an empty element is silent; any other call raises the serial, even for an identical
    // picture, so that viewers upload it again.
    if (picture.isNull() && m_picture.isNull()) return;
    m_picture = picture;
    ++m_serial;
    emit pictureChanged();
}

void ImageElement::setColor(const QColor &c)
{
    if (c == m_color) return;
    m_color = c;
    emit colorChanged();
}

void ImageElement::setAlpha(qreal a)
{
    QColor c = m_color;
    c.setAlphaF(static_cast<float>(a));
    setColor(c);
}

void ImageElement::setEnabled(bool on)
{
    if (on == m_enabled) return;
    m_enabled = on;
    emit enabledChanged();
}

GifPlayer::GifPlayer(engine::Device *device, ImageElement *target, QObject *parent)
    : QObject(parent), m_device(device), m_target(target)
{
}

GifPlayer::~GifPlayer()
{
    Cancel();
}

void GifPlayer::setFileName(const QString &name, Source source)
{
    m_fileName = name;
    m_source = source;
    emit stateChanged();
}

void GifPlayer::Cancel()
{
    ++m_token;
    if (m_ticket && m_device) {
        if (auto *store = m_device->findService<StickerStore>()) store->cancel(m_ticket);
    }
    m_ticket = 0;
    // Read before the reset below, so listeners hear about it only if something was playing or
    // loaded.
    const bool changed = m_playing || m_reader;
    m_playing = false;
    // The reader reads from the buffer and the buffer from the bytes, so they are taken down in
    // that order.
    m_reader.reset();
    m_buffer.close();
    m_bytes.clear();
    m_pending = QImage();
    m_frame = -1;
    m_loops = 0;
    if (changed) emit stateChanged();
}

void GifPlayer::Load()
{
    Cancel();
    // Taken after Cancel, which has just raised it; an earlier copy would make onBytes reject this
    // load's own reply.
    const quint64 token = m_token;
    if (!m_device) return;
    if (m_source == Source::Streaming) {
        QByteArray bytes;
        QString error;
        if (const auto path = m_device->resources().streamingPath(m_fileName)) {
            QFile f(*path);
            if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        }
        if (bytes.isEmpty()) error = QStringLiteral("no streaming file ") + m_fileName;
        m_device->post([self = QPointer<GifPlayer>(this), token, bytes, error]() {
            if (self) self->onBytes(token, bytes, error);
        });
        return;
    }
    QPointer<GifPlayer> self(this);
    m_ticket = m_device->service<StickerStore>().fetch(m_fileName, [self, token](const StickerStore::Result &r) {
        if (self) self->onBytes(token, r.bytes, r.error);
    });
}

void GifPlayer::onBytes(quint64 token, const QByteArray &bytes, const QString &error)
{
    if (token != m_token) return; // cancelled or replaced
    m_ticket = 0;
    if (!error.isEmpty()) {
        emit loadError(error);
        return;
    }
    m_bytes = bytes;
    if (!openReader() || !m_reader->read(&m_pending)) {
        const QString why = m_reader ? m_reader->errorString() : QStringLiteral("not a GIF");
        m_reader.reset();
        m_pending = QImage();
        emit loadError(why);
        return;
    }
    m_untilNext = frameSeconds(m_reader->nextImageDelay());
    emit stateChanged();
    emit ready();
    // A ready handler may have called Cancel or Load, in which case the token differs and this
    // load must not start playing.
    if (token == m_token && m_autoPlay) Play();
}

bool GifPlayer::openReader()
{
    m_reader.reset();
    m_buffer.close();
    // The buffer has to be closed at this point, because QBuffer ignores setBuffer while it is
    // open.
    m_buffer.setBuffer(&m_bytes);
    if (!m_buffer.open(QIODevice::ReadOnly)) return false;
    m_reader = std::make_unique<QImageReader>(&m_buffer, "gif");
    return m_reader->canRead();
}

void GifPlayer::drawFrame(const QImage &frame)
{
    if (m_target) m_target->setPicture(frame);
    emit frameChanged();
}

void GifPlayer::Play()
{
    if (!m_reader) return;
    if (!m_playing) {
        m_playing = true;
        emit stateChanged();
    }
    // Only the first Play after a load draws the held frame; resuming from a pause keeps the
    // current one.
    if (m_frame < 0) {
        m_frame = 0;
        drawFrame(m_pending);
    }
}

void GifPlayer::Pause()
{
    if (!m_playing) return;
    m_playing = false;
    emit stateChanged();
}

bool GifPlayer::nextFrame()
{
    QImage frame;
    if (!m_reader->canRead() || !m_reader->read(&frame)) {
        // End of the file: start over.
        if (!openReader() || !m_reader->read(&frame)) return false;
        // The increment below turns this into 0, the first frame of the new round.
        m_frame = -1;
        ++m_loops;
    }
    ++m_frame;
    // Adding keeps the overshoot: 0.02 s late with a 0.1 s delay leaves 0.08 s.
    m_untilNext += frameSeconds(m_reader->nextImageDelay());
    drawFrame(frame);
    return true;
}

void GifPlayer::advance(double dt)
{
    if (!m_playing || !m_reader || m_frame < 0) return;
    m_untilNext -= dt;
    // A long stall skips ahead at most a few frames, without a burst.
    for (int i = 0; i < 8 && m_untilNext <= 0.0; ++i) {
        if (!nextFrame()) {
            Pause();
            return;
        }
    }
    // Lateness left after eight frames is dropped, so it does not carry into later calls.
    if (m_untilNext < 0.0) m_untilNext = 0.0;
}
