/*
 * Sends JSON requests to the server under an anonymous identity and keeps that identity on disk. A
 * call first passes through sign-in, which queues callers behind a single request, then goes out
 * with the stored token. The network reply is turned into a ServicesReply and posted to the
 * device's queue, where the callback runs. The token decides whether the client counts as signed
 * in, so dropping it is what forces a new sign-in.
 */
#include "engine/services/ServicesClient.h"

#include "engine/core/Device.h"
#include "engine/core/DeviceTls.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

namespace engine::services {

namespace {

constexpr int kTransferTimeoutMs = 15000;

} // namespace

QUrl servicesUrlFromEnvironment()
{
    const QString services = qEnvironmentVariable("GAME_SERVICES_URL");
    if (!services.isEmpty()) {
        return QUrl(services);
    }
    QUrl room(qEnvironmentVariable("GAME_ROOM_URL"));
    if (!room.isValid() || room.host().isEmpty()) {
        return {};
    }
    QUrl out;
    out.setScheme(room.scheme() == QLatin1String("wss") || room.scheme() == QLatin1String("https")
                      ? QStringLiteral("https")
                      : QStringLiteral("http"));
    out.setHost(room.host());
    out.setPort(room.port());
    return out;
}

QString ServicesClient::statusName(Status status)
{
    switch (status) {
    case Status::Available:
        return QStringLiteral("Available");
    case Status::NotConfigured:
        return QStringLiteral("NotConfigured");
    case Status::Unreachable:
        return QStringLiteral("Unreachable");
    case Status::Refused:
        return QStringLiteral("Refused");
    }
    return {};
}

ServicesClient::ServicesClient(Device &device) : m_device(device), m_net(new QNetworkAccessManager(this))
{
    m_base = servicesUrlFromEnvironment();
    // Without a data folder the path stays empty; load() and save() then do nothing and the
    // identity lasts only as long as this object.
    if (!device.dataDir().isEmpty()) {
        m_path = QDir(device.dataDir()).filePath(QStringLiteral("services.json"));
    }
    load();
}

ServicesClient::~ServicesClient() = default;

void ServicesClient::setBaseUrl(const QUrl &url)
{
    m_base = url;
}

void ServicesClient::load()
{
    if (m_path.isEmpty()) {
        return;
    }
    QFile f(m_path);
    // A missing file is the normal first start, so it is not logged.
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) {
        m_device.log().warning(QStringLiteral("Services: the stored identity could not be read; signing in afresh"));
        return;
    }
    const QJsonObject o = doc.object();
    m_deviceId = o.value(QStringLiteral("device")).toString();
    m_token = o.value(QStringLiteral("token")).toString();
    m_values = o.value(QStringLiteral("values")).toObject();
}

void ServicesClient::save()
{
    if (m_path.isEmpty()) {
        return;
    }
    QJsonObject o;
    o.insert(QStringLiteral("device"), m_deviceId);
    o.insert(QStringLiteral("token"), m_token);
    o.insert(QStringLiteral("values"), m_values);
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failed
    // write leaves the earlier identity intact.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_device.log().warning(QStringLiteral("Services: cannot write ") + m_path);
        return;
    }
    // Access is narrowed before the token is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!f.commit()) {
        m_device.log().warning(QStringLiteral("Services: cannot write ") + m_path);
    }
}

void ServicesClient::setValue(const QString &key, const QString &value)
{
    // A missing key reads as empty text, so setting an empty value on one stores nothing. The
    // early return also spares a file write when nothing changed.
    if (m_values.value(key).toString() == value) {
        return;
    }
    m_values.insert(key, value);
    save();
}

// Immediate outcomes are posted too, so callers can rely on `done` running later and not inside
// this call.
void ServicesClient::ensureSignedIn(std::function<void(Status)> done)
{
    if (!configured()) {
        m_device.post([done = std::move(done)] { done(Status::NotConfigured); });
        return;
    }
    if (signedIn()) {
        m_device.post([done = std::move(done)] { done(Status::Available); });
        return;
    }
    // Joins the list before the check below, so the caller that starts the sign-in and those
    // arriving meanwhile are all answered by finishSignIn().
    m_waiting.push_back(std::move(done));
    if (m_signingIn) {
        return;
    }
    m_signingIn = true;
    send("POST", QStringLiteral("signin"), {}, {}, [this](const ServicesReply &r) {
        if (!r.ok()) {
            m_device.log().info(QStringLiteral("Services: sign-in failed: ") +
                                (r.error.isEmpty() ? QString::number(r.status) : r.error));
            // Status 0 means no HTTP answer arrived, which includes a request stopped by the trust
            // check in send(). An answer such as 500 counts as Refused.
            finishSignIn(r.status == 0 ? Status::Unreachable : Status::Refused);
            return;
        }
        const QString device = r.body.value(QStringLiteral("device")).toString();
        const QString token = r.body.value(QStringLiteral("token")).toString();
        if (device.isEmpty() || token.isEmpty()) {
            finishSignIn(Status::Refused);
            return;
        }
        m_deviceId = device;
        m_token = token;
        // A new identity starts without the old one's registrations.
        m_values = {};
        save();
        m_device.log().info(QStringLiteral("Services: signed in anonymously"));
        finishSignIn(Status::Available);
    });
}

