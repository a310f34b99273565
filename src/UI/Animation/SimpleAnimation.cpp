/*
 * Animates one element's scale, position and opacity, with a coroutine for each kind of motion.
 * awake records the resting pose, onEnable starts the configured entrances, and Disable plays the
 * exits. A start call takes a token from begin, launches its routine and passes the handle to
 * started; the routine steps its value by frame time and ends through finish, which frees the slot
 * and deactivates an optional object. The routines share m_sx, m_sy and m_sz, the item's position
 * and the original values, so the resting pose has to be recorded before a routine first moves the
 * element.
 */
#include "UI/Animation/SimpleAnimation.h"

#include "engine/core/Device.h"

#include <QColor>
#include <QQuickItem>

#include <cmath>

namespace {
constexpr double kSameEpsilon = 1e-10;

// z takes part although GrowRoutine never moves it, so that routine arrives only when m_sz already
// matches the z of originalScale; awake sets both to 1.
bool sameScale(double x, double y, double z, const QVector3D &b)
{
    const double dx = x - b.x(), dy = y - b.y(), dz = z - b.z();
    return dx * dx + dy * dy + dz * dz < kSameEpsilon;
}

// Without a device the step is 0, so a routine holds its value for that frame.
double dt(engine::Device *device)
{
    return device ? device->deltaTime() : 0.0;
}
} // namespace

SimpleAnimation::SimpleAnimation(QObject *parent) : engine::Component(parent) {}

bool SimpleAnimation::sameVector(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y() < kSameEpsilon;
}

bool SimpleAnimation::sameVector(const QVector3D &a, const QVector3D &b)
{
    // Widened before subtracting so that the difference is not rounded to float.
    const double dx = double(a.x()) - double(b.x());
    const double dy = double(a.y()) - double(b.y());
    const double dz = double(a.z()) - double(b.z());
    return dx * dx + dy * dy + dz * dz < kSameEpsilon;
}

QPointF SimpleAnimation::elementPosition() const
{
    return item() ? item()->position() : QPointF();
}

void SimpleAnimation::setElementPosition(QPointF p)
{
    if (item()) {
        // setPosition ignores moves it deems too small; arrival must be exact.
        item()->setX(p.x());
        item()->setY(p.y());
    }
}

// The fields are stored before the signal goes out, so a handler that reads elementScale sees the
// new values. They are kept even without an item, and the signal is emitted on each call, changed
// or not.
void SimpleAnimation::setScaleXY(double x, double y, double z)
{
    m_sx = x;
    m_sy = y;
    m_sz = z;
    if (item()) {
        item()->setScale(x);
    }
    emit elementScaleChanged();
}

namespace {
// The colour whose alpha fades an object that is not faded as a group: a
// checked handle on its "color", invalid when it has none.
engine::ItemProperty<QColor> colourOf(QObject *component)
{
    engine::ItemProperty<QColor> colour;
    colour.bindIfPresent(component, "color", nullptr, QStringLiteral("SimpleAnimation"));
    return colour;
}
} // namespace

// The item test has to come before the colour test: a Rectangle has a `color` as well, but being
// an item it fades as a group together with its children.
SimpleAnimation::FadeTarget SimpleAnimation::fadeTargetOf(const QObject *component)
{
    if (!component) {
        return FadeTarget::Unfadeable;
    }
    if (qobject_cast<const QQuickItem *>(component)) {
        // A text fades its colour; every other item fades as a group.
        for (const QMetaObject *m = component->metaObject(); m; m = m->superClass()) {
            // Walking up the superclasses lets a type derived from QQuickText match too, since its
            // own class name differs.
            if (qstrcmp(m->className(), "QQuickText") == 0) {
                return FadeTarget::Colour;
            }
        }
        return FadeTarget::Group;
    }
    if (colourOf(const_cast<QObject *>(component)).isValid()) {
        return FadeTarget::Colour;
    }
    return FadeTarget::Unfadeable;
}

