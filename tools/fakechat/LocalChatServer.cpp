/*
 * Plays the server side of Twitch's IRC chat for local clients. Each accepted socket gets a Conn;
 * onRead cuts its bytes into lines and handleLine answers the login commands and keeps the list of
 * joined channels, which say uses to deliver a chat message. A closed connection only has its
 * socket pointer cleared, and the Conn stays in m_conns until purge, so code walking that list
 * must check for null.
 */
#include "LocalChatServer.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace fakechat {

// State of one client. A null socket marks a closed connection awaiting purge; pending holds
// received bytes that do not yet form a whole line.
struct LocalChatServer::Conn {
    QTcpSocket *socket = nullptr;
    QByteArray pending;
    QByteArray nick;
    QList<QByteArray> channels; // lower case, without '#'
};

// Splits "login: text" at the first colon, so "Ana: see: this" gives login "ana" and text "see:
// this". Returns false, with `out` untouched, when the colon is missing or first, or the login is
// blank or contains a space. An empty text is accepted.
bool parseChatLine(const QString &line, ChatLine &out)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    const QString login = line.left(colon).trimmed().toLower();
    if (login.isEmpty() || login.contains(QLatin1Char(' '))) {
        return false;
    }
    QString text = line.mid(colon + 1);
    // Only the one space after the colon is a separator; further leading spaces belong to the
    // message.
    if (text.startsWith(QLatin1Char(' '))) {
        text.remove(0, 1);
    }
    // A chat line never carries a line break; anything after one is cut.
    text = text.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0);
    out = {login, text};
    return true;
}

LocalChatServer::LocalChatServer(QObject *parent) : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalChatServer::accept);
}

LocalChatServer::~LocalChatServer()
{
    // The signals are cut first, because abort() would otherwise run the disconnected handler,
    // which clears c->socket before the delete below.
    for (auto &c : m_conns) {
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            delete c->socket;
        }
    }
}

bool LocalChatServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 LocalChatServer::port() const
{
    return m_server->serverPort();
}

// Frees the Conn objects of closed connections. It must not run while m_conns is being walked,
// since it erases from that list.
void LocalChatServer::purge()
{
    std::erase_if(m_conns, [](const auto &c) { return c->socket == nullptr; });
}

void LocalChatServer::accept()
{
    purge();
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // Takes the socket away from the QTcpServer, its parent, so that this class alone decides
        // when it is deleted.
        s->setParent(nullptr);
        auto conn = std::make_unique<Conn>();
        conn->socket = s;
        // The Conn lives on the heap, so this pointer stays valid for the handlers when m_conns
        // grows or moves its entries.
        Conn *c = conn.get();
        m_conns.push_back(std::move(conn));
        connect(s, &QTcpSocket::readyRead, this, [this, c] { onRead(*c); });
        // Closed connections are removed later (purge), never inside a loop
        // over them: abort() reports the close at once.
        connect(s, &QTcpSocket::disconnected, this, [c] {
            c->socket->deleteLater();
            c->socket = nullptr;
        });
    }
}

