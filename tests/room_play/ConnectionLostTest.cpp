// A room's connection that ends for good while the players are in it: every
// in-room screen shows the connection-lost dialog within a frame or two, its
// button goes home disconnected, and the room can be made again. A leave of
// the player's own and a reconnect that takes the seat back show nothing.

#include "RoomPlayFixture.h"

#include "Data/GameOptionsData.h"
#include "Managers/GameManager.h"
#include "Managers/SceneLoader.h"
#include "UI/Screens/GameCategoryManager.h"

namespace room_play_test {
namespace {

namespace room = engine::room;
using Cause = room::DisconnectCause;

class ConnectionLost : public RoomPlayFixture {
protected:
    void SetUp() override
    {
        viaScreen(host, QStringLiteral("Ana"), QStringLiteral("sala"), true);
        viaScreen(guest, QStringLiteral("Bia"), QStringLiteral("sala"), false);
        viaScreen(web, {}, QStringLiteral("sala"), false, true);
        advanceAll(1.5); // the hubs started their room part
    }
    room::HubRoomClient &clientOf(TestDevice &d) { return static_cast<room::HubRoomClient &>(conn(d).client()); }
    // Up to a few frames until the device shows a dialog with that text.
    bool saysWithin(TestDevice &d, const char *textId, int frames)
    {
        for (int i = 0; i < frames && !dialogSays(d, textId); ++i) {
            stepAll();
        }
        return dialogSays(d, textId);
    }
    void moveRoomTo(int scene)
    {
        auto &options = host->service<GameOptionsData>();
        ASSERT_TRUE(options.setCurrentGame(scene == 5 ? QStringLiteral("MLTGame") : QStringLiteral("NHIEGame")));
        options.clearSelectedCategories();
        ASSERT_TRUE(options.selectCategory(QStringLiteral("friends")));
        SceneLoader::self(&host.device())->CallSceneOnClients(scene);
        stepAll(90);
        for (TestDevice *d : {&host, &guest, &web}) {
            ASSERT_EQ(sceneOf(*d), scene) << d->device().name().toStdString();
        }
    }
    // The dialog's button: home, disconnected, the hub gone, the leave logged.
    void leaveThroughDialog(TestDevice &d)
    {
        QPointer<GameManager> hubBefore = GameManager::self(&d.device());
        answerDialog(d, 1);
        stepAll(3);
        EXPECT_EQ(sceneOf(d), 0);
        EXPECT_FALSE(conn(d).isConnected());
        EXPECT_TRUE(hubBefore.isNull()) << "the hub of the lost room is destroyed";
        EXPECT_TRUE(d->log().contains(engine::LogLevel::Info, QStringLiteral("Disconnecting")));
        advanceAll(1.5);
        EXPECT_EQ(dialogOn(d), nullptr);
    }

