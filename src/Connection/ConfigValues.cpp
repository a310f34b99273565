/*
 * Reads integer configuration values, letting those set through setInt win over RemoteConfig.
 */
#include "Connection/ConfigValues.h"

#include "Managers/RemoteConfig.h"

#include "engine/core/Device.h"

ConfigValues &ConfigValues::of(engine::Device &device)
{
    return device.service<ConfigValues>();
}

int ConfigValues::getInt(const QString &key, int defaultValue) const
{
    // Tests for the key, not the value, so a stored 0 counts.
    if (const auto it = m_ints.constFind(key); it != m_ints.constEnd()) {
        return *it;
    }
    return RemoteConfig::getInt(m_device, key, defaultValue);
}
