#pragma once

#include "Ads/RewardedVideoProvider.h"

#include <QObject>
#include <QString>

#include <memory>

namespace engine {
class Device;
}

// Integer settings read by name with a default (the remote configuration
// answers through this; the authored default stands until it does).
class IntSettings {
public:
    virtual ~IntSettings() = default;
    virtual int getInt(const QString &key, int fallback) const = 0;
};

// The settings of a run without a configuration service: every key reads as
// its authored default.
class AuthoredDefaults : public IntSettings {
public:
    int getInt(const QString &, int fallback) const override { return fallback; }
};

// The device's advertising network and the settings the bonus cards read.
// The network is made on first use from the GAME_ADS_PROVIDER setting:
// "house" (the default: our own rewarded clip, played on the device) or
// "none" (no adverts). Tests hand in their own with setProvider.
class AdsService : public QObject {
    Q_OBJECT

public:
    explicit AdsService(engine::Device &device);
    ~AdsService() override;

    RewardedVideoProvider &provider();
    void setProvider(std::unique_ptr<RewardedVideoProvider> provider);

    const IntSettings &settings() const { return *m_settings; }
    void setSettings(std::shared_ptr<const IntSettings> settings);

    // The application keys of the network, from GAME_ADS_ANDROID_KEY and
    // GAME_ADS_IOS_KEY (empty when unset).
    static QString androidAppKeySetting();
    static QString iosAppKeySetting();

signals:
    void providerChanged();

private:
    engine::Device &m_device;
    std::unique_ptr<RewardedVideoProvider> m_provider;
    std::shared_ptr<const IntSettings> m_settings;
};
