/*
 * Runs one WebSocket at a time and turns its signals into the base class's transport calls, tagged
 * with the generation of the attempt. openTransport builds the socket and resets the flags that
 * later decide the cause of its end; reportClosed reads them and lets a single report through per
 * attempt. The connect timer guards the time until the socket opens, the heartbeat the time after.
 * Both end a silent connection by aborting the socket, whose signals then lead to reportClosed,
 * while closeTransport detaches the handlers and reports nothing.
 */
#include "WebSocketRoomClient.h"

#include "engine/net/TlsTrust.h"

#include <QSslError>
#include <QUrl>
#include <QWebSocket>

namespace engine::room {

WebSocketRoomClient::WebSocketRoomClient(Poster poster) : RoomClientBase(std::move(poster))
{
    // No context object is needed: both timers are members, so their slots cannot outlive the
    // captured this.
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { heartbeat(); });
    // A server that accepts the connection but never answers the handshake
    // would otherwise keep an attempt waiting forever.
    m_connectTimeout.setSingleShot(true);
    QObject::connect(&m_connectTimeout, &QTimer::timeout, [this] {
        if (m_socket && !m_opened) {
            // Set before the abort, whose signals may run reportClosed at once; otherwise the
            // cause would be ConnectFailed.
            m_timedOut = true;
            m_socket->abort();
        }
    });
}

WebSocketRoomClient::~WebSocketRoomClient()
{
    closeTransport();
}

void WebSocketRoomClient::retire()
{
    if (!m_socket) {
        return;
    }
    m_heartbeat.stop();
    m_connectTimeout.stop();
    QWebSocket *old = m_socket.release();
    // Removes the handlers that capture this, so the client can be destroyed while the old socket
    // is still closing.
    QObject::disconnect(old, nullptr, nullptr, nullptr);
    // Kept until the closing handshake is done so the goodbye reaches the server.
    QObject::connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
    // Fallback for a server that never finishes the closing handshake. The socket is the timer's
    // context, so nothing fires if it is already gone.
    QTimer::singleShot(2000, old, &QObject::deleteLater);
}

void WebSocketRoomClient::openTransport(const ConnectSettings &settings, std::uint64_t generation)
{
    if (m_socket) {
        QWebSocket *old = m_socket.release();
        QObject::disconnect(old, nullptr, nullptr, nullptr);
        old->abort();
        // Deferred, because a new attempt may be started from within one of this socket's own
        // signals.
        old->deleteLater();
    }
    m_socket = std::make_unique<QWebSocket>();
    m_opened = false;
    m_timedOut = false;
    m_reported = false;
    m_certificateProblem.clear();
    m_serverTimeoutMs = settings.serverTimeoutMs;
    m_heartbeat.setInterval(settings.heartbeatMs);
    QWebSocket *socket = m_socket.get();

    auto reportClosed = [this, generation] {
        // One failure can raise both error and disconnected; the first to arrive is reported.
        if (m_reported) {
            return;
        }
        m_reported = true;
        m_heartbeat.stop();
        m_connectTimeout.stop();
        // Tested first: a refused certificate also leaves m_opened false and would pass for
        // ConnectFailed.
        if (!m_certificateProblem.empty()) {
            transportClosed(generation, DisconnectCause::CertificateRejected,
                            "The room server's certificate was refused: " + m_certificateProblem);
            return;
        }
        // The timeout outranks m_opened because it can strike before or after opening. A refused
        // port gives ConnectFailed, and a drop after opening gives ConnectionLost.
        const DisconnectCause cause = m_timedOut  ? DisconnectCause::ServerTimeout
                                      : !m_opened ? DisconnectCause::ConnectFailed
                                                  : DisconnectCause::ConnectionLost;
        transportClosed(generation, cause);
    };
    QObject::connect(socket, &QWebSocket::connected, socket, [this, generation] {
        m_opened = true;
        m_connectTimeout.stop();
        m_lastHeard.start();
        m_heartbeat.start();
        transportOpened(generation);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, generation](const QByteArray &data) {
        m_lastHeard.start();
        transportMessage(generation, data.toStdString());
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, generation](const QString &text) {
        m_lastHeard.start();
        transportMessage(generation, text.toStdString()); // not ours; the decoder will say so
    });
    QObject::connect(socket, &QWebSocket::pong, socket, [this](quint64, const QByteArray &) { m_lastHeard.start(); });
    QObject::connect(socket, &QWebSocket::disconnected, socket, reportClosed);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [socket, reportClosed](QAbstractSocket::SocketError) {
                         // An error that leaves the socket in another state is not yet its end;
                         // the disconnected signal reports that.
                         if (socket->state() == QAbstractSocket::UnconnectedState) {
                             reportClosed();
                         }
                     });
    const QUrl url(QString::fromStdString(settings.serverUrl));
    if (url.scheme() == QLatin1String("wss")) {
        std::shared_ptr<const net::TlsTrust> trust =
            settings.trust ? settings.trust : net::TlsTrust::fromCaFile(QString::fromStdString(settings.caFile));
        if (!trust->usable()) {
            // The attempt ends here without opening the socket, so a later signal from it must not
            // report a second time.
            m_reported = true;
            transportClosed(generation, DisconnectCause::ConnectFailed, trust->problem().toStdString());
            return;
        }
        socket->setSslConfiguration(trust->configuration());
        // Never ignored: the reasons end the attempt (Qt aborts the
        // handshake once this returns) and become its cause.
        QObject::connect(socket, &QWebSocket::sslErrors, socket, [this](const QList<QSslError> &errors) {
            std::string why;
            for (const QSslError &e : errors) {
                why += (why.empty() ? "" : "; ") + e.errorString().toStdString();
            }
            // Must not stay empty, since reportClosed recognises a certificate failure by this
            // text.
            m_certificateProblem = why.empty() ? std::string("unknown TLS error") : why;
        });
    }
    m_connectTimeout.start(settings.serverTimeoutMs);
    socket->open(url);
}

void WebSocketRoomClient::sendTransport(std::string bytes)
{
    // Bytes handed over before the socket has opened are dropped, not queued.
    if (m_socket && m_opened) {
        m_socket->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
}

void WebSocketRoomClient::closeTransport()
{
    if (m_socket) {
        // Has to come before retire, which gives up m_socket.
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
        retire();
    }
}

void WebSocketRoomClient::flushTransport()
{
    if (m_socket) {
        m_socket->flush();
    }
}

void WebSocketRoomClient::abortConnection()
{
    if (m_socket) {
        // The handlers stay connected, so the drop is reported like any other: ConnectionLost if
        // the socket was open.
        m_socket->abort();
    }
}

void WebSocketRoomClient::heartbeat()
{
    if (!m_socket || !m_opened) {
        return;
    }
    // Checked on heartbeats alone, so silence is noticed at the first beat past the limit: with
    // 4000 ms and a beat each 1500 ms, at 4500 ms. Any message or pong restarts the count, and the
    // ping below draws a pong from an idle but living server.
    if (m_lastHeard.elapsed() > m_serverTimeoutMs) {
        m_timedOut = true;
        m_socket->abort();
        return;
    }
    acknowledge();
    m_socket->ping();
}

} // namespace engine::room
