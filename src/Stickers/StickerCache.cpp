/*
 * Keeps sticker bytes as files in one folder, with an index in memory that mirrors them.
 * Construction scans the folder into the index; after that, lookup() and store() work from the
 * index and touch only the file concerned. Both stamp a use time from one shared clock, in the
 * index and on the file, and evictFor() removes files in the order of those times. Entries leave
 * through remove(), which keeps m_total equal to the sum of the indexed sizes.
 */
#include "Stickers/StickerCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <vector>

StickerCache::StickerCache(QString folder, qint64 capBytes) : m_folder(std::move(folder)), m_cap(capBytes)
{
    QDir().mkpath(m_folder);
    scan();
}

QString StickerCache::fileNameFor(const QString &key)
{
    // 40 hex digits plus ".gif" make 44 characters, the length indexMemoryBytes() counts with.
    // Hashing also lets a key hold slashes or be of any length.
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(40)) +
           QStringLiteral(".gif");
}

void StickerCache::scan()
{
    m_entries.clear();
    m_total = 0;
    const QDir dir(m_folder);
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.gif")}, QDir::Files)) {
        Entry e{fi.size(), fi.lastModified().toMSecsSinceEpoch()};
        m_entries.insert(fi.fileName(), e);
        m_total += e.size;
        // The clock starts no earlier than the newest file, so order holds even if the system
        // clock was set back: with a file stamped 5000 and a system time of 3000, the next use
        // gets 5001.
        m_clock = std::max(m_clock, e.lastUse);
    }
    // Leftovers of writes cut short.
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.gif.*")}, QDir::Files)) {
        QFile::remove(fi.absoluteFilePath());
    }
    // The folder may have been filled under a larger cap.
    evictFor(0);
}

qint64 StickerCache::now()
{
    // Strictly increasing, so two uses within one millisecond keep their order.
    m_clock = std::max(m_clock + 1, QDateTime::currentMSecsSinceEpoch());
    return m_clock;
}

bool StickerCache::contains(const QString &key) const
{
    // Asks the index only: the file is not opened and its last use does not change.
    return m_entries.contains(fileNameFor(key));
}

std::optional<QByteArray> StickerCache::lookup(const QString &key)
{
    const QString name = fileNameFor(key);
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) return std::nullopt;
    QFile f(m_folder + QLatin1Char('/') + name);
    // ReadWrite because the time is set through this handle. It also creates a file that has
    // vanished from disk, which then reads as empty and fails the size check below.
    if (!f.open(QIODevice::ReadWrite)) {
        remove(name);
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (bytes.size() != it->size) {
        // Closed first, because Windows does not delete an open file.
        f.close();
        remove(name);
        return std::nullopt;
    }
    it->lastUse = now();
    f.setFileTime(QDateTime::fromMSecsSinceEpoch(it->lastUse), QFileDevice::FileModificationTime);
    return bytes;
}

bool StickerCache::store(const QString &key, const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    // Refused before anything is removed, so a file too large to keep costs no other entry.
    if (size > m_cap) return false;
    const QString name = fileNameFor(key);
    // The old copy goes first so its size is not counted twice; if the write then fails, the key
    // has no entry.
    if (m_entries.contains(name)) remove(name);
    evictFor(size);
    QSaveFile f(m_folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size || !f.commit()) {
        f.cancelWriting();
        return false;
    }
    Entry e{size, now()};
    QFile written(m_folder + QLatin1Char('/') + name);
    if (written.open(QIODevice::ReadWrite)) {
        written.setFileTime(QDateTime::fromMSecsSinceEpoch(e.lastUse), QFileDevice::FileModificationTime);
    }
    m_entries.insert(name, e);
    m_total += size;
    return true;
}

void StickerCache::evictFor(qint64 incoming)
{
    if (m_total + incoming <= m_cap) return;
    std::vector<std::pair<qint64, QString>> order;
    order.reserve(static_cast<std::size_t>(m_entries.size()));
    // Works on a copy, since remove() changes the hash. Equal times fall back to name order.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) order.emplace_back(it->lastUse, it.key());
    std::sort(order.begin(), order.end());
    for (const auto &[lastUse, name] : order) {
        if (m_total + incoming <= m_cap) break;
        remove(name);
    }
}

void StickerCache::remove(const QString &name)
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) return;
    m_total -= it->size;
    // `name` is used again after the erase, so callers must pass their own string, not a reference
    // to the key in the hash.
    m_entries.erase(it);
    QFile::remove(m_folder + QLatin1Char('/') + name);
}

void StickerCache::clear()
{
    const QStringList names = m_entries.keys();
    for (const QString &name : names) remove(name);
}

void StickerCache::setCapBytes(qint64 cap)
{
    m_cap = cap;
    evictFor(0);
}

qint64 StickerCache::indexMemoryBytes() const
{
    // Hash node: the 44-character name (UTF-16) plus the entry and overhead.
    return static_cast<qint64>(m_entries.size()) * (44 * 2 + sizeof(Entry) + 48) + static_cast<qint64>(sizeof(*this));
}
