/*
 * Owns the device's one rewarded-video provider, makes it on the first `provider()` call and keeps
 * it until `setProvider` replaces it. The environment setting is read only at that moment, so
 * changing it later does not affect a provider already made.
 */
#include "Ads/AdsService.h"

#include "Ads/HouseAdProvider.h"

#include "engine/core/Device.h"

AdsService::AdsService(engine::Device &device) : m_device(device) {}

AdsService::~AdsService() = default;

RewardedVideoProvider &AdsService::provider()
{
    if (!m_provider) {
        // Trimmed and lowercased, so " NONE " also turns adverts off.
        const QString kind = qEnvironmentVariable("GAME_ADS_PROVIDER", QStringLiteral("house")).trimmed().toLower();
        if (kind == QLatin1String("none")) {
            m_provider = std::make_unique<NoAdsProvider>(m_device.poster());
        } else {
            if (kind != QLatin1String("house")) {
                m_device.log().warning(
                    QStringLiteral("Unknown GAME_ADS_PROVIDER \"%1\"; playing the house clip").arg(kind));
            }
            m_provider = std::make_unique<HouseAdProvider>(m_device);
        }
    }
    return *m_provider;
}

void AdsService::setProvider(std::unique_ptr<RewardedVideoProvider> provider)
{
    // The assignment destroys the old provider, so references from `provider()` end here. The
    // signal follows it, so listeners that ask again get the new one.
    m_provider = std::move(provider);
    emit providerChanged();
}

QString AdsService::androidAppKeySetting()
{
    return qEnvironmentVariable("GAME_ADS_ANDROID_KEY");
}

QString AdsService::iosAppKeySetting()
{
    return qEnvironmentVariable("GAME_ADS_IOS_KEY");
}
