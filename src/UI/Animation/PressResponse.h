#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// A control's answer to a finger: while pressed its scale eases down to
// pressedScale, on release back to 1, each over `duration` seconds of the
// device's frame loop. The control binds its scale to it:
//
//   Item {
//       scale: press.scale
//       PressResponse { id: press; pressed: area.pressed }
//       MouseArea { id: area; anchors.fill: parent }
//   }
//
// While the control is not on screen the scale goes to its end at once.
class PressResponse : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY pressedChanged)
    Q_PROPERTY(double pressedScale MEMBER pressedScale NOTIFY configChanged)
    Q_PROPERTY(double duration MEMBER duration NOTIFY configChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)

public:
    explicit PressResponse(QObject *parent = nullptr);

    double pressedScale = 0.96;
    double duration = 0.1;

    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed);
    double scale() const { return m_scale; }
    bool isMoving() const { return m_tween.active(); }

signals:
    void pressedChanged();
    void configChanged();
    void scaleChanged();

protected:
    void onDisable() override;

private:
    void setScale(double s);

    bool m_pressed = false;
    double m_scale = 1.0;
    engine::TweenRef<double> m_tween;
};
