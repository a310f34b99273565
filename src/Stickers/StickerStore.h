#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class StickerCache;

namespace engine {
class Device;
}

// Limits every downloaded sticker must keep.
struct StickerLimits {
    qint64 maxBytes = 512 * 1024;
    int maxFrames = 120;
    QSize maxPixels{1024, 1024};
    int timeoutMs = 10000;
};

// Where the bytes of a sticker come from (one per device). A catalogue
// address is absolute or relative to the sticker server's base address
// (setting "GAME_STICKERS_URL" in the environment, or setBaseUrl).
//
// - With "USE_ONLINE_STICKERS" off only the stickers shipped with the app
//   (packaged "Stickers/<relative address>") are available; nothing is
//   requested.
// - Online, a relative address is fetched from the base address when one is
//   configured, else read from the shipped copy; an absolute address is
//   fetched when it is https or on the configured server, and refused
//   otherwise (redirects are held to the same rule).
// - Every fetch goes through one disk cache (StickerCache); a cached sticker
//   costs no request. A download is cut off past the byte cap or the time
//   limit, and its bytes are kept only if they decode as a GIF within the
//   frame and size caps.
// Replies reach the caller between frames, on the main thread; a cancelled
// fetch never calls back.
class StickerStore : public QObject {
    Q_OBJECT

public:
    struct Result {
        QByteArray bytes; // empty on failure
        QString error;    // empty on success
        bool fromNetwork = false;
        bool ok() const { return error.isEmpty(); }
    };
    using Callback = std::function<void(const Result &)>;

    explicit StickerStore(engine::Device &device);
    ~StickerStore() override;

    void setBaseUrl(const QUrl &base);
    QUrl baseUrl() const { return m_base; }
    void setLimits(const StickerLimits &limits) { m_limits = limits; }
    const StickerLimits &limits() const { return m_limits; }
    StickerCache &cache() { return *m_cache; }

    bool online() const;
    // Whether the address can be shown now (shipped, or fetchable online).
    bool isAvailable(const QString &address) const;
    // The absolute address a catalogue address is fetched from; empty when
    // it is not fetched (shipped copy, or not allowed).
    QUrl networkUrl(const QString &address) const;
    bool isAllowed(const QUrl &url) const;

    // Starts getting the sticker; returns a ticket for cancel().
    quint64 fetch(const QString &address, Callback done);
    void cancel(quint64 ticket);

    // Checks bytes against the limits; empty when they pass.
    QString validate(const QByteArray &bytes) const;

    // For a picture of the screen: waits, at most timeoutMs of wall-clock
    // time, until every fetch has been answered and the answer shown. Runs
    // the event loop and the device's frames without moving its clocks, so
    // the picture is of the same moment of play. True when none is left.
    bool settle(int timeoutMs);

    // Counters, for tests and benchmarks.
    int requestsStarted() const { return m_requests; }
    int pending() const { return static_cast<int>(m_pending.size()); }

private:
    struct Pending {
        Callback done;
        QPointer<QNetworkReply> reply;
        QByteArray bytes;
        QString key;
        bool finished = false;
    };
    void finish(quint64 ticket, Result result);
    void deliver(quint64 ticket, Result result);
    void startDownload(quint64 ticket, const QUrl &url);
    std::optional<QByteArray> shipped(const QString &address) const;

    engine::Device &m_device;
    QUrl m_base;
    StickerLimits m_limits;
    std::unique_ptr<StickerCache> m_cache;
    QNetworkAccessManager *m_net = nullptr;
    QHash<quint64, Pending> m_pending;
    quint64 m_next = 0;
    int m_requests = 0;
};
