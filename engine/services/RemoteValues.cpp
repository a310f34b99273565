/*
 * Answers integer lookups from an in-memory JSON object that is filled at construction from the
 * settings store and replaced whole by a successful fetch. Memory, cached copy and version change
 * together, so a restart resumes with the pair last accepted. Lookups send no request.
 */
#include "engine/services/RemoteValues.h"

#include "engine/core/Device.h"
#include "engine/services/ServicesClient.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace engine::services {

RemoteValues::RemoteValues(Device &device) : m_device(device)
{
    // An empty string counts as no cache and is passed over silently; only text that is not a JSON
    // object earns the warning.
    const QString cached = device.store().getString(QString::fromLatin1(kCacheKey));
    if (!cached.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(cached.toUtf8());
        if (doc.isObject()) {
            m_values = doc.object().value(QStringLiteral("values")).toObject();
            m_version = doc.object().value(QStringLiteral("version")).toString();
        } else {
            device.log().warning(QStringLiteral("Remote config: the cached values could not be read"));
        }
    }
}

int RemoteValues::getInt(const QString &key, int defaultValue) const
{
    const QJsonValue v = m_values.value(key);
    double d = 0.0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // Text must be a whole number once trimmed: " 12 " gives 12, while "12.5" gives the
        // default.
        d = static_cast<double>(v.toString().trimmed().toLongLong(&ok));
        if (!ok) {
            return defaultValue;
        }
    } else {
        return defaultValue;
    }
    // The range test must come before the cast, as converting an out-of-range double to int is
    // undefined. So 2.0 gives 2, while 2.5 and 3000000000 give the default.
    if (std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
        return defaultValue;
    }
    return static_cast<int>(d);
}

void RemoteValues::fetch(std::function<void(bool)> done)
{
    m_device.service<ServicesClient>().call(
        "GET", QStringLiteral("config"), {}, [this, done = std::move(done)](const ServicesReply &r) {
            const QJsonValue values = r.body.value(QStringLiteral("values"));
            // A 200 reply without a "values" object also counts as failed; with no error text, the
            // log then shows 200.
            const bool ok = r.ok() && values.isObject();
            if (ok) {
                m_values = values.toObject();
                m_version = r.body.value(QStringLiteral("version")).toString();
                ++m_fetches;
                QJsonObject cache;
                cache.insert(QStringLiteral("values"), m_values);
                cache.insert(QStringLiteral("version"), m_version);
                m_device.store().setString(QString::fromLatin1(kCacheKey),
                                           QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
                // Emitted after memory and cache are updated, so listeners read the new values;
                // `done` runs after them.
                emit fetched();
            } else {
                m_device.log().info(QStringLiteral("Remote config: fetch failed (") +
                                    (r.error.isEmpty() ? QString::number(r.status) : r.error) +
                                    QStringLiteral("); earlier values stay"));
            }
            if (done) {
                done(ok);
            }
        });
}

} // namespace engine::services
