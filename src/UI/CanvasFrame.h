#pragma once

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace engine {
class Device;
}

// The shape of the device's screen for the screens' layout, in canvas
// units: the canvas keeps its design width and grows taller on a tall
// phone; scenes are laid out in the safe area (their own size) and reach
// the window's edges through the viewport and the insets.
class CanvasFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The whole window, relative to the safe area's top-left corner: a
    // backdrop filling it covers the screen to every edge.
    Q_PROPERTY(QRectF viewport READ viewport NOTIFY changed)
    // Height of the canvas above its design height (0 on a design-shaped or
    // wider screen): room a screen may give to its main content.
    Q_PROPERTY(qreal extraHeight READ extraHeight NOTIFY changed)
    Q_PROPERTY(qreal safeTop READ safeTop NOTIFY changed)
    Q_PROPERTY(qreal safeBottom READ safeBottom NOTIFY changed)

public:
    explicit CanvasFrame(engine::Device &device);
    static CanvasFrame *create(QQmlEngine *qml, QJSEngine *);

    QRectF viewport() const;
    qreal extraHeight() const;
    qreal safeTop() const;
    qreal safeBottom() const;

signals:
    void changed();

private:
    engine::Device &m_device;
};
