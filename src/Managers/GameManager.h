#pragma once

#include "engine/core/Component.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class GameOptionsData;
struct GameData;

// The persistent session hub: one per device, kept across scene changes and
// reached through GameManager::self(device). It carries what several scenes
// need (the session options, the Twitch flag, the AI category's
// conversation) and answers the questions the menus ask about the session:
// may this device drive the screens, how many people play.
//
// On a single device there is no room and the device is its own host. The
// room layer installs the hooks below when the device is in a room; until
// then every answer is the single-device one.
class GameManager : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int viewId READ viewId WRITE setViewId NOTIFY viewIdChanged)
    Q_PROPERTY(bool twitchChatEnabled READ twitchChatEnabled WRITE setTwitchChatEnabled NOTIFY twitchChatEnabledChanged)
    Q_PROPERTY(QStringList aiStartQuestions MEMBER aiStartQuestions NOTIFY aiChanged)
    Q_PROPERTY(QVariantList aiChatMessages MEMBER aiChatMessages NOTIFY aiChanged)

public:
    explicit GameManager(QObject *parent = nullptr);

    static GameManager *self(engine::Device *device);

    // Written by the AI category screen, read by the AI question pool.
    QStringList aiStartQuestions;
    QVariantList aiChatMessages;

    int viewId() const { return m_viewId; }
    void setViewId(int id);
    bool twitchChatEnabled() const { return m_twitchChatEnabled; }
    void setTwitchChatEnabled(bool enabled);

    GameOptionsData &currentGame() const;

    Q_INVOKABLE void SetCurrentGame(const QString &recordName);
    // Local on a single device, room-wide through the scene loader otherwise.
    Q_INVOKABLE void CallScene(int sceneIndex);
    // Players of the room that are not web guests; 1 on a single device.
    Q_INVOKABLE int NumberOfActualPlayers() const;
    // A player's "Guest" property, false when absent.
    static bool CheckIfPlayerIsGuest(const QVariantMap &playerProperties);

    // This device holds the master role of its room.
    bool IsMasterClient() const { return isMasterClient && isMasterClient(); }
    // This device may drive the screens: the host, or a single device.
    Q_INVOKABLE bool CanDriveScreens() const;
    // The local player entered the room in guest mode (false on a single device).
    Q_INVOKABLE bool LocalPlayerIsGuest() const;

    // The host's bonus-card video: "ShowRV" to every other device of the
    // room, where it plays too (with no reward there).
    void ShowRVAdOnClients();
    // The "ShowRV" handler.
    void ShowRV();

    Q_INVOKABLE void LeaveRoom();
    Q_INVOKABLE void AutoDestroy();

    // Room hooks, installed by the connection layer while in a room.
    std::function<bool()> isMasterClient;
    std::function<QList<QVariantMap>()> roomPlayersProperties;
    std::function<QVariantMap()> localPlayerProperties;
    std::function<void()> disconnect;
    // Sends a remote call of the session hub to every other device.
    std::function<void(const QString &method, const QVariantList &args)> sendToOthers;

    bool removedAsDuplicate() const { return m_duplicate; }

signals:
    void viewIdChanged();
    void twitchChatEnabledChanged();
    void aiChanged();

protected:
    void awake() override;
    void onDestroy() override;

private:
    int m_viewId = 0;
    bool m_twitchChatEnabled = false;
    bool m_duplicate = false;
};
