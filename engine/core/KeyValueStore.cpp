/*
 * Keeps typed settings in a hash and mirrors them to one JSON file. The constructor loads the
 * file, setters and deletions change only m_values and m_dirty, and save() writes the whole hash
 * back through QSaveFile. The type id of each QVariant carries the value's type through the round
 * trip: it picks the tag on save, the tag restores it on load, and the getters compare it without
 * converting.
 */
#include "KeyValueStore.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <limits>
#include <optional>

namespace engine {

// File form: a JSON object whose members are {"i": int} / {"f": float} /
// {"s": text}, so every value reads back with its own type.

KeyValueStore::KeyValueStore(QString filePath, Log *log) : m_path(std::move(filePath)), m_log(log)
{
    load();
}

// The save can log a failure, so a non-null m_log must outlive the store; Device ensures this by
// declaring its log before its store.
KeyValueStore::~KeyValueStore()
{
    // A normal quit keeps everything that was written.
    save();
}

namespace {

// "<file>.bad", or the first free "<file>.bad.N", so no earlier one is lost.
QString freeBadName(const QString &path)
{
    QString name = path + QStringLiteral(".bad");
    // With "a.json.bad" and "a.json.bad.1" present, n = 1 gives a taken name and n = 2 gives
    // "a.json.bad.2", which is returned.
    for (int n = 1; QFile::exists(name); ++n) {
        name = path + QStringLiteral(".bad.") + QString::number(n);
    }
    return name;
}

// A save killed between writing and renaming leaves its temporary
// ("<file>.XXXXXX", six letters or digits) behind.
void removeStaleTemporaries(const QString &path, Log *log)
{
    const QFileInfo info(path);
    // Escaping makes the dots in the file name match literally. The six-character ending leaves
    // files kept by freeBadName() alone, since neither "bad" nor "bad.1" fits it.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                     QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // The log test comes last so that the file is removed even when there is no log.
        if (pattern.match(name).hasMatch() && QFile::remove(dir.filePath(name)) && log) {
            log->warning(QStringLiteral("Settings store: removed the leftover of an interrupted save: %1").arg(name));
        }
    }
}

// The value of an entry when it has the type its tag says; an int must be
// a whole number in range ("12", 5.5 and 2^40 are not).
std::optional<QVariant> typedValue(const QJsonObject &entry)
{
    // The first tag present decides, in the order i, f, s: {"i": 5.5, "s": "x"} yields nothing
    // instead of falling through to the text.
    if (entry.contains(QLatin1String("i"))) {
        const QJsonValue v = entry.value(QLatin1String("i"));
        const double d = v.toDouble();
        if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return QVariant(static_cast<int>(d));
    }
    if (entry.contains(QLatin1String("f"))) {
        const QJsonValue v = entry.value(QLatin1String("f"));
        // A whole float such as 2.0 may stand in the file as 2; the tag keeps it a float.
        return v.isDouble() ? std::optional<QVariant>(QVariant(v.toDouble())) : std::nullopt;
    }
    if (entry.contains(QLatin1String("s"))) {
        const QJsonValue v = entry.value(QLatin1String("s"));
        return v.isString() ? std::optional<QVariant>(QVariant(v.toString())) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void KeyValueStore::load()
{
    if (m_path.isEmpty()) {
        return;
    }
    // Runs before the existence check, so the leftover of an interrupted first save is removed
    // too.
    removeStaleTemporaries(m_path, m_log);
    QFile file(m_path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (m_log) {
            m_log->error(QStringLiteral("Settings store could not be opened: %1").arg(m_path));
        }
        return;
    }
    const QByteArray bytes = file.readAll();
    // Closed before the rename below, which can fail on Windows while the file is open.
    file.close();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString kept = freeBadName(m_path);
        if (m_log) {
            m_log->error(
                QStringLiteral("Settings store is unreadable (%1); starting empty, old file kept as %2")
                    .arg(err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not an object"),
                         kept));
        }
        // Moves the damaged file out of the way of the next save. m_dirty stays false, so no new
        // file appears until something changes.
        QFile::rename(m_path, kept);
        return;
    }
    const QJsonObject root = doc.object();
    QStringList skipped;
    for (auto it = root.begin(); it != root.end(); ++it) {
        // toObject() gives an empty object for a member that is not one, so a bare {"volume": 3}
        // ends up in the skipped list.
        if (const auto value = typedValue(it.value().toObject())) {
            m_values.insert(it.key(), *value);
        } else {
            skipped.push_back(it.key());
        }
    }
    if (!skipped.isEmpty() && m_log) {
        m_log->warning(QStringLiteral("Settings store entries without a value of their type skipped: %1")
                           .arg(skipped.join(QStringLiteral(", "))));
    }
}

void KeyValueStore::markDirty()
{
    m_dirty = true;
}

void KeyValueStore::setInt(const QString &key, int value)
{
    // Replaces an older value together with its type: after setInt(), a getFloat() on the same key
    // returns its default. The store becomes dirty even if the value is unchanged.
    m_values.insert(key, QVariant(value));
    markDirty();
}

void KeyValueStore::setFloat(const QString &key, double value)
{
    m_values.insert(key, QVariant(value));
    markDirty();
}

void KeyValueStore::setString(const QString &key, const QString &value)
{
    m_values.insert(key, QVariant(value));
    markDirty();
}

int KeyValueStore::getInt(const QString &key, int defaultValue) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->typeId() != QMetaType::Int) {
        return defaultValue;
    }
    return it->toInt();
}

