// The AI screen in a room: the host's suggestions and info panel mirrored
// on a web guest through the AI screen's network view, and only the host
// may send them.

#include "AiTestSupport.h"

#include "ChatGPT/AISugestionButton.h"
#include "ChatGPT/GPTCategoryCreation.h"
#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/SceneHost.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Screens/GameCategoryManager.h"
#include "engine/room/RoomHub.h"

#include <gtest/gtest.h>

using namespace ai_test;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// The fixture puts two devices in one simulated room: the host, which creates it, and a guest,
// which joins as a web guest. Both start each test with the AI screen open, so a test calls
// methods on one screen, steps frames, and reads the other.
class RoomAiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        ASSERT_TRUE(server.listen());
        // Both connections must use the same hub before enter() connects them, as that is how the
        // two devices meet in one room.
        for (TestDevice *d : {&host, &guest}) {
            RoomConnection::of(d->device()).useHub(&hub);
            d->device().store().setInt(QStringLiteral("FTUE_CATEGORIES"), 1);
        }
        // Only the host is wired to the fake chat server, so its request count is the host's
        // count.
        useFake(host, server);
        // The host enters first because it creates the room; the guest's joinRoom needs "sala" to
        // exist already.
        enter(host, "sala", "Ana", true, false);
        enter(guest, "sala", "web", false, true);
        for (TestDevice *d : {&host, &guest}) {
            auto &options = d->device().service<GameOptionsData>();
            options.setSinglePlayer(false);
            options.setCurrentGame(QStringLiteral("NHIEGame"));
            ASSERT_TRUE(d->loadScene(3, 2));
        }
        stepAll(4);
        // The host opens the AI screen; a web guest's opens with it (the
        // category screen's call, made directly here).
        host.find<GameCategoryManager>("gameCategoryManager")->buttonFor(QStringLiteral("ai"))->ActivateCategory();
        guest.find<GameCategoryManager>("gameCategoryManager")->OpenAICategoryDialog(nullptr);
        stepAll(2);
        hostScreen = host.find<GPTCategoryCreation>("gptCategoryCreation");
        guestScreen = guest.find<GPTCategoryCreation>("gptCategoryCreation");
        ASSERT_NE(hostScreen, nullptr);
        ASSERT_NE(guestScreen, nullptr);
        // The tests rest on these roles: the host's screen may drive and the guest's may not. If
        // either came out wrong, the checks on mirroring and refusal would prove nothing.
        ASSERT_TRUE(hostScreen->canDrive());
        ASSERT_FALSE(guestScreen->canDrive());
    }

    // Nickname and the Guest property are set before connecting. Connecting and entering the room
    // each get two frames to go through, since the hub moves only when stepAll advances it.
    void enter(TestDevice &d, const std::string &room, const std::string &nick, bool create, bool webGuest)
    {
        auto &c = RoomConnection::of(d.device()).client();
        c.setNickname(nick);
        c.setLocalProperties({{"Guest", webGuest}});
        c.connect(RoomConnection::of(d.device()).connectSettings(QStringLiteral("1")));
        stepAll(2);
        ASSERT_TRUE(create ? c.createRoom(room) : c.joinRoom(room));
        stepAll(2);
        ASSERT_TRUE(c.inRoom());
    }

    // Moves the hub's clock, then the host, then the guest by the same dt, keeping all three in
    // step. dt is in seconds, while the hub counts milliseconds, so 0.05 becomes 50.
    void stepAll(int frames = 1, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < frames; ++i) {
            hub.advance(static_cast<roomservice::Millis>(dt * 1000.0));
            host->step(dt);
            guest->step(dt);
        }
    }
    // Frames advance by the real time that passed, so the screen's time
    // limit keeps pace with the network.
    template <class Pred>
    bool runAll(Pred done, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QElapsedTimer clock;
        clock.start();
        // The condition is tested before the deadline, so one that already holds succeeds without
        // stepping a frame. A timeout returns false rather than failing here; the caller has to
        // assert the result.
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // A frame is kept between 1 ms and 50 ms. A pass that took 200 ms therefore moves the
            // devices by only 0.05 s, and a very quick pass still moves time forward.
            const double dt = std::clamp(clock.nsecsElapsed() / 1e9, 0.001, 0.05);
            clock.restart();
            stepAll(1, dt);
        }
        return true;
    }
    // Lists the button texts in display order, so comparing two screens checks the order as well
    // as the content.
    static QStringList texts(GPTCategoryCreation *s)
    {
        QStringList out;
        for (int i = 0; i < s->suggestionCount(); ++i) {
            out << s->suggestionButton(i)->sugestionText();
        }
        return out;
    }

    // The hub is declared before the devices so that it is destroyed after them; their connections
    // refer to it until then.
    engine::room::RoomHub hub;
    TestDevice host{"host", 21};
    TestDevice guest{"guest", 22};
    FakeChatServer server;
    // These point at screens found in the loaded scenes and are not owned by the fixture. They are
    // null until the end of SetUp.
    GPTCategoryCreation *hostScreen = nullptr;
    GPTCategoryCreation *guestScreen = nullptr;
};

