/*
 * Picks the CA file in force and shares one TLS trust built for it; trust() builds again when
 * caFile() no longer matches the path the current trust reports.
 */
#include "engine/core/DeviceTls.h"

#include "engine/core/Device.h"

namespace engine {

DeviceTls::DeviceTls(Device &device) : m_device(device) {}

DeviceTls &DeviceTls::of(Device &device)
{
    return device.service<DeviceTls>();
}

QString DeviceTls::caFile() const
{
    if (!m_override.isEmpty()) {
        return m_override;
    }
    const QString env = qEnvironmentVariable("GAME_ROOM_CA");
    if (!env.isEmpty()) {
        return env;
    }
    return m_device.store().getString(QStringLiteral("ROOM_SERVER_CA"));
}

std::shared_ptr<const net::TlsTrust> DeviceTls::trust()
{
    const QString file = caFile();
    // Only paths are compared, so edited contents under an unchanged path cause no rebuild.
    if (!m_trust || m_trust->caFile() != file) {
        m_trust = net::TlsTrust::fromCaFile(file);
        ++m_builds;
    }
    return m_trust;
}

} // namespace engine
