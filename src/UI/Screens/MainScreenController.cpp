/*
 * Both handlers request a local scene change and then report the button click to analytics. They
 * keep no state of their own; the single-player choice goes into the device's GameOptionsData
 * service.
 */
#include "UI/Screens/MainScreenController.h"

#include "Analytics/AnalyticsParams.h"
#include "Data/GameOptionsData.h"
#include "Managers/SceneIDs.h"
#include "UI/SceneCaller.h"

#include "engine/core/Device.h"

MainScreenController::MainScreenController(QObject *parent) : engine::Component(parent) {}

void MainScreenController::EnterSinglePlayer()
{
    engine::Device &dev = *device();
    // Set before the scene change is requested, so game selection can already read the choice when
    // it starts.
    dev.service<GameOptionsData>().setSinglePlayer(true);
    SceneCaller::ChangeLocal(dev, SceneIDs::GetSceneIndex(Scene::GameSelection, &dev.log()));
    AnalyticsParams::SendButtonClickAnalytics(
        dev, QString::fromLatin1(AnalyticsParams::AnalyticsButtonsNames::home_enter_singlePlayer));
}

void MainScreenController::EnterMultiplayerCreationRoom()
{
    engine::Device &dev = *device();
    SceneCaller::ChangeLocal(dev, SceneIDs::GetSceneIndex(Scene::EnterMultiplayer, &dev.log()));
    AnalyticsParams::SendButtonClickAnalytics(
        dev, QString::fromLatin1(AnalyticsParams::AnalyticsButtonsNames::home_enter_multiplayer));
}
