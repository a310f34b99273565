#pragma once

// The room client over Qt WebSockets, talking to roomserver. Lives on the
// thread whose event loop runs the socket, which is also the thread that
// drains the poster's queue (the device's main thread).
//
// wss:// addresses are verified the usual way: the system's certificate
// authorities (plus the settings' extra CA file, for a self-hosted server)
// and the host name. A certificate that fails is never ignored: the attempt
// ends with DisconnectCause::CertificateRejected and the reasons as its
// message.

#include "RoomClientBase.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class QWebSocket;

namespace engine::room {

class WebSocketRoomClient : public RoomClientBase {
public:
    explicit WebSocketRoomClient(Poster poster);
    ~WebSocketRoomClient() override;

    // Drops the connection without a goodbye, as a lost network would.
    void abortConnection();

protected:
    void openTransport(const ConnectSettings &settings, std::uint64_t generation) override;
    void sendTransport(std::string bytes) override;
    void closeTransport() override;
    void flushTransport() override;

private:
    void retire();
    void heartbeat();

    std::unique_ptr<QWebSocket> m_socket;
    QTimer m_heartbeat;
    QTimer m_connectTimeout;
    QElapsedTimer m_lastHeard;
    int m_serverTimeoutMs = 4000;
    bool m_opened = false;
    bool m_timedOut = false;
    bool m_reported = false;
    std::string m_certificateProblem; // why the server's certificate was refused
};

} // namespace engine::room
