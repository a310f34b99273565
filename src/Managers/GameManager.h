#pragma once

#include "Managers/DeviceSingletons.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/ai/ChatTypes.h"
#include "engine/core/Component.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class GameOptionsData;
struct GameData;

// The persistent session hub: one per device, kept across scene changes and
// reached through GameManager::self(device). It carries what several scenes
// need (the session options, the Twitch flag, the AI category's
// conversation) and answers the questions the menus ask about the session:
// may this device drive the screens, how many people play.
//
// On a single device there is no room and the device is its own host. In a
// room the answers come from the device's room connection (the hooks below
// replace them where a test wants a room without one). In a room the hub
// also carries the session-wide remote calls under network identity 1: the
// host's language and Twitch flag asked by every device, the rewarded video
// passed on to the guests, and a watch that tells the players when the host
// has gone.
class GameManager : public engine::Component, public OnePerDevice<GameManager> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int viewId READ viewId WRITE setViewId NOTIFY viewIdChanged)
    Q_PROPERTY(bool twitchChatEnabled READ twitchChatEnabled WRITE setTwitchChatEnabled NOTIFY twitchChatEnabledChanged)
    Q_PROPERTY(QStringList aiStartQuestions MEMBER aiStartQuestions NOTIFY aiChanged)
    Q_PROPERTY(int aiChatMessageCount READ aiChatMessageCount NOTIFY aiChanged)
    Q_PROPERTY(DialogRecord *masterDisconnectedDialog MEMBER masterDisconnectedDialog NOTIFY authoredChanged)
    Q_PROPERTY(bool roomStarted READ roomStarted NOTIFY roomStartedChanged)

public:
    explicit GameManager(QObject *parent = nullptr);

    // Written by the AI category screen, read by the AI question pool. The
    // pool appends to the conversation in place, so it goes on across the
    // games of a session.
    QStringList aiStartQuestions;
    std::shared_ptr<engine::ai::Conversation> aiChatMessages = std::make_shared<engine::ai::Conversation>();
    int aiChatMessageCount() const { return aiChatMessages ? static_cast<int>(aiChatMessages->size()) : 0; }
    // Replaces both when a category has been created.
    void SetAICategory(const QStringList &startQuestions, const engine::ai::Conversation &messages);
    // Shown when the host is gone; without one a built-in warning is used.
    DialogRecord *masterDisconnectedDialog = nullptr;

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
    bool IsMasterClient() const;
    // This device may drive the screens: the host, or a single device.
    Q_INVOKABLE bool CanDriveScreens() const;
    // The local player entered the room in guest mode (false on a single device).
    Q_INVOKABLE bool LocalPlayerIsGuest() const;

    Q_INVOKABLE void LeaveRoom();
    Q_INVOKABLE void AutoDestroy();

    // "ShowRV" to every other device of the room.
    Q_INVOKABLE void ShowRVAdOnClients();
    // The "ShowRV" handler: the device's ads component shows a video of its
    // own, with no completion action.
    void ShowRV();
    // Replaces what ShowRV does when set (unset: the ads component is asked).
    std::function<void()> showRewardedVideo;
    // The host watch: the dialog when the host of the room's start is gone.
    void CheckIfMasterIsOnline();
    // The hub started its room part (asked the host, runs the watch).
    bool roomStarted() const { return m_roomStarted; }
    // The actor number of the host the watch looks for (0 before the start).
    int masterActor() const { return m_masterActor; }
    // The room's connection ended for good while this device was in the
    // room (not by its own leave): the connection-lost dialog, whose button
    // leaves. Not on the entry screen, which handles its own connection.
    void ShowConnectionLost(int cause);
    // The text id the connection-lost dialog shows for a disconnect cause.
    static QString connectionLostTextID(int cause);
    // The cause of the connection-lost dialog shown (0: none yet).
    int connectionLostCause() const { return m_lostCause; }

    // Stand-ins for the room connection (tests); unset, the room decides.
    std::function<bool()> isMasterClient;
    std::function<QList<QVariantMap>()> roomPlayersProperties;
    std::function<QVariantMap()> localPlayerProperties;
    std::function<void()> disconnect;

signals:
    void viewIdChanged();
    void twitchChatEnabledChanged();
    void aiChanged();
    void authoredChanged();
    void roomStartedChanged();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    int m_viewId = 0;
    bool m_twitchChatEnabled = false;
    void startRoom();
    void registerCalls();
    bool m_roomStarted = false;
    int m_masterActor = 0;
    QMetaObject::Connection m_joinedLink;
    QMetaObject::Connection m_lostLink;
    int m_lostCause = 0;
};
