/*
 * Checks evaluation of a keyframe curve against values worked out by hand: interpolation inside a
 * segment, the hold outside the first and last key, and the shapes that tangents give. A table of
 * named cases covers the basic shapes, then a second test compares one segment with the cubic
 * Hermite formula written out.
 */
#include "engine/core/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct CurveCase {
    const char *name;
    engine::Curve curve;
    double t;
    double expected;
};

TEST(Curve, EvaluatesKeysSegmentsAndClampsOutside)
{
    const engine::Curve line = engine::Curve::linear(0, 0, 2, 10);
    const engine::Curve smooth = engine::Curve::easeInOut(0, 0, 1, 1);
    const engine::Curve three({{0, 0, 0, 0}, {1, 1, 0, 0}, {3, -1, 0, 0}});
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite outgoing tangent turns the segment into a step: at 0.7 the value is still 2,
    // although the next key is 5.
    const engine::Curve step({{0, 2, 0, inf}, {1, 5, 0, 0}});
    const CurveCase cases[] = {
        {"linear start", line, 0.0, 0.0},
        {"linear middle", line, 1.0, 5.0},
        {"linear quarter", line, 0.5, 2.5},
        {"linear end", line, 2.0, 10.0},
        {"clamped before", line, -3.0, 0.0},
        {"clamped after", line, 7.0, 10.0},
        {"flat tangents are smoothstep", smooth, 0.25, 0.15625},
        {"smooth half", smooth, 0.5, 0.5},
        {"second segment middle", three, 2.0, 0.0},
        {"on an inner key", three, 1.0, 1.0},
        {"infinite tangent holds", step, 0.7, 2.0},
        {"single key everywhere", engine::Curve::constant(4.0), 12.0, 4.0},
        {"empty curve", engine::Curve(), 0.3, 0.0},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.curve.evaluate(c.t), c.expected, 1e-12) << c.name;
    }
}

TEST(Curve, TangentsShapeTheSegment)
{
    // Hermite with slope 2 at both ends over [0,1] from 0 to 1 overshoots
    // nothing but bends: value at 0.25 is h10*2 + h01 + h11*2.
    const engine::Curve c({{0, 0, 0, 2}, {1, 1, 2, 0}});
    const double t = 0.25;
    const double expected = (t * t * t - 2 * t * t + t) * 2 + (-2 * t * t * t + 3 * t * t) + (t * t * t - t * t) * 2;
    EXPECT_NEAR(c.evaluate(t), expected, 1e-12);
    // Unsorted keys are sorted by time.
    const engine::Curve unsorted({{1, 10, 0, 0}, {0, 0, 0, 0}});
    EXPECT_NEAR(unsorted.evaluate(0.5), 5.0, 1e-12);
}

} // namespace
