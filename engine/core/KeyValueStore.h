#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace engine {

class Log;

// The persistent key-value settings store of one device: integers, floats
// and texts under text keys.
//
// Writes change memory at once and mark the store dirty; the device saves a
// dirty store at the end of the frame (one file write per frame at most, not
// one per key), and `save()` forces it. The file is replaced atomically
// (write a temporary, then rename), so a crash mid-save leaves the previous
// content, and the temporary a killed save leaves behind is removed at the
// next start. An unreadable file is logged, kept aside as "<file>.bad" (or
// "<file>.bad.N" when earlier ones exist) and the store starts empty instead
// of failing. An entry whose value is not of its type ("12" or 5.5 for an
// int) counts as absent, with a warning.
class KeyValueStore {
public:
    // An empty path keeps the store in memory only.
    KeyValueStore(QString filePath, Log *log);
    ~KeyValueStore();

    KeyValueStore(const KeyValueStore &) = delete;
    KeyValueStore &operator=(const KeyValueStore &) = delete;

    void setInt(const QString &key, int value);
    void setFloat(const QString &key, double value);
    void setString(const QString &key, const QString &value);

    int getInt(const QString &key, int defaultValue = 0) const;
    double getFloat(const QString &key, double defaultValue = 0.0) const;
    QString getString(const QString &key, const QString &defaultValue = {}) const;

    bool hasKey(const QString &key) const;
    void deleteKey(const QString &key);
    void deleteAll();

    // Writes the file now if anything changed since the last save. Returns
    // false (and logs) when the file could not be written; the values stay in
    // memory and the store stays dirty, so the next save tries again.
    bool save();
    bool dirty() const { return m_dirty; }
    QString filePath() const { return m_path; }
    int saveCount() const { return m_saveCount; }

    // Called after the new content is written to the temporary file and
    // before it replaces the store; returning false abandons the save as an
    // interrupted one would be. For tests of the atomic save.
    void setBeforeCommitHook(std::function<bool()> hook) { m_beforeCommit = std::move(hook); }

private:
    void load();
    void markDirty();

    QString m_path;
    Log *m_log;
    QHash<QString, QVariant> m_values;
    bool m_dirty = false;
    int m_saveCount = 0;
    std::function<bool()> m_beforeCommit;
};

} // namespace engine
