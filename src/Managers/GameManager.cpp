#include "Managers/GameManager.h"

#include "Data/GameOptionsData.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"

#include "engine/core/Device.h"

GameManager::GameManager(QObject *parent) : engine::Component(parent) {}

void GameManager::setViewId(int id)
{
    if (m_viewId == id) {
        return;
    }
    m_viewId = id;
    emit viewIdChanged();
}

void GameManager::setTwitchChatEnabled(bool enabled)
{
    if (m_twitchChatEnabled == enabled) {
        return;
    }
    m_twitchChatEnabled = enabled;
    emit twitchChatEnabledChanged();
}

void GameManager::awake()
{
    if (!claim(this, item() ? static_cast<QObject *>(item()) : this)) {
        return;
    }
    setViewId(1);
}

void GameManager::onDestroy()
{
    release(this);
}

GameOptionsData &GameManager::currentGame() const
{
    return device()->service<GameOptionsData>();
}

void GameManager::SetCurrentGame(const QString &recordName)
{
    currentGame().setCurrentGame(recordName);
}

void GameManager::CallScene(int sceneIndex)
{
    if (currentGame().singlePlayer()) {
        SceneLoader::LoadSceneNextFrame(*device(), sceneIndex);
        return;
    }
    if (SceneLoader *loader = SceneLoader::self(device())) {
        loader->CallSceneOnClients(sceneIndex);
    }
}

int GameManager::NumberOfActualPlayers() const
{
    if (!roomPlayersProperties) {
        // No room: the one person holding this device.
        return 1;
    }
    int count = 0;
    for (const QVariantMap &player : roomPlayersProperties()) {
        if (!CheckIfPlayerIsGuest(player)) {
            ++count;
        }
    }
    return count;
}

bool GameManager::CheckIfPlayerIsGuest(const QVariantMap &playerProperties)
{
    const auto it = playerProperties.constFind(QStringLiteral("Guest"));
    return it != playerProperties.constEnd() && it->toBool();
}

bool GameManager::CanDriveScreens() const
{
    return currentGame().singlePlayer() || IsMasterClient();
}

bool GameManager::LocalPlayerIsGuest() const
{
    if (currentGame().singlePlayer() || !localPlayerProperties) {
        return false;
    }
    return CheckIfPlayerIsGuest(localPlayerProperties());
}

void GameManager::LeaveRoom()
{
    SceneLoader::LoadSceneNextFrame(*device(), SceneIDs::GetSceneIndex(Scene::Home, &device()->log()));
    if (disconnect) {
        disconnect();
    }
    AutoDestroy();
}

void GameManager::AutoDestroy()
{
    release(this);
    device()->destroyObject(item() ? static_cast<QObject *>(item()) : this);
}

void GameManager::SetAICategory(const QStringList &startQuestions, const engine::ai::Conversation &messages)
{
    aiStartQuestions = startQuestions;
    // A new list: a pool of an earlier game keeps its own.
    aiChatMessages = std::make_shared<engine::ai::Conversation>(messages);
    emit aiChanged();
}
