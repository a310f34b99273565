/*
 * Computes easing curves and moves a tween through its delay, start, progress and end.
 * TweenBase::step does the timing, and the derived class's begin, apply and applyEnd handle the
 * values.
 */
#include "Tween.h"

#include <algorithm>
#include <cmath>

namespace engine {

double applyEase(Ease ease, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return t * (2.0 - t);
    case Ease::InOutQuad:
        return t < 0.5 ? 2.0 * t * t : -1.0 + (4.0 - 2.0 * t) * t;
    case Ease::OutCubic: {
        const double u = t - 1.0;
        return u * u * u + 1.0;
    }
    case Ease::InOutCubic:
        return t < 0.5 ? 4.0 * t * t * t : (t - 1.0) * (2.0 * t - 2.0) * (2.0 * t - 2.0) + 1.0;
    case Ease::OutBack: {
        constexpr double s = 1.70158;
        const double u = t - 1.0;
        // This goes past 1 before settling: at t = 0.5 it gives about 1.088. InBack mirrors it and
        // dips to about -0.088.
        return u * u * ((s + 1.0) * u + s) + 1.0;
    }
    case Ease::InBack: {
        constexpr double s = 1.70158;
        return t * t * ((s + 1.0) * t - s);
    }
    }
    return t;
}

bool TweenBase::step(double dt)
{
    if (finished || killed) {
        return true;
    }
    if (delay > 0.0) {
        // With 0.3 of delay left and dt 0.5, the tween itself advances by 0.2.
        delay -= dt;
        if (delay > 0.0) {
            return false;
        }
        // Time left over from the delay counts towards the tween.
        dt = -delay;
        delay = 0.0;
    }
    // begin() waits for the delay to pass, so a start value read from the getter is the one
    // current at that moment.
    if (!started) {
        started = true;
        begin();
    }
    elapsed += dt;
    // A duration of zero or less ends here, before the division below.
    if (duration <= 0.0 || elapsed >= duration) {
        applyEnd();
        finished = true;
        if (onComplete) {
            auto cb = std::move(onComplete);
            onComplete = nullptr;
            cb();
        }
        return true;
    }
    apply(applyEase(ease, elapsed / duration));
    return false;
}

} // namespace engine
