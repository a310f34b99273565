/*
 * Translates between the chat types and the JSON of a chat-completions server, and classifies
 * failures. encodeRequest() produces the body to post; decodeReply() checks an answer step by step
 * and returns at the first fault with an error code and, for most faults, a short detail.
 * isTransient() then tells the caller whether another attempt makes sense. The size limits all
 * derive from the request's token limit, and no function keeps state between calls.
 */
#include "ChatTypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace engine::ai {

QString roleName(ChatMessage::Role role)
{
    switch (role) {
    case ChatMessage::Role::System:
        return QStringLiteral("system");
    case ChatMessage::Role::User:
        return QStringLiteral("user");
    case ChatMessage::Role::Assistant:
        return QStringLiteral("assistant");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new role is not handled.
    return QStringLiteral("user");
}

// Compares against roleName(), so both directions share one set of names. The match is exact and
// case-sensitive, and *role is left untouched when it fails.
bool roleFromName(const QString &name, ChatMessage::Role *role)
{
    for (auto r : {ChatMessage::Role::System, ChatMessage::Role::User, ChatMessage::Role::Assistant}) {
        if (name == roleName(r)) {
            *role = r;
            return true;
        }
    }
    return false;
}

QByteArray encodeRequest(const ChatRequest &request)
{
    QJsonArray messages;
    for (const ChatMessage &m : request.messages) {
        messages.append(
            QJsonObject{{QStringLiteral("role"), roleName(m.role)}, {QStringLiteral("content"), m.content}});
    }
    const QJsonObject body{{QStringLiteral("model"), request.model},
                           {QStringLiteral("messages"), messages},
                           {QStringLiteral("temperature"), request.temperature},
                           {QStringLiteral("max_tokens"), request.maxTokens}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Returns string literals, which the caller must not free. The client reads them as Latin-1, so
// new texts have to stay within that.
const char *describe(ChatError error)
{
    switch (error) {
    case ChatError::None:
        return "ok";
    case ChatError::NotConfigured:
        return "no AI server configured";
    case ChatError::NoNetwork:
        return "AI server unreachable";
    case ChatError::Timeout:
        return "AI request timed out";
    case ChatError::Unauthorized:
        return "AI server refused the key";
    case ChatError::RateLimited:
        return "AI server rate limit";
    case ChatError::ServerError:
        return "AI server error";
    case ChatError::HttpError:
        return "AI request refused";
    case ChatError::Malformed:
        return "AI reply malformed";
    case ChatError::NoChoices:
        return "AI reply without choices";
    case ChatError::CutOff:
        return "AI reply cut off";
    case ChatError::Oversized:
        return "AI reply too large";
    }
    return "unknown";
}

// True where the same request may succeed later, which includes broken or empty replies. A new
// error code falls under the default and is not retried until it is listed here.
bool isTransient(ChatError error)
{
    switch (error) {
    case ChatError::NoNetwork:
    case ChatError::Timeout:
    case ChatError::RateLimited:
    case ChatError::ServerError:
    case ChatError::Malformed:
    case ChatError::NoChoices:
    case ChatError::CutOff:
        return true;
    default:
        return false;
    }
}

// In characters: 100 tokens allow 100 * 24 + 256 = 2656. Zero or negative limits still leave 256.
int maxContentLength(int maxTokens)
{
    // No tokenizer in use makes tokens longer than this on average.
    return std::max(0, maxTokens) * 24 + 256;
}

// For 100 tokens: 2656 * 6 + 16384 = 32320 bytes. The client also uses this limit to stop a
// download early.
qint64 maxBodyBytes(int maxTokens)
{
    // Room for every character escaped as \uXXXX plus the envelope.
    return qint64(maxContentLength(maxTokens)) * 6 + 16 * 1024;
}

ChatResult decodeReply(const QByteArray &body, int maxTokens)
{
    ChatResult r;
    // Tested before parsing, so an oversized body costs no parse.
    if (body.size() > maxBodyBytes(maxTokens)) {
        r.error = ChatError::Oversized;
        r.detail = QStringLiteral("body of %1 bytes").arg(body.size());
        return r;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        r.error = ChatError::Malformed;
        r.detail = perr.error != QJsonParseError::NoError ? perr.errorString() : QStringLiteral("not an object");
        return r;
    }
    const QJsonObject root = doc.object();
    const QJsonValue choicesValue = root.value(QStringLiteral("choices"));
    // A missing or null list goes on to NoChoices below; only a value of another type is
    // malformed.
    if (!choicesValue.isUndefined() && !choicesValue.isNull() && !choicesValue.isArray()) {
        r.error = ChatError::Malformed;
        r.detail = QStringLiteral("choices is not an array");
        return r;
    }
    const QJsonArray choices = choicesValue.toArray();
    if (choices.isEmpty()) {
        r.error = ChatError::NoChoices;
        return r;
    }
    // Only the first choice is used. Wrong types turn into empty objects or undefined values here,
    // so the one check below catches them all, null content included.
    const QJsonObject first = choices.first().toObject();
    const QJsonValue message = first.value(QStringLiteral("message"));
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!message.isObject() || !content.isString()) {
        r.error = ChatError::Malformed;
        r.detail = QStringLiteral("first choice has no message content");
        return r;
    }
    // Without usage data both counts are 0, so the token test below passes and only the text
    // length limits the reply.
    const QJsonObject usage = root.value(QStringLiteral("usage")).toObject();
    r.promptTokens = usage.value(QStringLiteral("prompt_tokens")).toInt();
    r.completionTokens = usage.value(QStringLiteral("completion_tokens")).toInt();
    const QString text = content.toString();
    if (text.size() > maxContentLength(maxTokens) || (maxTokens > 0 && r.completionTokens > maxTokens)) {
        r.error = ChatError::Oversized;
        r.detail = QStringLiteral("%1 characters, %2 tokens").arg(text.size()).arg(r.completionTokens);
        return r;
    }
    r.message = {ChatMessage::Role::Assistant, text};
    // "length" means the server stopped at the token limit. The partial text is still returned as
    // a success, with this flag set.
    r.truncated = first.value(QStringLiteral("finish_reason")).toString() == QLatin1String("length");
    return r;
}

// Accepts an error object with a message or a plain string under "error". Other bodies, including
// ones that are not JSON, give an empty text. The cut at 200 characters keeps log lines short.
QString errorMessageOf(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue e = doc.object().value(QStringLiteral("error"));
    QString text = e.isObject() ? e.toObject().value(QStringLiteral("message")).toString() : e.toString();
    return text.left(200);
}

// Returns the seconds to wait, or -1 when the header is absent or unusable: "120" gives 120, "-5"
// gives -1. The current time is a parameter, so the result depends on the arguments alone.
double parseRetryAfter(const QByteArray &value, qint64 nowUtcSecs)
{
    const QByteArray v = value.trimmed();
    if (v.isEmpty()) {
        return -1.0;
    }
    bool ok = false;
    const double secs = v.toDouble(&ok);
    if (ok) {
        return secs >= 0.0 ? secs : -1.0;
    }
    // An HTTP date ("Thu, 01 Jan 1970 00:00:00 GMT").
    QString date = QString::fromLatin1(v);
    // Qt's RFC 2822 parser expects a numeric offset, so the zone name is replaced by the equal
    // +0000.
    if (date.endsWith(QLatin1String(" GMT"))) {
        date.chop(4);
        date += QLatin1String(" +0000");
    }
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid()) {
        return -1.0;
    }
    // A date 30 seconds ahead gives 30; one already past gives 0, not the -1 that stands for no
    // header.
    return std::max<double>(0.0, static_cast<double>(at.toSecsSinceEpoch() - nowUtcSecs));
}

} // namespace engine::ai
