/*
 * Turns the device's clock into a repeating value: onEnable stores the start time, and update
 * publishes valueAt for the time elapsed since.
 */
#include "UI/Animation/Wave.h"

#include "engine/core/Device.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Wave::Wave(QObject *parent) : engine::Component(parent)
{
    setWantsUpdate(true);
}

double Wave::valueAt(double seconds) const
{
    if (period <= 0.0) {
        return 0.0;
    }
    const double t = seconds - delay;
    // floor keeps the phase non-negative before the delay has passed: at 0 s with delay 0.14 and
    // period 1 it is 0.86.
    const double phase = (t - std::floor(t / period) * period) / period; // 0 <= phase < 1
    if (shape == Swing) {
        return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase);
    }
    // Keeps the division below away from zero.
    const double d = std::clamp(duty, 1e-6, 1.0);
    return phase < d ? std::sin(std::numbers::pi * phase / d) : 0.0;
}

void Wave::setValue(double v)
{
    if (m_value == v) {
        return;
    }
    m_value = v;
    emit valueChanged();
}

void Wave::onEnable()
{
    // Each time it comes on screen the cycle starts again from rest.
    m_started = device() ? device()->time() : 0.0;
    setValue(valueAt(0.0));
}

void Wave::update()
{
    setValue(valueAt(device()->time() - m_started));
}
