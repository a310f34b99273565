/*
 * Slide starts the movement as a routine and keeps its handle, through which a later call stops it
 * and isAnimating reports on it. The switch's on/off value is not stored here; the caller passes
 * it in.
 */
#pragma once

#include "engine/core/Component.h"

#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The knob of an on/off switch, slid between two positions; the "on" image
// fades in with it.
class ToggleSlide : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *toggleSlider MEMBER toggleSlider NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *onImage MEMBER onImage NOTIFY configChanged)
    Q_PROPERTY(QPointF onPosition MEMBER onPosition NOTIFY configChanged)
    Q_PROPERTY(QPointF offPosition MEMBER offPosition NOTIFY configChanged)
    Q_PROPERTY(double lerpTime MEMBER lerpTime NOTIFY configChanged)

public:
    explicit ToggleSlide(QObject *parent = nullptr) : engine::Component(parent) {}

    // Both items are optional: the pointers turn null when an item is destroyed, and place then
    // skips it.
    QPointer<QQuickItem> toggleSlider;
    QPointer<QQuickItem> onImage;
    QPointF onPosition;
    QPointF offPosition;
    // Seconds for a full slide from one end to the other.
    double lerpTime = 0.2;

    Q_INVOKABLE void Slide(bool isOn);
    bool isAnimating() const { return isRoutineRunning(m_anim); }

signals:
    void configChanged();

private:
    engine::Routine SlideRoutine(bool isOn);
    void place(QPointF p, double imageOpacity);
    engine::RoutineHandle m_anim;
};
