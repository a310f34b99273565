#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The night backdrop: a vertical gradient with soft radial glows, painted
// once into a texture and only repainted when its look or size changes, so
// a frame costs one opaque blit instead of many translucent shapes.
class GlowBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor topColor READ topColor WRITE setTopColor NOTIFY lookChanged)
    Q_PROPERTY(QColor bottomColor READ bottomColor WRITE setBottomColor NOTIFY lookChanged)
    // Each glow: {x, y, size, color, opacity} in item units.
    Q_PROPERTY(QVariantList glows READ glows WRITE setGlows NOTIFY lookChanged)

public:
    explicit GlowBackdrop(QQuickItem *parent = nullptr);

    QColor topColor() const { return m_top; }
    void setTopColor(const QColor &c);
    QColor bottomColor() const { return m_bottom; }
    void setBottomColor(const QColor &c);
    QVariantList glows() const { return m_glows; }
    void setGlows(const QVariantList &glows);

    void paint(QPainter *painter) override;

signals:
    void lookChanged();

private:
    QColor m_top;
    QColor m_bottom;
    QVariantList m_glows;
};
