/*
 * Turns a sticker address into checked bytes, taken from the packaged copy, the disk cache or the
 * network. fetch() files a Pending under a new ticket and picks the source; success or failure,
 * the outcome goes to finish(), which posts deliver() to the device, and deliver() removes the
 * entry and calls back. The ticket is the only link between these steps: each looks it up again
 * and does nothing when cancel() has erased it. Network handlers also compare the reply with the
 * one in the entry, so clearing that pointer cuts a reply off.
 */
#include "Stickers/StickerStore.h"

#include "Settings/SettingsSave.h"
#include "Stickers/StickerCache.h"
#include "engine/core/Device.h"
#include "engine/core/DeviceTls.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kShippedFolder = QStringLiteral("Stickers/");

// An empty address counts as relative too, so callers test for it separately.
bool isRelative(const QString &address)
{
    return QUrl(address).scheme().isEmpty();
}

int effectivePort(const QUrl &u)
{
    // port() is -1 when the address names none; filling in the default makes an https address with
    // port 443 written out equal to one without it.
    if (u.port() != -1) return u.port();
    if (u.scheme() == QLatin1String("https")) return 443;
    if (u.scheme() == QLatin1String("http")) return 80;
    return -1;
}

} // namespace

StickerStore::StickerStore(engine::Device &device) : m_device(device)
{
    QString folder;
    if (!device.dataDir().isEmpty()) {
        folder = device.dataDir() + QStringLiteral("/StickerCache");
    } else {
        // A device without a data folder keeps its cache for its lifetime only.
        auto *tmp = new QTemporaryDir();
        folder = tmp->path();
        // destroyed is emitted by the QObject destructor, after m_cache is gone, so the folder is
        // deleted only once the cache no longer uses it.
        connect(this, &QObject::destroyed, [tmp]() { delete tmp; });
    }
    m_cache = std::make_unique<StickerCache>(folder);
    m_net = new QNetworkAccessManager(this);
    // Under this policy a redirect waits until redirectAllowed is emitted, which startDownload()
    // does after checking the target.
    m_net->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    const QString base = qEnvironmentVariable("GAME_STICKERS_URL");
    if (!base.isEmpty()) setBaseUrl(QUrl(base));
}

bool StickerStore::settle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_pending.isEmpty() && !deadline.hasExpired()) {
        // Replies arrive through the event loop and are handed over between
        // frames; a frame of no time hands them over without moving play on.
        QEventLoop wait;
        // Ends the nested loop even when no reply comes, so the deadline is looked at again about
        // every 5 ms.
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec();
        m_device.step(0.0);
    }
    // What an answer starts shows on the following frames (a sticker's
    // first picture waits for the next frame).
    for (int i = 0; i < 3; ++i) {
        m_device.step(0.0);
    }
    // On false the remaining fetches are still running and can be answered later.
    return m_pending.isEmpty();
}

StickerStore::~StickerStore()
{
    for (Pending &p : m_pending) {
        if (QNetworkReply *reply = p.reply) {
            // Cleared before abort(), which emits finished() at once; the handler then sees a
            // different reply and returns. This has to happen here, while m_pending still exists
            // for the handler to read.
            p.reply = nullptr;
            reply->abort();
        }
    }
}

void StickerStore::setBaseUrl(const QUrl &base)
{
    m_base = base;
    // Relative addresses resolve inside the base folder.
    if (m_base.isValid() && !m_base.path().endsWith(QLatin1Char('/'))) {
        // Resolving drops whatever follows the last slash: against /stickers, "a.gif" would become
        // /a.gif, but against /stickers/ it becomes /stickers/a.gif.
        m_base.setPath(m_base.path() + QLatin1Char('/'));
    }
}

bool StickerStore::online() const
{
    return SettingsSave::of(m_device).useOnlineStickers();
}

std::optional<QByteArray> StickerStore::shipped(const QString &address) const
{
    if (!isRelative(address) || address.isEmpty()) return std::nullopt;
    return m_device.resources().load(kShippedFolder + address);
}

