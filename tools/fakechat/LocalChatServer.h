#pragma once

// A local stand-in for the chat service: the IRC dialect the chat client
// speaks (CAP, NICK/PASS, 001 welcome, JOIN, PING/PONG, tagged PRIVMSG) on a
// plain TCP port, so a game can be tried with no internet. Chat lines come
// from say() (a file replayed at a rate by the tool, or a test or benchmark).

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace fakechat {

struct ChatLine {
    QString login; // lower-cased on the wire, as the service sends it
    QString text;
};

// "login: text" (the replay file's format). Blank lines and lines without a
// login give nothing.
bool parseChatLine(const QString &line, ChatLine &out);

class LocalChatServer : public QObject {
    Q_OBJECT

public:
    explicit LocalChatServer(QObject *parent = nullptr);
    ~LocalChatServer() override;

    // Port 0 picks a free one; port() tells which.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;

    // Sends one chat message to every connection that joined `channel`
    // (without '#', any case; empty: every joined channel). Returns how many
    // deliveries it made.
    int say(const QString &channel, const ChatLine &line);
    // Drops every connection at once (a client then reconnects by itself).
    void dropAll();

    int joinedCount(const QString &channel) const;
    qint64 sentMessages() const { return m_sent; }

signals:
    void joined(const QString &channel, const QString &nick);

private:
    struct Conn;
    void accept();
    void purge();
    void onRead(Conn &c);
    void handleLine(Conn &c, const QByteArray &line);

    std::unique_ptr<QTcpServer> m_server;
    std::vector<std::unique_ptr<Conn>> m_conns;
    qint64 m_sent = 0;
    quint64 m_nextId = 1;
};

} // namespace fakechat
