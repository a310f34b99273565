#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// A repeating motion on the device's frames, for idle loops (a bobbing logo,
// a breathing notice, bouncing dots): `value` runs through one cycle every
// `period` seconds of game time while the element is on screen.
//   Swing:  0 → 1 → 0 along a smooth (cosine) curve over the whole period;
//   Bounce: up and down (a sine arch) during the first `duty` of the period,
//           then at rest (0) for the remainder.
// `delay` shifts the cycle later, so several waves run in turn:
//
//   Rectangle { y: -22 * wave.value; Wave { id: wave; shape: Wave.Bounce; period: 1; duty: 0.52; delay: 0.14 } }
class Wave : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Shape shape MEMBER shape NOTIFY configChanged)
    Q_PROPERTY(double period MEMBER period NOTIFY configChanged)
    Q_PROPERTY(double duty MEMBER duty NOTIFY configChanged)
    Q_PROPERTY(double delay MEMBER delay NOTIFY configChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    enum Shape { Swing, Bounce };
    Q_ENUM(Shape)

    explicit Wave(QObject *parent = nullptr);

    Shape shape = Swing;
    double period = 1.0;
    double duty = 1.0;
    double delay = 0.0;

    double value() const { return m_value; }
    // The value `seconds` after the wave came on screen.
    double valueAt(double seconds) const;

signals:
    void configChanged();
    void valueChanged();

protected:
    void onEnable() override;
    void update() override;

private:
    void setValue(double v);

    double m_started = 0.0;
    double m_value = 0.0;
};
