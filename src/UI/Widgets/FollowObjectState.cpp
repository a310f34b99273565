/*
 * Copies the target's visibility to the item on each update.
 */
#include "UI/Widgets/FollowObjectState.h"

#include "engine/core/Device.h"

void FollowObjectState::setTarget(QQuickItem *t)
{
    m_target = t;
    // Stays true once set, which tells a lost target from one never assigned.
    m_hadTarget = m_hadTarget || t;
    emit targetChanged();
}

void FollowObjectState::update()
{
    if (!item()) {
        return;
    }
    if (!m_target) {
        if (m_hadTarget) {
            device()->destroyObject(item());
        }
        return;
    }
    item()->setVisible(m_target->isVisible());
}
