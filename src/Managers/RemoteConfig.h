#pragma once

#include "engine/core/Component.h"

#include <QJsonObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace engine {
class Device;
}

// The names of the remote values; the key read is the member's name.
enum class RemoteConfigKeys { RV_REWARD_CARD_NUMBER = 0, MULTIPLAYER_COMPATIBILITY_VERSION = 1 };
QString remoteConfigKeyName(RemoteConfigKeys key);

// Fetches the remote configuration from the services when it starts: with
// network it first makes sure the device is signed in (anonymously); a
// failed sign-in ends the start-up without a fetch. Without network it still
// asks for a fetch, which fails and leaves the cached values.
//
// Consumers read their value when their screen starts, each with its own
// default, which comes back when the key is missing or nothing was fetched:
//   RemoteConfig::getInt(device, RemoteConfigKeys::RV_REWARD_CARD_NUMBER, cardsToAdd)
class RemoteConfig : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int fetches READ fetches NOTIFY fetchesChanged)

public:
    explicit RemoteConfig(QObject *parent = nullptr);

    static int getInt(engine::Device &device, RemoteConfigKeys key, int defaultValue);
    static int getInt(engine::Device &device, const QString &key, int defaultValue);

    // Passed to the fetch as the user and app attributes: no fields.
    struct userAttributes {};
    struct appAttributes {};

    // Completes when the services are initialized and signed in (or that
    // failed).
    engine::Routine InitializeRemoteConfigAsync();
    // The fetch-completed handler: consumers read the values themselves.
    void ApplyRemoteSettings(bool fetched);

    int fetches() const { return m_fetches; }

signals:
    void fetchesChanged();

protected:
    void start() override;

private:
    engine::Routine StartUp();
    int m_fetches = 0;
    std::optional<bool> m_initialized;
};
