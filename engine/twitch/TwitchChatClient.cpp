/*
 * Runs a Twitch chat connection on its own thread and hands messages and state changes back to
 * registered handlers. Client calls become queued calls on ChatConnection; in the other direction,
 * received bytes are cut into lines, parsed, filtered by channel and passed to the poster. The
 * connection goes from Connecting to Connected on the server's 001, and to WaitingToRetry on a
 * failure, until it is stopped. One timer spaces the retries and another catches a silent server.
 * The shared Delivery holds the handlers, and its active flag and generation discard tasks posted
 * for an earlier connect().
 */
#include "TwitchChatClient.h"

#include "engine/core/Log.h"

#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace engine::twitch {

// ---- backoff ----------------------------------------------------------------

ReconnectBackoff::ReconnectBackoff(int baseMs, int capMs, std::uint64_t seed)
    : m_baseMs(std::max(1, baseMs)), m_capMs(std::max(m_baseMs, capMs)), m_rng(seed)
{
}

// Doubles the base once per attempt up to the cap, then picks a random delay in the upper half of
// that ceiling so that clients do not retry in step. With base 1000 and cap 60000, attempt 0 gives
// 500 to 1000 ms, and attempt 6 reaches 64000, is cut to 60000 and gives 30000 to 60000 ms.
int ReconnectBackoff::delayMs(int attempt)
{
    // The loop tests against the cap before doubling, so d stays below twice an int and cannot
    // overflow a long long, however large attempt is.
    long long d = m_baseMs;
    for (int i = 0; i < attempt && d < m_capMs; ++i) {
        d *= 2;
    }
    const int ceiling = static_cast<int>(std::min<long long>(d, m_capMs));
    std::uniform_int_distribution<int> jitter(ceiling / 2, ceiling);
    return jitter(m_rng);
}

const char *describe(ChatState state)
{
    switch (state) {
    case ChatState::Disconnected:
        return "disconnected";
    case ChatState::Connecting:
        return "connecting";
    case ChatState::Connected:
        return "connected";
    case ChatState::WaitingToRetry:
        return "waiting to retry";
    }
    // Reached only by a value outside the enumerators above.
    return "unknown";
}

// ---- the connection, living on the client's thread --------------------------

class ChatConnection : public QObject {
public:
    using MessageOut = std::function<void(ChatMessage)>;
    using StateOut = std::function<void(ChatState)>;

    ChatConnection(ChatClientSettings settings, QString nick, engine::Log *log)
        : m_settings(std::move(settings)), m_nick(std::move(nick)), m_log(log), m_backoff(1000, 60 * 1000)
    {
        m_retryTimer.setSingleShot(true);
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_retryTimer, &QTimer::timeout, this, [this] { attempt(); });
        QObject::connect(&m_watchdog, &QTimer::timeout, this, [this] { onWatchdog(); });
    }

    // Thread affinity moves with the object; the timers are members, so they
    // must follow explicitly.
    void moveAllToThread(QThread *thread)
    {
        // The socket needs no such step: attempt() creates it on the thread it runs on.
        moveToThread(thread);
        m_retryTimer.moveToThread(thread);
        m_watchdog.moveToThread(thread);
    }

    void start(QString channel, MessageOut messageOut, StateOut stateOut)
    {
        // Ends any earlier session before the new callbacks are stored, so its Disconnected report
        // goes to the old listener.
        stop();
        m_channel = std::move(channel);
        m_channelBytes = m_channel.toUtf8();
        m_messageOut = std::move(messageOut);
        m_stateOut = std::move(stateOut);
        m_attempt = 0;
        attempt();
    }

    void stop()
    {
        m_retryTimer.stop();
        m_watchdog.stop();
        dropSocket(/*now=*/true);
        // Tested before setState() changes m_state, so stopping an idle connection logs nothing.
        if (m_state != ChatState::Disconnected) {
            info(QStringLiteral("Twitch chat: disconnected"));
        }
        // Must come before the callbacks are cleared, or the last state change would reach nobody.
        setState(ChatState::Disconnected);
        m_messageOut = {};
        m_stateOut = {};
    }

    void setChannel(QString channel)
    {
        if (channel == m_channel) {
            return;
        }
        // In any other state the name is just stored; the JOIN goes out when 001 arrives.
        if (m_state == ChatState::Connected) {
            if (!m_channel.isEmpty()) {
                send("PART #" + m_channel.toUtf8());
            }
            if (!channel.isEmpty()) {
                send("JOIN #" + channel.toUtf8());
            }
        }
        m_channel = std::move(channel);
        // Messages of the old channel that are still on their way no longer match these bytes, and
        // handleLine() drops them.
        m_channelBytes = m_channel.toUtf8();
    }

