#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QImageReader;

namespace engine {
class Device;
}

// An image element: the picture a GIF player draws into (or any picture
// put there), its colour (alpha is the element's opacity) and whether it is
// shown. GifImage items draw one.
class ImageElement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a sticker")
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(int pictureSerial READ pictureSerial NOTIFY pictureChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(qreal alpha READ alpha NOTIFY colorChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    using QObject::QObject;

    const QImage &picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }
    int pictureSerial() const { return m_serial; }
    void setPicture(const QImage &picture);
    void clearPicture() { setPicture(QImage()); }

    QColor color() const { return m_color; }
    qreal alpha() const { return m_color.alphaF(); }
    void setColor(const QColor &c);
    void setAlpha(qreal a);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);

signals:
    void pictureChanged();
    void colorChanged();
    void enabledChanged();

private:
    QImage m_picture;
    int m_serial = 0;
    QColor m_color = Qt::white;
    bool m_enabled = true;
};

// A GIF player: loads a file named by a web address or catalogue address
// (through the sticker store) or by a path relative to the packaged
// streaming files, decodes it frame by frame and draws the frames into its
// target element. Frames advance with the owner's frame loop (advance(dt)),
// never on a timer of their own; the file loops.
//
// Events (ready, loadError) always arrive between frames, never from inside
// Load(); Cancel() drops whatever is on its way, so a late reply of an
// earlier load is never seen.
class GifPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a sticker")
    Q_PROPERTY(QString fileName READ fileName NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY stateChanged)
    Q_PROPERTY(int frameIndex READ frameIndex NOTIFY frameChanged)

public:
    enum class Source { Sticker, Streaming };

    GifPlayer(engine::Device *device, ImageElement *target, QObject *parent = nullptr);
    void setDevice(engine::Device *device) { m_device = device; }
    ~GifPlayer() override;

    void setFileName(const QString &name, Source source);
    QString fileName() const { return m_fileName; }
    void setAutoPlay(bool on) { m_autoPlay = on; }
    bool autoPlay() const { return m_autoPlay; }

    void Load();
    void Play();
    void Pause();
    void Cancel();
    void advance(double dt);

    bool isPlaying() const { return m_playing; }
    bool isLoaded() const { return m_reader != nullptr; }
    int frameIndex() const { return m_frame; }
    int loopsCompleted() const { return m_loops; }
    // Load() calls that reached the sticker store (tests).
    quint64 ticket() const { return m_ticket; }

signals:
    void ready();
    void loadError(const QString &why);
    void frameChanged();
    void stateChanged();

private:
    void onBytes(quint64 token, const QByteArray &bytes, const QString &error);
    bool openReader();
    bool nextFrame();
    void drawFrame(const QImage &frame);

    engine::Device *m_device;
    QPointer<ImageElement> m_target;
    QString m_fileName;
    Source m_source = Source::Sticker;
    bool m_autoPlay = true;
    bool m_playing = false;
    quint64 m_token = 0;  // bumps with every Load/Cancel
    quint64 m_ticket = 0; // store ticket in flight
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QImageReader> m_reader;
    QImage m_pending; // decoded, not drawn yet
    int m_frame = -1;
    int m_loops = 0;
    double m_untilNext = 0.0;
};
