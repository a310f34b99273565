/*
 * Follows one provider's `frameChanged` signal and repaints the item from whatever frame the
 * provider holds at that time. No frame is stored here; `hasFrame` only caches whether there was a
 * valid one, so its signal fires on changes alone.
 */
#include "Ads/HouseAdPicture.h"

#include <QPainter>

HouseAdPicture::HouseAdPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void HouseAdPicture::setProvider(HouseAdProvider *provider)
{
    if (m_provider == provider) {
        return;
    }
    // Without this the previous provider would go on triggering repaints.
    disconnect(m_connection);
    m_provider = provider;
    if (provider) {
        m_connection = connect(provider, &HouseAdProvider::frameChanged, this, &HouseAdPicture::onFrame);
    }
    emit providerChanged();
    // Brings `hasFrame` and the picture in line at once, also when the provider was set to null.
    onFrame();
}

void HouseAdPicture::onFrame()
{
    // The QPointer turns null when the provider is destroyed, hence the check here and in `paint`.
    const bool has = m_provider && m_provider->currentFrame().isValid();
    if (m_hasFrame != has) {
        m_hasFrame = has;
        emit hasFrameChanged();
    }
    update();
}

void HouseAdPicture::paint(QPainter *painter)
{
    if (!m_provider || !m_provider->currentFrame().isValid()) {
        return;
    }
    const QImage image = m_provider->currentFrame().toImage();
    if (image.isNull()) {
        return;
    }
    const QSizeF box = size();
    // A 1920x1080 frame in a 1000x1000 item grows to about 1778x1000 and starts at x = -389, so
    // both sides are cut equally.
    const QSizeF cover = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - cover.width()) / 2, (box.height() - cover.height()) / 2, cover.width(),
                        cover.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}
