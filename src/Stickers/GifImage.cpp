/*
 * Turns an image element's current picture into a scene graph node: an opacity node with one image
 * node below it. Changes in the element or the item's size only request an update; the node is
 * then built or adjusted in updatePaintNode. The picture serial decides whether a new texture is
 * uploaded, so fading or resizing reuses the existing one.
 */
#include "Stickers/GifImage.h"

#include "Stickers/GifPlayer.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>

GifImage::GifImage(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void GifImage::setSource(ImageElement *source)
{
    if (source == m_source) return;
    for (const auto &c : std::as_const(m_connections)) disconnect(c);
    m_connections.clear();
    m_source = source;
    if (m_source) {
        m_connections << connect(m_source, &ImageElement::pictureChanged, this, &GifImage::update);
        m_connections << connect(m_source, &ImageElement::colorChanged, this, &GifImage::update);
        m_connections << connect(m_source, &ImageElement::enabledChanged, this, &GifImage::update);
    }
    // Serials are counted per element, so a new source could carry the same number as the old one;
    // -1 forces an upload.
    m_drawnSerial = -1;
    update();
    emit sourceChanged();
}

void GifImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

QSGNode *GifImage::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const bool show = m_source && m_source->enabled() && m_source->hasPicture() && m_source->alpha() > 0.0 &&
                      width() > 0 && height() > 0;
    if (!show) {
        delete old;
        m_drawnSerial = -1;
        return nullptr;
    }
    auto *root = static_cast<QSGOpacityNode *>(old);
    QSGImageNode *image = nullptr;
    if (!root) {
        root = new QSGOpacityNode();
        image = window()->createImageNode();
        // With ownership set, the node frees the old texture when a new one is set and the last
        // one when it is deleted.
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        root->appendChildNode(image);
        m_drawnSerial = -1;
    } else {
        image = static_cast<QSGImageNode *>(root->firstChild());
    }
    const QImage &picture = m_source->picture();
    if (m_drawnSerial != m_source->pictureSerial()) {
        image->setTexture(window()->createTextureFromImage(picture));
        m_drawnSerial = m_source->pictureSerial();
    }
    const QSizeF ps = picture.size();
    // The smaller ratio makes both sides fit: a 200x100 picture in a 100x100 item is drawn at
    // 100x50, 25 below the top.
    const qreal scale = std::min(width() / ps.width(), height() / ps.height());
    const QSizeF drawn = ps * scale;
    image->setRect(
        QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()));
    root->setOpacity(m_source->alpha());
    return root;
}