    TestDevice &host = addDevice(QStringLiteral("host"));
    TestDevice &guest = addDevice(QStringLiteral("guest"));
    TestDevice &web = addDevice(QStringLiteral("web"));
};

TEST_F(ConnectionLost, EachWayTheConnectionEndsForGoodShowsItsDialog)
{
    enum class How { ServerGone, LongStall, Flooding, BadFrame, Shutdown };
    struct Case {
        const char *what;
        How how; // how the guest's connection ends
        Cause cause;
        const char *textId;
    };
    const Case cases[] = {
        {"the room's server is gone", How::ServerGone, Cause::ServerLost, "ROOM_CONNECTION_LOST_SERVER"},
        {"the seat ran out during a long stall", How::LongStall, Cause::ConnectionLost, "ROOM_CONNECTION_LOST"},
        {"turned away for flooding", How::Flooding, Cause::LimitExceeded, "ROOM_CONNECTION_LOST_CLOSED"},
        {"turned away for a bad frame", How::BadFrame, Cause::ProtocolError, "ROOM_CONNECTION_LOST_CLOSED"},
        // Last: it ends every connection of the service.
        {"the server shuts down", How::Shutdown, Cause::ServerShutdown, "ROOM_CONNECTION_LOST_SERVER"},
    };
    // Each case in a room of its own, the same devices.
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hub.setReachable(true);
        if (round++ > 0) {
            const QString name = QStringLiteral("sala%1").arg(round);
            viaScreen(host, QStringLiteral("Ana"), name, true);
            viaScreen(guest, QStringLiteral("Bia"), name, false);
            advanceAll(1.5);
        }
        ASSERT_EQ(sceneOf(guest), 2);
        ASSERT_EQ(dialogOn(guest), nullptr);
        bool gap = false;
        auto &cb = conn(guest).client().callbacks;
        auto earlier = cb.deliveryGap;
        cb.deliveryGap = [&gap, earlier](const room::DeliveryGap &g) {
            gap = g.seatLost;
            if (earlier) {
                earlier(g);
            }
        };
        switch (c.how) {
        case How::ServerGone:
            hub.setReachable(false);
            hub.dropConnection(clientOf(guest));
            break;
        case How::LongStall:
            hub.dropConnection(clientOf(guest));
            hub.advance(5'000); // past the seat's time-to-live before the rejoin
            break;
        case How::Flooding:
            hub.kick(clientOf(guest), Cause::LimitExceeded, "Too many requests");
            break;
        case How::BadFrame:
            hub.kick(clientOf(guest), Cause::ProtocolError, "<b>bad</b>");
            break;
        case How::Shutdown:
            hub.shutdown();
            break;
        }
        // The stalled seat is asked back first: the rejoin's refusal takes a few frames.
        ASSERT_TRUE(saysWithin(guest, c.textId, c.how == How::LongStall ? 8 : 2));
        EXPECT_EQ(GameManager::self(&guest.device())->connectionLostCause(), static_cast<int>(c.cause));
        EXPECT_EQ(dialogOn(guest)->message().contains(QLatin1String("bad")), false)
            << "the service's own words are not shown";
        if (c.cause == Cause::ConnectionLost) {
            EXPECT_TRUE(gap) << "the lost seat was reported";
        }
        leaveThroughDialog(guest);
        cb.deliveryGap = earlier;
        // The host of a shut-down service lost its room too; the others go on
        // or leave on their own.
        for (TestDevice *d : {&host, &web}) {
            if (dialogOn(*d)) {
                EXPECT_EQ(c.cause, Cause::ServerShutdown) << d->device().name().toStdString();
                leaveThroughDialog(*d);
            } else if (conn(*d).isConnected()) {
                GameManager::self(&d->device())->LeaveRoom();
                stepAll(3);
            }
        }
    }
}

TEST_F(ConnectionLost, EveryInRoomScreenShowsItWithinAFrameOrTwoAndTheRoomCanBeMadeAgain)
{
    struct Case {
        const char *what;
        int scene;
        bool aiScreen;
    };
    const Case cases[] = {
        {"game choice", 2, false}, {"categories", 3, false}, {"AI screen", 3, true},
        {"NHIE", 4, false},        {"MLT", 5, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = round == 0 ? QStringLiteral("sala") : QStringLiteral("festa%1").arg(round);
        ++round;
        if (round > 1) {
            hub.setReachable(true);
            viaScreen(host, QStringLiteral("Ana"), name, true);
            viaScreen(guest, QStringLiteral("Bia"), name, false);
            viaScreen(web, {}, name, false, true);
            advanceAll(1.5);
        }
        if (c.scene != 2) {
            moveRoomTo(c.scene);
        }
        if (c.aiScreen) {
            auto *manager = host.find<GameCategoryManager>(QStringLiteral("gameCategoryManager"));
            ASSERT_TRUE(manager);
            manager->OpenAICategoryDialog();
            stepAll(2);
            ASSERT_TRUE(manager->aiScreenOpen());
        }
        // The server holding the room dies: nobody reaches it again.
        hub.setReachable(false);
        for (TestDevice *d : {&host, &guest, &web}) {
            hub.dropConnection(clientOf(*d));
        }
        for (TestDevice *d : {&host, &guest, &web}) {
            ASSERT_TRUE(saysWithin(*d, "ROOM_CONNECTION_LOST_SERVER", 2)) << d->device().name().toStdString();
        }
        // No host-gone dialog stacks on it or replaces it at the watch's ticks.
        advanceAll(2.5);
        EXPECT_TRUE(dialogSays(guest, "ROOM_CONNECTION_LOST_SERVER"));
        for (TestDevice *d : {&host, &guest, &web}) {
            leaveThroughDialog(*d);
        }
        // On one server the name is free at once.
        hub.setReachable(true);
        viaScreen(host, QStringLiteral("Ana"), name, true);
        EXPECT_EQ(conn(host).roomName(), name);
        GameManager::self(&host.device())->LeaveRoom();
        stepAll(3);
    }
}

TEST_F(ConnectionLost, OwnLeavesAndAReconnectThatTakesTheSeatBackShowNothing)
{
    // A lost connection taken back at once: the game notices nothing.
    hub.dropConnection(clientOf(guest));
    advanceAll(2.5);
    EXPECT_EQ(dialogOn(guest), nullptr);
    EXPECT_TRUE(conn(guest).inRoom());
    EXPECT_EQ(clientOf(guest).reconnections(), 1u);

    // A web guest's own disconnect (as the game's leave actions do): nothing shown.
    QPointer<GameManager> webHub = GameManager::self(&web.device());
    conn(web).disconnect();
    advanceAll(1.5);
    EXPECT_EQ(dialogOn(web), nullptr);
    ASSERT_FALSE(webHub.isNull()) << "the hub stays until the leave action removes it";
    EXPECT_EQ(webHub->connectionLostCause(), 0);

    // The host-gone dialog is open; the room's end then replaces it, one at a time.
    GameManager::self(&host.device())->LeaveRoom();
    advanceAll(1.1);
    ASSERT_TRUE(dialogSays(guest, "MASTER_DISCONNECTED"));
    EXPECT_EQ(dialogOn(host), nullptr) << "the host's own leave shows nothing";
    QPointer<Dialog> hostGone = dialogOn(guest);
    hub.kick(clientOf(guest), Cause::LimitExceeded, "Too many requests");
    ASSERT_TRUE(saysWithin(guest, "ROOM_CONNECTION_LOST_CLOSED", 2));
    EXPECT_TRUE(hostGone.isNull() || hostGone->hiding()) << "one dialog at a time";
    advanceAll(2.5);
    EXPECT_TRUE(dialogSays(guest, "ROOM_CONNECTION_LOST_CLOSED")) << "the host watch stays silent";
    leaveThroughDialog(guest);
}

} // namespace
} // namespace room_play_test
