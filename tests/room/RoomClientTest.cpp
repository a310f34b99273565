// The same behaviour checked end to end on both sides of the client
// interface: the in-memory hub and the real roomserver on loopback.

#include "ClientHarness.h"

#include <QElapsedTimer>

#include <set>

namespace roomtest {
namespace {

// Every test body below runs once per EnvKind, and SetUp builds a new World each time, so rooms,
// actor numbers and logged events never carry over from one test to the next.
class RoomClients : public ::testing::TestWithParam<EnvKind> {
protected:
    void SetUp() override
    {
        // Built here and not in a constructor so that ASSERT_TRUE can be used: a fatal failure in
        // SetUp makes GoogleTest skip the test body, which would otherwise run against a world
        // that is not ready.
        world = std::make_unique<World>(GetParam());
        ASSERT_TRUE(world->ready());
    }

    // A host and guests in room "sala"; actors 1..n in order.
    std::vector<Device *> room(int n, RoomOptions options = {})
    {
        // n must lie between 1 and 5: names has five entries, and devices[0] is read after the
        // loop even if nothing was added.
        std::vector<Device *> devices;
        static const char *names[] = {"Ana", "Bia", "Caio", "Duda", "Edu"};
        for (int i = 0; i < n; ++i) {
            Device &d = world->device(names[i]);
            // Devices enter strictly one after another, so devices[i] holds actor i + 1 and the
            // host at index 0 is the master. EXPECT is used because the ASSERT macros return
            // without a value and cannot stand in a function that returns one.
            EXPECT_TRUE(i == 0 ? world->create(d, "sala", options) : world->join(d, "sala")) << names[i];
            devices.push_back(&d);
        }
        world->waitFor([&] { return devices[0]->client->players().size() == static_cast<std::size_t>(n); });
        world->settle();
        // The logs are cleared only after the wait and the settling. Tests count events exactly,
        // such as zero "entered:" after a reconnect, and a set-up event still in the log would
        // spoil those counts.
        for (auto *d : devices) {
            d->events.clear();
        }
        return devices;
    }

    // Cuts the link without a leave or a disconnect request from the client. The static_casts are
    // unchecked, so the world's kind must match the concrete client class behind d.client.
    void drop(Device &d)
    {
        if (world->kind() == EnvKind::Hub) {
            world->hub()->dropConnection(static_cast<HubRoomClient &>(*d.client));
        } else {
            static_cast<WebSocketRoomClient &>(*d.client).abortConnection();
        }
    }

    std::unique_ptr<World> world;
};

TEST_P(RoomClients, CreateAndJoinOutcomesWithTheServiceCodes)
{
    Device &ana = world->device("Ana");
    ASSERT_TRUE(world->create(ana, "sala"));
    EXPECT_TRUE(ana.client->isMasterClient());
    EXPECT_EQ(ana.client->localPlayer()->actor, 1);
    EXPECT_EQ(ana.client->roomName(), "sala");

    Device &bia = world->device("Bia");
    ASSERT_TRUE(world->connect(bia));
    bia.client->createRoom("sala");
    // A refused create leaves bia connected, which is why the same client can go on to try a
    // missing room and then the right one without connecting again.
    ASSERT_TRUE(world->waitFor([&] { return bia.count("createFailed") == 1; }));
    EXPECT_TRUE(bia.saw("createFailed:32766:A game with the specified id already exist."));
    bia.client->joinRoom("nada");
    ASSERT_TRUE(world->waitFor([&] { return bia.count("joinFailed") == 1; }));
    EXPECT_TRUE(bia.saw("joinFailed:32758:Game does not exist"));
    bia.client->joinRoom("sala");
    // The two sides learn of the join separately, so both are awaited: bia's own state and the
    // notification in ana's log.
    ASSERT_TRUE(world->waitFor([&] { return bia.client->inRoom() && ana.saw("entered:2:Bia"); }));
    EXPECT_FALSE(bia.client->isMasterClient());
    EXPECT_EQ(bia.client->masterClient()->nickname, "Ana");
    const auto players = bia.client->players();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].nickname, "Ana");
    EXPECT_EQ(players[1].nickname, "Bia");
    EXPECT_TRUE(players[1].isLocal);

