#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace engine {
class Device;
}

namespace engine::services {

// The remote configuration as the app holds it, one per device: the values
// of the last successful fetch, cached in the settings store (under
// "REMOTE_CONFIG_CACHE") so a start without network still has them.
//
// Consumers read a value when they need it, each with its own default:
//   device.service<RemoteValues>().getInt("RV_REWARD_CARD_NUMBER", authored)
// The default comes back when the key is missing, when nothing was ever
// fetched, or when the value is not an integer.
class RemoteValues : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kCacheKey = "REMOTE_CONFIG_CACHE";

    explicit RemoteValues(Device &device);

    int getInt(const QString &key, int defaultValue) const;
    bool has(const QString &key) const { return m_values.contains(key); }
    QString version() const { return m_version; }
    int fetchCount() const { return m_fetches; }

    // Fetches the current values from the services; `done` gets whether the
    // values were replaced. A failed fetch keeps what was there.
    void fetch(std::function<void(bool)> done = {});

signals:
    void fetched();

private:
    Device &m_device;
    QJsonObject m_values;
    QString m_version;
    int m_fetches = 0;
};

} // namespace engine::services
