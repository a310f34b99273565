#pragma once

#include "TestDevice.h"

#include "Analytics/AnalyticsParams.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/GameManager.h"
#include "Managers/SceneHost.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"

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
    // The dialog open on the screen (not one already on its way out), or null.
    Dialog *dialog()
    {
        DialogManager *host = DialogManager::instance(&dev.device());
        Dialog *d = host ? host->showingDialog() : nullptr;
        return d && !d->hiding() ? d : nullptr;
    }
    // The open dialog's message is the given id's text in the current language.
    bool dialogSays(const char *textId)
    {
        const QString expected = LanguagesMng::of(dev.device()).GetText(QString::fromLatin1(textId));
        Dialog *d = dialog();
        return d && !expected.isEmpty() && d->message() == TextMeshProID::convertForItem(expected, d->textUI);
    }
    // Answers the open dialog as a player would: once its buttons unlock,
    // presses option 1 or 2 (0: taps the backdrop), then lets it go away.
    void answerDialog(int option)
    {
        Dialog *d = dialog();
        ASSERT_NE(d, nullptr);
        QPointer<Dialog> open = d;
        for (int i = 0; i < 120 && open && open->locked(); ++i) {
            dev->step();
        }
        ASSERT_TRUE(open && !open->locked());
        if (option == 0) {
            open->BackdropTapped();
        } else {
            open->PressOption(option);
        }
        EXPECT_TRUE(!open || open->hiding()) << "the dialog closes on the answer";
        for (int i = 0; i < 120 && open; ++i) {
            dev->step();
        }
        EXPECT_TRUE(open.isNull()) << "and is removed after its hide";
    }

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

    template <class T>
    T *find(const char *name)
    {
        return dev.find<T>(QString::fromLatin1(name));
    }

    testing_support::TestDevice dev{QStringLiteral("menus")};
};