    Device &other = world->device("Old");
    // A copy of the usual settings in which only the game version differs. The refusal is the same
    // as for a room that does not exist, so the old build cannot tell that "sala" is there.
    auto oldBuild = world->settings();
    oldBuild.gameVersion = "0.9";
    ASSERT_TRUE(world->connect(other, oldBuild));
    other.client->joinRoom("sala");
    ASSERT_TRUE(world->waitFor([&] { return other.count("joinFailed") == 1; }));
    EXPECT_TRUE(other.saw("joinFailed:32758:Game does not exist")) << "another game version never meets this room";
}

TEST_P(RoomClients, FullRoomRefusesTheNextDevice)
{
    // The capacity of 2 is used up by the host and one guest, so the third device is the first one
    // over.
    auto devices = room(2, RoomOptions{2, 1000});
    Device &late = world->device("Late");
    ASSERT_TRUE(world->connect(late));
    late.client->joinRoom("sala");
    ASSERT_TRUE(world->waitFor([&] { return late.count("joinFailed") == 1; }));
    EXPECT_TRUE(late.saw("joinFailed:32765:Game full"));
    EXPECT_FALSE(late.client->inRoom());
}

TEST_P(RoomClients, PropertiesTravelWithThePlayerAndEveryChangeReachesEveryDevice)
{
    Device &ana = world->device("Ana");
    ana.client->setLocalProperties({{"Guest", false}});
    ASSERT_TRUE(world->create(ana, "sala"));
    Device &bia = world->device("Bia");
    // Set before the join, so the table has to travel with the join itself: ana finds Guest in
    // player 2 without any separate change being awaited.
    bia.client->setLocalProperties({{"Guest", true}});
    ASSERT_TRUE(world->join(bia, "sala"));
    // join() returning for bia does not show that ana has heard of it. Without this wait player(2)
    // below could be missing on ana's side.
    ASSERT_TRUE(world->waitFor([&] { return ana.client->players().size() == 2; }));
    EXPECT_EQ(ana.client->player(2)->properties.at("Guest"), Value(true));
    EXPECT_EQ(bia.client->player(1)->properties.at("Guest"), Value(false));

    bia.client->setLocalProperties({{"Ready", true}});
    ana.client->setPlayerProperties(2, {{"Score", std::int32_t{3}}});
    for (Device *d : {&ana, &bia}) {
        // Each device, the two senders included, must log both changes to actor 2: one made by bia
        // herself and one made by ana as master.
        ASSERT_TRUE(world->waitFor([&] { return d->count("props:2") == 2; }));
        auto seen = d->matching("props:2");
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"props:2:Ready=true", "props:2:Score=3"}));
        // Changes merge into the table and do not replace it: Guest from before the join is still
        // there next to Ready and Score.
        const Properties expected{{"Guest", true}, {"Ready", true}, {"Score", std::int32_t{3}}};
        EXPECT_EQ(d->client->player(2)->properties, expected);
    }
    // Sent from two devices at once, so either order is right, but the same on both.
    EXPECT_EQ(ana.matching("props:2"), bia.matching("props:2"));
    // The master's write also lands in bia's own view of her table, not just in the copies the
    // others hold.
    EXPECT_EQ(bia.client->localProperties().at("Score"), Value(std::int32_t{3}));
}

// sender and receivers hold actor numbers, which start at 1, so they index the device list with
// one subtracted. targetActor matters just for Target::Player and is 0 in the other rows.
struct TargetRow {
    int sender;
    Target target;
    std::int32_t targetActor;
    std::set<int> receivers;
};

