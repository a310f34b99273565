/*
 * Runs each chat request as a chain of HTTP attempts that share one Call record. send() stores the
 * record in m_calls and starts the first attempt; the finished handler sorts the outcome into a
 * ChatResult; finishAttempt() then either passes it to deliver() or sets a timer for the next
 * attempt. The network and retry handlers hold the record weakly, so taking it out of m_calls ends
 * the chain. No locks are taken, so the client has to be used from the thread it lives in.
 */
#include "ChatCompletionClient.h"

#include "engine/core/Log.h"
#include "engine/net/TlsTrust.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace engine::ai {

// The state of one send() across all its attempts. The settings are a snapshot, so a retry uses
// the same address and key as the first attempt. The timer is the time limit while an attempt runs
// and the backoff wait between attempts.
struct ChatCompletionClient::Call {
    quint64 id = 0;
    ChatRequest request;
    QByteArray body;
    RetryPolicy policy;
    Callback done;
    AiSettings settings;
    QElapsedTimer clock;
    int attempts = 0;
    bool cancelled = false;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> timer;
};

ChatCompletionClient::ChatCompletionClient(QNetworkAccessManager *network, SettingsSource settings, Poster poster,
                                           Log *log, QObject *parent)
    : QObject(parent), m_network(network), m_settings(std::move(settings)), m_poster(std::move(poster)), m_log(log)
{
}

// The flag is cleared first because closures already given to the poster may run after the client
// is gone; they hold their own reference to the flag and test it before touching a member.
ChatCompletionClient::~ChatCompletionClient()
{
    *m_alive = false;
    cancelAll();
}

// Ids count up from 1. Without a poster, a call that is not configured runs its callback before
// send() returns, so the caller does not have the id yet.
quint64 ChatCompletionClient::send(ChatRequest request, RetryPolicy policy, Callback done)
{
    auto call = std::make_shared<Call>();
    call->id = ++m_next;
    call->settings = m_settings ? m_settings() : AiSettings{};
    // The model must be settled before encoding: the body is built once and posted again unchanged
    // on each retry.
    if (!call->settings.model.isEmpty()) {
        request.model = call->settings.model;
    }
    call->request = std::move(request);
    call->body = encodeRequest(call->request);
    call->policy = policy;
    call->done = std::move(done);
    // Started once per call, so totalMs covers all attempts and the waits between them.
    call->clock.start();
    m_calls.insert(call->id, call);
    ++m_callsSent;
    if (!call->settings.configured() || !m_network) {
        ChatResult r;
        r.error = ChatError::NotConfigured;
        deliver(call, r);
        return call->id;
    }
    startAttempt(call);
    return call->id;
}

// Drops the call without running its callback. An id that is unknown or already delivered does
// nothing.
void ChatCompletionClient::cancel(quint64 id)
{
    const auto it = m_calls.find(id);
    if (it == m_calls.end()) {
        return;
    }
    std::shared_ptr<Call> call = *it;
    m_calls.erase(it);
    call->cancelled = true;
    if (call->timer) {
        call->timer->stop();
        call->timer->deleteLater();
    }
    if (call->reply) {
        // abort() emits finished() at once, so the handler is disconnected beforehand. That
        // handler would have scheduled the deletion, which is why it is done here.
        QNetworkReply *r = call->reply;
        call->reply.clear();
        r->disconnect(this);
        if (!r->isFinished()) {
            r->abort();
        }
        r->deleteLater();
    }
}

void ChatCompletionClient::cancelAll()
{
    // The ids are copied because cancel() erases from m_calls during the loop.
    const QList<quint64> ids = m_calls.keys();
    for (quint64 id : ids) {
        cancel(id);
    }
}

// The length check also keeps out an empty key, for which replace() would insert the mark
// throughout the text.
QString ChatCompletionClient::redact(QString text, const QString &key) const
{
    if (key.size() >= 4) {
        text.replace(key, QStringLiteral("[key]"));
    }
    // Servers echo keys partly masked ("sk-ab***yz"); drop those too.
    static const QRegularExpression keyish(QStringLiteral("\\b(sk|key)-[A-Za-z0-9_*.-]{4,}"));
    text.replace(keyish, QStringLiteral("[key]"));
    return text;
}

