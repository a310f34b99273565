#include "UI/SceneCaller.h"

#include "Managers/GameManager.h"
#include "Managers/SceneLoader.h"
#include "UI/Dialog/DialogManager.h"

#include "engine/core/Device.h"

#include <QPointer>
#include <QQmlEngine>

SceneCaller::SceneCaller(engine::Device &device) : m_device(device) {}

void SceneCaller::ChangeScene(engine::Device &device, int sceneIndex, bool isSinglePlayer)
{
    GameManager *hub = GameManager::self(&device);
    const bool host = hub && hub->IsMasterClient();
    if (host || isSinglePlayer) {
        if (hub) {
            hub->CallScene(sceneIndex);
        } else {
            // Scenes hold the hub's creator, so this only happens to a scene
            // built without it; the device still goes where it was asked.
            device.log().warning(QStringLiteral("No session hub: changing scene locally"));
            ChangeLocal(device, sceneIndex);
        }
        return;
    }
    // Only the kind and the message: no buttons (a tap on the backdrop closes it).
    DialogUI_SC warning;
    warning.type = DialogTypes::Warning;
    warning.textID = QStringLiteral("ONLY_MASTER_WARNING");
    if (DialogManager *dialogs = DialogManager::instance(&device)) {
        dialogs->ShowDialog(warning);
    } else {
        device.log().warning(QStringLiteral("No dialog host to show ONLY_MASTER_WARNING"));
    }
}

void SceneCaller::ChangeLocal(engine::Device &device, int sceneIndex)
{
    SceneLoader::LoadSceneNextFrame(device, sceneIndex);
}

void SceneCaller::changeScene(int sceneIndex, bool isSinglePlayer)
{
    ChangeScene(m_device, sceneIndex, isSinglePlayer);
}

void SceneCaller::changeLocal(int sceneIndex)
{
    ChangeLocal(m_device, sceneIndex);
}