TEST_P(RoomClients, EachCallTargetReachesItsDevicesStampedWithTheRealSender)
{
    auto d = room(3);
    const TargetRow rows[] = {
        {2, Target::All, 0, {1, 2, 3}},    {2, Target::Others, 0, {1, 3}}, {3, Target::MasterClient, 0, {1}},
        {1, Target::MasterClient, 0, {1}}, {1, Target::Player, 3, {3}},    {3, Target::AllViaServer, 0, {1, 2, 3}},
    };
    int n = 0;
    for (const auto &row : rows) {
        // A fresh method name for each row keeps a late event of one row from being counted in
        // another. The first row expects "call:M0:from2:7:text:player2" on actors 1, 2 and 3.
        const std::string method = "M" + std::to_string(n++);
        const std::string expected = "call:" + method + ":from" + std::to_string(row.sender) + ":7:text:player2";
        ASSERT_TRUE(d[row.sender - 1]->client->call(
            1, method, row.target, {std::int32_t{7}, std::string("text"), PlayerRef{2}}, row.targetActor));
        for (int actor : row.receivers) {
            ASSERT_TRUE(world->waitFor([&] { return d[actor - 1]->saw(expected); }))
                << method << " missing on actor " << actor;
        }
        // The waits above prove that the right devices got the call. Settling before the count
        // gives a surplus copy, or one sent to a wrong device, the time to show up.
        world->settle();
        for (int actor = 1; actor <= 3; ++actor) {
            // Exactly one per receiver also covers the sender of Target::All, which would log two
            // if it ran its own copy and got another from the service.
            EXPECT_EQ(d[actor - 1]->count("call:" + method + ":"), row.receivers.contains(actor) ? 1u : 0u)
                << method << " on actor " << actor;
        }
    }
}

TEST_P(RoomClients, AllRunsTheSendersCopyBeforeAnyRoundTrip)
{
    auto d = room(2);
    // call() only places the sender's own copy in its queue. It must neither run at once inside
    // call() nor wait for an answer from the service, and the two checks around the drain pin down
    // both sides.
    d[0]->client->call(1, "Local", Target::All, {});
    EXPECT_FALSE(d[0]->saw("call:Local:from1")) << "game code only runs between frames";
    d[0]->queue.drain(); // one frame later, without pumping any socket
    EXPECT_TRUE(d[0]->saw("call:Local:from1"));
}

TEST_P(RoomClients, NothingReachesTheGameBeforeItsQueueIsDrained)
{
    auto d = room(2);
    Device &late = world->device("Late");
    ASSERT_TRUE(world->connect(late));
    late.client->joinRoom("sala");
    // Let the transport work, but hold every device's queue.
    QElapsedTimer t;
    t.start();
    // Qt events are processed directly here, with no drain in the loop, until something is queued
    // for the late device or 3 seconds pass. If the queue is already filled, the loop does not run
    // at all.
    while (late.queue.empty() && t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(late.queue.empty());
    EXPECT_FALSE(late.client->inRoom()) << "room state changes with the notification, not before";
    EXPECT_FALSE(late.saw("joined"));
    late.queue.drain();
    EXPECT_TRUE(late.saw("joined"));
    EXPECT_TRUE(late.client->inRoom());
}

TEST_P(RoomClients, LeavingAsInactiveOnQuitKeepsTheSeatForTheTimeToLive)
{
    auto d = room(2);
    // The order matters: the request to keep the seat has to go out before the connection is
    // closed, so it is flushed first and the disconnect comes last.
    d[1]->client->leaveRoomAsInactive();
    d[1]->client->flush();
    d[1]->client->disconnect();
    // The hub's clock is stepped to 999 ms and then by the last 1 ms, which checks the end of the
    // 1000 ms time-to-live exactly. The server runs in real time, so it is checked early at 300 ms
    // and the wait below sits out the rest.
    world->elapse(world->kind() == EnvKind::Hub ? 999 : 300);
    EXPECT_FALSE(d[0]->saw("left:2"));
    EXPECT_EQ(d[0]->client->players().size(), 2u);
    if (world->kind() == EnvKind::Hub) {
        world->elapse(1);
    }
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("left:2"); }));
    EXPECT_TRUE(d[1]->saw("leftRoom"));
    EXPECT_TRUE(d[1]->saw("disconnected:ClientLeft"));
}

