#pragma once

// What travels to and from an OpenAI-compatible chat-completion endpoint,
// and the reading and writing of its JSON. No I/O here.

#include <QByteArray>
#include <QList>
#include <QString>

namespace engine::ai {

// One message of a conversation.
struct ChatMessage {
    enum class Role { System, User, Assistant };
    Role role = Role::User;
    QString content;

    bool operator==(const ChatMessage &) const = default;
};
using Conversation = QList<ChatMessage>;

// "system", "user", "assistant".
QString roleName(ChatMessage::Role role);
// The role of a name; false for any other name.
bool roleFromName(const QString &name, ChatMessage::Role *role);

struct ChatRequest {
    QString model;
    double temperature = 1.0;
    int maxTokens = 256;
    Conversation messages;
};

// The request body: model, messages, temperature, max_tokens and nothing
// else.
QByteArray encodeRequest(const ChatRequest &request);

// Why a request gave no usable reply.
enum class ChatError {
    None,
    NotConfigured, // no server address
    NoNetwork,     // could not reach the server (refused, unknown host, no route)
    Timeout,       // no complete reply within the time limit
    Unauthorized,  // 401 or 403: the key is missing or wrong
    RateLimited,   // 429, possibly with a Retry-After
    ServerError,   // 5xx
    HttpError,     // any other non-2xx status
    Malformed,     // the body is not the reply JSON
    NoChoices,     // a reply without any choice
    CutOff,        // the connection ended in the middle of the body
    Oversized,     // larger than the asked maximum of tokens could make
};
const char *describe(ChatError error);
// Worth asking again (the same request may well succeed later).
bool isTransient(ChatError error);

struct ChatResult {
    ChatError error = ChatError::None;
    int httpStatus = 0;
    // Seconds the server asked us to wait (429), or -1 when it did not say.
    double retryAfterSeconds = -1.0;
    // A short reason for the developer log; never holds the key.
    QString detail;
    // The first choice's message (role assistant) on success.
    ChatMessage message;
    // The model stopped at the maximum of tokens: the last line of the
    // content may be unfinished.
    bool truncated = false;
    int promptTokens = 0;
    int completionTokens = 0;
    // Attempts made, retries included.
    int attempts = 0;

    bool ok() const { return error == ChatError::None; }
};

// The largest reply content (in UTF-16 units) that maxTokens tokens can
// plausibly produce; longer content is refused as Oversized.
int maxContentLength(int maxTokens);
// The largest reply body accepted before the download is cut.
qint64 maxBodyBytes(int maxTokens);

// Reads a 2xx reply body. Sets error to Malformed, NoChoices or Oversized,
// or fills message, truncated and the token counts.
ChatResult decodeReply(const QByteArray &body, int maxTokens);
// The "error.message" of an error body, if any (for the log).
QString errorMessageOf(const QByteArray &body);

// Retry-After: delay seconds or an HTTP date, relative to nowUtcSecs.
// -1 when absent or unreadable.
double parseRetryAfter(const QByteArray &value, qint64 nowUtcSecs);

} // namespace engine::ai
