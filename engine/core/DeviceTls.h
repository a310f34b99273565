#pragma once

#include "engine/net/TlsTrust.h"

#include <QString>

#include <memory>

namespace engine {

class Device;

// The device's one TLS trust, used by every client of the device that speaks
// TLS (the room connection, stickers, services, the AI client): the system's
// authorities plus the extra CA of the setting in force, which is the command
// line's (--room-ca), else GAME_ROOM_CA, else the stored "ROOM_SERVER_CA";
// empty: the system's only. The trust is built once for that setting (again
// only when the setting itself changes) and shared.
class DeviceTls {
public:
    explicit DeviceTls(Device &device);

    static DeviceTls &of(Device &device);

    void setCaOverride(const QString &file) { m_override = file; }
    QString caFile() const;
    std::shared_ptr<const net::TlsTrust> trust();

    // How many times a trust was built (tests: once per setting).
    int builds() const { return m_builds; }

private:
    Device &m_device;
    QString m_override;
    std::shared_ptr<const net::TlsTrust> m_trust;
    int m_builds = 0;
};

} // namespace engine