TEST_P(RoomClients, EveryDeviceSeesCallsAndRoomEventsInOneOrder)
{
    auto d = room(3);
    for (int i = 0; i < 30; ++i) {
        // The three devices take turns as sender. At i == 10 the sender is d[1] (10 % 3 is 1), so
        // the property change follows that device's own call directly.
        d[static_cast<std::size_t>(i % 3)]->client->call(1, "Seq", Target::AllViaServer, {std::int32_t{i}});
        if (i == 10) {
            d[1]->client->setLocalProperties({{"Mid", true}});
        }
    }
    for (auto *dev : d) {
        // The colon in "props:" matters: each change is also logged as a "propsBy:" event, which
        // must not be counted here.
        ASSERT_TRUE(world->waitFor([&] { return dev->count("call:Seq") == 30 && dev->count("props:") == 1; }));
    }
    // Keeps the calls and property changes of one log in their logged order. The logs are compared
    // with each other and not with 0 to 29, because calls from different devices may interleave in
    // more than one valid way.
    auto ordered = [](const Device &dev) {
        std::vector<std::string> seq;
        for (const auto &e : dev.events) {
            if (e.rfind("call:Seq", 0) == 0) {
                seq.push_back(e);
            } else if (e.rfind("props:", 0) == 0) {
                seq.push_back(e);
            }
        }
        return seq;
    };
    EXPECT_EQ(ordered(*d[0]), ordered(*d[1]));
    EXPECT_EQ(ordered(*d[0]), ordered(*d[2]));
}

TEST_P(RoomClients, DroppedWithoutGoodbyeLeavesOnlyWhenTheTimeToLiveRunsOut)
{
    auto d = room(3);
    auto settingsNoReconnect = world->settings();
    settingsNoReconnect.reconnect = false;
    // Bia comes back without the automatic reconnect, so her drop is final.
    d[1]->client->disconnect();
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("left:2"); }));
    Device &eva = world->device("Eva");
    // With reconnect switched off, the loss is reported as "disconnected:ConnectionLost" instead
    // of starting a rejoin, while the seat in the room is still held.
    ASSERT_TRUE(world->connect(eva, settingsNoReconnect));
    eva.client->joinRoom("sala");
    ASSERT_TRUE(world->waitFor([&] { return eva.client->inRoom() && d[0]->saw("entered:4:Eva"); }));
    EXPECT_EQ(eva.client->localPlayer()->actor, 4) << "actor numbers are never reused";

    QElapsedTimer clock;
    // Started before the drop, so the measured time covers the whole time-to-live. The lower bound
    // of 900 ms further down leaves 100 ms of slack for real timers.
    clock.start();
    drop(eva);
    ASSERT_TRUE(world->waitFor([&] { return eva.saw("disconnected:ConnectionLost"); }));
    world->elapse(world->kind() == EnvKind::Hub ? 999 : 300);
    EXPECT_FALSE(d[0]->saw("left:4")) << "still within its time-to-live";
    if (world->kind() == EnvKind::Hub) {
        world->elapse(1);
    }
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("left:4") && d[2]->saw("left:4"); }));
    if (world->kind() == EnvKind::Server) {
        EXPECT_GE(clock.elapsed(), 900);
    }
}

TEST_P(RoomClients, ReconnectWithinTheTimeToLiveKeepsTheSeatAndNobodySeesALeave)
{
    auto d = room(3);
    drop(*d[1]);
    ASSERT_TRUE(world->waitFor([&] { return d[1]->client->reconnections() == 1; }));
    // Addressed to actor 2, so it arrives only if the returning device really has its old seat
    // again. The answer then checks the other direction.
    d[0]->client->call(1, "Hello", Target::Player, {}, 2);
    ASSERT_TRUE(world->waitFor([&] { return d[1]->saw("call:Hello:from1"); }));
    d[1]->client->call(1, "Back", Target::Others, {});
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("call:Back:from2") && d[2]->saw("call:Back:from2"); }));
    // Longer than the 1000 ms time-to-live, so an expiry left over from the drop would have
    // removed actor 2 by now and shown up as "left:" in the logs.
    world->elapse(1200);
    for (auto *dev : d) {
        EXPECT_EQ(dev->count("left:"), 0u);
        EXPECT_EQ(dev->count("entered:"), 0u);
        EXPECT_EQ(dev->count("disconnected"), 0u);
    }
    EXPECT_EQ(d[1]->client->localPlayer()->actor, 2);
    EXPECT_EQ(d[0]->client->players().size(), 3u);
}

