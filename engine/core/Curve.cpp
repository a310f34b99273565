/*
 * Evaluates keyframe curves: the constructor sorts the keys by time, the factories choose tangents
 * for common shapes, and evaluate() finds the two keys around a time and blends them.
 */
#include "Curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

Curve::Curve(std::vector<Keyframe> keys) : m_keys(std::move(keys))
{
    // Stable, so two keys at the same time keep their given order and the later one rules the
    // segment after them.
    std::stable_sort(m_keys.begin(), m_keys.end(),
                     [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; });
}

Curve Curve::linear(double t0, double v0, double t1, double v1)
{
    const double slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0;
    return Curve({{t0, v0, 0.0, slope}, {t1, v1, slope, 0.0}});
}

Curve Curve::easeInOut(double t0, double v0, double t1, double v1)
{
    return Curve({{t0, v0, 0.0, 0.0}, {t1, v1, 0.0, 0.0}});
}

Curve Curve::constant(double value)
{
    return Curve({{0.0, value, 0.0, 0.0}});
}

double Curve::evaluate(double time) const
{
    if (m_keys.empty()) {
        return 0.0;
    }
    if (std::isnan(time)) {
        return m_keys.front().value;
    }
    if (time <= m_keys.front().time) {
        return m_keys.front().value;
    }
    if (time >= m_keys.back().time) {
        return m_keys.back().value;
    }
    // The clamps above leave a time strictly inside the keys, so a key exists on each side.
    const auto right =
        std::upper_bound(m_keys.begin(), m_keys.end(), time, [](double t, const Keyframe &k) { return t < k.time; });
    const Keyframe &k1 = *right;
    const Keyframe &k0 = *(right - 1);
    const double dt = k1.time - k0.time;
    if (dt <= 0.0) {
        return k1.value;
    }
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) {
        return k0.value;
    }
    // For linear(0, 0, 2, 10) the slope is 5; at time 1, t is 0.5 and the terms are 0 + 1.25 + 5 -
    // 1.25 = 5.
    const double t = (time - k0.time) / dt;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h01 = -2 * t3 + 3 * t2;
    const double h11 = t3 - t2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

} // namespace engine
