#include "KeyValueStore.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace engine {

// File form: a JSON object whose members are {"i": int} / {"f": float} /
// {"s": text}, so every value reads back with its own type.

KeyValueStore::KeyValueStore(QString filePath, Log *log) : m_path(std::move(filePath)), m_log(log)
{
    load();
}

KeyValueStore::~KeyValueStore()
{
    // A normal quit keeps everything that was written.
    save();
}

void KeyValueStore::load()
{
    if (m_path.isEmpty()) {
        return;
    }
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
    file.close();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        if (m_log) {
            m_log->error(
                QStringLiteral("Settings store is unreadable (%1); starting empty, old file kept as %2.bad")
                    .arg(err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not an object"),
                         m_path));
        }
        QFile::remove(m_path + QStringLiteral(".bad"));
        QFile::rename(m_path, m_path + QStringLiteral(".bad"));
        return;
    }
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (entry.contains(QLatin1String("i"))) {
            m_values.insert(it.key(), QVariant(entry.value(QLatin1String("i")).toInt()));
        } else if (entry.contains(QLatin1String("f"))) {
            m_values.insert(it.key(), QVariant(entry.value(QLatin1String("f")).toDouble()));
        } else if (entry.contains(QLatin1String("s"))) {
            m_values.insert(it.key(), QVariant(entry.value(QLatin1String("s")).toString()));
        } else if (m_log) {
            m_log->warning(QStringLiteral("Settings store entry without a value skipped: %1").arg(it.key()));
        }
    }
}

void KeyValueStore::markDirty()
{
    m_dirty = true;
}

void KeyValueStore::setInt(const QString &key, int value)
{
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
        default:
            entry.insert(QLatin1String("s"), it->toString());
            break;
        }
        root.insert(it.key(), entry);
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) >= 0;
    if (written && m_beforeCommit && !m_beforeCommit()) {
        file.cancelWriting();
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
    m_dirty = false;
    ++m_saveCount;
    return true;
}

} // namespace engine