void ChatCompletionClient::startAttempt(const std::shared_ptr<Call> &call)
{
    // Counted before anything can fail, so finishAttempt() sees at least 1, which its backoff
    // exponent relies on.
    ++call->attempts;
    ++m_attempts;
    QNetworkRequest req(call->settings.endpoint());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("Accept", "application/json");
    if (!call->settings.apiKey.isEmpty()) {
        req.setRawHeader("Authorization", "Bearer " + call->settings.apiKey.toUtf8());
    }
    // Redirects are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_trust) {
        QString why;
        if (!m_trust()->apply(req, &why)) {
            ChatResult r;
            r.error = ChatError::NotConfigured; // nothing to retry: the TLS setting has to change
            r.detail = why;
            finishAttempt(call, r);
            return;
        }
    }
    QNetworkReply *reply = m_network->post(req, call->body);
    call->reply = reply;

    // With a 20000 ms request limit, totalMs 30000 and 25000 ms gone, this attempt gets 5000 ms.
    // The floor of 1 keeps the timer interval positive when the total is used up.
    int limit = call->settings.requestTimeoutMs;
    if (call->policy.totalMs > 0) {
        limit = std::min<qint64>(limit, std::max<qint64>(1, call->policy.totalMs - call->clock.elapsed()));
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    call->timer = timer;
    // Both aborts below end the reply with the same Qt error; these flags tell the finished
    // handler which one it was.
    auto timedOut = std::make_shared<bool>(false);
    auto oversized = std::make_shared<bool>(false);
    const qint64 cap = maxBodyBytes(call->request.maxTokens);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut]() {
        if (!reply->isFinished()) {
            *timedOut = true;
            reply->abort();
        }
    });
    // Stops a large body while it arrives instead of after it is buffered. The total is -1 when
    // the server does not announce a length, and then only the received count matters.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, oversized, cap](qint64 received, qint64 total) {
        if ((received > cap || total > cap) && !*oversized && !reply->isFinished()) {
            *oversized = true;
            reply->abort();
        }
    });
    std::weak_ptr<Call> weak = call;
    connect(reply, &QNetworkReply::finished, this, [this, weak, reply, timedOut, oversized]() {
        std::shared_ptr<Call> c = weak.lock();
        reply->deleteLater();
        // Ignores a reply that is no longer the call's current one.
        if (!c || c->cancelled || c->reply != reply) {
            return;
        }
        c->reply.clear();
        if (c->timer) {
            c->timer->stop();
            c->timer->deleteLater();
        }
        ChatResult r;
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.httpStatus = statusAttr.isValid() ? statusAttr.toInt() : 0;
        const QNetworkReply::NetworkError netError = reply->error();
        // The order matters. An aborted reply may already carry status 200, so the client's own
        // aborts are tested first; Qt also reports 4xx and 5xx as network errors, so the status is
        // tested before netError.
        if (*oversized) {
            r.error = ChatError::Oversized;
            r.detail = QStringLiteral("body over %1 bytes").arg(maxBodyBytes(c->request.maxTokens));
        } else if (*timedOut) {
            r.error = ChatError::Timeout;
        } else if (r.httpStatus >= 300 || (r.httpStatus > 0 && r.httpStatus < 200)) {
            const QByteArray body = reply->read(64 * 1024);
            const int s = r.httpStatus;
            r.error = (s == 401 || s == 403) ? ChatError::Unauthorized
                      : s == 429             ? ChatError::RateLimited
                      : s >= 500             ? ChatError::ServerError
                                             : ChatError::HttpError;
            r.retryAfterSeconds =
                parseRetryAfter(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
            r.detail = errorMessageOf(body);
        } else if (netError != QNetworkReply::NoError) {
            // A status means the server had begun to answer and the connection then broke; no
            // status means no answer came.
            r.error = r.httpStatus > 0 ? ChatError::CutOff : ChatError::NoNetwork;
            r.detail = reply->errorString();
        } else {
            const QByteArray body = reply->readAll();
            const int attempts = r.attempts;
            const int status = r.httpStatus;
            r = decodeReply(body, c->request.maxTokens);
            r.attempts = attempts;
            r.httpStatus = status;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // A body that decodes but does not match the announced length counts as cut off, which
            // allows a retry. Without the header the check is skipped.
            if (r.ok() && length.isValid() && length.toLongLong() != body.size()) {
                r = ChatResult{};
                r.httpStatus = status;
                r.error = ChatError::CutOff;
            }
        }
        finishAttempt(c, r);
    });
    timer->start(static_cast<int>(limit));
}

