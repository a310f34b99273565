#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A chat-completion server for tests and local play. It listens on
// 127.0.0.1, checks each POST .../chat/completions body (model, messages
// with known roles and text contents, temperature, max_tokens, nothing
// else) and answers with the next scripted reply, or, when the script is
// empty, with generated content: a description for max_tokens up to 500,
// else ten numbered cards in the prompt's language and game shape.
class FakeChatServer : public QObject {
    Q_OBJECT

public:
    struct Reply {
        enum class Kind {
            Generate,  // generated content as above
            Content,   // `content` as the first choice
            Status,    // `status` with an error body (and Retry-After when set)
            NoChoices, // a 200 reply with an empty choices list
            BadJson,   // a 200 reply that is not JSON
            CutOff,    // announces the whole body, sends half and closes
            Oversized, // a body far larger than max_tokens allows
            Hold,      // no answer until release() (then generated or `content`)
        };
        Kind kind = Kind::Generate;
        QString content;
        int status = 200;
        QByteArray retryAfter;
        int delayMs = 0;
        QString finishReason = QStringLiteral("stop");

        static Reply text(const QString &c, const QString &finish = QStringLiteral("stop"))
        {
            Reply r;
            r.kind = Kind::Content;
            r.content = c;
            r.finishReason = finish;
            return r;
        }
        static Reply error(int status, QByteArray retryAfter = {})
        {
            Reply r;
            r.kind = Kind::Status;
            r.status = status;
            r.retryAfter = std::move(retryAfter);
            return r;
        }
        static Reply of(Kind k)
        {
            Reply r;
            r.kind = k;
            return r;
        }
        static Reply held(const QString &c = {})
        {
            Reply r;
            r.kind = Kind::Hold;
            r.content = c;
            return r;
        }
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray authorization;
        QJsonObject body;
        // Empty when the request met every check.
        QString problem;
        int promptTokens = 0;
        int completionTokens = 0;
    };

    explicit FakeChatServer(QObject *parent = nullptr);
    ~FakeChatServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>/v1"
    QString baseUrl() const;

    // Requests without "Authorization: Bearer <key>" get 401.
    void setRequiredKey(const QString &key) { m_key = key; }
    // Every answer waits this long (a slow server).
    void setDelayMs(int ms) { m_delayMs = ms; }

    void script(Reply reply) { m_script.append(std::move(reply)); }
    void script(std::initializer_list<Reply> replies)
    {
        for (const Reply &r : replies) {
            m_script.append(r);
        }
    }
    // Replies for requests asking for exactly maxTokens, taken before the
    // general script (two parallel requests arrive in any order).
    void scriptFor(int maxTokens, Reply reply) { m_scriptByTokens[maxTokens].append(std::move(reply)); }
    int scriptLeft() const { return static_cast<int>(m_script.size()); }

    // Held requests, in arrival order; release(i) answers the i-th still held.
    int heldCount() const { return static_cast<int>(m_held.size()); }
    bool release(int index);
    // The body of the i-th request still held.
    QJsonObject heldBody(int index) const;

    const QList<Request> &requests() const { return m_requests; }
    int requestCount() const { return static_cast<int>(m_requests.size()); }
    // The problems found in request bodies, one line each.
    QStringList violations() const;
    int totalPromptTokens() const;
    int totalCompletionTokens() const;

    // Generated content (also used by the program).
    static QString generateQuestions(const QJsonObject &body, int serial);
    static QString generateDescription(const QJsonObject &body);
    static int estimateTokens(const QString &text) { return (static_cast<int>(text.size()) + 3) / 4; }

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        int requestIndex;
        Reply reply;
    };

    void onReadable(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &method, const QByteArray &path,
                const QMap<QByteArray, QByteArray> &headers, const QByteArray &body);
    void answer(QTcpSocket *socket, int requestIndex, const Reply &reply);
    void sendNow(QTcpSocket *socket, int requestIndex, const Reply &reply);
    static void writeResponse(QTcpSocket *socket, int status, const QByteArray &body,
                              const QByteArray &extraHeaders = {});

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Reply> m_script;
    QHash<int, QList<Reply>> m_scriptByTokens;
    QList<Held> m_held;
    QList<Request> m_requests;
    QString m_key;
    int m_delayMs = 0;
    int m_serial = 0;
};
