#pragma once

// Several devices of one process in rooms of the in-memory hub. Every device
// is a full headless game device; its room connection uses the hub, so the
// room's traffic goes through the real room logic and wire encoding. The
// hub's clock is stepped together with the devices' frames.

#include "Connection/PhotonLauncher.h"
#include "Connection/RoomConnection.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/SceneHost.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Screens/EnterMultiplayerScreen.h"
#include "engine/room/RoomHub.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <vector>

namespace room_play_test {

using testing_support::TestDevice;

class RoomPlayFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }

    TestDevice &addDevice(const QString &name)
    {
        auto dev = std::make_unique<TestDevice>(name, 1000 + devices.size());
        RoomConnection::of(dev->device()).useHub(&hub);
        devices.push_back(std::move(dev));
        return *devices.back();
    }

    // One frame on every device, the hub's clock moved on with it.
    void stepAll(int frames = 1, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < frames; ++i) {
            hub.advance(static_cast<roomservice::Millis>(dt * 1000.0));
            for (auto &d : devices) {
                d->device().step(dt);
            }
        }
    }
    void advanceAll(double seconds) { stepAll(static_cast<int>(seconds * 60.0 + 0.5)); }

    static RoomConnection &conn(TestDevice &d) { return RoomConnection::of(d.device()); }

    // Connects the device and creates (or enters) the room directly on the
    // connection, without the entry screen.
    void enter(TestDevice &d, const std::string &room, const std::string &nick, bool create, bool guest = false)
    {
        auto &c = conn(d).client();
        c.setNickname(nick);
        c.setLocalProperties({{"Guest", guest}});
        c.connect(conn(d).connectSettings(QStringLiteral("1")));
        stepAll(2);
        ASSERT_TRUE(c.isConnected()) << nick;
        ASSERT_TRUE(create ? c.createRoom(room) : c.joinRoom(room));
        stepAll(2);
        ASSERT_TRUE(c.inRoom()) << nick;
    }

public:
    static int sceneOf(TestDevice &d) { return d->service<SceneHost>().currentSceneIndex(); }
    static Dialog *dialogOn(TestDevice &d)
    {
        DialogManager *host = DialogManager::instance(&d.device());
        Dialog *dlg = host ? host->showingDialog() : nullptr;
        return dlg && !dlg->hiding() ? dlg : nullptr;
    }
    static QString text(TestDevice &d, const char *id)
    {
        return LanguagesMng::of(d.device()).GetText(QString::fromLatin1(id));
    }
    // The open dialog shows the text of that id.
    static bool dialogSays(TestDevice &d, const char *id)
    {
        Dialog *dlg = dialogOn(d);
        const QString expected = text(d, id);
        return dlg && !expected.isEmpty() && dlg->message() == TextMeshProID::convertForItem(expected, dlg->textUI);
    }

protected:
    // Presses a button of the open dialog once it takes input.
    void answerDialog(TestDevice &d, int option)
    {
        QPointer<Dialog> open = dialogOn(d);
        ASSERT_TRUE(open);
        for (int i = 0; i < 120 && open && open->locked(); ++i) {
            stepAll();
        }
        ASSERT_TRUE(open);
        open->PressOption(option);
        for (int i = 0; i < 120 && open; ++i) {
            stepAll();
        }
    }

    // The entry screen of a device (its scene loaded first).
    EnterMultiplayerScreen *entryScreen(TestDevice &d)
    {
        if (sceneOf(d) != 1) {
            EXPECT_TRUE(d.loadScene(1));
            stepAll(2);
        }
        return d.find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
    }
    // Through the entry screen as a player would: name, room, create or enter.
    void viaScreen(TestDevice &d, const QString &name, const QString &room, bool create, bool guestMode = false,
                   const QString &twitch = {})
    {
        EnterMultiplayerScreen *s = entryScreen(d);
        ASSERT_TRUE(s);
        s->guestMode = guestMode;
        if (!guestMode) {
            s->SetPlayerName(name);
        }
        s->SetRoomName(room);
        s->SetTwitchChannelName(twitch);
        create ? s->CreateRoom() : s->EnterRoom();
        stepAll(6);
        ASSERT_TRUE(conn(d).inRoom()) << name.toStdString();
    }

    engine::room::RoomHub hub;
    std::vector<std::unique_ptr<TestDevice>> devices;
};

} // namespace room_play_test
