/*
 * Moves the knob and fades the image together, either at once or over several frames. Both ways
 * finish in place with the exact end values.
 */
#include "UI/Widgets/ToggleSlide.h"

#include "engine/core/Device.h"

void ToggleSlide::place(QPointF p, double imageOpacity)
{
    if (toggleSlider) {
        // setPosition ignores moves it deems too small; the end must be exact.
        toggleSlider->setX(p.x());
        toggleSlider->setY(p.y());
    }
    if (onImage) {
        onImage->setOpacity(imageOpacity);
    }
}

void ToggleSlide::Slide(bool isOn)
{
    // A slide still running would go on moving the knob against the new one.
    stopRoutine(m_anim);
    m_anim = {};
    if (!item() || !item()->isVisible() || !isActiveAndEnabled()) {
        // Nothing to watch: jump to the end.
        place(isOn ? onPosition : offPosition, isOn ? 1.0 : 0.0);
        return;
    }
    m_anim = startRoutine(SlideRoutine(isOn));
}

engine::Routine ToggleSlide::SlideRoutine(bool isOn)
{
    // Starts from the opposite end, not from where the knob is now.
    const QPointF from = isOn ? offPosition : onPosition;
    const QPointF to = isOn ? onPosition : offPosition;
    double t = 0.0;
    while (true) {
        // With lerpTime 0.2, a frame of 0.05 seconds adds 0.25, so four such frames finish the
        // slide; a lerpTime of zero or less finishes it in the first step.
        t += lerpTime > 0.0 ? device()->deltaTime() / lerpTime : 1.0;
        const double k = std::clamp(t, 0.0, 1.0);
        if (t >= 1.0) {
            place(to, isOn ? 1.0 : 0.0);
            break;
        }
        place(from + (to - from) * k, isOn ? k : 1.0 - k);
        co_await engine::NextFrame{};
    }
}
