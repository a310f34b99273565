/*
 * Registers for push messages and then fetches them by polling. requestToken stores a registration
 * and a starting cursor in the ServicesClient's values; from then on tick, at the end of each
 * frame, starts a poll when none is running and the interval has passed. Each poll asks for
 * messages after the cursor, moves it forward and emits messageReceived. A 401 clears the
 * registration and leads back to requestToken.
 */
#include "engine/services/PushClient.h"

#include "engine/core/Device.h"
#include "engine/services/ServicesClient.h"

#include <QJsonArray>

namespace engine::services {

namespace {

const QString kRegistration = QStringLiteral("pushRegistration");
const QString kCursor = QStringLiteral("pushCursor");

} // namespace

PushClient::PushClient(Device &device) : m_device(device)
{
    connect(&device, &Device::frameEnded, this, &PushClient::tick);
}

bool PushClient::hasToken() const
{
    return !m_device.service<ServicesClient>().value(kRegistration).isEmpty();
}

void PushClient::requestToken()
{
    // A second call while one is running sends nothing; the tokenReceived of the first serves
    // both.
    if (m_requesting) {
        return;
    }
    m_complete = false;
    auto &client = m_device.service<ServicesClient>();
    if (hasToken()) {
        m_device.post([this] {
            m_complete = true;
            emit tokenReceived();
        });
        return;
    }
    m_requesting = true;
    client.call("POST", QStringLiteral("push/register"), {}, [this](const ServicesReply &r) {
        m_requesting = false;
        // Set on failure too: it says that the request has ended, not that there is a token.
        m_complete = true;
        const QString token = r.body.value(QStringLiteral("registration")).toString();
        if (!r.ok() || token.isEmpty()) {
            m_device.log().warning(QStringLiteral("Push: registration failed (") +
                                   (r.error.isEmpty() ? QString::number(r.status) : r.error) + QStringLiteral(")"));
            return;
        }
        auto &c = m_device.service<ServicesClient>();
        c.setValue(kRegistration, token);
        // Token and cursor are stored before the signal, so a listener already finds hasToken()
        // true. A reply without a cursor starts at 0.
        c.setValue(kCursor, QString::number(r.body.value(QStringLiteral("cursor")).toInteger()));
        emit tokenReceived();
    });
}

void PushClient::tick()
{
    if (m_polling || !hasToken() || m_device.unscaledTime() < m_nextPoll) {
        return;
    }
    poll();
}

void PushClient::poll()
{
    auto &client = m_device.service<ServicesClient>();
    m_polling = true;
    ++m_polls;
    const QString after = client.value(kCursor);
    client.call(
        "GET", QStringLiteral("push/messages?after=") + (after.isEmpty() ? QStringLiteral("0") : after), {},
        [this](const ServicesReply &r) {
            m_polling = false;
            // Counted from the reply, not the request: if pollSeconds were 5 and the answer took 2
            // s, polls would start at least 7 s apart.
            m_nextPoll = m_device.unscaledTime() + pollSeconds;
            auto &c = m_device.service<ServicesClient>();
            if (r.status == 401) {
                // The server no longer knows this registration: ask again.
                m_device.log().warning(QStringLiteral("Push: registration refused; registering again"));
                // Has to be cleared first, or requestToken would find the old token and report it
                // as received.
                c.setValue(kRegistration, {});
                requestToken();
                return;
            }
            if (!r.ok()) {
                // Other failures leave the cursor alone, so the next poll asks for the same
                // messages.
                return;
            }
            const QJsonArray list = r.body.value(QStringLiteral("messages")).toArray();
            qint64 cursor = c.value(kCursor).toLongLong();
            for (const QJsonValue &v : list) {
                const QJsonObject o = v.toObject();
                PushMessage m;
                m.id = o.value(QStringLiteral("id")).toString();
                m.sender = o.value(QStringLiteral("sender")).toString();
                m.title = o.value(QStringLiteral("title")).toString();
                m.body = o.value(QStringLiteral("body")).toString();
                m.sentMs = o.value(QStringLiteral("sent")).toInteger();
                const qint64 id = m.id.toLongLong();
                // Skips what was already delivered and relies on ascending ids: with the cursor at
                // 7, a list of 6, 8, 9 delivers 8 and 9, but 9 before 8 would lose 8. An id that
                // is not a number reads as 0 and is skipped.
                if (id <= cursor) {
                    continue;
                }
                cursor = id;
                // Stored before the signal, so the next poll does not ask for this message again,
                // whatever its handler does.
                c.setValue(kCursor, QString::number(cursor));
                emit messageReceived(m);
            }
        },
        client.value(kRegistration));
}

} // namespace engine::services
