#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>

namespace engine {
class Device;
}

namespace engine::services {

class ServicesClient;

// Sends the app's analytics events to the services in batches, each exactly
// once.
//
// Events join an offline queue on disk ("analytics-queue.json" in the data
// folder, replaced atomically at the end of every frame that changed it). Every `batchSize` events, or
// `flushSeconds` after the oldest waiting one, they are sealed into a batch
// with a random id; the batch keeps its id until the server has answered for
// it, so a resend after a lost answer, a crash or a restart is recognised by
// the server and stored once. Failed sends wait with exponential backoff
// (2 s doubling to 5 min, with jitter). A batch the server refuses as
// malformed (4xx) is dropped with a warning and the rest of the queue goes on.
//
// Nothing is sent until collection is switched on (the analytics service's
// readiness); events logged before that wait in the queue. The player's
// choice "ANALYTICS_COLLECTION" (1 = on, the default; 0 = off) keeps the
// sender from queueing or sending anything; turning it off drops the queue,
// on disk too. With no services address the sender keeps nothing.
class AnalyticsSender : public QObject {
    Q_OBJECT

public:
    explicit AnalyticsSender(Device &device);
    ~AnalyticsSender() override;

    int batchSize = 20;
    double flushSeconds = 10.0;
    int maxQueuedEvents = 5000;

    // One event: its name and its parameters as {name, type, value} objects.
    void enqueue(const QString &name, const QJsonArray &params);

    static constexpr const char *kAllowedKey = "ANALYTICS_COLLECTION";
    bool allowed() const;
    void setAllowed(bool allowed);

    // On when the analytics service is ready.
    void setCollecting(bool on);
    bool collecting() const { return m_collecting; }

    int queuedEvents() const;
    int queuedBatches() const { return static_cast<int>(m_batches.size()); }
    int sentBatches() const { return m_sentBatches; }
    double retryDelay() const { return m_backoff; }
    bool sending() const { return m_inFlight; }
    QString queuePath() const { return m_path; }

    // Runs once per frame (the device's frameEnded); public for tests.
    void tick();

private:
    void load();
    void save();
    void seal();
    void sendFirst();
    void failed(const QString &why);
    void dropQueue();
    ServicesClient &client();

    Device &m_device;
    QString m_path;
    QJsonArray m_pending; // events not yet in a batch
    QJsonArray m_batches; // [{id, events}], oldest first
    double m_pendingSince = -1.0;
    bool m_collecting = false;
    bool m_inFlight = false;
    bool m_dirty = false;
    double m_nextAttempt = 0.0;
    double m_backoff = 0.0;
    int m_sentBatches = 0;
    std::uint64_t m_generation = 0; // bumps when the queue is dropped
};

} // namespace engine::services