private:
    // Starts from a clean slate: leftover bytes or flags of the last connection would corrupt the
    // first line of the new one. It is called from start() or the retry timer, not from a socket
    // signal, so the old socket can be deleted at once.
    void attempt()
    {
        dropSocket(/*now=*/true);
        setState(ChatState::Connecting);
        m_buffer.clear();
        m_discarding = false;
        m_pinged = false;

        auto *socket = new QSslSocket(this);
        m_socket = socket;
        QObject::connect(socket, &QAbstractSocket::readyRead, this, [this] { onReadyRead(); });
        QObject::connect(socket, &QAbstractSocket::disconnected, this,
                         [this] { retry(QStringLiteral("connection closed")); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, this,
                         [this, socket] { retry(QStringLiteral("socket error: ") + socket->errorString()); });
        // Armed before connecting, so one timeout covers name lookup, TCP, TLS and login up to the
        // welcome.
        m_watchdog.start(std::max(1, m_settings.connectTimeoutMs));
        if (m_settings.useTls) {
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            if (!m_settings.extraCaCertificates.isEmpty()) {
                conf.addCaCertificates(m_settings.extraCaCertificates);
            }
            socket->setSslConfiguration(conf);
            // Errors are logged but not ignored, so QSslSocket fails the handshake and the
            // connection ends in retry().
            QObject::connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
                for (const QSslError &e : errors) {
                    warning(QStringLiteral("Twitch chat: TLS error: ") + e.errorString());
                }
            });
            // Login waits for the handshake to finish, not just for the TCP connection.
            QObject::connect(socket, &QSslSocket::encrypted, this, [this] { login(); });
            socket->connectToHostEncrypted(m_settings.host, m_settings.port);
        } else {
            QObject::connect(socket, &QAbstractSocket::connected, this, [this] { login(); });
            socket->connectToHost(m_settings.host, m_settings.port);
        }
    }

    // Sends the login without waiting for replies; the state stays Connecting until handleLine()
    // sees 001.
    void login()
    {
        // Anonymous read-only login: any password, a justinfan nick.
        send("CAP REQ :twitch.tv/tags twitch.tv/commands");
        send("PASS SCHMOOPIIE");
        send("NICK " + m_nick.toUtf8());
    }

    // Signals of a dropped socket are cut first, so it cannot call back.
    void dropSocket(bool now)
    {
        if (!m_socket) {
            return;
        }
        // Cleared first, because send() and onReadyRead() read a null m_socket as "no connection".
        QSslSocket *socket = std::exchange(m_socket, nullptr);
        // Must precede abort(), which can emit disconnected and would otherwise call retry() from
        // here.
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        if (now) {
            delete socket;
        } else {
            socket->deleteLater(); // we may be inside one of its signals
        }
    }

    void retry(const QString &reason)
    {
        // Counts one failure once: after stop(), or while a retry is already pending, a further
        // call neither raises m_attempt nor restarts the timer.
        if (m_state == ChatState::Disconnected || m_state == ChatState::WaitingToRetry) {
            return;
        }
        m_watchdog.stop();
        dropSocket(/*now=*/false);
        // A delay function in the settings replaces the built-in backoff, and a negative result
        // counts as 0. m_attempt is raised afterwards, so the first failure uses attempt 0.
        const int delay = std::max(0, m_settings.reconnectDelayMs ? m_settings.reconnectDelayMs(m_attempt)
                                                                  : m_backoff.delayMs(m_attempt));
        ++m_attempt;
        warning(QStringLiteral("Twitch chat: %1; reconnecting in %2 ms").arg(reason).arg(delay));
        setState(ChatState::WaitingToRetry);
        m_retryTimer.start(delay);
    }

    // Splits the idle timeout into two halves. With idleTimeoutMs at 60000, 30 s of silence sends
    // a PING, and another 30 s without any bytes drops the connection. Any data in between clears
    // m_pinged and starts the first half again.
    void onWatchdog()
    {
        if (m_state == ChatState::Connecting) {
            retry(QStringLiteral("no welcome from the server"));
        } else if (m_state == ChatState::Connected && !m_pinged) {
            m_pinged = true;
            send("PING :tmi.twitch.tv");
            m_watchdog.start(std::max(1, m_settings.idleTimeoutMs / 2));
        } else if (m_state == ChatState::Connected) {
            retry(QStringLiteral("the server went silent"));
        }
    }

    void onReadyRead()
    {
        if (!m_socket) {
            return;
        }
        m_buffer.append(m_socket->readAll());
        // Before the welcome, data does not extend the timeout, so a server that talks but never
        // sends 001 is still given up.
        if (m_state == ChatState::Connected) {
            m_pinged = false;
            m_watchdog.start(std::max(1, m_settings.idleTimeoutMs / 2));
        }
        // Complete lines are consumed by moving start and removed in one go after the loop. With
        // "A\r\nB\r\nCD" in the buffer, start goes 0, 3, 6, and "CD" stays for the next read.
        qsizetype start = 0;
        for (;;) {
            const qsizetype nl = m_buffer.indexOf('\n', start);
            if (nl < 0) {
                break;
            }
            // A view into m_buffer, so the buffer must not change while handleLine() runs. It may
            // end in '\r', which the parser ignores.
            const std::string_view line(m_buffer.constData() + start, static_cast<std::size_t>(nl - start));
            start = nl + 1;
            if (m_discarding) {
                m_discarding = false; // the tail of an overlong line
                continue;
            }
            handleLine(line);
            if (!m_socket) {
                return; // the line ended this connection; its buffer is gone
            }
        }
        m_buffer.remove(0, start);
        // What is left here has no newline yet. Past the limit it is thrown away, and m_discarding
        // makes the loop skip the rest of that line up to its newline.
        if (m_buffer.size() > m_settings.maxLineBytes) {
            warning(QStringLiteral("Twitch chat: dropped a line longer than %1 bytes").arg(m_settings.maxLineBytes));
            m_buffer.clear();
            m_discarding = true;
        }
    }

    void handleLine(std::string_view line)
    {
        const ParseError error = parseIrcLine(line, m_message);
        if (error == ParseError::EmptyLine) {
            return;
        }
        if (error != ParseError::None) {
            // A bad line costs only itself; the connection stays up.
            warning(QStringLiteral("Twitch chat: malformed line (%1)").arg(QString::fromLatin1(describe(error))));
            return;
        }
        const std::string_view verb = m_message.verb;
        if (verb == "PRIVMSG") {
            ChatMessageView view;
            if (toChatMessageView(m_message, view) != RecordError::None) {
                return;
            }
            // With no channel set, nothing is delivered.
            if (m_messageOut && !m_channelBytes.isEmpty() &&
                QByteArrayView(view.channel.data(), static_cast<qsizetype>(view.channel.size())) == m_channelBytes) {
                m_messageOut(toChatMessage(view));
            }
        } else if (verb == "PING") {
            // The payload goes back as it came.
            const std::string_view payload = m_message.param(m_message.paramCount ? m_message.paramCount - 1 : 0);
            // A PING without parameters yields an empty view from param(0), so the reply is a bare
            // "PONG :".
            send("PONG :" + QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
        } else if (verb == "001") {
            // Only a welcome or a new start() resets the count, so a server that accepts
            // connections but never welcomes keeps getting longer delays.
            m_attempt = 0;
            m_watchdog.start(std::max(1, m_settings.idleTimeoutMs / 2));
            setState(ChatState::Connected);
            if (!m_channel.isEmpty()) {
                send("JOIN #" + m_channel.toUtf8());
            }
            info(QStringLiteral("Twitch chat: connected"));
        } else if (verb == "RECONNECT") {
            // This runs inside readyRead, so retry() defers the socket's deletion, and
            // onReadyRead() stops when it finds m_socket null.
            retry(QStringLiteral("the server asked to reconnect"));
        } else if (verb == "CAP" && m_message.param(1) == "NAK") {
            warning(QStringLiteral("Twitch chat: capabilities refused"));
        } else if (verb == "NOTICE" && m_state == ChatState::Connecting) {
            // Before the welcome a NOTICE is a refused login; the server closes next.
            warning(QStringLiteral("Twitch chat: login refused: ") +
                    QString::fromUtf8(m_message.param(1).data(), static_cast<qsizetype>(m_message.param(1).size())));
        }
    }

    // Adds the line ending itself. Without a socket the line is dropped, not queued.
    void send(const QByteArray &line)
    {
        if (m_socket) {
            m_socket->write(line + "\r\n");
        }
    }

    // Reports changes only; setting the current state again is silent.
    void setState(ChatState state)
    {
        if (state == m_state) {
            return;
        }
        m_state = state;
        if (m_stateOut) {
            m_stateOut(state);
        }
    }

    void info(const QString &text)
    {
        if (m_log) {
            m_log->info(text);
        }
    }
    void warning(const QString &text)
    {
        if (m_log) {
            m_log->warning(text);
        }
    }

    ChatClientSettings m_settings;
    QString m_nick;
    // Not owned and may be null. The client also logs to it from its caller's thread.
    engine::Log *m_log;
    ReconnectBackoff m_backoff;
    QTimer m_retryTimer;
    QTimer m_watchdog;
    QSslSocket *m_socket = nullptr;
    QByteArray m_buffer;
    bool m_discarding = false;
    // A PING of ours is out and nothing has arrived since.
    bool m_pinged = false;
    // Failures since the last welcome or start().
    int m_attempt = 0;
    ChatState m_state = ChatState::Disconnected;
    QString m_channel;
    // UTF-8 form of m_channel, kept so the filter need not convert per message; update both
    // together.
    QByteArray m_channelBytes;
    MessageOut m_messageOut;
    StateOut m_stateOut;
    IrcMessage m_message; // reused: parsing allocates nothing per line
};

