/*
 * Drives one progress number from 0 to 1 after a delay, restarting when the element is enabled and
 * going straight to 1 whenever no motion can run.
 */
#include "UI/Animation/EntranceMotion.h"

#include <algorithm>

EntranceMotion::EntranceMotion(QObject *parent) : engine::Component(parent) {}

int EntranceMotion::effectiveOrder() const
{
    if (orderFromPlace && item() && item()->parentItem()) {
        return static_cast<int>(item()->parentItem()->childItems().indexOf(item()));
    }
    return order;
}

double EntranceMotion::startDelay() const
{
    // With no delay, stagger 0.05 and maxOrder 8, order 12 waits 8 × 0.05 = 0.4 s. The inner max
    // keeps the clamp's bounds in order if maxOrder is negative.
    return std::max(0.0, delay + std::clamp(effectiveOrder(), 0, std::max(0, maxOrder)) * stagger);
}

void EntranceMotion::setProgress(double p)
{
    if (m_progress == p) {
        return;
    }
    m_progress = p;
    emit progressChanged();
}

void EntranceMotion::onEnable()
{
    Play();
}

void EntranceMotion::onDisable()
{
    // Tweens stop with the element; it is shown at rest until it comes back.
    m_tween.kill();
    setProgress(1.0);
}

void EntranceMotion::Play()
{
    m_tween.kill();
    if (instant || !device() || !isActiveAndEnabled() || duration <= 0.0) {
        setProgress(1.0);
        return;
    }
    // Set now, so the element already has its starting look during the delay.
    setProgress(0.0);
    m_tween = tween<double>([]() { return 0.0; }, [this](const double &v) { setProgress(v); }, 1.0, duration)
                  .setEase(engine::Ease::OutCubic)
                  .setDelay(startDelay())
                  .onComplete([this]() { emit progressChanged(); });
}

void EntranceMotion::Finish()
{
    m_tween.kill();
    setProgress(1.0);
}
