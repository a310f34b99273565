#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace engine {
class Device;
}

// The remote configuration values as the game reads them: the values the
// services fetched last (RemoteConfig, engine/services/RemoteValues), each
// key reading as the caller's default when it has none. Tests may set values
// that stand in for the service.
class ConfigValues : public QObject {
    Q_OBJECT

public:
    explicit ConfigValues(engine::Device &device) : m_device(device) {}
    static ConfigValues &of(engine::Device &device);

    int getInt(const QString &key, int defaultValue) const;
    void setInt(const QString &key, int value) { m_ints.insert(key, value); }

private:
    engine::Device &m_device;
    QHash<QString, int> m_ints;
};