// Returns 0 for an unfadeable object, which looks the same as a transparent one; a caller that
// must tell them apart asks fadeTargetOf first, as awake does.
double SimpleAnimation::opacityOf(const QObject *component)
{
    switch (fadeTargetOf(component)) {
    case FadeTarget::Group:
        return static_cast<const QQuickItem *>(component)->opacity();
    case FadeTarget::Colour:
        return colourOf(const_cast<QObject *>(component)).get().alphaF();
    case FadeTarget::Unfadeable:
        break;
    }
    return 0.0;
}

void SimpleAnimation::setOpacityOf(QObject *component, double value)
{
    switch (fadeTargetOf(component)) {
    case FadeTarget::Group:
        static_cast<QQuickItem *>(component)->setOpacity(value);
        break;
    case FadeTarget::Colour: {
        const engine::ItemProperty<QColor> colour = colourOf(component);
        QColor c = colour.get();
        // Only the alpha of the current colour is replaced. The clamp is needed because a fade's
        // last step can overshoot: 0.98 plus a step of 0.05 gives 1.03, which is stored as 1.
        c.setAlphaF(static_cast<float>(std::clamp(value, 0.0, 1.0)));
        colour.set(c);
        break;
    }
    case FadeTarget::Unfadeable:
        break;
    }
}

// Records the resting pose that the entrances return to. With an item present, position and scale
// values set earlier on these properties are replaced.
void SimpleAnimation::awake()
{
    if (item()) {
        originalPosition = item()->position();
        // The running scale takes the same float-rounded number as originalScale, so the exact
        // comparisons in PulseRoutine see an element at rest as equal.
        const float s = static_cast<float>(item()->scale());
        originalScale = QVector3D(s, s, 1.0f);
        m_sx = m_sy = s;
        m_sz = 1.0;
    }
    // With nothing to fade, originalAlpha keeps its configured value instead of the 0 that
    // opacityOf would return.
    if (fadeTargetOf(fadeComponent) != FadeTarget::Unfadeable) {
        originalAlpha = opacityOf(fadeComponent);
    }
}

// Each entrance puts its starting state on screen at once and then waits startDelay. Pulse comes
// before Grow, so it measures its speed from the current scale, before GrowRoutine sets that to
// zero. The null arguments mean that nothing is deactivated at the end.
void SimpleAnimation::onEnable()
{
    if (pulse) {
        Pulse(pulseTime, pulseSizeMultiply, startDelay, nullptr);
    }
    if (slide) {
        SlideInAnimation(slideTime, startDelay, slidePositionAdd, nullptr);
    }
    if (fadeIn) {
        FadeIn(fadeTime, fadeComponent, startDelay, nullptr);
    }
    if (grow) {
        Grow(growTime, startDelay, nullptr);
    }
}

// Stopped routines do not reach finish, so the slots are reset here; otherwise isGrowing and its
// siblings would stay true. The element keeps the pose of its last step.
void SimpleAnimation::onDisable()
{
    // The engine has stopped every routine of this component.
    for (Slot *s : {&m_grow, &m_shrink, &m_fadeIn, &m_fadeOut, &m_slideIn, &m_slideOut, &m_pulse}) {
        *s = Slot{};
    }
}

// Only slide and fadeIn have an exit here; with neither set, nothing moves and the item stays
// visible. The flag stops a nested call made while the exits are being started, for example from a
// handler of a property they change.
void SimpleAnimation::Disable()
{
    if (disabling) {
        return;
    }
    disabling = true;
    if (slide) {
        SlideOutAnimation(slideTime, 0.0, slidePositionAdd, item());
    }
    if (fadeIn) {
        FadeOut(fadeTime, fadeComponent, 0.0, item());
    }
    disabling = false;
}

// The token must be in the slot before the routine starts, because the routine may end before
// startRoutine returns. Tokens count up from 1, leaving 0 to mean idle. If Grow runs as token 1
// and is called again as token 2, the first run finds 2 in the slot when it ends and leaves it
// alone.
std::uint64_t SimpleAnimation::begin(Slot &slot)
{
    slot.token = m_nextToken++;
    slot.handle = {};
    return slot.token;
}

// Call it with the token from begin, right after startRoutine. A fade with no target has already
// reset the slot to token 0 by then, and storing its handle would leave an idle slot holding a
// finished run.
void SimpleAnimation::started(Slot &slot, std::uint64_t token, engine::RoutineHandle handle)
{
    // A routine that ended before its first wait has already cleared the slot.
    if (slot.token == token) {
        slot.handle = handle;
    }
}

