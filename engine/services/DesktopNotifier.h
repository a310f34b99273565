#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace engine {
class Device;
}

namespace engine::services {

// Shows a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), one per device. Where
// there is no such service nothing is shown and available() says so. Tests
// point it at a bus of their own.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kService = "org.freedesktop.Notifications";

    explicit DesktopNotifier(Device &device);

    void setBus(const QDBusConnection &bus) { m_bus = bus; }
    bool available() const;
    // Asks the service to show the notification; false when there is none.
    bool show(const QString &title, const QString &body);
    int shown() const { return m_shown; }

private:
    Device &m_device;
    QDBusConnection m_bus;
    int m_shown = 0;
};

} // namespace engine::services