// Ends the call on success, on an error that is not transient, or when attempts or total time run
// out; otherwise schedules the next attempt.
void ChatCompletionClient::finishAttempt(const std::shared_ptr<Call> &call, ChatResult result)
{
    result.attempts = call->attempts;
    if (result.ok()) {
        deliver(call, result);
        return;
    }
    QString line = QStringLiteral("AI request: %1").arg(QString::fromLatin1(describe(result.error)));
    if (result.httpStatus > 0) {
        line += QStringLiteral(" (HTTP %1)").arg(result.httpStatus);
    }
    if (!result.detail.isEmpty()) {
        line += QStringLiteral(": ") + redact(result.detail, call->settings.apiKey);
    }
    const bool more = call->policy.maxAttempts <= 0 || call->attempts < call->policy.maxAttempts;
    if (!isTransient(result.error) || !more) {
        if (m_log) {
            m_log->warning(line);
        }
        deliver(call, result);
        return;
    }
    // With baseMs 500 and capMs 8000, the first failure gives d = 500 and a wait of 250 to 500 ms;
    // the fifth gives 500 * 16 = 8000, and later ones stay there. Limiting the exponent to 20
    // keeps the power small when attempts are unlimited.
    const int n = std::min(call->attempts - 1, 20);
    const double d = std::min<double>(call->policy.capMs, call->policy.baseMs * std::pow(2.0, n));
    std::uniform_real_distribution<double> jitter(d / 2.0, d);
    double waitMs = jitter(m_rng);
    // The server can lengthen the wait but not shorten it: 2 seconds against a drawn 400 ms gives
    // 2000 ms. Negative means no usable header.
    if (result.retryAfterSeconds >= 0.0) {
        waitMs = std::max(waitMs, result.retryAfterSeconds * 1000.0);
    }
    // Gives up now if the wait alone would use up the total: 9000 ms gone plus 1500 ms reaches a
    // limit of 10000.
    if (call->policy.totalMs > 0 && call->clock.elapsed() + waitMs >= call->policy.totalMs) {
        if (m_log) {
            m_log->warning(line);
        }
        deliver(call, result);
        return;
    }
    if (m_log) {
        m_log->info(line + QStringLiteral("; trying again in %1 ms").arg(qRound(waitMs)));
    }
    std::weak_ptr<Call> weak = call;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // Stored so that cancel() can stop the wait.
    call->timer = timer;
    connect(timer, &QTimer::timeout, this, [this, weak, timer]() {
        timer->deleteLater();
        if (std::shared_ptr<Call> c = weak.lock(); c && !c->cancelled) {
            startAttempt(c);
        }
    });
    timer->start(static_cast<int>(waitMs));
}

// The closure checks for cancellation when it runs, not when it is queued. The call leaves m_calls
// before its callback, so the callback can send a new request and callsInFlight() no longer counts
// this one.
void ChatCompletionClient::deliver(const std::shared_ptr<Call> &call, ChatResult result)
{
    // The call stays cancellable until its callback runs.
    auto run = [this, alive = m_alive, call, result]() {
        if (!*alive || call->cancelled) {
            return;
        }
        m_calls.remove(call->id);
        if (call->done) {
            call->done(result);
        }
    };
    if (m_poster) {
        m_poster(std::move(run));
    } else {
        run();
    }
}

} // namespace engine::ai
