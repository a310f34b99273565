#pragma once

// A small HTTP/1.1 server on loopback for the replies a real server does
// not give on purpose: a reply that comes too late, one that never comes, a
// body without a Content-Length. Keeps connections alive like a real one and
// counts the requests it was sent.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct StandInRoute {
    int status = 200;
    QByteArray body;
    int delayMs = 0;        // before the reply starts
    bool never = false;     // no reply at all
    bool withLength = true; // false: the body ends when the connection closes
    QByteArray contentType = "image/gif";
    QByteArray extraHeaders = {}; // whole lines, each ending in \r\n
};

class HttpStandIn : public QObject {
public:
    HttpStandIn()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s]() { onData(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }
    void route(const QByteArray &path, StandInRoute r) { m_routes.insert(path, std::move(r)); }
    int requests() const { return m_requests; }
    QList<QByteArray> methods() const { return m_methods; }

private:
    void onData(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf.append(s->readAll());
        for (;;) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buf.left(end);
            buf.remove(0, end + 4);
            const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
            ++m_requests;
            m_methods.append(first.value(0));
            respond(s, first.value(0), first.value(1));
        }
    }

    void respond(QTcpSocket *s, const QByteArray &method, const QByteArray &path)
    {
        const auto it = m_routes.constFind(path);
        const StandInRoute r =
            it == m_routes.constEnd() ? StandInRoute{404, "not found", 0, false, true, "text/plain"} : *it;
        if (r.never) return;
        QPointer<QTcpSocket> sock(s);
        auto send = [sock, r, method]() {
            if (!sock) return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: " + r.contentType +
                             "\r\n" + r.extraHeaders;
            if (r.withLength) {
                out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
            } else {
                out += "Connection: close\r\n\r\n";
            }
            if (method != "HEAD") out += r.body;
            sock->write(out);
            if (!r.withLength) sock->disconnectFromHost();
        };
        if (r.delayMs > 0) {
            QTimer::singleShot(r.delayMs, this, send);
        } else {
            send();
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, StandInRoute> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_requests = 0;
    QList<QByteArray> m_methods;
};
