#pragma once

#include "AiSettings.h"
#include "ChatTypes.h"

#include "engine/core/FrameQueue.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <random>

class QNetworkAccessManager;

namespace engine {
class Log;
}
namespace engine::net {
class TlsTrust;
}

namespace engine::ai {

// How a call retries transient failures (isTransient): attempt n (from 0)
// waits a random time in [d/2, d], d = min(capMs, baseMs * 2^n), or the
// server's Retry-After when that is longer. A call gives up when
// maxAttempts are used (0: no limit) or when the next attempt could not
// finish within totalMs of the call's start (0: no limit).
struct RetryPolicy {
    int maxAttempts = 3;
    int baseMs = 500;
    int capMs = 8000;
    int totalMs = 0;
};

// Sends chat-completion requests with Qt Network. Every attempt has the
// settings' time limit (shortened to what is left of totalMs); replies,
// final failures included, reach the caller through the poster, that is on
// the main thread between frames, exactly once per call unless cancelled.
// Destroying the client cancels its calls.
class ChatCompletionClient : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const ChatResult &)>;
    using SettingsSource = std::function<AiSettings()>;

    ChatCompletionClient(QNetworkAccessManager *network, SettingsSource settings, Poster poster, Log *log,
                         QObject *parent = nullptr);
    ~ChatCompletionClient() override;

    // Settings are read afresh for every call. A settings model, when set,
    // replaces the request's.
    quint64 send(ChatRequest request, RetryPolicy policy, Callback done);
    void cancel(quint64 call);
    void cancelAll();
    int callsInFlight() const { return static_cast<int>(m_calls.size()); }

    // Calls sent and HTTP attempts made since the client was created.
    int callsSent() const { return m_callsSent; }
    int attemptsMade() const { return m_attempts; }

    // Whom https endpoints are trusted by (the device's TLS trust); without
    // one, Qt's defaults. A trust that cannot be used fails the call at once.
    using TrustSource = std::function<std::shared_ptr<const net::TlsTrust>()>;
    void setTrust(TrustSource trust) { m_trust = std::move(trust); }

    // Test seam: the random source of the backoff jitter.
    void seedJitter(std::uint64_t seed) { m_rng.seed(seed); }

private:
    struct Call;
    void startAttempt(const std::shared_ptr<Call> &call);
    void finishAttempt(const std::shared_ptr<Call> &call, ChatResult result);
    void deliver(const std::shared_ptr<Call> &call, ChatResult result);
    QString redact(QString text, const QString &key) const;

    QPointer<QNetworkAccessManager> m_network;
    SettingsSource m_settings;
    TrustSource m_trust;
    Poster m_poster;
    Log *m_log = nullptr;
    QHash<quint64, std::shared_ptr<Call>> m_calls;
    quint64 m_next = 0;
    int m_callsSent = 0;
    int m_attempts = 0;
    std::mt19937_64 m_rng{std::random_device{}()};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace engine::ai
