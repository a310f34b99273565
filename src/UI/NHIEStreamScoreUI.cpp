/*
 * Turns two vote counts into a target share and eases the drawn fill toward it. SetValues moves
 * only the target, and step closes the gap over the following frames. Reset puts target and fill
 * at one half in a single call.
 */
#include "UI/NHIEStreamScoreUI.h"

#include <algorithm>
#include <cmath>

NHIEStreamScoreUI::NHIEStreamScoreUI(QObject *parent) : QObject(parent) {}

void NHIEStreamScoreUI::Setup(int, int)
{
    Reset();
}

void NHIEStreamScoreUI::Reset()
{
    m_targetBarValue = 0.5;
    m_haveNumber = QStringLiteral("0");
    m_neverNumber = QStringLiteral("0");
    emit valuesChanged();
    setFill(0.5);
}

void NHIEStreamScoreUI::SetValues(int have, int never)
{
    m_haveNumber = QString::number(have);
    m_neverNumber = QString::number(never);
    // Widened before the addition, so two large counts cannot overflow int.
    const long long total = static_cast<long long>(have) + never;
    if (have == 0 && never == 0) {
        m_targetBarValue = 0.5;
    } else if (never == 0 || total <= 0) {
        m_targetBarValue = 0.0;
    } else {
        // Have 3 and never 1 give 1 / 4 = 0.25.
        m_targetBarValue = std::clamp(static_cast<double>(never) / static_cast<double>(total), 0.0, 1.0);
    }
    emit valuesChanged();
}

void NHIEStreamScoreUI::step(double deltaTime)
{
    const double left = m_targetBarValue - m_fill;
    if (left == 0.0) {
        return;
    }
    // Close enough to draw the target itself: the fill stops changing.
    if (std::abs(left) < 1e-4) {
        setFill(m_targetBarValue);
        return;
    }
    // A long frame moves it at most onto the target, never past it.
    const double k = std::clamp(2.0 * deltaTime, 0.0, 1.0);
    // With deltaTime 0.1, k is 0.2, so a fill of 0.5 heading for 1.0 becomes 0.6.
    setFill(m_fill + left * k);
}

void NHIEStreamScoreUI::setFill(double fill)
{
    if (fill != m_fill) {
        m_fill = fill;
        emit fillChanged();
    }
}
