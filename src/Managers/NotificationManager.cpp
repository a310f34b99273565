/*
 * Waits for the analytics start-up, then hooks up the push client, requests a token and settles
 * the notification permission. The token routine and the permission question run independently, so
 * neither holds up the other. Incoming messages are counted whatever the permission says; it only
 * decides whether they are shown. The player's switch lives in the device's store and is read
 * afresh at each check, so a change applies to the next message.
 */
#include "Managers/NotificationManager.h"

#include "Analytics/AnalyticsStartup.h"

#include "engine/core/Device.h"
#include "engine/services/DesktopNotifier.h"
#include "engine/services/PushClient.h"

NotificationManager::NotificationManager(QObject *parent) : engine::Component(parent) {}

void NotificationManager::awake()
{
    device()->service<AnalyticsStartedListeners>().add(this, [this] { StartNotification(); });
}

void NotificationManager::StartNotification()
{
    engine::Device *dev = device();
    dev->log().info(QStringLiteral("Notifications: starting"));
    auto &push = dev->service<engine::services::PushClient>();
    // StartNotification can be called again, from QML for example. Connecting twice would count
    // and show each message twice, so only the connections are guarded; the token request and the
    // permission question run on each call.
    if (!m_started) {
        m_started = true;
        connect(&push, &engine::services::PushClient::tokenReceived, this,
                [dev] { dev->log().info(QStringLiteral("Notifications: a registration token arrived")); });
        connect(&push, &engine::services::PushClient::messageReceived, this, &NotificationManager::onMessage);
    }
    startRoutine(TokenRoutine());
    AskPermission();
}

engine::Routine NotificationManager::TokenRoutine()
{
    engine::Device *dev = device();
    co_await engine::WaitRealSeconds{kTokenDelaySeconds};
    auto &push = dev->service<engine::services::PushClient>();
    push.requestToken();
    // Polls once per frame with no time limit of its own, so the routine lasts until the client
    // reports the request complete. A request that completes without a token ends it with no log
    // line.
    while (!push.tokenRequestComplete()) {
        co_await engine::EndOfFrame{};
    }
    if (push.hasToken()) {
        dev->log().info(QStringLiteral("Notifications: registration token obtained"));
    }
}

void NotificationManager::onMessage(const engine::services::PushMessage &message)
{
    engine::Device *dev = device();
    dev->log().warning(QStringLiteral("Notifications: message from ") + message.sender + QStringLiteral(", id ") +
                       message.id);
    ++m_received;
    emit messagesReceivedChanged();
    if (permissionGranted()) {
        dev->service<engine::services::DesktopNotifier>().show(message.title, message.body);
    }
}

bool NotificationManager::notificationsAllowed() const
{
    // A missing entry reads as 1, so notifications start out allowed; a stored value other than 1
    // counts as off. Without a device the answer is true.
    return !device() || device()->store().getInt(QString::fromLatin1(kSettingKey), 1) == 1;
}

void NotificationManager::setNotificationsAllowed(bool allowed)
{
    // Compares with the stored value, so setting the same state again neither writes nor signals.
    if (!device() || allowed == notificationsAllowed()) {
        return;
    }
    device()->store().setInt(QString::fromLatin1(kSettingKey), allowed ? 1 : 0);
    emit notificationsAllowedChanged();
}

bool NotificationManager::permissionGranted() const
{
    return notificationsAllowed() && device()->service<engine::services::DesktopNotifier>().available();
}

void NotificationManager::AskPermission()
{
    engine::Device *dev = device();
    const QString permission = QString::fromLatin1(kPermission);
    if (permissionGranted()) {
        dev->log().warning(QStringLiteral("Notifications: permission ") + permission +
                           QStringLiteral(" already granted"));
        return;
    }
    // One outcome is reported per object. The early return for a granted permission does not set
    // m_asked, so a player who switches notifications off later still gets one "denied" outcome on
    // the next call.
    if (m_asked) {
        return;
    }
    // The missing service is tested before the player's switch: when both stand in the way, the
    // outcome is DeniedAndDontAskAgain.
    m_asked = true;
    // The desktop's answer: no notification service means it can never be
    // shown; a player who turned notifications off has said no.
    if (!dev->service<engine::services::DesktopNotifier>().available()) {
        permissionOutcome(PermissionOutcome::DeniedAndDontAskAgain);
    } else if (!notificationsAllowed()) {
        permissionOutcome(PermissionOutcome::Denied);
    } else {
        permissionOutcome(PermissionOutcome::Granted);
    }
    dev->log().warning(QStringLiteral("Notifications: permission ") + permission + QStringLiteral(" asked"));
}

// The outcome is only logged; permissionGranted works out its answer from the service and the
// setting instead.
void NotificationManager::permissionOutcome(PermissionOutcome outcome)
{
    QString what;
    switch (outcome) {
    case PermissionOutcome::Denied:
        what = QStringLiteral("denied");
        break;
    case PermissionOutcome::Granted:
        what = QStringLiteral("granted");
        break;
    case PermissionOutcome::DeniedAndDontAskAgain:
        what = QStringLiteral("denied, do not ask again");
        break;
    }
    device()->log().warning(QStringLiteral("Notifications: permission ") + QString::fromLatin1(kPermission) +
                            QStringLiteral(" ") + what);
}
