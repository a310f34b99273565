#pragma once

#include "Ads/RewardedVideoProvider.h"

#include <QObject>
#include <QString>

#include <memory>

namespace engine {
class Device;
}

// The device's advertising network.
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

    // The application keys of the network, from GAME_ADS_ANDROID_KEY and
    // GAME_ADS_IOS_KEY (empty when unset).
    static QString androidAppKeySetting();
    static QString iosAppKeySetting();

signals:
    void providerChanged();

private:
    engine::Device &m_device;
    std::unique_ptr<RewardedVideoProvider> m_provider;
};
