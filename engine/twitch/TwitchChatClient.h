#pragma once

// The read-only Twitch chat client: one channel, anonymous login, messages
// handed to the game on its own thread between frames.

#include "ChatMessage.h"

#include "engine/core/FrameQueue.h"

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

class QThread;

namespace engine {
class Log;
}

namespace engine::twitch {

class ChatConnection;

// Capped exponential backoff with jitter: attempt n waits a random time in
// [d/2, d] where d = min(cap, base * 2^n). The jitter keeps many clients cut
// off together from coming back in lockstep.
class ReconnectBackoff {
public:
    ReconnectBackoff(int baseMs, int capMs, std::uint64_t seed = std::random_device{}());
    int delayMs(int attempt);

private:
    int m_baseMs;
    int m_capMs;
    std::mt19937_64 m_rng;
};

struct ChatClientSettings {
    QString host = QStringLiteral("irc.chat.twitch.tv");
    quint16 port = 6697;
    // Plain TCP only serves tests against a local server.
    bool useTls = true;
    // Trusted in addition to the system store (a test's self-signed server).
    QList<QSslCertificate> extraCaCertificates;
    // Empty: "justinfan" and random digits, the anonymous read-only login.
    QString nick;
    // Delay before reconnection attempt n (0 after a good login). Called on
    // the client's thread. Empty: ReconnectBackoff(1000 ms, 60 s).
    std::function<int(int attempt)> reconnectDelayMs;
    // Silence this long after our own PING means a dead link; the PING goes
    // out after half of it. Twitch pings about every five minutes.
    int idleTimeoutMs = 8 * 60 * 1000;
    // From the start of an attempt to the server's welcome.
    int connectTimeoutMs = 20 * 1000;
    // A longer line (Twitch's are far shorter) is dropped, not buffered.
    int maxLineBytes = 64 * 1024;
};

// The service's address with GAME_CHAT_HOST, GAME_CHAT_PORT and GAME_CHAT_TLS
// ("0" or "1") of `env` applied, so a game can be pointed at a local chat
// server (tools/fakechat). A bad value is logged and ignored.
ChatClientSettings chatSettingsFromEnvironment(const QProcessEnvironment &env, engine::Log *log = nullptr);

enum class ChatState {
    Disconnected,   // not wanted, or stopped
    Connecting,     // socket and login under way
    Connected,      // logged in; the channel's JOIN is sent
    WaitingToRetry, // interrupted; the next attempt is scheduled
};

const char *describe(ChatState state);

// Main-thread API. The network runs on a thread of the client's own; every
// notification (messages, state changes) reaches the game through the
// poster, so handlers only ever run where the poster runs them.
class TwitchChatClient {
public:
    using MessageHandler = std::function<void(const ChatMessage &)>;
    using StateHandler = std::function<void(ChatState)>;

    // `log` (optional) must outlive the client; it is written from the
    // client's thread.
    explicit TwitchChatClient(Poster poster, ChatClientSettings settings = {}, engine::Log *log = nullptr);
    ~TwitchChatClient();

    TwitchChatClient(const TwitchChatClient &) = delete;
    TwitchChatClient &operator=(const TwitchChatClient &) = delete;

    // Any letter case, with or without '#'. A name that is not a Twitch login
    // (letters, digits, '_', at most 25) is refused with a log line and no
    // channel is joined. Changing it while connected leaves the old channel.
    void setChannel(const QString &channel);
    QString channel() const { return m_channel; }

    // Connects and stays connected, reconnecting after any interruption,
    // until disconnect().
    void connect();
    // Messages still queued for the game are dropped.
    void disconnect();

    void onMessage(MessageHandler handler);
    void onStateChanged(StateHandler handler);

    // The login used on the wire ("justinfan" and digits by default).
    QString nick() const { return m_nick; }

    // "channel" lower-cased without '#', or empty when it is not a valid name.
    static QString normaliseChannel(const QString &channel);

private:
    struct Delivery;

    std::shared_ptr<Delivery> m_delivery;
    QString m_channel;
    QString m_nick;
    engine::Log *m_log = nullptr;
    QThread *m_thread = nullptr;
    ChatConnection *m_connection = nullptr;
};

} // namespace engine::twitch