// ---- the main-thread face ---------------------------------------------------

// Touched on the main thread only: by the client and by the tasks it posts.
struct TwitchChatClient::Delivery {
    Poster poster;
    // Cleared by disconnect() and the destructor, which silences tasks already posted.
    bool active = false;
    // Raised by each connect(), so tasks of an earlier session no longer match.
    std::uint64_t generation = 0;
    std::vector<MessageHandler> messageHandlers;
    std::vector<StateHandler> stateHandlers;
};

namespace {

// Gives five to eight digits after the prefix.
QString randomAnonymousNick()
{
    std::random_device rd;
    std::uniform_int_distribution<int> digits(10000, 99999999);
    return QStringLiteral("justinfan") + QString::number(digits(rd));
}

} // namespace

TwitchChatClient::TwitchChatClient(Poster poster, ChatClientSettings settings, engine::Log *log)
    : m_delivery(std::make_shared<Delivery>()), m_log(log)
{
    m_delivery->poster = std::move(poster);
    // Read before settings is moved into the connection below.
    m_nick = settings.nick.isEmpty() ? randomAnonymousNick() : settings.nick;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TwitchChat"));
    m_connection = new ChatConnection(std::move(settings), m_nick, log);
    m_connection->moveAllToThread(m_thread);
    // The deferred delete runs as the thread finishes, so the connection, its timers and its
    // socket are destroyed on the thread they belong to.
    QObject::connect(m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    m_thread->start();
}

TwitchChatClient::~TwitchChatClient()
{
    m_delivery->active = false;
    ChatConnection *c = m_connection;
    // Blocks until the socket is closed on its own thread. stop() may report a state through the
    // poster, so the poster must not wait for the thread that is blocked here.
    QMetaObject::invokeMethod(
        m_connection, [c] { c->stop(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    // The thread must have ended, and with it the connection's deletion, before the QThread object
    // goes.
    m_thread->wait();
    delete m_thread;
}

// Returns the bare lower-case name, or an empty string when it is not valid: " #Foo_Bar " becomes
// "foo_bar", while "foo bar" and "##foo" give empty. One leading '#' is removed.
QString TwitchChatClient::normaliseChannel(const QString &channel)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9_]{1,25}$"));
    QString c = channel.trimmed().toLower();
    if (c.startsWith(QLatin1Char('#'))) {
        c.remove(0, 1);
    }
    return valid.match(c).hasMatch() ? c : QString();
}

void TwitchChatClient::setChannel(const QString &channel)
{
    // Kept for the next connect(). An invalid name is stored as empty, which also leaves the
    // channel joined before.
    m_channel = normaliseChannel(channel);
    if (m_channel.isEmpty() && !channel.trimmed().isEmpty() && m_log) {
        // Outside input goes onto the wire only once it is a plain login name.
        m_log->warning(QStringLiteral("Twitch chat: not a channel name, none joined"));
    }
    ChatConnection *c = m_connection;
    QMetaObject::invokeMethod(
        m_connection, [c, ch = m_channel] { c->setChannel(ch); }, Qt::QueuedConnection);
}

void TwitchChatClient::connect()
{
    Delivery &d = *m_delivery;
    d.active = true;
    // A second connect() raises this from 1 to 2, so the Disconnected that start() causes for the
    // old session is not shown to the handlers.
    const std::uint64_t generation = ++d.generation;
    std::weak_ptr<Delivery> weak = m_delivery;
    // Copied so that the chat thread can post without touching Delivery, which belongs to the main
    // thread.
    Poster poster = d.poster;
    const auto current = [generation](const std::shared_ptr<Delivery> &s) {
        return s && s->active && s->generation == generation;
    };

    ChatConnection::MessageOut messageOut = [weak, poster, current](ChatMessage message) {
        poster([weak, current, message = std::move(message)] {
            // Holding s keeps the handler lists alive if a handler destroys the client; the
            // destructor clears active, which ends the loop.
            const auto s = weak.lock();
            // By index: a handler may subscribe another, or disconnect.
            for (std::size_t i = 0; current(s) && i < s->messageHandlers.size(); ++i) {
                s->messageHandlers[i](message);
            }
        });
    };
    ChatConnection::StateOut stateOut = [weak, poster, current](ChatState state) {
        poster([weak, current, state] {
            const auto s = weak.lock();
            for (std::size_t i = 0; current(s) && i < s->stateHandlers.size(); ++i) {
                s->stateHandlers[i](state);
            }
        });
    };
    ChatConnection *c = m_connection;
    QMetaObject::invokeMethod(
        m_connection,
        [c, ch = m_channel, messageOut = std::move(messageOut), stateOut = std::move(stateOut)] {
            c->start(ch, messageOut, stateOut);
        },
        Qt::QueuedConnection);
}

// Handlers go quiet at once, so they do not receive the Disconnected state that stop() reports.
void TwitchChatClient::disconnect()
{
    m_delivery->active = false;
    ChatConnection *c = m_connection;
    QMetaObject::invokeMethod(
        m_connection, [c] { c->stop(); }, Qt::QueuedConnection);
}

// Handlers stay registered across connect() and disconnect().
void TwitchChatClient::onMessage(MessageHandler handler)
{
    m_delivery->messageHandlers.push_back(std::move(handler));
}

// The handler hears later changes; the current state is not replayed to it.
void TwitchChatClient::onStateChanged(StateHandler handler)
{
    m_delivery->stateHandlers.push_back(std::move(handler));
}

// Starts from the default settings and overrides only what is set and valid; a bad port or TLS
// value is logged and the default stays.
ChatClientSettings chatSettingsFromEnvironment(const QProcessEnvironment &env, engine::Log *log)
{
    ChatClientSettings s;
    auto warn = [log](const QString &text) {
        if (log) {
            log->warning(text);
        }
    };
    const QString host = env.value(QStringLiteral("GAME_CHAT_HOST")).trimmed();
    if (!host.isEmpty()) {
        s.host = host;
    }
    const QString port = env.value(QStringLiteral("GAME_CHAT_PORT")).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        // Checked at full width before the cast, since 70000 would otherwise wrap to 4464.
        if (ok && value > 0 && value <= 65535) {
            s.port = static_cast<quint16>(value);
        } else {
            warn(QStringLiteral("GAME_CHAT_PORT is not a port: ") + port);
        }
    }
    const QString tls = env.value(QStringLiteral("GAME_CHAT_TLS")).trimmed();
    // Only the exact digits count: "true" is warned about and changes nothing.
    if (tls == QLatin1String("0") || tls == QLatin1String("1")) {
        s.useTls = tls == QLatin1String("1");
    } else if (!tls.isEmpty()) {
        warn(QStringLiteral("GAME_CHAT_TLS must be 0 or 1: ") + tls);
    }
    return s;
}

} // namespace engine::twitch
