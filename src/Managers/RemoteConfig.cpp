/*
 * Starts a fetch of the remote values and offers static getters that read them through the
 * device's RemoteValues service. The getters need no RemoteConfig object, so they also work before
 * or without a fetch. StartUp signs in first when the network is reachable, and m_initialized
 * carries that result from the callback to the waiting routine.
 */
#include "Managers/RemoteConfig.h"

#include "engine/core/Device.h"
#include "engine/services/RemoteValues.h"
#include "engine/services/ServicesClient.h"

#include <QPointer>

QString remoteConfigKeyName(RemoteConfigKeys key)
{
    switch (key) {
    case RemoteConfigKeys::RV_REWARD_CARD_NUMBER:
        return QStringLiteral("RV_REWARD_CARD_NUMBER");
    case RemoteConfigKeys::MULTIPLAYER_COMPATIBILITY_VERSION:
        return QStringLiteral("MULTIPLAYER_COMPATIBILITY_VERSION");
    }
    // A number outside the enumerators gives an empty key.
    return {};
}

RemoteConfig::RemoteConfig(QObject *parent) : engine::Component(parent) {}

int RemoteConfig::getInt(engine::Device &device, RemoteConfigKeys key, int defaultValue)
{
    return getInt(device, remoteConfigKeyName(key), defaultValue);
}

int RemoteConfig::getInt(engine::Device &device, const QString &key, int defaultValue)
{
    return device.service<engine::services::RemoteValues>().getInt(key, defaultValue);
}

void RemoteConfig::start()
{
    startRoutine(StartUp());
}

engine::Routine RemoteConfig::InitializeRemoteConfigAsync()
{
    auto &client = device()->service<engine::services::ServicesClient>();
    // Must come before the request: the wait below ends as soon as a value is present, so a result
    // left from an earlier run would end it at once.
    m_initialized.reset();
    QPointer<RemoteConfig> self(this);
    client.ensureSignedIn([self](engine::services::ServicesClient::Status s) {
        if (self) {
            self->m_initialized = s == engine::services::ServicesClient::Status::Available;
        }
    });
    co_await engine::WaitUntil{[this] { return m_initialized.has_value(); }};
}

engine::Routine RemoteConfig::StartUp()
{
    engine::Device *dev = device();
    // Offline, the sign-in is skipped and m_initialized is not consulted.
    if (dev->platform().networkReachable()) {
        co_await InitializeRemoteConfigAsync();
        if (!m_initialized.value_or(false)) {
            if (dev->service<engine::services::ServicesClient>().configured()) {
                dev->log().warning(QStringLiteral("Remote config: the services could not be initialized; no fetch"));
            } else {
                dev->log().info(QStringLiteral("Remote config: no services address; defaults and cached values stay"));
            }
            co_return;
        }
    }
    [[maybe_unused]] userAttributes user;
    [[maybe_unused]] appAttributes app;
    QPointer<RemoteConfig> self(this);
    // The routine ends without waiting for the fetch, so the callback checks that the component
    // still exists.
    dev->service<engine::services::RemoteValues>().fetch([self](bool fetched) {
        if (self) {
            self->ApplyRemoteSettings(fetched);
        }
    });
}

void RemoteConfig::ApplyRemoteSettings(bool fetched)
{
    // A failed fetch leaves the count alone and sends no signal: after two successes and a
    // failure, fetches is still 2.
    if (fetched) {
        ++m_fetches;
        emit fetchesChanged();
    }
}
