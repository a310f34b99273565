#include "engine/services/DesktopNotifier.h"

#include "engine/core/Device.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace engine::services {

DesktopNotifier::DesktopNotifier(Device &device) : m_device(device), m_bus(QDBusConnection::sessionBus()) {}

bool DesktopNotifier::available() const
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        return false;
    }
    return m_bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value();
}

bool DesktopNotifier::show(const QString &title, const QString &body)
{
    if (!available()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/org/freedesktop/Notifications"),
                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout.
    // The text is shown as given: the body is escaped so a server that
    // renders its small markup subset shows it as plain text.
    QString plain = body.toHtmlEscaped();
    call << QStringLiteral("Party Cards") << 0u << QString() << title << plain << QStringList() << QVariantMap() << -1;
    const bool sent = m_bus.send(call);
    if (sent) {
        ++m_shown;
    } else {
        m_device.log().warning(QStringLiteral("Notifications: the desktop service could not be reached"));
    }
    return sent;
}

} // namespace engine::services