double KeyValueStore::getFloat(const QString &key, double defaultValue) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->typeId() != QMetaType::Double) {
        return defaultValue;
    }
    return it->toDouble();
}

QString KeyValueStore::getString(const QString &key, const QString &defaultValue) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd() || it->typeId() != QMetaType::QString) {
        return defaultValue;
    }
    return it->toString();
}

bool KeyValueStore::hasKey(const QString &key) const
{
    return m_values.contains(key);
}

void KeyValueStore::deleteKey(const QString &key)
{
    // Removing an absent key leaves the store clean and so causes no file write.
    if (m_values.remove(key)) {
        markDirty();
    }
}

void KeyValueStore::deleteAll()
{
    m_values.clear();
    markDirty();
}

bool KeyValueStore::save()
{
    if (!m_dirty) {
        return true;
    }
    if (m_path.isEmpty()) {
        // A memory-only store counts as saved, but m_saveCount stays as it was because no file was
        // written.
        m_dirty = false;
        return true;
    }
    QJsonObject root;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        QJsonObject entry;
        switch (it->typeId()) {
        case QMetaType::Int:
            entry.insert(QLatin1String("i"), it->toInt());
            break;
        case QMetaType::Double:
            entry.insert(QLatin1String("f"), it->toDouble());
            break;
        // The setters and load() put only int, double and QString into m_values, so the default
        // case is the text. A new value type needs its own case and tag here and in typedValue().
        default:
            entry.insert(QLatin1String("s"), it->toString());
            break;
        }
        root.insert(it.key(), entry);
    }
    // QSaveFile does not create missing folders, so the first save on a new device needs this.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) >= 0;
    if (written && m_beforeCommit && !m_beforeCommit()) {
        file.cancelWriting();
        // After cancelWriting(), commit() discards the temporary file and leaves the old store in
        // place.
        file.commit();
        if (m_log) {
            m_log->error(QStringLiteral("Settings store could not be saved to %1: interrupted").arg(m_path));
        }
        return false;
    }
    if (!written || !file.commit()) {
        if (m_log) {
            m_log->error(QStringLiteral("Settings store could not be saved to %1: %2").arg(m_path, file.errorString()));
        }
        return false;
    }
    // Reached only after a successful commit; the failure returns above leave m_dirty set, so the
    // next save tries again.
    m_dirty = false;
    ++m_saveCount;
    return true;
}

} // namespace engine
