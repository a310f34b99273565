/*
 * Serves HTTP on the loopback address with canned or generated chat completions. Bytes gather per
 * socket in m_buffers until onReadable can cut out a whole request; handle then logs it in
 * m_requests, checks body and key, and picks a reply. That reply either waits in m_held for
 * release or goes through answer, which applies the delay, to sendNow, which builds the JSON and
 * counts tokens. Log entries are not removed, so an index into m_requests stays good for held and
 * delayed replies. The helpers at the top judge the request body and read language and theme from
 * its system prompt.
 */
#include "FakeChatServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A status outside the list still gets a placeholder phrase, so a scripted reply can use a number
// that is not named here.
QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Wraps the text as {"error":{"message":...,"type":...}}, the one shape used for rejected requests
// and scripted failures alike.
QByteArray errorBody(const QString &message, const QString &type)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message},
                                                                           {QStringLiteral("type"), type}}}})
        .toJson(QJsonDocument::Compact);
}

// Returns the first problem found, or an empty string when the body passes; handle stores that
// string as Request::problem, where empty means accepted. Later faults in the same body stay
// unreported.
QString checkBody(const QJsonObject &body)
{
    static const QStringList allowed{QStringLiteral("model"), QStringLiteral("messages"), QStringLiteral("temperature"),
                                     QStringLiteral("max_tokens")};
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!allowed.contains(it.key())) {
            return QStringLiteral("unexpected member ") + it.key();
        }
    }
    if (!body.value(QStringLiteral("model")).isString() || body.value(QStringLiteral("model")).toString().isEmpty()) {
        return QStringLiteral("model missing");
    }
    // Both ends of the range are allowed, so 0 and 2 pass. A missing member is not a double and
    // fails the first test.
    const QJsonValue t = body.value(QStringLiteral("temperature"));
    if (!t.isDouble() || t.toDouble() < 0.0 || t.toDouble() > 2.0) {
        return QStringLiteral("temperature missing or out of range");
    }
    const QJsonValue mt = body.value(QStringLiteral("max_tokens"));
    // toInt() gives 0 for a number that is not whole or does not fit an int, so 10.5 is compared
    // with 0 and rejected, while 10.0 equals 10 and passes.
    if (!mt.isDouble() || mt.toDouble() != static_cast<double>(mt.toInt()) || mt.toInt() <= 0) {
        return QStringLiteral("max_tokens missing or not a positive integer");
    }
    const QJsonValue msgs = body.value(QStringLiteral("messages"));
    if (!msgs.isArray() || msgs.toArray().isEmpty()) {
        return QStringLiteral("messages missing or empty");
    }
    for (const QJsonValue &m : msgs.toArray()) {
        const QJsonObject o = m.toObject();
        const QString role = o.value(QStringLiteral("role")).toString();
        if (role != QLatin1String("system") && role != QLatin1String("user") && role != QLatin1String("assistant")) {
            return QStringLiteral("message with role '") + role + QStringLiteral("'");
        }
        if (!o.value(QStringLiteral("content")).isString()) {
            return QStringLiteral("message without text content");
        }
        // Role and content are both known to be present by now, so a size other than 2 can only
        // mean additional members.
        if (o.size() != 2) {
            return QStringLiteral("message with extra members");
        }
    }
    return {};
}

// Takes the first message with the system role; without one the result is empty, which leads the
// generators to English text and the theme "?".
QString systemPrompt(const QJsonObject &body)
{
    for (const QJsonValue &m : body.value(QStringLiteral("messages")).toArray()) {
        if (m.toObject().value(QStringLiteral("role")).toString() == QLatin1String("system")) {
            return m.toObject().value(QStringLiteral("content")).toString();
        }
    }
    return {};
}

// A case-sensitive substring test: one of these words anywhere in the prompt is enough to choose
// Portuguese.
bool portuguese(const QString &prompt)
{
    return prompt.contains(QStringLiteral("português")) || prompt.contains(QStringLiteral("Você")) ||
           prompt.contains(QStringLiteral("tema"));
}

QString themeOf(const QString &prompt)
{
    // The question prompts end with the theme after a colon.
    const qsizetype colon = prompt.lastIndexOf(QStringLiteral(": "));
    // The last ": " counts only when fewer than 60 characters remain from the colon on, which
    // leaves up to 57 for the theme. "Theme: Beach" has its colon at 5 and size 12, so 7 remain
    // and the result is "Beach". A longer tail is taken for ordinary prose and goes to the pattern
    // below.
    if (colon >= 0 && prompt.size() - colon < 60) {
        return prompt.mid(colon + 2).trimmed();
    }
    // Finds a theme in the middle of a prompt: up to 40 characters between a colon and the next
    // full stop, so "theme: Travel. Write ten" followed by a long text gives "Travel".
    static const QRegularExpression near(QStringLiteral("(?:tema|theme)[^:]*:\\s*([^.]{1,40})\\."));
    const QRegularExpressionMatch m = near.match(prompt);
    return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("?");
}

} // namespace

