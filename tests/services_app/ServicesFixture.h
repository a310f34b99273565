#pragma once

// The real roomserver with its services on loopback (scratch SQLite file,
// remote config file and operator credential), devices that talk to it, and
// a private D-Bus with a stand-in desktop notification service.

#include "TestDevice.h"

#include "engine/core/Device.h"
#include "engine/services/ServicesClient.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace services_test {

inline const QString kOperatorKey = QStringLiteral("test-operator-key-0123456789");

// roomserver with services on a scratch folder; stop() and start() again
// keep the database, the config file and (when it can) the port.
class ServicesServer {
public:
    explicit ServicesServer(bool withOperatorKey = true);
    ~ServicesServer();

    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("services.db")); }
    void writeRemoteConfig(const QByteArray &json);

    // Events the server stored, read from its database.
    qint64 storedEvents() const;
    QString report() const; // `roomserver report --since 7d`
    // `roomserver <args> --services-db <the database>`: its output.
    QString command(const QStringList &args) const;

private:
    QTemporaryDir m_dir;
    bool m_withKey;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

struct HttpResult {
    int status = 0;
    QByteArray body;
    QJsonObject json() const;
};
// A blocking request for tests (pumps the event loop meanwhile).
HttpResult http(const QByteArray &method, const QUrl &url, const QByteArray &body = {}, const QString &bearer = {});

// Steps the device (frames of dt) and pumps the event loop until the
// condition holds or the wall-clock deadline passes.
bool runUntil(engine::Device &device, const std::function<bool()> &condition, int timeoutMs = 8000,
              double dt = 1.0 / 30.0);
// Steps `seconds` of device time, pumping the event loop between frames.
void runFor(engine::Device &device, double seconds, double dt = 1.0 / 30.0);

// Points the device at the server and creates its services host (the
// analytics start-up and the rest).
QObject *startServices(testing_support::TestDevice &dev, const QUrl &url);

// A private session bus (dbus-daemon) with a stand-in for the desktop's
// notification service that records what it was asked to show.
class FakeNotifications;
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool ok() const { return m_ok; }
    QDBusConnection connection(const QString &name) const;
    // Registers the stand-in notification service on the bus.
    bool startNotificationService();
    QList<QVariantMap> shown() const;

private:
    QProcess m_daemon;
    QString m_address;
    bool m_ok = false;
    std::unique_ptr<FakeNotifications> m_service;
};

} // namespace services_test