// The slot is cleared before the object is deactivated, so code reacting to the deactivation
// already sees this animation as ended.
void SimpleAnimation::finish(Slot *slot, std::uint64_t token, QObject *disableOnEnd)
{
    if (slot->token == token) {
        *slot = Slot{};
    }
    deactivate(disableOnEnd);
}

// An item is hidden and a component is disabled; null or any other kind of object is ignored.
void SimpleAnimation::deactivate(QObject *object)
{
    if (auto *i = qobject_cast<QQuickItem *>(object)) {
        i->setVisible(false);
    } else if (auto *c = qobject_cast<engine::Component *>(object)) {
        c->setEnabled(false);
    }
}

// The raw object pointer becomes a QPointer in the routine's parameters, so an object destroyed
// during the animation reads as null when finish receives it.
void SimpleAnimation::Grow(double time, double delay, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_grow);
    started(m_grow, t, startRoutine(GrowRoutine(time, delay, objectToDisableOnEnd, &m_grow, t)));
}

void SimpleAnimation::Shrink(double time, double delay, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_shrink);
    started(m_shrink, t, startRoutine(ShrinkRoutine(time, delay, objectToDisableOnEnd, &m_shrink, t)));
}

void SimpleAnimation::FadeIn(double time, QObject *component, double delay, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_fadeIn);
    started(m_fadeIn, t, startRoutine(FadeRoutine(true, time, component, delay, objectToDisableOnEnd, &m_fadeIn, t)));
}

void SimpleAnimation::FadeOut(double time, QObject *component, double delay, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_fadeOut);
    started(m_fadeOut, t,
            startRoutine(FadeRoutine(false, time, component, delay, objectToDisableOnEnd, &m_fadeOut, t)));
}

// Fades whatever was faded last, since FadeRoutine stores its target in fadeComponent, and leaves
// the object active afterwards.
void SimpleAnimation::FadeOut()
{
    FadeOut(fadeTime, fadeComponent, 0.0, nullptr);
}

void SimpleAnimation::SlideInAnimation(double time, double delay, QPointF positionShift, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_slideIn);
    started(m_slideIn, t,
            startRoutine(SlideInRoutine(time, delay, positionShift, objectToDisableOnEnd, &m_slideIn, t)));
}

void SimpleAnimation::SlideOutAnimation(double time, double delay, QPointF positionShift, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_slideOut);
    started(m_slideOut, t,
            startRoutine(SlideOutRoutine(time, delay, positionShift, objectToDisableOnEnd, &m_slideOut, t)));
}

void SimpleAnimation::Pulse(double time, double sizeMulti, double delay, QObject *objectToDisableOnEnd)
{
    const std::uint64_t t = begin(m_pulse);
    started(m_pulse, t, startRoutine(PulseRoutine(time, sizeMulti, delay, objectToDisableOnEnd, &m_pulse, t)));
}

engine::Routine SimpleAnimation::GrowRoutine(double time, double delay, QPointer<QObject> disableOnEnd, Slot *slot,
                                             std::uint64_t token)
{
    // Set before the wait, so the element stays unseen during the delay instead of showing at full
    // size first.
    setScaleXY(0.0, 0.0, m_sz);
    // For a resting scale of 1 and a time of 0.5 the speed is 2 per second, so a frame of 0.016 s
    // adds 0.032. After 31 steps the scale is 0.992, and the 32nd would give 1.024 but is cut to
    // 1.
    const double speedX = std::abs(originalScale.x() - 0.0) / time;
    const double speedY = std::abs(originalScale.y() - 0.0) / time;
    co_await engine::WaitSeconds{delay};
    while (!sameScale(m_sx, m_sy, m_sz, originalScale)) {
        const double d = dt(device());
        double x = m_sx, y = m_sy;
        if (x < originalScale.x()) x += d * speedX;
        if (y < originalScale.y()) y += d * speedY;
        // Landing exactly on the target is what ends the loop: the steps only go up, so a scale
        // left at 1.024 would never match.
        if (x > originalScale.x()) x = originalScale.x();
        if (y > originalScale.y()) y = originalScale.y();
        setScaleXY(x, y, m_sz);
        co_await engine::NextFrame{};
    }
    finish(slot, token, disableOnEnd);
}

