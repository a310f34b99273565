#pragma once

#include "TestDevice.h"

#include "Analytics/AnalyticsParams.h"
#include "Data/GameOptionsData.h"
#include "Managers/GameManager.h"
#include "Managers/SceneHost.h"
#include "UI/Screens/MenuDialogs.h"

#include <gtest/gtest.h>

// A headless device on the real scenes, with the helpers the menu tests share.
class MenuFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }

    void SetUp() override { ASSERT_TRUE(dev.loadScene(0)); }

    void settle(int frames = 3)
    {
        for (int i = 0; i < frames; ++i) {
            dev->step();
        }
    }
    int scene() { return dev->service<SceneHost>().currentSceneIndex(); }
    GameOptionsData &options() { return dev->service<GameOptionsData>(); }
    GameManager *hub() { return GameManager::self(&dev.device()); }
    MenuDialogHandle *dialog() { return MenuDialogs::Showing(dev.device()); }

    QStringList eventNames()
    {
        QStringList names;
        for (const auto &e : AnalyticsParams::SessionEvents(dev.device())) {
            names << e.name;
        }
        return names;
    }
    AnalyticsParams::Event lastEvent()
    {
        const auto events = AnalyticsParams::SessionEvents(dev.device());
        return events.isEmpty() ? AnalyticsParams::Event{} : events.last();
    }

    // Makes this device a member of a room: host or not, web guest or not.
    void joinRoom(bool master, bool webGuest = false)
    {
        options().setSinglePlayer(false);
        hub()->isMasterClient = [master]() { return master; };
        hub()->localPlayerProperties = [webGuest]() { return QVariantMap{{QStringLiteral("Guest"), webGuest}}; };
    }

    template <class T> T *find(const char *name) { return dev.find<T>(QString::fromLatin1(name)); }

    testing_support::TestDevice dev{QStringLiteral("menus")};
};
