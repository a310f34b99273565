/*
 * Eases a scale between 1 and pressedScale as the pressed state changes, with one tween at a time.
 */
#include "UI/Animation/PressResponse.h"

PressResponse::PressResponse(QObject *parent) : engine::Component(parent) {}

void PressResponse::setScale(double s)
{
    if (m_scale == s) {
        return;
    }
    m_scale = s;
    emit scaleChanged();
}

void PressResponse::setPressed(bool pressed)
{
    if (m_pressed == pressed) {
        return;
    }
    m_pressed = pressed;
    emit pressedChanged();
    m_tween.kill();
    const double target = pressed ? pressedScale : 1.0;
    if (!device() || !isActiveAndEnabled() || duration <= 0.0) {
        setScale(target);
        return;
    }
    // Starts from the current scale, so a release at 0.98 on the way down eases from 0.98 back to
    // 1.
    m_tween = tween<double>([this]() { return m_scale; }, [this](const double &v) { setScale(v); }, target, duration);
}

void PressResponse::onDisable()
{
    // A control that leaves the screen mid-press comes back at rest.
    m_tween.kill();
    setScale(m_pressed ? pressedScale : 1.0);
}
