/*
 * Keeps the pictures and frame size of a mock-up post and saves the window as a PNG. Loading
 * checks and decodes a file before any member changes, then derives the frame height from the
 * picture's proportions and the current frame width. Capturing runs as a coroutine over several
 * frames, with the control panel hidden in between.
 */
#include "PostMockup.h"

#include "engine/core/Device.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QQuickWindow>
#include <QSaveFile>

namespace {

// The picture's size when the file holds a PNG or JPEG picture that decodes.
QSize pictureSize(const QString &path)
{
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg") return {};
    const QImage picture = reader.read();
    return picture.isNull() ? QSize() : picture.size();
}

} // namespace

PostMockup::PostMockup(engine::Device &device, QObject *parent) : QObject(parent), m_device(device) {}

qreal PostMockup::frameHeightFor(qreal width, QSize picture)
{
    if (picture.width() <= 0) return 0;
    // The product is a qreal, so nothing is lost to integer division. At width 800, a 1600x900
    // picture gives 450, while a 500x1000 one gives 1600 and is cut to 1400.
    return std::clamp(width * picture.height() / picture.width(), qreal(0), kMaxFrameHeight);
}

void PostMockup::setFrameWidth(qreal w)
{
    if (w == m_frameWidth) return;
    m_frameWidth = w;
    if (m_imageSize.isValid()) m_frameHeight = frameHeightFor(m_frameWidth, m_imageSize);
    emit picturesChanged();
}

bool PostMockup::loadProfile(const QString &path)
{
    if (!pictureSize(path).isValid()) return false;
    m_profile = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    emit picturesChanged();
    return true;
}

bool PostMockup::loadImage(const QString &path)
{
    const QSize size = pictureSize(path);
    if (!size.isValid()) return false;
    m_image = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    m_imageSize = size;
    m_frameHeight = frameHeightFor(m_frameWidth, size);
    m_imageShown = true;
    emit picturesChanged();
    return true;
}

void PostMockup::toggleImage(bool on)
{
    if (on == m_imageShown) return;
    m_imageShown = on;
    emit picturesChanged();
}

void PostMockup::reset()
{
    m_profile.clear();
    m_image.clear();
    m_imageSize = QSize();
    m_imageShown = false;
    m_frameHeight = 450;
    ++m_resets;
    emit picturesChanged();
}

void PostMockup::setPanelVisible(bool on)
{
    if (on == m_panelVisible) return;
    m_panelVisible = on;
    emit panelVisibleChanged();
}

void PostMockup::capture(const QString &path)
{
    m_device.scheduler().start(TakeScreenshot(path), this);
}

// The path is taken by value because the coroutine outlives the caller's string across its waits.
engine::Routine PostMockup::TakeScreenshot(QString path)
{
    setPanelVisible(false);
    co_await engine::NextFrame{};
    bool ok = false;
    if (m_window) {
        const QImage shot = m_window->grabWindow();
        QSaveFile f(path);
        // QSaveFile replaces the target only on commit(), so a failed grab or write leaves an
        // existing file as it was.
        if (!shot.isNull() && f.open(QIODevice::WriteOnly) && shot.save(&f, "PNG")) {
            ok = f.commit();
        } else {
            f.cancelWriting();
        }
    }
    co_await engine::NextFrame{};
    setPanelVisible(true);
    emit captured(path, ok);
}
