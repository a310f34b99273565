#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "FTUE/FTUEStep.h"

// The dimming of a tutorial step with a hole over each highlight layer, so
// the highlighted elements show undimmed above it. Drawn with the painter,
// so it looks the same on the software and the GPU scene graph.
//
//   FTUEOverlay { anchors.fill: parent; step: root.step }
class FTUEOverlay : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(FTUEStep *step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(qreal holePadding READ holePadding WRITE setHolePadding NOTIFY holeChanged)
    Q_PROPERTY(qreal holeRadius READ holeRadius WRITE setHoleRadius NOTIFY holeChanged)

public:
    explicit FTUEOverlay(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    QList<QObject *> layers() const;
    void setLayers(const QList<QObject *> &layers);
    // The step whose highlight layers make the holes.
    FTUEStep *step() const { return m_step; }
    void setStep(FTUEStep *step);
    qreal holePadding() const { return m_padding; }
    void setHolePadding(qreal p);
    qreal holeRadius() const { return m_radius; }
    void setHoleRadius(qreal r);

    // The holes, in this item's coordinates (padding included), each with
    // its corner radius: the highlighted control's own radius grown by the
    // padding (a pill stays a pill, a circle a circle), or holeRadius for a
    // control that declares no shape.
    struct Hole {
        QRectF rect;
        qreal radius = 0;
    };
    QList<Hole> holeShapes() const;
    QList<QRectF> holes() const;

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void layersChanged();
    void stepChanged();
    void holeChanged();

private:
    void watch(QQuickItem *layer);

    QColor m_color = QColor(0, 0, 0, 199);
    QList<QPointer<QQuickItem>> m_layers;
    QPointer<FTUEStep> m_step;
    QMetaObject::Connection m_stepWatch;
    QList<QMetaObject::Connection> m_watch;
    qreal m_padding = 16;
    qreal m_radius = 40;
};
