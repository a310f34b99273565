/*
 * Puts two switches over the device's store and the analytics sender. Neither value is cached
 * here: setters compare with a fresh read, return if nothing changes, and otherwise write, save
 * and only then signal.
 */
#include "Managers/ServicesSettings.h"

#include "Managers/NotificationManager.h"

#include "engine/services/AnalyticsSender.h"

bool ServicesSettings::notifications() const
{
    // An absent key counts as 1; a stored number other than 1 reads as off.
    return m_device.store().getInt(QString::fromLatin1(NotificationManager::kSettingKey), 1) == 1;
}

void ServicesSettings::setNotifications(bool on)
{
    if (on == notifications()) {
        return;
    }
    m_device.store().setInt(QString::fromLatin1(NotificationManager::kSettingKey), on ? 1 : 0);
    m_device.store().save();
    emit notificationsChanged();
}

bool ServicesSettings::analytics() const
{
    return m_device.service<engine::services::AnalyticsSender>().allowed();
}

void ServicesSettings::setAnalytics(bool on)
{
    if (on == analytics()) {
        return;
    }
    m_device.service<engine::services::AnalyticsSender>().setAllowed(on);
    m_device.store().save();
    emit analyticsChanged();
}
