/*
 * Turns the elapsed time into a bar width, an overlay alpha and a button state, which show stores
 * and passes to whichever scene items are set. The time setters do not refresh the display, so
 * UpdatedTime has to follow them.
 */
#include "UI/RoundTimer.h"

#include "engine/core/Device.h"

#include <cmath>

RoundTimer::RoundTimer(QObject *parent) : engine::Component(parent) {}

void RoundTimer::setMaxRoundTime(float v)
{
    if (m_maxRoundTime != v) {
        m_maxRoundTime = v;
        emit changed();
    }
}

void RoundTimer::setThisRoundTime(float v)
{
    if (m_thisRoundTime != v) {
        m_thisRoundTime = v;
        emit changed();
    }
}

void RoundTimer::UpdatedTime()
{
    const float now = device() ? static_cast<float>(device()->time()) : 0.0f;
    // Both times at 0 also count as time up, which keeps 0 / 0 out of the division below.
    if (m_thisRoundTime >= m_maxRoundTime) {
        m_timerRedSin = -1.0f;
        show(0.0f, 0.0f, m_isHost);
        return;
    }
    // 15 of 60 gives 0.75 * 960 = 720.
    const float width = (1.0f - m_thisRoundTime / m_maxRoundTime) * kFullWidth;
    if (m_thisRoundTime > m_maxRoundTime * 0.5f) {
        if (m_timerRedSin <= 0.0f) {
            // Marks when the pulse began, so the sine starts at 0 and alpha at 0.5.
            m_timerRedSin = now;
        }
        const float a = (std::sin((now - m_timerRedSin) * 5.0f) + 1.0f) * 0.5f;
        show(width, a, false);
        return;
    }
    m_timerRedSin = -1.0f;
    show(width, 0.0f, false);
}

void RoundTimer::show(float width, float alpha, bool active)
{
    m_barWidth = width;
    m_overlayAlpha = alpha;
    m_buttonActive = active;
    if (m_timerMask) {
        m_timerMask->setWidth(width);
    }
    if (m_timerRed) {
        m_timerRed->setOpacity(alpha);
    }
    if (m_nextRoundButton) {
        m_nextRoundButton->setEnabled(active);
    }
    if (m_nextRoundButtonGradient) {
        m_nextRoundButtonGradient->SetInactive(!active);
    }
    emit displayChanged();
}
