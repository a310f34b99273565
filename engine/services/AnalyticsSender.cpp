/*
 * Keeps analytics events in a queue that survives restarts and posts them one batch at a time.
 * enqueue adds to m_pending, seal moves those events into m_batches under an id, and tick, at the
 * end of each frame, saves changes, seals events that have waited long enough and sends the first
 * batch. The reply either removes that batch or goes to failed, which sets the time of the next
 * attempt. A batch must be on disk before it is sent, and m_generation makes replies to a dropped
 * queue count for nothing.
 */
#include "engine/services/AnalyticsSender.h"

#include "engine/core/Device.h"
#include "engine/services/ServicesClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace engine::services {

namespace {

constexpr double kFirstBackoff = 2.0;
constexpr double kMaxBackoff = 300.0;

} // namespace

AnalyticsSender::AnalyticsSender(Device &device) : m_device(device)
{
    // Without a data folder m_path stays empty, and the queue lives in memory alone: load and save
    // return early.
    if (!device.dataDir().isEmpty()) {
        m_path = QDir(device.dataDir()).filePath(QStringLiteral("analytics-queue.json"));
    }
    load();
    connect(&device, &Device::frameEnded, this, &AnalyticsSender::tick);
}

AnalyticsSender::~AnalyticsSender()
{
    // Covers events queued after the last frame ended.
    if (m_dirty) {
        save();
    }
}

ServicesClient &AnalyticsSender::client()
{
    return m_device.service<ServicesClient>();
}

void AnalyticsSender::load()
{
    if (m_path.isEmpty() || !QFile::exists(m_path)) {
        return;
    }
    QFile f(m_path);
    // A file that cannot be opened gives a null document and so takes the same way out as broken
    // JSON.
    const QJsonDocument doc = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()) : QJsonDocument();
    if (!doc.isObject()) {
        m_device.log().warning(QStringLiteral("Analytics: the offline queue could not be read and starts empty"));
        QFile::rename(m_path, m_path + QStringLiteral(".bad"));
        return;
    }
    m_pending = doc.object().value(QStringLiteral("pending")).toArray();
    m_batches = doc.object().value(QStringLiteral("batches")).toArray();
    if (!m_pending.isEmpty()) {
        // The age of the events is not stored, so after a restart they wait up to flushSeconds
        // anew.
        m_pendingSince = m_device.unscaledTime();
    }
}

void AnalyticsSender::save()
{
    // Cleared even if the write then fails, so a full disk does not bring a new attempt and
    // warning every frame; the next change tries again.
    m_dirty = false;
    if (m_path.isEmpty()) {
        return;
    }
    if (m_pending.isEmpty() && m_batches.isEmpty()) {
        QFile::remove(m_path);
        return;
    }
    QJsonObject o;
    o.insert(QStringLiteral("pending"), m_pending);
    o.insert(QStringLiteral("batches"), m_batches);
    // Writes to a temporary file that replaces the old one on commit, so a failure midway leaves
    // the previous queue intact.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_device.log().warning(QStringLiteral("Analytics: cannot write the offline queue ") + m_path);
        return;
    }
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    if (!f.commit()) {
        m_device.log().warning(QStringLiteral("Analytics: cannot write the offline queue ") + m_path);
    }
}

int AnalyticsSender::queuedEvents() const
{
    // Includes the batch in flight: 3 pending events and two batches of 20 make 43.
    int n = static_cast<int>(m_pending.size());
    for (const QJsonValue &b : m_batches) {
        n += static_cast<int>(b.toObject().value(QStringLiteral("events")).toArray().size());
    }
    return n;
}

bool AnalyticsSender::allowed() const
{
    // Any stored number other than 1 counts as off.
    return m_device.store().getInt(QString::fromLatin1(kAllowedKey), 1) == 1;
}

void AnalyticsSender::setAllowed(bool allowed)
{
    m_device.store().setInt(QString::fromLatin1(kAllowedKey), allowed ? 1 : 0);
    if (!allowed) {
        dropQueue();
        m_device.log().info(QStringLiteral("Analytics: collection turned off, queue dropped"));
    }
}

void AnalyticsSender::dropQueue()
{
    // The reply to a request under way now returns early without clearing m_inFlight, so that has
    // to happen here, or nothing would be sent again.
    ++m_generation;
    m_pending = {};
    m_batches = {};
    m_pendingSince = -1.0;
    m_inFlight = false;
    save();
}

