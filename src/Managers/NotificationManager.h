#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

namespace engine::services {
struct PushMessage;
}

// Connects the app to push messages once the analytics start-up reports the
// services ready: asks for the notification permission and logs the arrival
// of the registration token (never the token) and of each message (its
// sender and message id, as a warning). A message is shown through the
// desktop's notification service when the permission holds.
//
// On a desktop the permission is: a notification service exists on the
// session bus, and the player has not turned notifications off
// ("USE_NOTIFICATIONS", 1 = on, the default; 0 = off).
class NotificationManager : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int messagesReceived READ messagesReceived NOTIFY messagesReceivedChanged)
    // The player's switch for notifications ("USE_NOTIFICATIONS").
    Q_PROPERTY(bool notificationsAllowed READ notificationsAllowed WRITE setNotificationsAllowed NOTIFY
                   notificationsAllowedChanged)

public:
    static constexpr const char *kPermission = "android.permission.POST_NOTIFICATIONS";
    static constexpr const char *kSettingKey = "USE_NOTIFICATIONS";
    static constexpr double kTokenDelaySeconds = 5.0;

    enum class PermissionOutcome { Denied, Granted, DeniedAndDontAskAgain };

    explicit NotificationManager(QObject *parent = nullptr);

    // The started listener.
    Q_INVOKABLE void StartNotification();
    Q_INVOKABLE void AskPermission();

    bool permissionGranted() const;
    bool notificationsAllowed() const;
    void setNotificationsAllowed(bool allowed);
    int messagesReceived() const { return m_received; }

signals:
    void messagesReceivedChanged();
    void notificationsAllowedChanged();

protected:
    void awake() override;

private:
    engine::Routine TokenRoutine();
    void onMessage(const engine::services::PushMessage &message);
    void permissionOutcome(PermissionOutcome outcome);

    bool m_started = false;
    bool m_asked = false;
    int m_received = 0;
};