FakeChatServer::FakeChatServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            // The buffer starts empty with the connection and is dropped when it closes, together
            // with the socket, so the hash holds entries for open connections.
            m_buffers.insert(s, {});
            connect(s, &QTcpSocket::readyRead, this, [this, s]() { onReadable(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s]() {
                m_buffers.remove(s);
                s->deleteLater();
            });
        }
    });
}

FakeChatServer::~FakeChatServer() = default;

// Port 0 lets the system choose a free port; port() and baseUrl() give the real number only once
// this has succeeded.
bool FakeChatServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeChatServer::port() const
{
    return m_server->serverPort();
}

QString FakeChatServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(port());
}

// The number in each line is the zero-based position in requests(), accepted requests included, so
// a bad third request reads "request 2: ...".
QStringList FakeChatServer::violations() const
{
    QStringList out;
    for (int i = 0; i < m_requests.size(); ++i) {
        if (!m_requests[i].problem.isEmpty()) {
            out << QStringLiteral("request %1: %2").arg(i).arg(m_requests[i].problem);
        }
    }
    return out;
}

// Only replies that carry a completion have counts. Rejected requests, scripted errors and
// requests still held add 0.
int FakeChatServer::totalPromptTokens() const
{
    int n = 0;
    for (const Request &r : m_requests) {
        n += r.promptTokens;
    }
    return n;
}

int FakeChatServer::totalCompletionTokens() const
{
    int n = 0;
    for (const Request &r : m_requests) {
        n += r.completionTokens;
    }
    return n;
}

// A read may bring part of a request or several at once. The loop handles each complete one and
// leaves the remainder in the buffer for the next readyRead.
void FakeChatServer::onReadable(QTcpSocket *socket)
{
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    for (;;) {
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        // Splitting at '\n' leaves a '\r' on the lines, which the trimmed() calls remove. Header
        // names are lowered because HTTP treats them without regard to case, and handle looks them
        // up in lower case; a repeated header keeps its last value.
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        QMap<QByteArray, QByteArray> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        // Without a Content-Length the body counts as empty. The 4 in the sums below is the blank
        // line's "\r\n\r\n", which indexOf found at `end`.
        const qsizetype length = headers.value("content-length", "0").toLongLong();
        if (buf.size() < end + 4 + length) {
            return;
        }
        const QByteArray body = buf.mid(end + 4, length);
        // The request leaves the buffer before it is handled, so the next pass starts at the first
        // byte of the following request.
        buf.remove(0, end + 4 + length);
        handle(socket, first.value(0), first.value(1), headers, body);
    }
}

// Checks run in a fixed order: form first (400), then the key (401), then the script. A rejected
// request is answered without the delay and uses up no scripted reply, so a test's script stays in
// step with its valid requests.
void FakeChatServer::handle(QTcpSocket *socket, const QByteArray &method, const QByteArray &path,
                            const QMap<QByteArray, QByteArray> &headers, const QByteArray &body)
{
    Request req;
    req.method = method;
    req.path = path;
    req.authorization = headers.value("authorization");
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &perr);
    req.body = doc.object();
    if (method != "POST" || !path.endsWith("/chat/completions")) {
        req.problem = QStringLiteral("not a POST to .../chat/completions");
    } else if (!headers.value("content-type").startsWith("application/json")) {
        req.problem = QStringLiteral("content type is not JSON");
    } else if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        req.problem = QStringLiteral("body is not a JSON object");
    } else {
        req.problem = checkBody(req.body);
    }
    // Logged before any answer, so rejected requests show up in requests() and violations() too.
    // The index taken here lets a later answer find the body and store its token counts.
    m_requests.append(req);
    const int index = static_cast<int>(m_requests.size()) - 1;
    if (!req.problem.isEmpty()) {
        writeResponse(socket, 400, errorBody(req.problem, QStringLiteral("invalid_request_error")));
        return;
    }
    // An empty m_key turns the check off. Otherwise the whole header value must match, including
    // the "Bearer " prefix, whose 7 characters are cut off below.
    if (!m_key.isEmpty() && req.authorization != "Bearer " + m_key.toUtf8()) {
        // Like the real services: the key, partly masked, in the message.
        const QString given = QString::fromUtf8(req.authorization.mid(7));
        writeResponse(
            socket, 401,
            errorBody(QStringLiteral("Incorrect API key provided: %1***%2.").arg(given.left(8), given.right(4)),
                      QStringLiteral("invalid_request_error")));
        return;
    }
    // A reply scripted for this exact max_tokens goes first, then the head of the general script,
    // then a default Reply, whose kind is Generate. Each scripted reply is used once.
    QList<Reply> &byTokens = m_scriptByTokens[req.body.value(QStringLiteral("max_tokens")).toInt()];
    Reply reply = !byTokens.isEmpty() ? byTokens.takeFirst() : m_script.isEmpty() ? Reply{} : m_script.takeFirst();
    if (reply.kind == Reply::Kind::Hold) {
        m_held.append({socket, index, reply});
        return;
    }
    answer(socket, index, reply);
}

