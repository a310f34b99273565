#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace engine {
class Device;
}

namespace engine::services {

struct PushMessage {
    QString id;
    QString sender;
    QString title;
    QString body;
    qint64 sentMs = 0;
};

// Push messages from the services, one per device. The registration token
// comes from the server (kept beside the device's identity, never logged);
// once the device has one it asks the server for new messages every
// `pollSeconds` while the app runs (a short request of its own, apart from
// the room connection), and hands each message on once: the newest id seen
// is kept, so a restart does not deliver a message again.
class PushClient : public QObject {
    Q_OBJECT

public:
    explicit PushClient(Device &device);

    double pollSeconds = 5.0;

    // Asks for the registration token; tokenRequestComplete() turns true
    // when there is an answer, hasToken() when it brought a token.
    void requestToken();
    bool tokenRequestComplete() const { return m_complete; }
    bool hasToken() const;
    int polls() const { return m_polls; }

    // Runs once per frame (the device's frameEnded); public for tests.
    void tick();

signals:
    void tokenReceived();
    void messageReceived(const engine::services::PushMessage &message);

private:
    void poll();

    Device &m_device;
    bool m_requesting = false;
    bool m_complete = false;
    bool m_polling = false;
    double m_nextPoll = 0.0;
    int m_polls = 0;
};

} // namespace engine::services
