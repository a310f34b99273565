/*
 * Shows the swipe hint at most once per object. Each update either waits for a card at rest,
 * starts the hint, or moves the nudge along by the frame time; finish ends it for good and stops
 * the updates.
 */
#include "Games/SwipeHint.h"

#include "FTUE/FTUEStart.h"
#include "Games/Card.h"
#include "engine/core/Device.h"

#include <QQuickItem>

#include <cmath>
#include <numbers>

QObject *SwipeHint::cardObject() const
{
    return m_card.data();
}

void SwipeHint::setCardObject(QObject *card)
{
    m_card = qobject_cast<Card *>(card);
    emit configChanged();
}

void SwipeHint::start()
{
    // Without a key the hint could not be remembered as seen, so it never runs.
    setWantsUpdate(!m_seenKey.isEmpty());
}

bool SwipeHint::cardAtRest() const
{
    const QQuickItem *front = m_card ? m_card->frontItem() : nullptr;
    return front && front->isVisible() && front->opacity() >= 1.0 && !m_card->isOut() && !m_card->changing() &&
           !m_card->dragging();
}

void SwipeHint::update()
{
    if (m_done || !m_card || !device()) {
        return;
    }
    if (!m_active) {
        if (!m_card->singlePlayer() || !cardAtRest()) {
            return;
        }
        auto &store = device()->store();
        if (store.hasKey(m_seenKey)) {
            finish();
            return;
        }
        store.setString(m_seenKey, QString::fromLatin1(FTUEStart::kViewed));
        m_active = true;
        m_time = 0.0;
        emit activeChanged();
        return;
    }
    if (!cardAtRest()) {
        // The first drag, or the card changing: the hint has done its job.
        finish();
        return;
    }
    m_time += device()->deltaTime();
    const double u = std::fmod(m_time, m_period) / m_period;
    // Half a sine wave, then a pause. With a period of 1.6 s the nudge lasts 0.72 s, reaches -1 at
    // 0.36 s and stays at 0 until the next period.
    setNudge(u < kNudgeShare ? -std::sin(std::numbers::pi * u / kNudgeShare) : 0.0);
}

void SwipeHint::finish()
{
    m_done = true;
    setWantsUpdate(false);
    setNudge(0.0);
    if (m_active) {
        m_active = false;
        emit activeChanged();
    }
}

void SwipeHint::setNudge(double n)
{
    if (m_nudge != n) {
        m_nudge = n;
        emit nudgeChanged();
    }
}