TEST_P(RoomClients, MasterRolePassesToTheLowestRemainingPlayer)
{
    auto d = room(3);
    d[0]->client->leaveRoom();
    for (int i : {1, 2}) {
        // Both remaining devices must name actor 2, the lowest number left once actor 1 has gone.
        ASSERT_TRUE(world->waitFor([&] { return d[static_cast<std::size_t>(i)]->saw("master:2"); }));
        EXPECT_TRUE(d[static_cast<std::size_t>(i)]->saw("left:1"));
    }
    EXPECT_TRUE(d[1]->client->isMasterClient());
    EXPECT_FALSE(d[2]->client->isMasterClient());
    EXPECT_TRUE(d[0]->saw("leftRoom"));
}

TEST_P(RoomClients, OnlyTheMasterSetsAnotherPlayersPropertiesAndEachChangeNamesItsSender)
{
    auto d = room(3);
    d[0]->client->setLocalProperties({{"Score", std::int32_t{3}}});
    ASSERT_TRUE(world->waitFor([&] { return d[2]->saw("props:1:Score=3"); }));
    // The first number is the player whose table changed and the second is who changed it, so
    // "propsBy:3:1" below means the master wrote into actor 3's table.
    EXPECT_TRUE(d[2]->saw("propsBy:1:1"));

    // A member rewriting the host's score is refused and nobody sees it.
    ASSERT_TRUE(d[1]->client->setPlayerProperties(1, {{"Score", std::int32_t{999}}}));
    // setPlayerProperties returned true although the change is refused: the result only says that
    // the request was taken. The refusal comes later as an error event to the sender alone.
    ASSERT_TRUE(world->waitFor([&] { return d[1]->saw("error:-3"); }));
    world->settle();
    for (auto *dev : d) {
        EXPECT_FALSE(dev->saw("props:1:Score=999"));
        EXPECT_EQ(std::get<std::int32_t>(dev->client->player(1)->properties.at("Score")), 3);
    }
    // The master may set another's, and the change says it was the master.
    ASSERT_TRUE(d[0]->client->setPlayerProperties(3, {{"Team", std::int32_t{2}}}));
    ASSERT_TRUE(world->waitFor([&] { return d[1]->saw("propsBy:3:1") && d[2]->saw("propsBy:3:1"); }));
    EXPECT_EQ(std::get<std::int32_t>(d[2]->client->localProperties().at("Team")), 2);
}

TEST_P(RoomClients, LeavingWhileReconnectingDeliversWhatWasSentThenTheLeave)
{
    auto d = room(3, RoomOptions{10, 20000}); // a long time-to-live: only an explicit leave is quick
    drop(*d[1]);
    // Let the client notice the loss and start taking its seat back, then
    // call and leave before the rejoin is through.
    d[1]->queue.drain();
    // During the rejoin the client still reports itself as connected, and it accepts the call and
    // the leave below. They are held back and sent once the seat is taken back.
    ASSERT_EQ(d[1]->client->reconnections(), 0u) << "still taking the seat back";
    ASSERT_TRUE(d[1]->client->isConnected());
    ASSERT_TRUE(d[1]->client->call(1, "LastWords", Target::Others, {}));
    ASSERT_TRUE(d[1]->client->leaveRoom());
    // For the game the leave takes effect at once, even though the service has not heard of it
    // yet.
    EXPECT_FALSE(d[1]->client->inRoom());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("left:2") && d[2]->saw("left:2"); }, 8000));
    // The seat would be held for 20 seconds, so a leave seen in under 5 can only come from the
    // explicit request.
    EXPECT_LT(clock.elapsed(), 5000) << "the leave reached the service; the seat did not just run out";
    for (auto *dev : {d[0], d[2]}) {
        const auto order = dev->matching("");
        const auto words = std::find(order.begin(), order.end(), "call:LastWords:from2");
        const auto left = std::find(order.begin(), order.end(), "left:2");
        // left cannot be the end iterator, since the wait above required "left:2" in both logs.
        // Comparing the positions is therefore meaningful once words is found.
        EXPECT_TRUE(words != order.end() && words < left) << "the call was sent before the leave";
    }
    EXPECT_TRUE(d[1]->saw("leftRoom"));
    EXPECT_TRUE(world->waitFor([&] { return d[1]->client->reconnections() == 1; })) << "the seat was taken back first";
    EXPECT_EQ(d[1]->count("gap:"), 0u);
    EXPECT_EQ(d[1]->count("disconnected"), 0u);
    // The client is still connected and can make a new room.
    ASSERT_TRUE(d[1]->client->createRoom("next"));
    ASSERT_TRUE(world->waitFor([&] { return d[1]->client->inRoom(); }));
}