engine::Routine SimpleAnimation::ShrinkRoutine(double time, double delay, QPointer<QObject> disableOnEnd, Slot *slot,
                                               std::uint64_t token)
{
    // The speed comes from the full resting scale, but the motion starts from the current one.
    // With a resting scale of 1 and a time of 0.4 the speed is 2.5 per second, so an element
    // already at 0.5 is gone after 0.2 s.
    const double speedX = std::abs(originalScale.x()) / time;
    const double speedY = std::abs(originalScale.y()) / time;
    co_await engine::WaitSeconds{delay};
    // Only x ends the loop; y arrives in the same step as long as both axes have equal current and
    // resting scales.
    while (m_sx > 0.0) {
        const double d = dt(device());
        double x = m_sx, y = m_sy;
        if (x > 0.0) x -= d * speedX;
        if (y > 0.0) y -= d * speedY;
        // A negative scale would show the item mirrored.
        if (x < 0.0) x = 0.0;
        if (y < 0.0) y = 0.0;
        setScaleXY(x, y, m_sz);
        co_await engine::NextFrame{};
    }
    finish(slot, token, disableOnEnd);
}

engine::Routine SimpleAnimation::FadeRoutine(bool in, double time, QPointer<QObject> component, double delay,
                                             QPointer<QObject> disableOnEnd, Slot *slot, std::uint64_t token)
{
    // Remembered so that a later FadeOut() or Disable acts on the same object.
    fadeComponent = component;
    if (fadeTargetOf(component) == FadeTarget::Unfadeable) {
        // Nothing to fade: end without deactivating anything.
        if (slot->token == token) {
            *slot = Slot{};
        }
        co_return;
    }
    // Applied before the delay. A fade out therefore starts from originalAlpha even if the object
    // is partly faded at that moment.
    setOpacityOf(component, in ? 0.0 : originalAlpha);
    const double speed = originalAlpha / time;
    co_await engine::WaitSeconds{delay};
    // The opacity lives in a double here: colour channels are stored with
    // less precision than the steps need.
    double alpha = in ? 0.0 : originalAlpha;
    // The target may be destroyed while the routine waits; its QPointer then reads null, the loop
    // ends, and finish still runs.
    while (component && (in ? alpha < originalAlpha : alpha > 0.0)) {
        alpha += (in ? 1.0 : -1.0) * dt(device()) * speed;
        setOpacityOf(component, alpha);
        co_await engine::NextFrame{};
    }
    // Removes the overshoot of the last step: with originalAlpha at 0.8, a loop that stopped at
    // 0.85 is set back to 0.8.
    if (component) {
        setOpacityOf(component, in ? originalAlpha : 0.0);
    }
    finish(slot, token, disableOnEnd);
}

namespace {
// The element starts at rest plus shift and travels back, against the sign of the shift: 200 gives
// negative.
SimpleAnimation::E_movement slideInDirection(double shift)
{
    return shift > 0 ? SimpleAnimation::negative : shift < 0 ? SimpleAnimation::positive : SimpleAnimation::none;
}
// Here the element travels away from rest, along the shift: 200 gives positive.
SimpleAnimation::E_movement slideOutDirection(double shift)
{
    return shift > 0 ? SimpleAnimation::positive : shift < 0 ? SimpleAnimation::negative : SimpleAnimation::none;
}
// One step of one axis towards `target`, stopped on the target when it
// passed it in its direction of travel.
double stepAxis(double value, double target, double step, SimpleAnimation::E_movement dir)
{
    if (value > target) {
        value -= step;
    } else if (value < target) {
        value += step;
    }
    // From 10 towards 0 with a step of 15 and direction negative, the value becomes -5 and is set
    // to 0. Without this it would swing between -5 and 10 and never arrive. An axis with no
    // direction has a shift of 0, hence a speed and step of 0.
    if ((dir == SimpleAnimation::negative && value < target) || (dir == SimpleAnimation::positive && value > target)) {
        value = target;
    }
    return value;
}
} // namespace

