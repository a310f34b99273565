// Plays a room of three devices (host, guest, web guest) on the in-memory
// hub through the entry screen, the game choice with the players window, the
// category screen and both games, in both languages, and writes a PNG of
// every device at every step (not a test): room_screens OUT_DIR [WxH].

#include "HubRoom.h"
#include "TestDevice.h"

#include "Connection/PhotonLauncher.h"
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

#include <QDir>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <vector>

using testing_support::TestDevice;

// Runs the same script once per language in a new HubRoom and saves pictures along the way. Device
// 0 is the host and moves everyone between scenes, while devices 1 and 2 join and follow. The step
// lambda moves the room on by some seconds and shot saves what the chosen devices show at that
// point, so the time stepped before a shot decides what the picture holds. A picture that cannot
// be written is reported on stderr and the run goes on, ending with status 0.
int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("room_screens");
    const QStringList wh = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("540x960")).split('x');
    QDir().mkpath(out);
    for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        const QStringList roles{QStringLiteral("host"), QStringLiteral("guest"), QStringLiteral("web")};
        // value() reads a missing part as an empty string and toInt() turns that into 0, so "720"
        // asks for 720 by 0 and does not index past the list.
        testing_support::HubRoom room(roles, QSize(wh.value(0).toInt(), wh.value(1).toInt()), lang, QSize(1080, 1920));
        auto &devs = room.devs;
        auto step = [&](double seconds) { room.step(seconds); };
        int n = 0;
        // n goes up once per call and not per device, so pictures of one moment share a number and
        // files sort in script order. The fourth call writes PRT_03_arrivals_host.png, then the
        // same for guest and web. It starts at 0 again for each language.
        auto shot = [&](const char *name, std::initializer_list<int> which = {0, 1, 2}) {
            for (int i : which) {
                const QString file = QStringLiteral("%1/%2_%3_%4_%5.png")
                                         .arg(out, lang)
                                         .arg(n, 2, 10, QChar('0'))
                                         .arg(QLatin1String(name), roles[i]);
                if (!devs[i]->device().capture(file)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                }
            }
            ++n;
        };
        EnterMultiplayerScreen *hs = room.entry(0);
        hs->SetPlayerName(QStringLiteral("Ana"));
        hs->SetRoomName(QStringLiteral("Festa"));
        shot("entry", {0});
        hs->CreateRoom();
        // No time is stepped after CreateRoom, so the picture catches the screen before the room
        // has been entered.
        shot("connecting", {0});
        step(0.5);
        shot("host_alone", {0});
        // The room is typed in lower case here and as "Festa" by the host. The web guest on the
        // next line gives no player name.
        room.enterRoom(1, QStringLiteral("Bia"), QStringLiteral("festa"));
        room.enterRoom(2, {}, QStringLiteral("festa"));
        step(0.6);
        shot("arrivals");
        step(3.0);
        // If the area is not found the script goes on, and the picture below shows the device
        // without the window opened.
        if (auto *area = devs[1]->find<FriendArea>(QStringLiteral("friendArea"))) {
            area->MenuButton();
        }
        step(0.6);
        shot("players_window", {1});

        // Pairs each game's record name with the index of its scene; the scene number also picks
        // the branch and the picture names below.
        for (const auto &[record, scene] :
             {std::pair{QStringLiteral("NHIEGame"), 4}, std::pair{QStringLiteral("MLTGame"), 5}}) {
            // The game is chosen before scene 3 is called, so the category screen opens with that
            // choice already made.
            devs[0]->device().service<GameOptionsData>().setCurrentGame(record);
            SceneLoader::self(&devs[0]->device())->CallSceneOnClients(3);
            step(0.6);
            auto *cats = devs[0]->find<GameCategoryManager>(QStringLiteral("gameCategoryManager"));
            // Index 2 is the highest used, so at least three buttons are needed; with fewer, no
            // category is switched here.
            if (cats && cats->buttonCount() > 2) {
                cats->button(0)->ActivateCategory();
                cats->button(2)->ActivateCategory();
            }
            step(0.6);
            shot(scene == 4 ? "categories_nhie" : "categories_mlt");
            SceneLoader::self(&devs[0]->device())->CallSceneOnClients(scene);
            step(2.0);
            shot(scene == 4 ? "nhie_card" : "mlt_card");
            // Looks the object up on every call, because the scene changes between the two rounds
            // and a kept pointer would belong to the old one.
            auto game = [&](int i) { return devs[i]->find<SimpleGameBase>(QStringLiteral("game")); };
            if (scene == 4) {
                game(1)->AnswerButton(1);
                step(0.6);
                shot("nhie_guest_answered");
                game(0)->AnswerButton(0);
            } else {
                // In this game the answer is an actor number, not a 0 or 1. Host and guest both
                // name the host, so the votes picture shows two votes for one player.
                const int hostActor = RoomConnection::of(devs[0]->device()).localPlayer()->actor;
                for (int i : {0, 1}) {
                    if (auto *mlt = devs[i]->find<QObject>(QStringLiteral("game"))) {
                        // Called by name through Qt's meta-object system, so this needs only a
                        // QObject and not the game's own class. It comes before the answers, with
                        // time stepped between.
                        QMetaObject::invokeMethod(mlt, "OpenChooseScreen");
                    }
                }
                step(0.6);
                game(1)->AnswerButton(hostActor);
                game(0)->AnswerButton(hostActor);
            }
            step(1.5);
            shot(scene == 4 ? "nhie_all_answered" : "mlt_votes");
            // Only the host asks for the next card; the picture after it shows whether the other
            // devices followed.
            game(0)->CallNextQuestion();
            step(2.0);
            shot(scene == 4 ? "nhie_next_card" : "mlt_next_card");
        }
        for (auto &d : devs) {
            RoomConnection::of(d->device()).disconnect();
        }
        // Gives the disconnects time to be carried out while the devices still exist; the room and
        // its devices are destroyed at the end of this pass.
        step(0.1);
    }
    return 0;
}
