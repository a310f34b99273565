#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The shape a tutorial highlight follows, declared on the control it rings:
// the control's corner radius (half its height for a pill, half its width
// for a circle). A control without it gets the default rounded rectangle.
//
//   Item { id: pill; TipShape.radius: height / 2 }
class TipShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TipShape is an attached property")
    QML_ATTACHED(TipShape)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit TipShape(QObject *parent = nullptr) : QObject(parent) {}
    static TipShape *qmlAttachedProperties(QObject *object) { return new TipShape(object); }
    // The attached shape of an element, if it declares one.
    static TipShape *of(QObject *element);

    qreal radius() const { return m_radius; }
    void setRadius(qreal r);

signals:
    void radiusChanged();

private:
    qreal m_radius = -1;
};