engine::Routine SimpleAnimation::SlideInRoutine(double time, double delay, QPointF shift,
                                                QPointer<QObject> disableOnEnd, Slot *slot, std::uint64_t token)
{
    const E_movement dirX = slideInDirection(shift.x());
    const E_movement dirY = slideInDirection(shift.y());
    setElementPosition(originalPosition + shift);
    // Each axis gets its own speed so that both arrive together: a shift of (100, 200) in 0.5 s
    // moves at 200 and 400 units per second.
    const double speedX = std::abs(shift.x()) / time;
    const double speedY = std::abs(shift.y()) / time;
    co_await engine::WaitSeconds{delay};
    while (!sameVector(elementPosition(), originalPosition)) {
        const double d = dt(device());
        // Read back from the item on each frame, so a move made by other code becomes the start of
        // the next step.
        const QPointF p = elementPosition();
        setElementPosition(QPointF(stepAxis(p.x(), originalPosition.x(), d * speedX, dirX),
                                   stepAxis(p.y(), originalPosition.y(), d * speedY, dirY)));
        co_await engine::NextFrame{};
    }
    finish(slot, token, disableOnEnd);
}

engine::Routine SimpleAnimation::SlideOutRoutine(double time, double delay, QPointF shift,
                                                 QPointer<QObject> disableOnEnd, Slot *slot, std::uint64_t token)
{
    setElementPosition(originalPosition);
    // Fixed before the wait, so a later change of originalPosition does not move this target,
    // whereas SlideInRoutine reads originalPosition on each frame.
    const QPointF target = originalPosition + shift;
    const E_movement dirX = slideOutDirection(shift.x());
    const E_movement dirY = slideOutDirection(shift.y());
    const double speedX = std::abs(shift.x()) / time;
    const double speedY = std::abs(shift.y()) / time;
    co_await engine::WaitSeconds{delay};
    while (!sameVector(elementPosition(), target)) {
        const double d = dt(device());
        const QPointF p = elementPosition();
        setElementPosition(
            QPointF(stepAxis(p.x(), target.x(), d * speedX, dirX), stepAxis(p.y(), target.y(), d * speedY, dirY)));
        co_await engine::NextFrame{};
    }
    finish(slot, token, disableOnEnd);
}

engine::Routine SimpleAnimation::PulseRoutine(double time, double sizeMulti, double delay,
                                              QPointer<QObject> disableOnEnd, Slot *slot, std::uint64_t token)
{
    const double peakX = double(originalScale.x()) * sizeMulti;
    const double peakY = double(originalScale.y()) * sizeMulti;
    // The factor 2 gives the rise and the fall half of the time each. From a scale of 1 with
    // sizeMulti 1.2 and time 0.4, the distance is 0.2 and the speed 1 per second: 0.2 s up and 0.2
    // s down.
    const double speedX = std::abs(double(m_sx) - peakX) * 2.0 / time;
    const double speedY = std::abs(double(m_sy) - peakY) * 2.0 / time;
    co_await engine::WaitSeconds{delay};
    // With sizeMulti at 1 or below, an element at rest skips both loops and the routine ends after
    // its delay without moving.
    while (m_sx < peakX) {
        const double d = dt(device());
        double x = m_sx, y = m_sy;
        if (x < peakX) x += d * speedX;
        if (y < peakY) y += d * speedY;
        if (x > peakX) x = peakX;
        if (y > peakY) y = peakY;
        setScaleXY(x, y, m_sz);
        co_await engine::NextFrame{};
    }
    while (m_sx > originalScale.x()) {
        const double d = dt(device());
        double x = m_sx, y = m_sy;
        if (x > originalScale.x()) x -= d * speedX;
        if (y > originalScale.y()) y -= d * speedY;
        // Stops exactly at rest, so the pulse leaves no offset in the scale.
        if (x < originalScale.x()) x = originalScale.x();
        if (y < originalScale.y()) y = originalScale.y();
        setScaleXY(x, y, m_sz);
        co_await engine::NextFrame{};
    }
    finish(slot, token, disableOnEnd);
}