TEST_F(RoomAiTest, TheGuestMirrorsTheHostsSuggestionsAndInfoPanel)
{
    hostScreen->ResetSuggestionsLayout({QStringLiteral("Praia"), QStringLiteral("Viagem de carro")});
    stepAll(4);
    EXPECT_EQ(texts(guestScreen), (QStringList{"Praia", "Viagem de carro"}));

    hostScreen->EndEditCategoryInputField(QStringLiteral("praia"));
    // Waits for both ends: the host must have finished generating and the guest's panel must show
    // the theme. Waiting for the host alone could compare descriptions before the call has reached
    // the guest.
    ASSERT_TRUE(runAll([&] { return !hostScreen->generating() && guestScreen->infoName() == "praia"; }));
    EXPECT_EQ(guestScreen->infoDescription(), hostScreen->infoDescription());
    EXPECT_TRUE(guestScreen->infoDescription().contains(QStringLiteral("\n\nExemplos:\n- ")));
    EXPECT_TRUE(guestScreen->info->showing());
    EXPECT_FALSE(guestScreen->inputEditable()) << "a guest cannot type a theme";
    // One theme entered by the host costs two requests. The count must still be two after the
    // guest's own entry below.
    EXPECT_EQ(server.requestCount(), 2) << "only the host asks the AI";

    // A guest's own entry does nothing.
    guestScreen->EndEditCategoryInputField(QStringLiteral("viagem"));
    stepAll(4);
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(RoomAiTest, OnlyTheHostMaySendTheScreensCalls)
{
    // The guest sends through its connection directly, going round its screen, so the test reaches
    // the check made on the receiving side. That is why send() returns true for calls the host
    // then refuses.
    RoomConnection &guestConn = RoomConnection::of(guest.device());
    RoomConnection &hostConn = RoomConnection::of(host.device());
    // The counter runs on over the connection's life, so the test compares against its value
    // beforehand. The two calls sent below must raise it by exactly two.
    const auto refusedBefore = hostConn.refusedCalls();
    EXPECT_TRUE(guestConn.send(ViewIds::AIScreen, QStringLiteral("ShowInfoPanel"), RoomLink::Target::Others,
                               {QStringLiteral("golpe"), QStringLiteral("<b>texto</b>")}));
    EXPECT_TRUE(guestConn.send(ViewIds::AIScreen, QStringLiteral("ResetSuggestionsLayout"), RoomLink::Target::Others,
                               {QStringList{"x"}}));
    stepAll(6);
    EXPECT_EQ(hostConn.refusedCalls(), refusedBefore + 2);
    EXPECT_TRUE(hostScreen->infoName().isEmpty());
    // The host's own suggestions are not fixed by this test, so it checks only that the guest's
    // list did not replace them.
    EXPECT_NE(texts(hostScreen), QStringList{"x"});

    // Oversized texts from the host are refused too.
    const auto guestRefused = guestConn.refusedCalls();
    // Here the sender is allowed and only the length of the name, 26 characters, is at issue. The
    // call is refused as a whole: the short description does not open the panel either.
    hostConn.send(ViewIds::AIScreen, QStringLiteral("ShowInfoPanel"), RoomLink::Target::Others,
                  {QString(26, QChar('a')), QStringLiteral("d")});
    stepAll(6);
    EXPECT_EQ(guestConn.refusedCalls(), guestRefused + 1);
    EXPECT_TRUE(guestScreen->infoName().isEmpty());
}

TEST_F(RoomAiTest, AGuestGoingBackIsAskedAndLeavesTheRoom)
{
    guestScreen->BackButton();
    stepAll(2);
    DialogManager *dialogs = DialogManager::instance(&guest.device());
    ASSERT_NE(dialogs, nullptr);
    // A guarded pointer, because the dialog may be destroyed while frames are stepped. The wait
    // below tests it before each use.
    QPointer<Dialog> ask = dialogs->showingDialog();
    ASSERT_FALSE(ask.isNull());
    // The expected text goes through the same conversion for the dialog's own text item, so the
    // comparison holds whatever that conversion changes.
    EXPECT_EQ(ask->message(),
              TextMeshProID::convertForItem(
                  LanguagesMng::of(guest.device()).GetText(QStringLiteral("GPT_LEAVE_ROOM_TEXT")), ask->textUI));
    // The dialog starts locked, so the option is pressed only once it has unlocked. The wait is
    // bounded at 120 frames, 2 s at the default step.
    for (int i = 0; i < 120 && ask && ask->locked(); ++i) {
        stepAll();
    }
    ask->PressOption(2);
    // Leaving takes several frames, up to about 3.3 s here. The loop ends as soon as scene 0 is
    // current, and the checks after it tell arrival from a timeout.
    for (int i = 0; i < 200 && guest->service<SceneHost>().currentSceneIndex() != 0; ++i) {
        stepAll();
    }
    EXPECT_EQ(guest->service<SceneHost>().currentSceneIndex(), 0);
    EXPECT_TRUE(guest->log().contains(engine::LogLevel::Info, QStringLiteral("Disconnecting")));
    EXPECT_FALSE(RoomConnection::of(guest.device()).inRoom());
    // The host stays, with its screen as it was.
    EXPECT_TRUE(RoomConnection::of(host.device()).inRoom());
    EXPECT_TRUE(host.find<GameCategoryManager>("gameCategoryManager")->aiScreenOpen());
}

} // namespace
