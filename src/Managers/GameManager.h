#pragma once

#include "Managers/DeviceSingletons.h"
#include "engine/ai/ChatTypes.h"
#include "engine/core/Component.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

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
class GameManager : public engine::Component, public OnePerDevice<GameManager> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int viewId READ viewId WRITE setViewId NOTIFY viewIdChanged)
    Q_PROPERTY(bool twitchChatEnabled READ twitchChatEnabled WRITE setTwitchChatEnabled NOTIFY twitchChatEnabledChanged)
    Q_PROPERTY(QStringList aiStartQuestions MEMBER aiStartQuestions NOTIFY aiChanged)
    Q_PROPERTY(int aiChatMessageCount READ aiChatMessageCount NOTIFY aiChanged)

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

    Q_INVOKABLE void LeaveRoom();
    Q_INVOKABLE void AutoDestroy();

    // Room hooks, installed by the connection layer while in a room.
    std::function<bool()> isMasterClient;
    std::function<QList<QVariantMap>()> roomPlayersProperties;
    std::function<QVariantMap()> localPlayerProperties;
    std::function<void()> disconnect;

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
};
