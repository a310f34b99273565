#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class QNetworkAccessManager;

namespace engine {
class Device;
}

namespace engine::services {

struct ServicesReply {
    int status = 0; // HTTP status; 0 when the server could not be reached
    QJsonObject body;
    QString error; // the server's error text, or the network error
    bool ok() const { return status == 200; }
};

// The app's link to the services of the project's server (analytics
// collection, remote configuration, push), one per device.
//
// Where: GAME_SERVICES_URL (http://host:port), else the host of
// GAME_ROOM_URL (ws:// becomes http://, wss:// https://); with neither the
// services are off and nothing is sent. Who: an anonymous identity the server
// hands out at first contact, a random device id and a token, kept in
// "services.json" in the device's data folder (owner-only, replaced
// atomically) and never written to the log. A token the server no longer
// accepts is dropped and the device signs in afresh once.
//
// Replies reach their callbacks through the device's between-frames queue.
class ServicesClient : public QObject {
    Q_OBJECT

public:
    enum class Status { Available, NotConfigured, Unreachable, Refused };
    static QString statusName(Status status);

    explicit ServicesClient(Device &device);
    ~ServicesClient() override;

    void setBaseUrl(const QUrl &url);
    QUrl baseUrl() const { return m_base; }
    bool configured() const { return m_base.isValid() && !m_base.isEmpty(); }
    bool signedIn() const { return !m_token.isEmpty(); }
    QString deviceId() const { return m_deviceId; }

    // Signs in unless already signed in; `done` gets the outcome.
    void ensureSignedIn(std::function<void(Status)> done);

    // A call to /services/v1/<path> with the device's credential (signing in
    // first when needed), or with `credential` in its place when given.
    void call(const QByteArray &method, const QString &path, const QByteArray &body,
              std::function<void(ServicesReply)> done, const QString &credential = {});

    // Small values kept beside the identity (push registration, cursors).
    QString value(const QString &key) const { return m_values.value(key).toString(); }
    void setValue(const QString &key, const QString &value);

    int requestsSent() const { return m_requests; }

private:
    void load();
    void save();
    void send(const QByteArray &method, const QString &path, const QByteArray &body, const QString &credential,
              std::function<void(ServicesReply)> done);
    void finishSignIn(Status status);

    Device &m_device;
    QNetworkAccessManager *m_net = nullptr;
    QUrl m_base;
    QString m_path;
    QString m_deviceId;
    QString m_token;
    QJsonObject m_values;
    bool m_signingIn = false;
    std::vector<std::function<void(Status)>> m_waiting;
    int m_requests = 0;
};

// GAME_SERVICES_URL, or the services address next to GAME_ROOM_URL.
QUrl servicesUrlFromEnvironment();

} // namespace engine::services