// Resets the flag and empties the list before running the callbacks, because a callback may call
// ensureSignedIn() again. That would otherwise grow the vector during the loop, or wait on a
// sign-in that has already ended.
void ServicesClient::finishSignIn(Status status)
{
    m_signingIn = false;
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto &w : waiting) {
        w(status);
    }
}

void ServicesClient::call(const QByteArray &method, const QString &path, const QByteArray &body,
                          std::function<void(ServicesReply)> done, const QString &credential)
{
    // A caller's own credential skips both sign-in and the 401 retry, so its refusal does not
    // touch the device's identity.
    if (!credential.isEmpty()) {
        send(method, path, body, credential, std::move(done));
        return;
    }
    ensureSignedIn([this, method, path, body, done = std::move(done)](Status s) mutable {
        if (s != Status::Available) {
            ServicesReply r;
            // The call itself was not sent: status stays 0 and the error is the outcome's name,
            // such as "NotConfigured".
            r.error = statusName(s);
            done(r);
            return;
        }
        // Remembers which token the request carried. If two calls go out with token A and the
        // first 401 leads to token B, the second 401 no longer matches m_token. It is handed to
        // its caller and B is kept.
        const QString tokenUsed = m_token;
        send(method, path, body, m_token,
             [this, method, path, body, tokenUsed, done = std::move(done)](const ServicesReply &r) mutable {
                 if (r.status != 401 || tokenUsed != m_token) {
                     done(r);
                     return;
                 }
                 // The server no longer knows this identity (its data was
                 // reset): sign in afresh and try once more.
                 m_device.log().warning(QStringLiteral("Services: the identity was refused; signing in afresh"));
                 // The token must be cleared before ensureSignedIn(), which would otherwise report
                 // Available at once with the refused token.
                 m_token.clear();
                 m_deviceId.clear();
                 save();
                 ensureSignedIn([this, method, path, body, done = std::move(done)](Status again) mutable {
                     if (again != Status::Available) {
                         ServicesReply failed;
                         failed.error = statusName(again);
                         done(failed);
                         return;
                     }
                     // This reply goes straight to `done`, so a second 401 ends the call and
                     // cannot start a loop.
                     send(method, path, body, m_token, std::move(done));
                 });
             });
    });
}

void ServicesClient::send(const QByteArray &method, const QString &path, const QByteArray &body,
                          const QString &credential, std::function<void(ServicesReply)> done)
{
    QUrl url = m_base;
    // The query is split off because setPath() would encode the '?' as part of the path.
    // "items?after=7" becomes path /services/v1/items with query after=7. Any path in the base
    // address is replaced.
    const QString full = QStringLiteral("/services/v1/") + path;
    const qsizetype q = full.indexOf(QLatin1Char('?'));
    url.setPath(q < 0 ? full : full.left(q));
    if (q >= 0) {
        url.setQuery(full.mid(q + 1));
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!credential.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + credential.toUtf8());
    }
    QString untrusted;
    // A request that fails the trust check is not sent or counted; its error still arrives through
    // the queue like other replies.
    if (!DeviceTls::of(m_device).trust()->apply(request, &untrusted)) {
        ServicesReply r;
        r.error = untrusted;
        m_device.post([done = std::move(done), r] { done(r); });
        return;
    }
    ++m_requests;
    QNetworkReply *reply = m_net->sendCustomRequest(request, method, body);
    QPointer<ServicesClient> self(this);
    // Two guards cover the client's lifetime: the context object drops this handler if the client
    // dies before the reply finishes, and `self` covers the gap until the posted callback runs.
    connect(reply, &QNetworkReply::finished, this, [this, self, reply, done = std::move(done)]() mutable {
        reply->deleteLater();
        ServicesReply r;
        // Without an HTTP answer the attribute is empty and toInt() gives 0.
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        // A body that is not a JSON object becomes an empty object, so lookups in it give empty
        // values.
        r.body = doc.object();
        if (r.status == 0) {
            r.error = reply->errorString();
        } else if (!r.ok()) {
            r.error = r.body.value(QStringLiteral("error")).toString();
        }
        m_device.post([self, r, done = std::move(done)] {
            if (self) {
                done(r);
            }
        });
    });
}

} // namespace engine::services
