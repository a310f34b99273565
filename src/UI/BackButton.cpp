/*
 * Decides what going back means: change scene alone, move the whole room, or ask and then leave.
 * CallBackButton handles the first two cases and passes the rest to LeaveRoom, which shows the
 * dialog whose second button runs Leave.
 */
#include "UI/BackButton.h"

#include "Connection/RoomConnection.h"

#include "Data/GameOptionsData.h"
#include "Managers/GameManager.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/SceneCaller.h"

#include "engine/core/Device.h"

BackButton::BackButton(QObject *parent) : engine::Component(parent) {}

void BackButton::CallBackButton()
{
    if (!device()) {
        return;
    }
    engine::Device &dev = *device();
    const bool single = dev.service<GameOptionsData>().singlePlayer();
    GameManager *hub = GameManager::self(&dev);
    const bool host = hub && hub->IsMasterClient();
    // Without masterButton, even single player and the host go through the leave dialog.
    if (masterButton && (host || single)) {
        const int index = SceneIDs::GetSceneIndex(sceneToGo, &dev.log());
        if (single) {
            SceneCaller::ChangeLocal(dev, index);
            return;
        }
        // A host whose target is Home falls through to LeaveRoom, so the room is not sent home
        // without the question.
        if (sceneToGo != Scene::Home) {
            if (SceneLoader *loader = SceneLoader::self(&dev)) {
                loader->CallSceneOnClients(index);
            }
            return;
        }
    }
    LeaveRoom();
}

void BackButton::LeaveRoom()
{
    if (!device()) {
        return;
    }
    // The action outlives this screen's objects: a dialog may still be up
    // when the room moves the device elsewhere.
    engine::Device *dev = device();
    DialogManager *dialogs = DialogManager::instance(dev);
    if (!dialogs) {
        // Asking is the point of this control: without a host to ask with,
        // staying is the safe answer.
        dev->log().error(QStringLiteral("BackButton: no dialog host on this screen to ask before leaving"));
        return;
    }
    if (!leaveRoomDialog) {
        dev->log().error(QStringLiteral("BackButton: no leave dialog set"));
        return;
    }
    dialogs->ShowDialog(leaveRoomDialog->record(), nullptr, [dev]() { Leave(*dev); });
}

// Goes home first, which is all that single player needs. In a room, the hub's own disconnect is
// preferred when it is set, and the RoomConnection is the fallback. The hub is still needed for
// that choice, so its AutoDestroy comes last.
void BackButton::Leave(engine::Device &dev)
{
    SceneCaller::ChangeLocal(dev, SceneIDs::GetSceneIndex(Scene::Home, &dev.log()));
    if (dev.service<GameOptionsData>().singlePlayer()) {
        return;
    }
    GameManager *hub = GameManager::self(&dev);
    if (hub && hub->disconnect) {
        hub->disconnect();
    } else if (RoomConnection *room = RoomConnection::find(&dev)) {
        room->disconnect();
    }
    dev.log().info(QStringLiteral("Disconnecting"));
    if (hub) {
        hub->AutoDestroy();
    }
}
