#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace engine {
class Device;
}

// The remote configuration values as the game reads them: until a remote
// configuration service feeds it, every key reads as the build's default
// (tests set values to stand in for the service).
class ConfigValues : public QObject {
    Q_OBJECT

public:
    explicit ConfigValues(engine::Device &) {}
    static ConfigValues &of(engine::Device &device);

    int getInt(const QString &key, int defaultValue) const { return m_ints.value(key, defaultValue); }
    void setInt(const QString &key, int value) { m_ints.insert(key, value); }

private:
    QHash<QString, int> m_ints;
};
