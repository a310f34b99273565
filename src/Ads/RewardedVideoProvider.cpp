/*
 * Carries a provider's events back to the game through a poster, and supplies the provider that
 * has no videos.
 */
#include "Ads/RewardedVideoProvider.h"

#include <QPointer>

RewardedVideoProvider::RewardedVideoProvider(engine::Poster poster, QObject *parent)
    : QObject(parent), m_poster(std::move(poster))
{
}

void RewardedVideoProvider::deliver(std::function<void()> event)
{
    QPointer<RewardedVideoProvider> self(this);
    // The guard is checked when the task runs, not when it is posted. Without a poster the event
    // runs at once, inside the caller.
    auto task = [self, event = std::move(event)] {
        if (self) {
            event();
        }
    };
    if (m_poster) {
        m_poster(std::move(task));
    } else {
        task();
    }
}

void NoAdsProvider::Init(const QString &)
{
    deliver([this] { emit initializationCompleted(); });
}

void NoAdsProvider::ShowRewardedVideo()
{
    deliver([this] { emit rewardedVideoShowFailed(QStringLiteral("no adverts in this build")); });
}
