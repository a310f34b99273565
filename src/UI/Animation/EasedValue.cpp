/*
 * Eases a number towards its target with a tween that starts from the value now shown, so a target
 * changed in mid-motion bends the movement without a jump.
 */
#include "UI/Animation/EasedValue.h"

namespace {
engine::Ease engineEase(EasedValue::Curve c)
{
    switch (c) {
    case EasedValue::OutQuad:
        return engine::Ease::OutQuad;
    case EasedValue::OutCubic:
        return engine::Ease::OutCubic;
    case EasedValue::InOutQuad:
        return engine::Ease::InOutQuad;
    case EasedValue::OutBack:
        return engine::Ease::OutBack;
    }
    return engine::Ease::OutQuad;
}
} // namespace

EasedValue::EasedValue(QObject *parent) : engine::Component(parent) {}

void EasedValue::awake()
{
    // The target the element was declared with is where it starts.
    m_awakeDone = true;
    setValue(m_target);
}

void EasedValue::setValue(double v)
{
    if (m_value == v) {
        return;
    }
    m_value = v;
    emit valueChanged();
}

void EasedValue::setTarget(double target)
{
    if (m_target == target) {
        return;
    }
    m_target = target;
    emit targetChanged();
    m_tween.kill();
    // Before awake() a target is taken over directly, so bindings set during creation cause no
    // motion.
    if (!m_awakeDone || !device() || !isActiveAndEnabled() || duration <= 0.0) {
        setValue(target);
        return;
    }
    // Completion emits valueChanged once more because `moving` shares that signal and changes when
    // the tween ends.
    m_tween = tween<double>([this]() { return m_value; }, [this](const double &v) { setValue(v); }, target, duration)
                  .setEase(engineEase(curve))
                  .onComplete([this]() { emit valueChanged(); });
}

void EasedValue::onDisable()
{
    m_tween.kill();
    setValue(m_target);
}