// An index out of range gives an empty object. Like release, it counts among the requests held
// now, not among all requests.
QJsonObject FakeChatServer::heldBody(int i) const
{
    return i >= 0 && i < m_held.size() ? m_requests[m_held[i].requestIndex].body : QJsonObject();
}

// Returns false only for an index out of range; a client that has gone away meanwhile still counts
// as released, with nothing sent. Later held requests move down by one, so releasing 0 twice
// answers the first two in order. The answer goes out at once, without the delay.
bool FakeChatServer::release(int i)
{
    if (i < 0 || i >= m_held.size()) {
        return false;
    }
    Held h = m_held.takeAt(i);
    // The kind Hold is replaced by what the reply stands for: its own content when it has any,
    // otherwise generated text.
    h.reply.kind = h.reply.content.isEmpty() ? Reply::Kind::Generate : Reply::Kind::Content;
    if (h.socket) {
        sendNow(h.socket, h.requestIndex, h.reply);
    }
    return true;
}

// A positive delay in the reply overrides the server's; with neither set the answer is sent within
// this call.
void FakeChatServer::answer(QTcpSocket *socket, int index, const Reply &reply)
{
    const int delay = reply.delayMs > 0 ? reply.delayMs : m_delayMs;
    if (delay <= 0) {
        sendNow(socket, index, reply);
        return;
    }
    // The socket may be deleted while the timer runs, which leaves the QPointer null and drops the
    // answer. Passing `this` as context cancels the call if the server itself is destroyed.
    QPointer<QTcpSocket> s(socket);
    QTimer::singleShot(delay, this, [this, s, index, reply]() {
        if (s) {
            sendNow(s, index, reply);
        }
    });
}

// Status, NoChoices and BadJson are written and return early, leaving the token counts at 0. The
// other kinds settle on a content text, share one completion object and differ only in how it is
// sent.
void FakeChatServer::sendNow(QTcpSocket *socket, int index, const Reply &reply)
{
    Request &req = m_requests[index];
    switch (reply.kind) {
    case Reply::Kind::Status: {
        QByteArray extra;
        if (!reply.retryAfter.isEmpty()) {
            extra = "Retry-After: " + reply.retryAfter + "\r\n";
        }
        writeResponse(socket, reply.status,
                      errorBody(QStringLiteral("scripted failure"), QStringLiteral("server_error")), extra);
        return;
    }
    case Reply::Kind::NoChoices:
        writeResponse(socket, 200, R"({"id":"x","object":"chat.completion","choices":[]})");
        return;
    case Reply::Kind::BadJson:
        writeResponse(socket, 200, "{\"choices\": [ {\"message\": ");
        return;
    default:
        break;
    }
    QString content = reply.content;
    if (reply.kind == Reply::Kind::Generate || (reply.kind == Reply::Kind::Hold && content.isEmpty())) {
        const int maxTokens = req.body.value(QStringLiteral("max_tokens")).toInt();
        // max_tokens alone tells the two uses apart: 500 or less asks for a description, more for
        // cards. m_serial moves on only for cards, so each list continues the numbering of the one
        // before.
        content = maxTokens <= 500 ? generateDescription(req.body) : generateQuestions(req.body, m_serial++);
    } else if (reply.kind == Reply::Kind::Oversized) {
        // 200 letters per allowed token: max_tokens 100 gives 20000 letters, which estimateTokens
        // counts as 5000 tokens, fifty times the limit.
        content = QString(req.body.value(QStringLiteral("max_tokens")).toInt() * 200, QLatin1Char('a'));
    }
    int prompt = 0;
    for (const QJsonValue &m : req.body.value(QStringLiteral("messages")).toArray()) {
        // Each message costs 4 tokens on top of its text, counted as a quarter of its length
        // rounded up: 10 characters make 3, so 7 in all.
        prompt += 4 + estimateTokens(m.toObject().value(QStringLiteral("content")).toString());
    }
    req.promptTokens = prompt;
    req.completionTokens = estimateTokens(content);
    const QJsonObject out{
        {QStringLiteral("id"), QStringLiteral("chatcmpl-fake-%1").arg(index)},
        {QStringLiteral("object"), QStringLiteral("chat.completion")},
        {QStringLiteral("model"), req.body.value(QStringLiteral("model"))},
        {QStringLiteral("choices"),
         QJsonArray{
             QJsonObject{{QStringLiteral("index"), 0},
                         {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                 {QStringLiteral("content"), content}}},
                         {QStringLiteral("finish_reason"), reply.finishReason}}}},
        {QStringLiteral("usage"), QJsonObject{{QStringLiteral("prompt_tokens"), prompt},
                                              {QStringLiteral("completion_tokens"), req.completionTokens},
                                              {QStringLiteral("total_tokens"), prompt + req.completionTokens}}}};
    const QByteArray body = QJsonDocument(out).toJson(QJsonDocument::Compact);
    if (reply.kind == Reply::Kind::CutOff) {
        // Content-Length names the full size while half the bytes follow, so the client sees the
        // connection close in the middle of the body.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    writeResponse(socket, 200, body);
}