void AnalyticsSender::enqueue(const QString &name, const QJsonArray &params)
{
    // m_collecting is not tested, so events logged before collection starts are kept.
    if (!client().configured() || !allowed()) {
        return;
    }
    QJsonObject e;
    e.insert(QStringLiteral("event"), name);
    e.insert(QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch());
    e.insert(QStringLiteral("params"), params);
    if (m_pending.isEmpty()) {
        m_pendingSince = m_device.unscaledTime();
    }
    m_pending.append(e);
    if (m_pending.size() >= batchSize) {
        seal();
    }
    // Bounded: a device offline for a very long time keeps the newest events.
    while (queuedEvents() > maxQueuedEvents && !m_batches.isEmpty() && !(m_inFlight && m_batches.size() == 1)) {
        // The batch in flight sits at index 0 and awaits its reply, so the next oldest goes
        // instead; the loop stops when it is the only one left. With the defaults, event 5001
        // removes a batch of 20 and leaves 4981.
        m_batches.removeAt(m_inFlight ? 1 : 0);
        m_device.log().warning(QStringLiteral("Analytics: offline queue full, oldest batch dropped"));
    }
    // Written at the end of the frame: one write however many events came.
    m_dirty = true;
}

// Does not save: the caller must write the queue or mark it dirty, so that the new id reaches the
// disk before the batch is sent.
void AnalyticsSender::seal()
{
    if (m_pending.isEmpty()) {
        return;
    }
    QJsonObject batch;
    // Random (from the system, not the device's seedable source) and
    // unrelated to the device or the player.
    batch.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    batch.insert(QStringLiteral("events"), m_pending);
    m_batches.append(batch);
    m_pending = {};
    m_pendingSince = -1.0;
}

void AnalyticsSender::setCollecting(bool on)
{
    if (on == m_collecting) {
        return;
    }
    m_collecting = on;
    if (!on) {
        dropQueue();
        m_device.log().info(QStringLiteral("Analytics: collection off, queue dropped"));
    } else {
        // Lifts a wait left by an earlier failure, but keeps m_backoff, so another failure goes on
        // doubling from there.
        m_nextAttempt = 0.0;
    }
}

void AnalyticsSender::tick()
{
    if (m_dirty) {
        save(); // before anything is sent, so a batch keeps its id
    }
    if (!m_collecting || !allowed() || m_inFlight || m_device.unscaledTime() < m_nextAttempt) {
        return;
    }
    if (!m_pending.isEmpty() && m_device.unscaledTime() - m_pendingSince >= flushSeconds) {
        seal();
        // Saved at once, because the batch may be sent just below; after a crash it would
        // otherwise go out again under a different id.
        save();
    }
    if (!m_batches.isEmpty()) {
        sendFirst();
    }
}

void AnalyticsSender::sendFirst()
{
    const QJsonObject batch = m_batches.first().toObject();
    const QString id = batch.value(QStringLiteral("id")).toString();
    QJsonObject body;
    body.insert(QStringLiteral("batch"), id);
    body.insert(QStringLiteral("events"), batch.value(QStringLiteral("events")));
    m_inFlight = true;
    const std::uint64_t generation = m_generation;
    client().call("POST", QStringLiteral("events"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                  [this, id, generation](const ServicesReply &r) {
                      if (generation != m_generation) {
                          return; // the queue was dropped meanwhile
                      }
                      m_inFlight = false;
                      const bool first =
                          !m_batches.isEmpty() && m_batches.first().toObject().value(QStringLiteral("id")) == id;
                      // A refusal that a resend would not cure drops the batch, such as 400. 401,
                      // 408, 429, 5xx and a missing answer (status 0) keep it for another try.
                      if (r.ok() || (r.status >= 400 && r.status < 500 && r.status != 401 && r.status != 408 &&
                                     r.status != 429)) {
                          if (!r.ok()) {
                              m_device.log().warning(QStringLiteral("Analytics: the server refused a batch (") +
                                                     QString::number(r.status) + QStringLiteral(" ") + r.error +
                                                     QStringLiteral("); it is dropped"));
                          } else {
                              ++m_sentBatches;
                          }
                          // The head is compared by id, so a reply can remove no batch but its
                          // own.
                          if (first) {
                              m_batches.removeFirst();
                              save();
                          }
                          // A refusal resets the wait too: the server is answering, and the next
                          // batch can go on the next tick.
                          m_backoff = 0.0;
                          m_nextAttempt = 0.0;
                          return;
                      }
                      failed(r.status == 0 ? r.error : QString::number(r.status) + QStringLiteral(" ") + r.error);
                  });
}

void AnalyticsSender::failed(const QString &why)
{
    // Failures in a row wait 2, 4, 8 and so on to 256 s, then 300 s from the ninth on.
    m_backoff = m_backoff <= 0.0 ? kFirstBackoff : std::min(m_backoff * 2.0, kMaxBackoff);
    // Up to a quarter more, so devices that lost the server together do not
    // come back together.
    const double jitter = m_backoff * 0.25 * m_device.random().value();
    // The jitter stays out of m_backoff, so it does not pile up with the doubling. At 8 s and a
    // random value of 0.5 the wait is 9 s.
    m_nextAttempt = m_device.unscaledTime() + m_backoff + jitter;
    m_device.log().info(QStringLiteral("Analytics: sending failed (") + why + QStringLiteral("), next try in ") +
                        QString::number(m_backoff + jitter, 'f', 1) + QStringLiteral(" s"));
}

} // namespace engine::services
