/*
 * Connects analytics to the component's life cycle. awake() registers a listener that, once the
 * service reports ready, turns collecting on and sends the stored summary of the last game.
 * start() separately runs a routine that waits for a network and then signs in the second service
 * on phones. The player's permission is read from and written to AnalyticsSender, so this class
 * keeps no copy of it.
 */
#include "Analytics/AnalyticsManager.h"

#include "Analytics/AnalyticsParams.h"
#include "Analytics/AnalyticsStartup.h"
#include "Analytics/EndGameAnalytics.h"

#include "engine/core/Device.h"
#include "engine/services/AnalyticsSender.h"
#include "engine/services/ServicesClient.h"

#include <QPointer>

AnalyticsManager::AnalyticsManager(QObject *parent) : engine::Component(parent) {}

void AnalyticsManager::awake()
{
    device()->service<AnalyticsStartedListeners>().add(this, [this] { SetAnalyticsColection(); });
}

void AnalyticsManager::start()
{
    startRoutine(StartSecondService());
}

// Without a device the answer is true, matching the default of the player's choice; the setter
// does nothing in that case.
bool AnalyticsManager::collectionAllowed() const
{
    return !device() || device()->service<engine::services::AnalyticsSender>().allowed();
}

void AnalyticsManager::setCollectionAllowed(bool allowed)
{
    if (!device() || allowed == collectionAllowed()) {
        return;
    }
    device()->service<engine::services::AnalyticsSender>().setAllowed(allowed);
    emit collectionAllowedChanged();
}

void AnalyticsManager::SetAnalyticsColection()
{
    engine::Device *dev = device();
    dev->log().info(QStringLiteral("Analytics: service ready, collection on"));
    dev->service<engine::services::AnalyticsSender>().setCollecting(true);
    SendEndGameData();
}

void AnalyticsManager::SendEndGameData()
{
    engine::Device *dev = device();
    dev->log().info(QStringLiteral("Sending End Game Data"));
    // No stored record means there is no finished game to report, and nothing is sent or cleared.
    const auto record = EndGameAnalytics::GetEndGameData(*dev);
    if (!record) {
        return;
    }
    AnalyticsParams::SendGameFinishedAnalytics(*dev, record->gameName, record->isMultiplayer, record->numberOfPlayers,
                                               record->gameTime, record->selectedCategoriesJson,
                                               record->totalCardsNumber, record->viewedCards);
    // Cleared only after the event has been logged, so the same summary is not sent again at the
    // next start.
    EndGameAnalytics::ClearSavedData(*dev);
}

engine::Routine AnalyticsManager::StartSecondService()
{
    engine::Device *dev = device();
    while (!dev->platform().networkReachable()) {
        dev->log().info(QStringLiteral("No Internet. Starting Delay"));
        co_await engine::WaitRealSeconds{AnalyticsStartup::kRetrySeconds};
    }
    if (!dev->platform().isAndroid() && !dev->platform().isIPhone()) {
        co_return;
    }
    // The second service is the same anonymous identity on the project's
    // server; it asks no consents of its own.
    dev->log().info(QStringLiteral("Second analytics service: initializing"));
    auto &client = dev->service<engine::services::ServicesClient>();
    // Reset before the request, since the callback sets it and could do so before ensureSignedIn
    // returns. The callback ignores the status it gets, so a failed sign-in that is reported ends
    // the wait just as a successful one does.
    m_secondReady = false;
    QPointer<AnalyticsManager> self(this);
    client.ensureSignedIn([self](engine::services::ServicesClient::Status) {
        if (self) {
            self->m_secondReady = true;
        }
    });
    co_await engine::WaitUntil{[this] { return m_secondReady; }};
    dev->log().info(QStringLiteral("Second analytics service: asking which consents are required"));
    co_await engine::NextFrame{};
    dev->log().info(QStringLiteral("Second analytics service: user id ") + client.deviceId());
}