// extraHeaders must be empty or end each header with "\r\n", because the blank line that closes
// the header block follows directly. The connection stays open, and Content-Length tells the
// client where the body ends.
void FakeChatServer::writeResponse(QTcpSocket *socket, int status, const QByteArray &body,
                                   const QByteArray &extraHeaders)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + statusText(status) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                  extraHeaders + "\r\n" + body);
}

// The text is fixed for each language apart from the theme, so equal prompts give equal
// descriptions.
QString FakeChatServer::generateDescription(const QJsonObject &body)
{
    const QString prompt = systemPrompt(body);
    const QString theme = themeOf(prompt);
    if (portuguese(prompt)) {
        return QStringLiteral("Uma rodada inteira sobre %1, com situações que todo mundo já viveu ou finge que "
                              "nunca viveu. Prepare-se para confissões inesperadas, risadas nervosas e histórias "
                              "que ninguém imaginava ouvir hoje.")
            .arg(theme);
    }
    return QStringLiteral("A whole round about %1, full of moments everyone has lived through or pretends they "
                          "never did. Expect unexpected confessions, nervous laughter and stories nobody thought "
                          "they would hear tonight.")
        .arg(theme);
}

// Builds an introductory line and ten numbered cards. The system prompt decides between four sets
// of prefix and templates, by language and by whether it speaks of "most likely"; the same body
// and serial give the same text.
QString FakeChatServer::generateQuestions(const QJsonObject &body, int serial)
{
    const QString prompt = systemPrompt(body);
    const QString theme = themeOf(prompt);
    const bool prt = portuguese(prompt);
    const bool mlt = prompt.contains(QStringLiteral("mais provável")) || prompt.contains(QStringLiteral("most likely"));
    QString prefix;
    QStringList templates;
    if (mlt && prt) {
        prefix = QStringLiteral("Quem é mais provável de ");
        templates = {QStringLiteral("passar vergonha por causa de %1"), QStringLiteral("gastar demais com %1"),
                     QStringLiteral("mentir sobre %1 para impressionar"), QStringLiteral("virar especialista em %1"),
                     QStringLiteral("esquecer tudo sobre %1 na hora H")};
    } else if (mlt) {
        prefix = QStringLiteral("Who is most likely to ");
        templates = {QStringLiteral("get embarrassed because of %1"), QStringLiteral("spend too much on %1"),
                     QStringLiteral("lie about %1 to impress someone"), QStringLiteral("become an expert in %1"),
                     QStringLiteral("forget everything about %1 at the worst moment")};
    } else if (prt) {
        prefix = QStringLiteral("Eu nunca ");
        templates = {QStringLiteral("passei vergonha por causa de %1"), QStringLiteral("gastei demais com %1"),
                     QStringLiteral("menti sobre %1 para impressionar alguém"),
                     QStringLiteral("fingi entender tudo de %1"), QStringLiteral("sonhei com %1")};
    } else {
        prefix = QStringLiteral("Never have I ever ");
        templates = {QStringLiteral("been embarrassed because of %1"), QStringLiteral("spent too much on %1"),
                     QStringLiteral("lied about %1 to impress someone"),
                     QStringLiteral("pretended to know all about %1"), QStringLiteral("dreamed about %1")};
    }
    const QString end = mlt ? QStringLiteral("?") : QStringLiteral(".");
    QString out = prt ? QStringLiteral("Aqui estão as cartas:\n\n") : QStringLiteral("Here are the cards:\n\n");
    for (int i = 0; i < 10; ++i) {
        // Numbers cards across replies. Serial 2 and i 3 give n = 23, so template 23 % 5 = 3 is
        // used and the line starts with "4." and ends with "(24)". Five templates serve ten cards,
        // and that number in brackets keeps the repeats distinct.
        const int n = serial * 10 + i;
        out += QStringLiteral("%1. %2%3 (%4)%5\n")
                   .arg(i + 1)
                   .arg(prefix, templates[n % templates.size()].arg(theme))
                   .arg(n + 1)
                   .arg(end);
    }
    return out;
}
