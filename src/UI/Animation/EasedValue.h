#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// A number that follows its target over `duration` seconds of the device's
// frame loop instead of jumping: the frame-loop form of a QML Behavior, so
// the motion is stepped with the game and tests see every frame of it.
//
//   Rectangle {
//       opacity: glow.value
//       EasedValue { id: glow; target: picked ? 1 : 0; duration: Theme.quick }
//   }
//
// The first target shows at once (the element appears at rest); a value
// changed while the element is off screen jumps too.
class EasedValue : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double duration MEMBER duration NOTIFY configChanged)
    Q_PROPERTY(Curve curve MEMBER curve NOTIFY configChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY valueChanged)

public:
    // The engine's easing curves that interface motion uses.
    enum Curve { OutQuad, OutCubic, InOutQuad, OutBack };
    Q_ENUM(Curve)

    explicit EasedValue(QObject *parent = nullptr);

    double duration = 0.2;
    Curve curve = OutQuad;

    double target() const { return m_target; }
    void setTarget(double target);
    double value() const { return m_value; }
    bool moving() const { return m_tween.active(); }

signals:
    void targetChanged();
    void configChanged();
    void valueChanged();

protected:
    void awake() override;
    void onDisable() override;

private:
    void setValue(double v);

    double m_target = 0.0;
    double m_value = 0.0;
    bool m_awakeDone = false;
    engine::TweenRef<double> m_tween;
};
