#pragma once

#include <vector>

namespace engine {

// An authored keyframe curve. Between two keys the value follows a cubic
// Hermite spline built from the keys' values and tangents (the out tangent of
// the left key, the in tangent of the right key); outside the keys the curve
// holds the first or last value. An infinite tangent makes the segment a step
// that keeps the left key's value.
struct Keyframe {
    double time = 0.0;
    double value = 0.0;
    double inTangent = 0.0;
    double outTangent = 0.0;
};

class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<Keyframe> keys);

    static Curve linear(double t0, double v0, double t1, double v1);
    static Curve easeInOut(double t0, double v0, double t1, double v1);
    static Curve constant(double value);

    double evaluate(double time) const;
    const std::vector<Keyframe> &keys() const { return m_keys; }
    bool empty() const { return m_keys.empty(); }

private:
    std::vector<Keyframe> m_keys;
};

} // namespace engine
