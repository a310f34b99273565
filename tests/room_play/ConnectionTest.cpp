/*
 * Puts several devices on the fixture's room service and checks the connection layer from both
 * ends: who each device sees in the room, which remote calls a registered NetworkView lets
 * through, and what the launcher reports while creating or joining. Calls leave either through
 * RoomConnection::send, which first checks them against the sender's own view, or through the raw
 * client, which leaves the checking to the receiver. The tests act, step every device a few
 * frames, and only then read what the handlers recorded. The last test leaves the shared hub for a
 * real local socket, so real time counts there as well as frames.
 */
#include "RoomPlayFixture.h"

#include "Connection/PhotonLauncher.h"

#include <QElapsedTimer>
#include <QTcpServer>

namespace room_play_test {
namespace {

namespace room = engine::room;

// SetUp only adds the devices. Each test enters the room itself, so it can attach handlers before
// the first player arrives.
class Connection : public RoomPlayFixture {
protected:
    void SetUp() override
    {
        host = &addDevice(QStringLiteral("host"));
        guest = &addDevice(QStringLiteral("guest"));
        web = &addDevice(QStringLiteral("web"));
    }
    TestDevice *host = nullptr;
    TestDevice *guest = nullptr;
    TestDevice *web = nullptr;
};

TEST_F(Connection, PlayersReachTheGameWithNicknamesPropertiesAndTheRoomsMaster)
{
    // Connected before anyone enters, so the count also shows that a device is not told of its own
    // entry: three devices enter, the host hears of two.
    QList<RoomPlayer> entered;
    QObject::connect(&conn(*host), &RoomConnection::playerEntered, [&](const RoomPlayer &p) { entered << p; });
    enter(*host, "sala", "Ana", true);
    enter(*guest, "sala", "Bia", false);
    // The final argument makes this player a web guest, not the form of its nickname: the later
    // tests enter it as plain "web" and isGuest still holds.
    enter(*web, "sala", "0b6c1f3e-1111-4222-8333-944445555666", false, true);
    stepAll(2);

    ASSERT_EQ(entered.count(), 2);
    const RoomPlayer arrived = entered.at(1);
    // The id arrives uncut: 8+4+4+4+12 digits and four hyphens make 36 characters.
    EXPECT_EQ(arrived.nickname.size(), 36u);
    EXPECT_TRUE(isGuest(arrived));

    for (TestDevice *d : {host, guest, web}) {
        SCOPED_TRACE(d->device().name().toStdString());
        EXPECT_EQ(conn(*d).players().size(), 3);
        EXPECT_EQ(conn(*d).numberOfActualPlayers(), 2) << "the web guest is not counted";
        EXPECT_EQ(conn(*d).isMasterClient(), d == host);
        ASSERT_TRUE(conn(*d).masterPlayer());
        EXPECT_EQ(nickName(*conn(*d).masterPlayer()), QStringLiteral("Ana"));
        EXPECT_EQ(conn(*d).roomName(), QStringLiteral("sala"));
    }
    EXPECT_EQ(nickName(*conn(*guest).localPlayer()), QStringLiteral("Bia"));
    EXPECT_FALSE(isGuest(*conn(*guest).localPlayer()));

    // The host leaves: the role moves on, and every device hears of both.
    QList<RoomPlayer> left;
    QList<RoomPlayer> switched;
    QObject::connect(&conn(*guest), &RoomConnection::playerLeft, [&](const RoomPlayer &p) { left << p; });
    QObject::connect(&conn(*guest), &RoomConnection::masterClientSwitched, [&](const RoomPlayer &p) { switched << p; });
    conn(*host).disconnect();
    stepAll(3);
    ASSERT_EQ(left.count(), 1);
    EXPECT_EQ(nickName(left.at(0)), QStringLiteral("Ana"));
    ASSERT_EQ(switched.count(), 1);
    // The role passes to the guest and not to the web guest, which entered after it.
    EXPECT_TRUE(conn(*guest).isMasterClient());
    EXPECT_FALSE(conn(*host).isMasterClient()) << "outside a room nobody is master";
}

// A small view on every device; each handler records what it ran.
struct Recorder {
    // The handlers in view() capture this, so a Recorder has to stay in place for as long as its
    // view can still be called.
    QStringList ran;
    NetworkView view()
    {
        NetworkView v;
        v.on(QStringLiteral("HostOnly"), {ArgType::Int}, SenderRule::Master,
             [this](const RoomCall &c) { ran << QStringLiteral("HostOnly:%1").arg(c.intArg(0)); });
        // The 0 after the handler names the argument that must be the sender itself. With it, Bia
        // can answer as Bia but not as Ana, although both are players of the room.
        v.on(
            QStringLiteral("Answer"), {ArgType::Player, ArgType::Int}, SenderRule::Anyone,
            [this](const RoomCall &c) {
                ran << QStringLiteral("Answer:%1:%2").arg(nickName(c.playerArg(0))).arg(c.intArg(1));
            },
            0);
        // No sender index here, so a player may vote for somebody else. The argument must still be
        // a player in the room, or the handler does not run.
        v.on(QStringLiteral("Vote"), {ArgType::Player}, SenderRule::Anyone, [this](const RoomCall &c) {
            ran << QStringLiteral("Vote:%1:%2").arg(nickName(c.playerArg(0))).arg(isGuest(c.playerArg(0)));
        });
        v.on(QStringLiteral("Range"), {ArgType::Int}, SenderRule::Anyone, [this](const RoomCall &c) {
             // A check accepts with an empty string and refuses with a reason, and that reason is
             // what callRefused reports. Both ends count as inside: 0 and 5 pass, -1 and 6 do not.
             ran << QStringLiteral("Range:%1").arg(c.intArg(0));
         }).check(QStringLiteral("Range"), [](const RoomCall &c) {
            return c.intArg(0) >= 0 && c.intArg(0) <= 5 ? QString() : QStringLiteral("out of range");
        });
        return v;
    }
};

TEST_F(Connection, AViewRunsOnlyItsListedCallsWithTheirTypesFromAllowedSenders)
{
    enter(*host, "sala", "Ana", true);
    enter(*guest, "sala", "Bia", false);
    enter(*web, "sala", "web", false, true);
    // Each view is registered with an owner object and goes when that object is destroyed, so the
    // owners live for the whole test.
    QObject hostOwner;
    QObject guestOwner;
    Recorder onHost;
    Recorder onGuest;
    conn(*host).registerView(ViewIds::GameScene, &hostOwner, onHost.view());
    conn(*guest).registerView(ViewIds::GameScene, &guestOwner, onGuest.view());
    // Read only after everyone has entered, since localPlayer() has an actor number to give only
    // inside a room.
    const int hostActor = conn(*host).localPlayer()->actor;
    const int guestActor = conn(*guest).localPlayer()->actor;
    const int webActor = conn(*web).localPlayer()->actor;

    struct Case {
        const char *what;
        // Picks the direction: true sends from host to guest, false from guest to host. Only the
        // receiving side's recorder is looked at.
        bool fromHost;
        std::string method;
        std::vector<room::Value> args;
        QString ran;    // what the receiver ran, empty when refused
        QString reason; // part of the refusal
    };
    // Types are matched exactly, without conversion: 3.0f is refused where the integer 3 runs.
    // Actor 77 is held by none of the three players, so the vote for it fails on membership and
    // not on type.
    const Case cases[] = {
        {"host-only call from the host", true, "HostOnly", {std::int32_t(3)}, "HostOnly:3", ""},
        {"host-only call forged by a guest", false, "HostOnly", {std::int32_t(3)}, "", "only the host"},
        {"a name the view does not list", false, "LoadScene", {}, "", "not a call of this view"},
        {"wrong argument type", true, "HostOnly", {3.0f}, "", "argument 0 is not a int"},
        {"wrong argument count", true, "HostOnly", {std::int32_t(1), std::int32_t(2)}, "", "number of arguments"},
        {"answer in the sender's own name",
         false,
         "Answer",
         {room::PlayerRef{guestActor}, std::int32_t(1)},
         "Answer:Bia:1",
         ""},
        {"answer forged in the host's name",
         false,
         "Answer",
         {room::PlayerRef{hostActor}, std::int32_t(1)},
         "",
         "not the sender"},
        {"a vote for a player of the room", false, "Vote", {room::PlayerRef{webActor}}, "Vote:web:1", ""},
        {"a vote for nobody in the room", false, "Vote", {room::PlayerRef{77}}, "", "not in the room"},
        {"a value in range", false, "Range", {std::int32_t(5)}, "Range:5", ""},
        {"a value out of range", false, "Range", {std::int32_t(6)}, "", "out of range"},
        {"negative out of range", false, "Range", {std::int32_t(-1)}, "", "out of range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDevice &from = c.fromHost ? *host : *guest;
        Recorder &receiver = c.fromHost ? onGuest : onHost;
        TestDevice &to = c.fromHost ? *guest : *host;
        // The two recorders serve all the cases, so what an earlier case ran must not count for
        // this one.
        receiver.ran.clear();
        QStringList refused;
        // The handler writes to this round's own refused list, so it is disconnected before the
        // round ends. Left connected, the next refusal would write to a list that no longer
        // exists.
        const auto link = QObject::connect(&conn(to), &RoomConnection::callRefused,
                                           [&](int, const QString &, const QString &why) { refused << why; });
        // Raw client call: what a modified client could send.
        ASSERT_TRUE(conn(from).client().call(ViewIds::GameScene, c.method, room::Target::Others, c.args));
        stepAll(2);
        QObject::disconnect(link);
        // A refused call must leave three traces: no handler ran, exactly one reason was reported,
        // and a warning was logged. An accepted one must run once and report no reason.
        if (c.ran.isEmpty()) {
            EXPECT_TRUE(receiver.ran.isEmpty()) << receiver.ran.join(',').toStdString();
            ASSERT_EQ(refused.count(), 1);
            EXPECT_TRUE(refused.at(0).contains(c.reason)) << refused.at(0).toStdString();
            EXPECT_TRUE(to->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("Refused remote call")));
        } else {
            EXPECT_EQ(receiver.ran, QStringList{c.ran});
            EXPECT_EQ(refused.count(), 0);
        }
    }
}

TEST_F(Connection, SendingChecksTheLocalTableAndCarriesPlayersAsRoomPlayers)
{
    enter(*host, "sala", "Ana", true);
    enter(*guest, "sala", "Bia", false);
    enter(*web, "sala", "web", false, true);
    QObject hostOwner;
    QObject guestOwner;
    Recorder onHost;
    Recorder onGuest;
    conn(*host).registerView(ViewIds::GameScene, &hostOwner, onHost.view());
    conn(*guest).registerView(ViewIds::GameScene, &guestOwner, onGuest.view());
    const int webActor = conn(*web).localPlayer()->actor;

    // A player travels as its actor number and arrives as the room's player.
    EXPECT_TRUE(conn(*host).send(ViewIds::GameScene, QStringLiteral("Vote"), RoomLink::Target::All, {webActor}));
    // The answer carries the guest's own actor number, as the view's sender rule demands, and goes
    // to the host alone.
    EXPECT_TRUE(conn(*guest).send(ViewIds::GameScene, QStringLiteral("Answer"), RoomLink::Target::MasterClient,
                                  {conn(*guest).localPlayer()->actor, 1}));
    // One player alone.
    EXPECT_TRUE(conn(*host).send(ViewIds::GameScene, QStringLiteral("HostOnly"), RoomLink::Target::Player, {4},
                                 conn(*guest).localPlayer()->actor));
    stepAll(2);
    // Target All includes the sender, so the host runs its own vote, once. HostOnly:4 is missing
    // here because it was addressed to the guest's actor only.
    EXPECT_EQ(onHost.ran, (QStringList{QStringLiteral("Vote:web:1"), QStringLiteral("Answer:Bia:1")}));
    EXPECT_EQ(onGuest.ran, (QStringList{QStringLiteral("Vote:web:1"), QStringLiteral("HostOnly:4")}));

    // What the local view does not list, or with the wrong arguments, is not sent.
    EXPECT_FALSE(conn(*host).send(ViewIds::GameScene, QStringLiteral("Nope"), RoomLink::Target::All, {}));
    // HostOnly takes one integer; this sends none, and the next call sends a string in its place.
    EXPECT_FALSE(conn(*host).send(ViewIds::GameScene, QStringLiteral("HostOnly"), RoomLink::Target::All, {}));
    EXPECT_FALSE(
        conn(*host).send(ViewIds::GameScene, QStringLiteral("HostOnly"), RoomLink::Target::All, {QStringLiteral("x")}));
    // HostOnly is listed for GameScene, and a listing under one view id does not open the same
    // name under another.
    EXPECT_FALSE(conn(*host).send(ViewIds::SceneLoader, QStringLiteral("HostOnly"), RoomLink::Target::All, {1}));
    stepAll(2);
    // Still the two calls from before: none of the four rejected sends reached the guest.
    EXPECT_EQ(onGuest.ran.size(), 2);

    // A view whose owner went is not called; another owner cannot remove it.
    {
        QObject gone;
        Recorder late;
        conn(*guest).registerView(ViewIds::CategoryScreen, &gone, late.view());
        // The GameScene view belongs to guestOwner, so asking with a different owner changes
        // nothing.
        conn(*guest).unregisterView(ViewIds::GameScene, &gone);
        EXPECT_TRUE(conn(*guest).hasView(ViewIds::GameScene));
    }
    // The host needs its own view under this id, or send would stop the call locally and it would
    // never reach the guest. There the view went with its owner, and the call is dropped with an
    // info line, not the warning a refusal gets.
    conn(*host).registerView(ViewIds::CategoryScreen, &hostOwner, onHost.view());
    EXPECT_TRUE(conn(*host).send(ViewIds::CategoryScreen, QStringLiteral("HostOnly"), RoomLink::Target::Others, {1}));
    stepAll(2);
    EXPECT_TRUE(
        guest->device().log().containsPrefix(engine::LogLevel::Info, QStringLiteral("Dropped remote call HostOnly")));
}

class Launcher : public RoomPlayFixture {
protected:
    PhotonLauncher *launcherOn(TestDevice &d)
    {
        // The launcher is built from QML. Every device uses the same object name, which works
        // because the lookup is made on one device at a time.
        d.create("import QtQuick\nimport Game\nItem { PhotonLauncher { objectName: \"launcher\" } }", d->sceneLayer());
        d->step();
        return d.find<PhotonLauncher>(QStringLiteral("launcher"));
    }
};

TEST_F(Launcher, CreatesEntersAndReportsFailuresThroughItsEvents)
{
    TestDevice &a = addDevice(QStringLiteral("a"));
    TestDevice &b = addDevice(QStringLiteral("b"));
    PhotonLauncher *la = launcherOn(a);
    PhotonLauncher *lb = launcherOn(b);
    ASSERT_TRUE(la && lb);
    // One list for all the launchers, each entry prefixed with its device, so the order of events
    // across devices can be checked too.
    QStringList seen;
    la->JoinedRoom().add([&] { seen << "a:joined"; });
    la->OnConnectionComplete().add([&] { seen << "a:connected"; });
    lb->JoinRoomFail().add(
        [&](std::int16_t code, const QString &) { seen << QStringLiteral("b:joinFail:%1").arg(code); });
    lb->JoinedRoom().add([&] { seen << "b:joined"; });
    la->CreateRoomFail().add(
        [&](std::int16_t code, const QString &) { seen << QStringLiteral("a:createFail:%1").arg(code); });

    la->setNickName(QStringLiteral("Ana"));
    la->StartCreateRoom(QStringLiteral("sala"));
    // Nobody made this room, so b gets a join failure while a's creation succeeds.
    lb->StartJoinRoom(QStringLiteral("nowhere"));
    stepAll(4);
    EXPECT_TRUE(la->connectedToMaster());
    EXPECT_TRUE(la->isMasterClient());
    EXPECT_FALSE(lb->isMasterClient());
    EXPECT_TRUE(seen.contains("b:joinFail:32758")) << seen.join(',').toStdString();

    // While connecting, a new attempt stops the one before it: only the
    // last room is asked for.
    conn(b).disconnect();
    stepAll(2);
    // No frame runs between the two starts, so the first attempt is still under way when the
    // second replaces it.
    lb->StartJoinRoom(QStringLiteral("nowhere"));
    lb->StartJoinRoom(QStringLiteral("sala"));
    stepAll(4);
    EXPECT_EQ(seen.count("b:joined"), 1);
    // This one failure dates from the first part of the test. A count of two would mean the
    // replaced attempt had still asked for its room.
    EXPECT_EQ(seen.count("b:joinFail:32758"), 1) << seen.join(',').toStdString();
    EXPECT_EQ(conn(b).players().size(), 2);

    // Creating a room that exists fails with the service's code.
    TestDevice &c = addDevice(QStringLiteral("c"));
    PhotonLauncher *lc = launcherOn(c);
    lc->CreateRoomFail().add(
        [&](std::int16_t code, const QString &) { seen << QStringLiteral("c:createFail:%1").arg(code); });
    lc->StartCreateRoom(QStringLiteral("sala"));
    stepAll(4);
    EXPECT_TRUE(seen.contains("c:createFail:32766")) << seen.join(',').toStdString();
    // Completing the connection is reported before the room is joined, and here before every other
    // event as well.
    EXPECT_EQ(seen.first(), QStringLiteral("a:connected"));
}

TEST_F(Launcher, AConnectionThatNeverCompletesIsGivenUpAfterItsTimeLimit)
{
    QTcpServer silent; // accepts and never answers the handshake
    // Port 0 lets the system pick a free port, which the address below reads back.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TestDevice &d = addDevice(QStringLiteral("d"));
    // Takes the device off the fixture's hub, so that it connects to the socket address given
    // next.
    conn(d).useHub(nullptr);
    conn(d).setServerUrlOverride(QStringLiteral("ws://127.0.0.1:%1/").arg(silent.serverPort()));
    PhotonLauncher *l = launcherOn(d);
    ASSERT_TRUE(l);
    // In seconds, and matched by the 1000 ms lower bound on the clock below.
    l->connectTimeout = 1.0;
    QStringList seen;
    l->onDisconnected().add(
        [&](std::int16_t code, const QString &m) { seen << QStringLiteral("%1:%2").arg(code).arg(m); });
    l->JoinedRoom().add([&] { seen << "joined"; });
    // Started before the attempt, so the measured time covers all of it and cannot come out
    // shorter than the limit.
    QElapsedTimer clock;
    clock.start();
    l->StartJoinRoom(QStringLiteral("sala"));
    d->advance(5.0); // frames alone do not use up the limit
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(l->attemptRunning());
    // The device is stepped on each pass so its frames keep running while real time goes by. The
    // wait allows five times the limit before it fails.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            d->step();
            return !seen.isEmpty();
        },
        5000));
    EXPECT_GE(clock.elapsed(), 1000);
    // Comparing the whole list also rules out a second report and a late join.
    EXPECT_EQ(seen, QStringList{QStringLiteral("0:Timeout")});
    EXPECT_FALSE(l->attemptRunning());
    EXPECT_FALSE(conn(d).isConnected());
}

} // namespace
} // namespace room_play_test
