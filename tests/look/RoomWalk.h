#pragma once

// A room of three devices (host, guest, web guest) on the in-memory hub,
// through the entry screen, the game choice with the players window, the
// category screen and both games with their answers: the look tests check
// every device at each stop.

#include "HubRoom.h"
#include "ScreenWalk.h"
#include "TestDevice.h"

#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "Language/LanguagesMng.h"
#include "Managers/SceneLoader.h"
#include "UI/CategoryChooseButton.h"
#include "UI/PlayersWindow/FriendArea.h"
#include "UI/Screens/EnterMultiplayerScreen.h"
#include "UI/Screens/GameCategoryManager.h"
#include "engine/room/RoomHub.h"

#include <QQuickWindow>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace look {

// Walks the room at the given window size and language, calling visit for
// every device at every stop once the screens have settled; the stop's
// name starts with the device's role.
inline void walkRoom(const QSize &size, const QString &language,
                     const std::function<void(testing_support::TestDevice &, const Stop &)> &visit)
{
    const QStringList roles{QStringLiteral("host"), QStringLiteral("guest"), QStringLiteral("web guest")};
    testing_support::HubRoom room(roles, size, language);
    auto &hub = room.hub;
    auto &devs = room.devs;
    auto step = [&](double seconds) { room.step(seconds); };
    // The players window, when open, is on top of its screen.
    auto playersWindow = [](testing_support::TestDevice &d) -> QQuickItem * {
        auto *area = d.find<FriendArea>(QStringLiteral("friendArea"));
        auto *panel = d.find<QQuickItem>(QStringLiteral("playersPanel"));
        return area && area->isMenuOpen() && panel ? panel->parentItem() : nullptr;
    };
    auto stop = [&](const QString &name, std::initializer_list<int> which = {0, 1, 2}) {
        step(1.0);
        for (int i : which) {
            testing_support::TestDevice &d = *devs[static_cast<std::size_t>(i)];
            QQuickItem *modal = nullptr;
            if (QQuickItem *players = playersWindow(d)) {
                modal = players;
            } else if (Dialog *dialog = openDialog(d)) {
                modal = dialog->item();
            } else if (FTUEStep *tip = shownStep(d)) {
                modal = tip->item();
            }
            visit(d, Stop{roles[i] + QLatin1Char(' ') + name, modal});
        }
    };
    auto game = [&](int i) { return devs[static_cast<std::size_t>(i)]->find<SimpleGameBase>(QStringLiteral("game")); };

    EnterMultiplayerScreen *host = room.entry(0);
    host->SetPlayerName(QStringLiteral("Ana"));
    host->SetRoomName(QStringLiteral("Festa"));
    host->CreateRoom();
    room.enterRoom(1, QStringLiteral("Bia"), QStringLiteral("festa"));
    room.enterRoom(2, {}, QStringLiteral("festa"));
    // Once the arrival banners have come and gone.
    step(3.0);
    stop(QStringLiteral("lobby"));
    if (auto *area = devs[1]->find<FriendArea>(QStringLiteral("friendArea"))) {
        area->MenuButton();
    }
    stop(QStringLiteral("players window"), {1});
    if (auto *area = devs[1]->find<FriendArea>(QStringLiteral("friendArea"))) {
        area->MenuButton();
    }

    for (const auto &[record, scene] :
         {std::pair{QStringLiteral("NHIEGame"), 4}, std::pair{QStringLiteral("MLTGame"), 5}}) {
        const QString name = scene == 4 ? QStringLiteral("nhie") : QStringLiteral("mlt");
        devs[0]->device().service<GameOptionsData>().setCurrentGame(record);
        SceneLoader::self(&devs[0]->device())->CallSceneOnClients(3);
        step(0.6);
        auto *categories = devs[0]->find<GameCategoryManager>(QStringLiteral("gameCategoryManager"));
        if (categories && categories->buttonCount() > 2) {
            categories->button(0)->ActivateCategory();
            categories->button(2)->ActivateCategory();
        }
        stop(name + QStringLiteral(" categories"));
        SceneLoader::self(&devs[0]->device())->CallSceneOnClients(scene);
        step(1.0);
        stop(name + QStringLiteral(" card"));
        if (scene == 4) {
            game(1)->AnswerButton(1);
            stop(QStringLiteral("nhie guest answered"));
            game(0)->AnswerButton(0);
        } else {
            const int hostActor = RoomConnection::of(devs[0]->device()).localPlayer()->actor;
            for (int i : {0, 1}) {
                if (auto *mlt = devs[static_cast<std::size_t>(i)]->find<QObject>(QStringLiteral("game"))) {
                    QMetaObject::invokeMethod(mlt, "OpenChooseScreen");
                }
            }
            stop(QStringLiteral("mlt choosing"));
            game(1)->AnswerButton(hostActor);
            game(0)->AnswerButton(hostActor);
        }
        stop(name + QStringLiteral(" all answered"));
    }
    // The room's server goes away mid-game: every device tells its player.
    hub.setReachable(false);
    for (auto &d : devs) {
        hub.dropConnection(static_cast<engine::room::HubRoomClient &>(RoomConnection::of(d->device()).client()));
    }
    stop(QStringLiteral("connection lost"));
    for (auto &d : devs) {
        RoomConnection::of(d->device()).disconnect();
    }
    step(0.1);
}

} // namespace look
