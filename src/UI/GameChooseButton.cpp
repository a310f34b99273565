/*
 * Fills a game's button from its data and opens the category selection when it is pressed. Setup
 * must come first: it stores the game and the options, works out look and rights, and emits
 * setupChanged once when all values are in place. Press checks that state, then changes the scene,
 * records the chosen game and sends the analytics.
 */
#include "UI/GameChooseButton.h"

#include "Analytics/AnalyticsParams.h"
#include "Data/GameOptionsData.h"
#include "Managers/GameManager.h"
#include "Managers/SceneIDs.h"
#include "UI/SceneCaller.h"

#include "engine/core/Device.h"

GameChooseButton::GameChooseButton(QObject *parent) : engine::Component(parent) {}

void GameChooseButton::Setup(const GameData &gameData, GameOptionsData &currentGameOptions)
{
    m_game = gameData;
    m_options = &currentGameOptions;
    m_tint = gameData.active ? gameData.gameColor : inactiveTint();
    m_alpha = gameData.active ? 1.0 : 0.5;
    m_iconUrl = device() ? QUrl(device()->resources().url(gameData.gameIcon)) : QUrl();
    m_interactable = gameData.active;
    // Only a device that may drive the screens gets the action; the others
    // draw the same button and do nothing with it.
    GameManager *hub = GameManager::self(device());
    // Single player needs no hub. Otherwise a missing hub counts as not being the master client,
    // so the button gets no action.
    const bool drives = currentGameOptions.singlePlayer() || (hub && hub->IsMasterClient());
    m_hasAction = gameData.active && drives;
    emit setupChanged();
}

void GameChooseButton::Press()
{
    if (!m_interactable || !m_hasAction || !m_options || !device()) {
        return;
    }
    engine::Device &dev = *device();
    const bool single = m_options->singlePlayer();
    SceneCaller::ChangeScene(dev, SceneIDs::GetSceneIndex(Scene::CategorySelection, &dev.log()), single);
    m_options->setCurrentGame(m_game.recordName);
    AnalyticsParams::SendGameSelectionAnalytics(dev, m_game.gameName, !single);
}
