#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The sticker files downloaded so far, on disk in one folder, under a size
// cap: storing a file that takes the folder past the cap removes the files
// used longest ago first. Files are named by a digest of their address and
// written atomically, so a crash leaves no half file behind; a file that
// cannot be read is dropped from the cache.
//
// The index (name, size, last use) is kept in memory; the last use of a file
// is its modification time on disk, so the order survives a restart.
class StickerCache {
public:
    explicit StickerCache(QString folder, qint64 capBytes = 16 * 1024 * 1024);

    std::optional<QByteArray> lookup(const QString &key);
    bool contains(const QString &key) const;
    // False when the file cannot be written or is larger than the cap.
    bool store(const QString &key, const QByteArray &bytes);
    void clear();

    void setCapBytes(qint64 cap);
    qint64 capBytes() const { return m_cap; }
    qint64 totalBytes() const { return m_total; }
    qsizetype count() const { return m_entries.size(); }
    const QString &folder() const { return m_folder; }
    // Bytes the index itself takes in memory (an estimate).
    qint64 indexMemoryBytes() const;

    static QString fileNameFor(const QString &key);

private:
    struct Entry {
        qint64 size = 0;
        qint64 lastUse = 0; // ms since the epoch
    };
    void scan();
    void evictFor(qint64 incoming);
    void remove(const QString &name);
    qint64 now();

    QString m_folder;
    qint64 m_cap;
    qint64 m_total = 0;
    qint64 m_clock = 0;
    QHash<QString, Entry> m_entries; // by file name
};