TEST_P(RoomClients, OverLimitClientIsDroppedWithACauseAndTheRoomGoesOn)
{
    auto d = room(3);
    // A single argument of 70 KiB is over the size limit. The sender is removed, and the call is
    // not passed on to the others.
    d[1]->client->call(1, "Huge", Target::Others, {std::string(70 * 1024, 'x')});
    ASSERT_TRUE(world->waitFor([&] { return d[1]->saw("disconnected:LimitExceeded"); }));
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("left:2"); }));
    EXPECT_EQ(d[0]->count("call:Huge"), 0u);

    // Sent in one go, with no pause for the allowed rate to refill, so here the number of calls
    // breaks the limit and not their size.
    for (int i = 0; i < 300; ++i) {
        d[2]->client->call(1, "Flood", Target::Others, {});
    }
    d[2]->client->flush();
    ASSERT_TRUE(world->waitFor([&] { return d[2]->saw("disconnected:LimitExceeded"); }));
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("left:3"); }));

    Device &late = world->device("Late");
    ASSERT_TRUE(world->join(late, "sala"));
    late.client->call(1, "StillHere", Target::MasterClient, {});
    // The newcomer is actor 4, because 2 and 3 were used by the two dropped devices. Its call
    // reaching d[0] shows that the room and its master outlived both.
    ASSERT_TRUE(world->waitFor([&] { return d[0]->saw("call:StillHere:from4"); }));
}

TEST_P(RoomClients, WrongApplicationIsRefusedWithItsCause)
{
    Device &d = world->device("X");
    d.client->connect(world->settings("someone-else"));
    ASSERT_TRUE(world->waitFor([&] { return d.count("disconnected") == 1; }));
    EXPECT_TRUE(d.saw("disconnected:WrongApplication"));
    EXPECT_FALSE(d.saw("connected"));
}

TEST_P(RoomClients, ShutdownTellsEveryDeviceWhy)
{
    auto d = room(2);
    // Connected but in no room, to check that the notice goes to connections and not just to the
    // members of rooms.
    Device &idle = world->device("Idle");
    ASSERT_TRUE(world->connect(idle));
    if (world->kind() == EnvKind::Hub) {
        world->hub()->shutdown();
    } else {
        world->server().terminate();
    }
    for (Device *dev : {d[0], d[1], &idle}) {
        ASSERT_TRUE(world->waitFor([&] { return dev->count("disconnected") == 1; }));
        EXPECT_TRUE(dev->saw("disconnected:ServerShutdown"));
        EXPECT_FALSE(dev->client->inRoom());
    }
    if (world->kind() == EnvKind::Server) {
        // Pumped, so the clients can finish the closing handshake meanwhile.
        ASSERT_TRUE(world->waitFor([&] { return !world->server().running(); }, 8000));
        // An exit code of 0 shows that the server ended in an orderly way after telling its
        // clients.
        EXPECT_EQ(world->server().exitCode(), 0);
    }
}

// Supplies both environments. envName gives each run a readable suffix, so a failure shows at once
// which side of the interface broke.
INSTANTIATE_TEST_SUITE_P(Env, RoomClients, ::testing::Values(EnvKind::Hub, EnvKind::Server),
                         [](const auto &info) { return std::string(envName(info.param)); });

} // namespace
} // namespace roomtest