bool StickerStore::isAllowed(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    // Anything other than https must match the base in scheme, host and port, so a plain http base
    // admits http on that one server and port only.
    return m_base.isValid() && url.scheme() == m_base.scheme() && url.host() == m_base.host() &&
           effectivePort(url) == effectivePort(m_base);
}

QUrl StickerStore::networkUrl(const QString &address) const
{
    if (address.isEmpty() || !online()) return {};
    QUrl url;
    if (isRelative(address)) {
        if (!m_base.isValid() || m_base.isEmpty()) return {};
        url = m_base.resolved(QUrl(address));
    } else {
        url = QUrl(address);
    }
    // Checked after resolving, so a relative address is judged by where it really leads.
    return isAllowed(url) ? url : QUrl();
}

bool StickerStore::isAvailable(const QString &address) const
{
    if (address.isEmpty()) return false;
    if (!networkUrl(address).isEmpty()) return true;
    if (!isRelative(address)) return false;
    // While online, a configured server takes the place of the packaged copies, so an address
    // refused above is not looked for among them.
    if (online() && m_base.isValid() && !m_base.isEmpty()) return false;
    return m_device.resources().exists(kShippedFolder + address);
}

QString StickerStore::validate(const QByteArray &bytes) const
{
    if (bytes.isEmpty()) return QStringLiteral("empty file");
    if (bytes.size() > m_limits.maxBytes) return QStringLiteral("larger than %1 bytes").arg(m_limits.maxBytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    if (!reader.canRead()) return QStringLiteral("not a GIF");
    const QSize size = reader.size();
    // Checked before read(), so an oversized picture is never decoded here. The limits are
    // inclusive: with the default, 1024 pixels wide passes and 1025 does not.
    if (!size.isValid() || size.width() > m_limits.maxPixels.width() || size.height() > m_limits.maxPixels.height()) {
        return QStringLiteral("picture size out of range");
    }
    const int frames = reader.imageCount();
    if (frames <= 0) return QStringLiteral("not a GIF");
    if (frames > m_limits.maxFrames) return QStringLiteral("more than %1 frames").arg(m_limits.maxFrames);
    const QImage first = reader.read();
    if (first.isNull()) return QStringLiteral("not a GIF: ") + reader.errorString();
    return {};
}

quint64 StickerStore::fetch(const QString &address, Callback done)
{
    // Counting starts at 1, so a caller can use 0 for "no fetch".
    const quint64 ticket = ++m_next;
    // Filed before any outcome is known, because finish() ignores a ticket it cannot find.
    m_pending.insert(ticket, Pending{std::move(done), {}, {}, address});
    if (address.isEmpty()) {
        finish(ticket, Result{{}, QStringLiteral("no address"), false});
        return ticket;
    }
    const QUrl url = networkUrl(address);
    if (url.isEmpty()) {
        auto bytes = shipped(address);
        if (bytes && !(online() && !m_base.isEmpty())) {
            finish(ticket, Result{std::move(*bytes), {}, false});
        } else {
            finish(ticket, Result{{}, QStringLiteral("sticker not available: ") + address, false});
        }
        return ticket;
    }
    // The resolved address is the key, so a relative and an absolute address for the same file
    // share one cache entry, and another base address gets its own.
    const QString key = url.toString(QUrl::FullyEncoded);
    m_pending[ticket].key = key;
    if (auto cached = m_cache->lookup(key)) {
        // Checked again because setLimits() may have tightened the limits since it was stored. A
        // copy that fails is downloaded afresh, and storing the new one replaces it.
        if (validate(*cached).isEmpty()) {
            finish(ticket, Result{std::move(*cached), {}, false});
            return ticket;
        }
    }
    startDownload(ticket, url);
    return ticket;
}

void StickerStore::startDownload(quint64 ticket, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(3);
    QString untrusted;
    if (!engine::DeviceTls::of(m_device).trust()->apply(request, &untrusted)) {
        // Nothing has been sent at this point, so m_requests does not count it.
        finish(ticket, Result{{}, untrusted, true});
        return;
    }
    ++m_requests;
    QNetworkReply *reply = m_net->get(request);
    m_pending[ticket].reply = reply;

    // A child of the reply, so it goes when the reply does. It is never restarted: the limit
    // covers the whole download, not the gap between two chunks.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [this, ticket]() {
        finish(ticket, Result{{}, QStringLiteral("timed out after %1 ms").arg(m_limits.timeoutMs), true});
    });
    timer->start(m_limits.timeoutMs);

    connect(reply, &QNetworkReply::redirected, reply, [this, ticket, reply](const QUrl &to) {
        if (isAllowed(to)) {
            emit reply->redirectAllowed();
        } else {
            finish(ticket, Result{{}, QStringLiteral("redirect refused: ") + to.toString(), true});
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [this, ticket, reply]() {
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // Only an early way out, as the length may be absent or wrong; the bytes are counted as
        // they arrive below.
        if (ok && length > m_limits.maxBytes) {
            finish(ticket, Result{{}, QStringLiteral("larger than %1 bytes").arg(m_limits.maxBytes), true});
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [this, ticket, reply]() {
        auto it = m_pending.find(ticket);
        if (it == m_pending.end() || it->reply != reply) return;
        // Reads at most one byte past the cap, enough to tell that it was passed: with 524288
        // allowed and 524000 held, up to 289 more are taken.
        it->bytes.append(reply->read(m_limits.maxBytes + 1 - it->bytes.size()));
        if (it->bytes.size() > m_limits.maxBytes) {
            finish(ticket, Result{{}, QStringLiteral("larger than %1 bytes").arg(m_limits.maxBytes), true});
        }
    });
    connect(reply, &QNetworkReply::finished, reply, [this, ticket, reply]() {
        auto it = m_pending.find(ticket);
        // abort() also ends up here, by which time finish(), cancel() or the destructor has
        // already let go of the reply.
        if (it == m_pending.end() || it->reply != reply) return;
        if (reply->error() != QNetworkReply::NoError) {
            finish(ticket, Result{{}, reply->errorString(), true});
            return;
        }
        // Takes what readyRead has not yet read, under the same bound; validate() refuses the
        // extra byte.
        it->bytes.append(reply->read(m_limits.maxBytes + 1 - it->bytes.size()));
        QByteArray bytes = std::move(it->bytes);
        const QString why = validate(bytes);
        if (!why.isEmpty()) {
            finish(ticket, Result{{}, why, true});
            return;
        }
        // A failed store does not fail the fetch: the caller still gets the bytes, and a later
        // fetch downloads them again.
        m_cache->store(it->key, bytes);
        finish(ticket, Result{std::move(bytes), {}, true});
    });
}

void StickerStore::finish(quint64 ticket, Result result)
{
    auto it = m_pending.find(ticket);
    // The first outcome wins; a later one for the same ticket is dropped.
    if (it == m_pending.end() || it->finished) return;
    it->finished = true;
    if (QNetworkReply *reply = it->reply) {
        // Aborting emits finished() at once; the handlers see the reply is
        // no longer theirs.
        it->reply = nullptr;
        if (reply->isRunning()) reply->abort();
        // Deleted later because this may be running inside one of the reply's own signals.
        reply->deleteLater();
    }
    // The caller hears of it between frames, never from inside fetch().
    m_device.post([this, ticket, result = std::move(result)]() { deliver(ticket, result); });
}

void StickerStore::deliver(quint64 ticket, Result result)
{
    auto it = m_pending.find(ticket);
    // The ticket was cancelled after finish() posted this call.
    if (it == m_pending.end()) return;
    Callback done = std::move(it->done);
    // Erased before the callback runs, so the callback can call fetch() or cancel(), which change
    // the hash, and pending() no longer counts this ticket.
    m_pending.erase(it);
    if (done) done(result);
}

void StickerStore::cancel(quint64 ticket)
{
    auto it = m_pending.find(ticket);
    if (it == m_pending.end()) return;
    QNetworkReply *reply = it->reply;
    // Erased before abort(), so the finished() it emits finds no ticket and the callback is never
    // called.
    m_pending.erase(it);
    if (reply) {
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }
}
