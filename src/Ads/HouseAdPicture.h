#pragma once

#include "Ads/HouseAdProvider.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Paints the house clip's current frame, scaled to cover the item (the
// overflow is cut off), smoothly. A painted item draws on the software
// renderer and on the GPU alike.
class HouseAdPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HouseAdProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit HouseAdPicture(QQuickItem *parent = nullptr);

    HouseAdProvider *provider() const { return m_provider; }
    void setProvider(HouseAdProvider *provider);
    bool hasFrame() const { return m_hasFrame; }

    void paint(QPainter *painter) override;

signals:
    void providerChanged();
    void hasFrameChanged();

private:
    void onFrame();

    QPointer<HouseAdProvider> m_provider;
    QMetaObject::Connection m_connection;
    bool m_hasFrame = false;
};
