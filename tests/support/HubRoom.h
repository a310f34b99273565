#pragma once

// Devices in one room on the in-memory hub, stepped together frame by frame:
// the look tests' room walk and the room screens tool play on it.

#include "TestDevice.h"

#include "Connection/RoomConnection.h"
#include "Language/LanguagesMng.h"
#include "UI/Screens/EnterMultiplayerScreen.h"
#include "engine/room/RoomHub.h"

#include <QQuickWindow>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace testing_support {

struct HubRoom {
    // One device per role (named after it), its window at windowSize, in the
    // language, on the hub; a valid screenSize is the phone screen it reports.
    HubRoom(const QStringList &roles, const QSize &windowSize, const QString &language, const QSize &screenSize = {})
    {
        for (const QString &role : roles) {
            devs.push_back(std::make_unique<TestDevice>(role));
            TestDevice &d = *devs.back();
            d->window()->resize(windowSize);
            if (screenSize.isValid()) {
                d->platform().setScreenSize(screenSize);
            }
            LanguagesMng::of(d.device()).ChangeLanguage(language);
            RoomConnection::of(d.device()).useHub(&hub);
        }
    }

    TestDevice &operator[](int i) { return *devs[static_cast<std::size_t>(i)]; }

    // That many seconds of 60 Hz frames (at least one) on the hub and every device.
    void step(double seconds)
    {
        const int frames = std::max(1, static_cast<int>(seconds * 60));
        for (int i = 0; i < frames; ++i) {
            hub.advance(16);
            for (auto &d : devs) {
                d->device().step(1.0 / 60.0);
            }
        }
    }

    // Device i on the room entry screen, a tenth of a second in.
    EnterMultiplayerScreen *entry(int i)
    {
        (*this)[i].loadScene(1);
        step(0.1);
        return (*this)[i].find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
    }

    // Device i enters the room from its entry screen: as the player named,
    // or, with no name, as a web guest.
    void enterRoom(int i, const QString &player, const QString &room)
    {
        EnterMultiplayerScreen *screen = entry(i);
        if (player.isEmpty()) {
            screen->guestMode = true;
        } else {
            screen->SetPlayerName(player);
        }
        screen->SetRoomName(room);
        screen->EnterRoom();
    }

    engine::room::RoomHub hub;
    std::vector<std::unique_ptr<TestDevice>> devs;
};

} // namespace testing_support
