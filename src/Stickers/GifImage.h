#pragma once

#include "Stickers/GifPlayer.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Draws an image element's picture (a sticker's frames or its error
// picture) fitted into the item, keeping its aspect ratio, at the element's
// alpha; hidden while the element is disabled.
class GifImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ImageElement *source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit GifImage(QQuickItem *parent = nullptr);

    ImageElement *source() const { return m_source; }
    void setSource(ImageElement *source);

signals:
    void sourceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void refresh();

    QPointer<ImageElement> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_drawnSerial = -1;
};