void LocalChatServer::onRead(Conn &c)
{
    if (!c.socket) {
        return;
    }
    c.pending += c.socket->readAll();
    // A client that never ends a line does not grow the buffer without end.
    if (c.pending.size() > 64 * 1024 && c.pending.indexOf('\n') < 0) {
        c.socket->abort();
        return;
    }
    // Handles each complete line and keeps an unfinished one for the next read. The ending may be
    // "\r\n" or a bare "\n".
    for (qsizetype nl; (nl = c.pending.indexOf('\n')) >= 0;) {
        QByteArray line = c.pending.left(nl);
        c.pending.remove(0, nl + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        handleLine(c, line);
        // Handling a line can end the connection, which clears the socket; the remaining lines are
        // then dropped.
        if (!c.socket || c.socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
    }
}

// Covers the commands a client needs to log in, join and stay connected; other lines get no
// answer. NICK has to come before JOIN, as the join replies are built from the stored nick.
void LocalChatServer::handleLine(Conn &c, const QByteArray &line)
{
    auto send = [&c](const QByteArray &out) { c.socket->write(out + "\r\n"); };
    if (line.startsWith("CAP REQ :")) {
        // Grants whatever capabilities were asked for by echoing the list after the 9 characters
        // of "CAP REQ :".
        send(":tmi.twitch.tv CAP * ACK :" + line.mid(9));
    } else if (line.startsWith("NICK ")) {
        c.nick = line.mid(5).trimmed().toLower();
        send(":tmi.twitch.tv 001 " + c.nick + " :Welcome, GLHF!");
        send(":tmi.twitch.tv 376 " + c.nick + " :>");
    } else if (line.startsWith("PING")) {
        send("PONG" + line.mid(4));
    } else if (line.startsWith("JOIN #")) {
        const QByteArray channel = line.mid(6).trimmed().toLower();
        // A repeated JOIN is answered and signalled again but stored once, so say does not deliver
        // a message twice.
        if (!c.channels.contains(channel)) {
            c.channels.append(channel);
        }
        send(":" + c.nick + "!" + c.nick + "@" + c.nick + ".tmi.twitch.tv JOIN #" + channel);
        send(":" + c.nick + ".tmi.twitch.tv 366 " + c.nick + " #" + channel + " :End of /NAMES list");
        emit joined(QString::fromUtf8(channel), QString::fromUtf8(c.nick));
    } else if (line.startsWith("PART #")) {
        c.channels.removeAll(line.mid(6).trimmed().toLower());
    }
}

// Sends the line to each connection that joined the channel, or, when the name is empty, to every
// joined channel of every connection. Returns the number of deliveries: one client in two channels
// counts as 2 for an empty name. m_sent grows by one per line that reached anybody.
int LocalChatServer::say(const QString &channel, const ChatLine &line)
{
    purge();
    const QByteArray chan = channel.toLower().remove(QLatin1Char('#')).toUtf8();
    const QByteArray login = line.login.toLower().toUtf8();
    const QByteArray id = QByteArray::number(m_nextId++);
    // The tags and sender are the same for all receivers, so only the channel name is put in
    // between head and tail. The user-id is a hash of the login, which gives a repeated login the
    // same id.
    const QByteArray head = "@badge-info=;badges=;color=;display-name=" + login + ";emotes=;id=local-" + id +
                            ";room-id=1;tmi-sent-ts=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) +
                            ";user-id=" + QByteArray::number(qHash(login)) + " :" + login + "!" + login + "@" + login +
                            ".tmi.twitch.tv PRIVMSG #";
    const QByteArray tail = " :" + line.text.toUtf8() + "\r\n";
    int reached = 0;
    for (auto &c : m_conns) {
        if (!c->socket) {
            continue;
        }
        for (const QByteArray &joined : std::as_const(c->channels)) {
            if (chan.isEmpty() || joined == chan) {
                c->socket->write(head + joined + tail);
                ++reached;
            }
        }
    }
    if (reached > 0) {
        ++m_sent;
    }
    return reached;
}

void LocalChatServer::dropAll()
{
    // The sockets are collected first because abort() runs the disconnected handler at once, and
    // that clears the pointers in m_conns.
    QList<QTcpSocket *> sockets;
    for (auto &c : m_conns) {
        if (c->socket) {
            sockets.append(c->socket);
        }
    }
    for (QTcpSocket *s : sockets) {
        s->abort();
    }
    purge();
}

// Counts open connections, not names, so two clients with the same nick count as 2. Case and '#'
// are ignored as in say, but an empty name does not stand for all channels here.
int LocalChatServer::joinedCount(const QString &channel) const
{
    const QByteArray chan = channel.toLower().remove(QLatin1Char('#')).toUtf8();
    return static_cast<int>(std::count_if(m_conns.begin(), m_conns.end(),
                                          [&](const auto &c) { return c->socket && c->channels.contains(chan); }));
}

} // namespace fakechat
