/*
 * Drives the room service directly, without sockets, on a clock that moves only when a test moves
 * it, and checks the messages each session is sent. A test opens sessions, usually a host and
 * guests of the room "party", sends requests or closes connections, and then reads what came out.
 * takeAll removes one type of message from a session's output and leaves the rest, while drain
 * takes everything in order, so what was read earlier is not seen again. Actors are numbered from
 * 1 in joining order, and the rejoin tests use "token-2" for the seat of actor 2. Rules with many
 * cases are held in tables, one row per case.
 */
#include "LogicHarness.h"

#include <algorithm>
#include <set>

namespace roomtest {
namespace {

// Keeps the order of the snapshot, so a comparison with it checks the sorting of the player list
// as well as its members.
std::vector<std::int32_t> actorsOf(const Joined &j)
{
    std::vector<std::int32_t> actors;
    for (const auto &p : j.players) {
        actors.push_back(p.actor);
    }
    return actors;
}

// ---------------------------------------------------------------- create / join

struct RoomOpCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *label;
    std::uint32_t capacity; // of the room "party" created by the host (app, version 1)
    // The host takes a seat too, so extraGuests + 1 seats are in use when the attempt is made.
    int extraGuests;        // joined before the attempt
    const char *app;        // of the attempting client
    const char *version;
    RoomOp op;
    std::string room;
    std::int32_t expectedCode; // 0: success
    // Compared only when expectedCode is not 0. Rows that succeed leave it blank.
    const char *expectedMessage;
};

// Adds the table row to the shared fixture. TEST_P needs a class that is both a test and a source
// of parameters.
class RoomLogicRoomOps : public LogicFixture, public ::testing::WithParamInterface<RoomOpCase> {};

// The row "join_eleventh_of_ten" shows the steps: the host and nine guests fill ten seats, then
// "late" asks to join and must get one OpFailed with code 32765 and no Joined.
TEST_P(RoomLogicRoomOps, OutcomeAndCode)
{
    const RoomOpCase &c = GetParam();
    host("party", c.capacity);
    for (int i = 0; i < c.extraGuests; ++i) {
        guest("party", "g" + std::to_string(i));
    }
    // Connects only after the room has been filled, and with the row's own application and
    // version, which may differ from those of the host.
    const SessionId id = connect("late", c.app, c.version);
    if (c.op == RoomOp::Create) {
        send(id, CreateRoom{c.room, 10, 1000, {}});
    } else {
        send(id, JoinRoom{c.room, {}});
    }
    // Both kinds of answer are collected before either is checked, so an attempt that is answered
    // twice, once with success and once with failure, is caught.
    const auto joined = takeAll<Joined>(id);
    const auto failed = takeAll<OpFailed>(id);
    if (c.expectedCode == 0) {
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_TRUE(failed.empty());
        EXPECT_EQ(joined[0].room, c.room);
    } else {
        EXPECT_TRUE(joined.empty());
        ASSERT_EQ(failed.size(), 1u);
        // The refusal names the operation it answers, so a client can tell a failed create from a
        // failed join even where the code is the same.
        EXPECT_EQ(failed[0].op, c.op);
        EXPECT_EQ(failed[0].code, c.expectedCode);
        EXPECT_EQ(failed[0].message, c.expectedMessage);
    }
}

// Rooms are kept apart by application and by version: version "2" cannot find "party" but may
// create its own room of that name. For the name length, 64 characters pass and 65 are refused,
// and "join_last_seat" and the two full-room rows do the same for the capacity.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomLogicRoomOps,
    ::testing::Values(
        RoomOpCase{"create_new", 10, 0, "app", "1", RoomOp::Create, "other", 0, ""},
        RoomOpCase{"create_existing", 10, 0, "app", "1", RoomOp::Create, "party", 32766,
                   "A game with the specified id already exist."},
        RoomOpCase{"join_existing", 10, 0, "app", "1", RoomOp::Join, "party", 0, ""},
        RoomOpCase{"join_missing", 10, 0, "app", "1", RoomOp::Join, "nobody", 32758, "Game does not exist"},
        RoomOpCase{"join_full_capacity_two", 2, 1, "app", "1", RoomOp::Join, "party", 32765, "Game full"},
        RoomOpCase{"join_last_seat", 3, 1, "app", "1", RoomOp::Join, "party", 0, ""},
        RoomOpCase{"join_eleventh_of_ten", 10, 9, "app", "1", RoomOp::Join, "party", 32765, "Game full"},
        RoomOpCase{"other_version_never_meets", 10, 0, "app", "2", RoomOp::Join, "party", 32758, "Game does not exist"},
        RoomOpCase{"other_version_may_reuse_name", 10, 0, "app", "2", RoomOp::Create, "party", 0, ""},
        RoomOpCase{"other_app_never_meets", 10, 0, "other-app", "1", RoomOp::Join, "party", 32758,
                   "Game does not exist"},
        RoomOpCase{"empty_name", 10, 0, "app", "1", RoomOp::Create, "", codes::InvalidArgument, "Room name is empty"},
        RoomOpCase{"name_too_long", 10, 0, "app", "1", RoomOp::Create, std::string(65, 'r'), codes::InvalidArgument,
                   "Room name too long"},
        RoomOpCase{"name_at_limit", 10, 0, "app", "1", RoomOp::Create, std::string(64, 'r'), 0, ""}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(LogicFixture, RoomLogicSecondRoomRequestWhileInRoomIsRefused)
{
    const SessionId h = host("party");
    // Both requests are refused because the session already sits in a room, even the join that
    // names the very room it is in. The count of one room shows that "second" was not created on
    // the side.
    send(h, CreateRoom{"second", 10, 1000, {}});
    send(h, JoinRoom{"party", {}});
    const auto failed = takeAll<OpFailed>(h);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].code, codes::OperationNotAllowed);
    EXPECT_EQ(failed[1].code, codes::OperationNotAllowed);
    EXPECT_EQ(service.stats().rooms, 1u);
}

TEST_F(LogicFixture, RoomLogicCapacityCountsInactivePlayersAndEmptyRoomIsRemoved)
{
    const SessionId h = host("party", 2);
    const SessionId g = guest("party", "g");
    // The false marks a close without a goodbye, so the player turns inactive and its seat still
    // counts against the capacity of 2.
    service.closed(g, false); // inactive, seat kept
    const SessionId late = connect("late");
    send(late, JoinRoom{"party", {}});
    ASSERT_EQ(takeAll<OpFailed>(late).at(0).code, codes::GameFull);
    // Exactly the time-to-live of the room. At this point the inactive player is removed, and the
    // same session that was just refused gets the seat.
    advance(1000); // seat freed
    send(late, JoinRoom{"party", {}});
    ASSERT_EQ(takeAll<Joined>(late).size(), 1u);

    // With both players gone for good there is no seat left to wait for, so the room disappears at
    // once and no time has to pass. The name then answers like one that never existed.
    send(late, LeaveRoom{false});
    send(h, LeaveRoom{false});
    EXPECT_EQ(service.stats().rooms, 0u);
    send(late, JoinRoom{"party", {}});
    EXPECT_EQ(takeAll<OpFailed>(late).at(0).code, codes::GameDoesNotExist);
}

// ---------------------------------------------------------------- players

TEST_F(LogicFixture, RoomLogicActorsCountUpNeverReusedAndListedInOrder)
{
    const SessionId h = host("party", 10, 1000, "ana");
    const SessionId b = guest("party", "bia", {{"Guest", false}});
    guest("party", "caio");
    // Actor 2 leaves for good before "duda" arrives. Its number stays used, so the newcomer
    // becomes 4 and the list reads 1, 3, 4.
    send(b, LeaveRoom{false});
    const SessionId d = connect("duda");
    send(d, JoinRoom{"party", {{"Guest", true}}});
    const auto joined = takeAll<Joined>(d);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].actor, 4);
    EXPECT_EQ(joined[0].master, 1);
    EXPECT_EQ(actorsOf(joined[0]), (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(joined[0].players[0].nickname, "ana");
    // Index 2 is the joiner itself: the snapshot includes it, with the properties it sent in the
    // join request.
    EXPECT_EQ(joined[0].players[2].properties.at("Guest"), Value(true));
    EXPECT_FALSE(joined[0].token.empty());

    const auto entered = takeAll<PlayerEntered>(h);
    // The host hears of each of the three arrivals, "bia", "caio" and "duda", and the entry with
    // index 2 is the last of them.
    ASSERT_EQ(entered.size(), 3u);
    EXPECT_EQ(entered[2].player.actor, 4);
    EXPECT_EQ(entered[2].player.nickname, "duda");
    EXPECT_EQ(entered[2].player.properties.at("Guest"), Value(true));
    EXPECT_EQ(takeAll<PlayerLeft>(h).at(0).actor, 2);
    EXPECT_TRUE(takeAll<PlayerEntered>(d).empty()) << "the joiner learns itself from the snapshot";
}

TEST_F(LogicFixture, RoomLogicNicknameChangeReachesEveryone)
{
    const SessionId h = host("party");
    const SessionId g = guest("party", "g");
    send(g, SetNickname{"gabi"});
    // The guest who changed its name is in the loop as well: it gets the same notice as the others
    // instead of being left to assume success.
    for (SessionId s : {h, g}) {
        const auto changed = takeAll<NicknameChanged>(s);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].actor, 2);
        EXPECT_EQ(changed[0].nickname, "gabi");
    }
}

// ---------------------------------------------------------------- properties

TEST_F(LogicFixture, RoomLogicPropertyChangesReachEveryDeviceAndLaterJoiners)
{
    const SessionId h = host("party");
    const SessionId g = guest("party", "g", {{"Guest", false}, {"Team", std::int32_t{1}}});
    clearAll();
    send(g, SetProperties{0, {{"Ready", true}}});            // own table
    send(h, SetProperties{2, {{"Score", std::int32_t{7}}}}); // another player's table
    send(g, SetProperties{0, {{"Team", std::monostate{}}}}); // removal
    // The host and the guest each get all three changes in the order they were sent, whoever sent
    // them. That is why the checks below can go by index.
    for (SessionId s : {h, g}) {
        const auto changes = takeAll<PropertiesChanged>(s);
        ASSERT_EQ(changes.size(), 3u);
        for (const auto &c : changes) {
            EXPECT_EQ(c.actor, 2);
        }
        EXPECT_EQ(changes[0].properties.at("Ready"), Value(true));
        EXPECT_EQ(changes[1].properties.at("Score"), Value(std::int32_t{7}));
        // A removal is passed on as a property with an empty value, so the receivers can tell
        // which key to drop. It is not stored that way: the later snapshot has no "Team" at all.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(changes[2].properties.at("Team")));
    }
    const SessionId late = connect("late");
    send(late, JoinRoom{"party", {}});
    const auto joined = takeAll<Joined>(late).at(0);
    // The table after all three steps: Guest and Team from the join, Ready and Score added, Team
    // taken out.
    const Properties expected{{"Guest", false}, {"Ready", true}, {"Score", std::int32_t{7}}};
    EXPECT_EQ(joined.players.at(1).properties, expected);

    // The host is the master and may write to other tables, so the refusal here comes from actor 9
    // not existing and not from a missing right.
    send(h, SetProperties{9, {{"x", true}}});
    EXPECT_EQ(takeAll<Error>(h).at(0).code, codes::UnknownTarget);
}

// ---------------------------------------------------------------- master role

struct MasterCase {
    // Used as the test's name, like the label of the other tables.
    const char *label;
    int players;
    std::vector<int> inactiveFirst; // actors dropped (time-to-live) before the master goes
    // The ways in which actor 1 can go. Leave and GracefulClose give up the seat at once, Drop and
    // LeaveInactive keep it for the time-to-live, and Expire is a drop whose time-to-live then
    // runs out. The role must move in every case.
    enum How { Leave, Drop, LeaveInactive, GracefulClose, Expire } how;
    std::int32_t expectedMaster;
};

class RoomLogicMaster : public LogicFixture, public ::testing::WithParamInterface<MasterCase> {};

TEST_P(RoomLogicMaster, PassesToLowestActivePlayerAndEveryoneIsTold)
{
    const MasterCase &c = GetParam();
    // s[i] is the session of actor i + 1, because the host enters first and the guests follow one
    // by one. The lookups with actor - 1 below depend on this.
    std::vector<SessionId> s{host("party")};
    for (int i = 2; i <= c.players; ++i) {
        s.push_back(guest("party", "p" + std::to_string(i)));
    }
    for (int actor : c.inactiveFirst) {
        service.closed(s[actor - 1], false);
    }
    // After the first drops and before the master goes, so that whatever the set-up sent is not
    // mixed with the messages under test.
    clearAll();
    switch (c.how) {
    case MasterCase::Leave:
        send(s[0], LeaveRoom{false});
        break;
    case MasterCase::Drop:
        service.closed(s[0], false);
        break;
    case MasterCase::LeaveInactive:
        send(s[0], LeaveRoom{true});
        break;
    case MasterCase::GracefulClose:
        service.closed(s[0], true);
        break;
    case MasterCase::Expire:
        service.closed(s[0], false);
        // The role already moves at the drop. Letting the seat expire afterwards must not announce
        // it again, which the check for exactly one message makes sure of.
        advance(1000);
        break;
    }
    // Starts at 2 because actor 1 is the one who went. Actors dropped beforehand are skipped,
    // since their sessions are closed and can receive nothing.
    for (int actor = 2; actor <= c.players; ++actor) {
        const bool inactive = std::find(c.inactiveFirst.begin(), c.inactiveFirst.end(), actor) != c.inactiveFirst.end();
        if (inactive) {
            continue;
        }
        const auto switched = takeAll<MasterChanged>(s[actor - 1]);
        ASSERT_EQ(switched.size(), 1u) << "actor " << actor;
        EXPECT_EQ(switched[0].actor, c.expectedMaster);
    }
}

// In "skips_two_inactive" actors 2 and 3 of five are already away when actor 1 drops, so the role
// goes to 4, the lowest one still active, although 2 and 3 keep their seats.
INSTANTIATE_TEST_SUITE_P(Table, RoomLogicMaster,
                         ::testing::Values(MasterCase{"leave", 3, {}, MasterCase::Leave, 2},
                                           MasterCase{"drop_starts_ttl", 3, {}, MasterCase::Drop, 2},
                                           MasterCase{"leave_as_inactive", 3, {}, MasterCase::LeaveInactive, 2},
                                           MasterCase{"goodbye", 3, {}, MasterCase::GracefulClose, 2},
                                           MasterCase{"skips_inactive", 4, {2}, MasterCase::Leave, 3},
                                           MasterCase{"skips_two_inactive", 5, {2, 3}, MasterCase::Drop, 4},
                                           MasterCase{"told_once_when_ttl_ends", 3, {}, MasterCase::Expire, 2}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(LogicFixture, RoomLogicReturningMasterDoesNotTakeTheRoleBack)
{
    const SessionId h = host("party");
    const SessionId g = guest("party", "g");
    // The drop hands the role to actor 2 while actor 1 keeps its seat.
    service.closed(h, false);
    const SessionId back = connect("host");
    send(back, Rejoin{"party", "token-1"});
    ASSERT_EQ(takeAll<Rejoined>(back).size(), 1u);
    // The returning player was away when the role moved, so the change waits among the messages
    // held for it and is delivered after the rejoin.
    const auto replay = takeAll<MasterChanged>(back);
    ASSERT_EQ(replay.size(), 1u) << "the switch is replayed to the returning player";
    EXPECT_EQ(replay[0].actor, 2);
    EXPECT_EQ(takeAll<MasterChanged>(g).size(), 1u);
    // Actor 1 becomes master again only now, through the usual rule of the lowest active number.
    // The replayed message was already taken above, so at(0) below is the new one.
    send(g, LeaveRoom{false});
    EXPECT_EQ(takeAll<MasterChanged>(back).at(0).actor, 1);
}

// ---------------------------------------------------------------- time-to-live

struct TtlCase {
    const char *label;
    // How actor 2 goes away. Drop and LeaveInactive start the time-to-live, while Leave and
    // GracefulClose end the seat at once.
    enum How { Drop, LeaveInactive, Leave, GracefulClose } how;
    Millis ttl;
    Millis rejoinAfter; // < 0: no rejoin
    // Counted from the drop and not from the rejoin, so it must not be smaller than rejoinAfter:
    // the test advances by the difference.
    Millis checkAfter;  // the others are checked this long after the drop
    bool expectLeft;
    bool expectRejoin;
};

class RoomLogicTtl : public LogicFixture, public ::testing::WithParamInterface<TtlCase> {};

TEST_P(RoomLogicTtl, LeftOnlyWhenTimeRunsOut)
{
    const TtlCase &c = GetParam();
    // The time-to-live belongs to the room and is set by its creator, so the row's value goes in
    // here and holds for the guest.
    const SessionId h = host("party", 10, static_cast<std::uint32_t>(c.ttl));
    const SessionId g = guest("party", "g", {{"Guest", true}});
    clearAll();
    switch (c.how) {
    case TtlCase::Drop:
        service.closed(g, false);
        break;
    case TtlCase::LeaveInactive:
        send(g, LeaveRoom{true});
        break;
    case TtlCase::Leave:
        send(g, LeaveRoom{false});
        break;
    case TtlCase::GracefulClose:
        service.closed(g, true);
        break;
    }
    bool rejoined = false;
    if (c.rejoinAfter >= 0) {
        advance(c.rejoinAfter);
        const SessionId back = connect("g");
        send(back, Rejoin{"party", "token-2"});
        const auto ok = takeAll<Rejoined>(back);
        rejoined = !ok.empty();
        if (rejoined) {
            EXPECT_EQ(ok[0].actor, 2);
            // A newcomer's snapshot is the way to look at the room's stored state. It has three
            // players: the host, the returned guest at index 1 and the newcomer itself.
            const SessionId late = connect("late");
            send(late, JoinRoom{"party", {}});
            const auto snapshot = takeAll<Joined>(late).at(0);
            ASSERT_EQ(snapshot.players.size(), 3u);
            EXPECT_TRUE(snapshot.players[1].active);
            EXPECT_EQ(snapshot.players[1].properties.at("Guest"), Value(true)) << "same player, same table";
            // The newcomer is removed again, and its coming and going is taken out of the host's
            // messages. Otherwise the check for PlayerLeft at the end would find actor 3.
            send(late, LeaveRoom{false});
            takeAll<PlayerEntered>(h);
            takeAll<PlayerLeft>(h);
        } else {
            // Once the time-to-live is over the token is worth nothing: the rejoin is refused and
            // does not open a new seat.
            EXPECT_EQ(takeAll<OpFailed>(back).at(0).code, codes::RejoinFailed);
        }
        // In "drop_rejoin_in_time" the guest is back after 999 ms and 4001 ms more are added. This
        // goes well past the first end of the time-to-live, where an expiry that was not cancelled
        // would strike.
        advance(c.checkAfter - c.rejoinAfter);
    } else {
        advance(c.checkAfter);
    }
    const auto left = takeAll<PlayerLeft>(h);
    EXPECT_EQ(!left.empty(), c.expectLeft);
    if (!left.empty()) {
        EXPECT_EQ(left[0].actor, 2);
        // One leave at most, even where several seconds pass after it.
        EXPECT_EQ(left.size(), 1u);
    }
    EXPECT_EQ(rejoined, c.expectRejoin);
}

// The edge lies at exactly 1000 ms: at 999 the player is still there, at 1000 it has left, and a
// rejoin at 1000 is too late. With a time-to-live of 0 a drop works like a leave, with no time
// passing at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomLogicTtl,
    ::testing::Values(TtlCase{"drop_within_ttl", TtlCase::Drop, 1000, -1, 999, false, false},
                      TtlCase{"drop_ttl_over", TtlCase::Drop, 1000, -1, 1000, true, false},
                      TtlCase{"drop_rejoin_in_time", TtlCase::Drop, 1000, 999, 5000, false, true},
                      TtlCase{"drop_rejoin_late", TtlCase::Drop, 1000, 1000, 1000, true, false},
                      TtlCase{"leave_inactive_in_time", TtlCase::LeaveInactive, 1000, 500, 5000, false, true},
                      TtlCase{"leave_inactive_ttl_over", TtlCase::LeaveInactive, 1000, -1, 1000, true, false},
                      TtlCase{"explicit_leave_is_immediate", TtlCase::Leave, 1000, -1, 0, true, false},
                      TtlCase{"goodbye_is_immediate", TtlCase::GracefulClose, 1000, -1, 0, true, false},
                      TtlCase{"zero_ttl_drop_is_immediate", TtlCase::Drop, 0, -1, 0, true, false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(LogicFixture, RoomLogicRejoinReplaysMissedEventsInOrderAndRefusesWrongToken)
{
    const SessionId h = host("party");
    const SessionId g = guest("party", "g");
    clearAll();
    // The three messages that follow are sent while the guest has no connection, so they can reach
    // it only through the replay.
    service.closed(g, false);
    send(h, Call{1, "UpdateCurrentQuestion", Target::Others, 0, {std::string("q1")}});
    send(h, SetProperties{0, {{"Lang", std::string("PRT")}}});
    send(h, Call{1, "UpdateCurrentQuestion", Target::Others, 0, {std::string("q2")}});

    const SessionId thief = connect("x");
    // A wrong token is refused, and the refusal must leave the seat and its held messages
    // untouched, as the proper rejoin right after it shows.
    send(thief, Rejoin{"party", "token-999"});
    EXPECT_EQ(takeAll<OpFailed>(thief).at(0).code, codes::RejoinFailed);

    const SessionId back = connect("g");
    send(back, Rejoin{"party", "token-2"});
    // drain and not takeAll, because the order across different types is the point: Rejoined
    // first, then the call "q1", the property change and the call "q2", as they were sent.
    const auto got = drain(back);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Rejoined>(got[0]));
    EXPECT_EQ(std::get<CallEvent>(got[1]).args.at(0), Value(std::string("q1")));
    EXPECT_TRUE(std::holds_alternative<PropertiesChanged>(got[2]));
    EXPECT_EQ(std::get<CallEvent>(got[3]).args.at(0), Value(std::string("q2")));
    EXPECT_TRUE(takeAll<PlayerLeft>(h).empty());
    EXPECT_TRUE(takeAll<PlayerEntered>(h).empty()) << "nobody sees a reconnect";
}

TEST_F(LogicFixture, RoomLogicRejoinTakesOverAConnectionNotYetSeenDead)
{
    host("party");
    const SessionId g = guest("party", "g");
    const SessionId back = connect("g");
    // The first connection of the guest was never closed, as when a device changes networks before
    // the server notices. The token alone decides, and the new connection takes the seat.
    send(back, Rejoin{"party", "token-2"});
    EXPECT_EQ(takeAll<Rejoined>(back).size(), 1u);
    // The older session is closed by the service itself, so two connections never share one seat.
    // The player count stays at 2.
    EXPECT_EQ(out.closedWith.at(g), DisconnectCause::ConnectionLost);
    EXPECT_EQ(service.stats().players, 2u);
}

// ---------------------------------------------------------------- calls

struct TargetCase {
    // Names the test in the output, as in the tables above.
    const char *label;
    int sender; // actor; actor 1 is the master
    Target target;
    // Read for Target::Player only. The other rows leave it at 0.
    std::int32_t targetActor;
    std::set<int> receivers;
};

class RoomLogicTargets : public LogicFixture, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(RoomLogicTargets, ReachExactlyTheAddressedPlayersWithTheRealSender)
{
    const TargetCase &c = GetParam();
    const std::vector<SessionId> s{host("party"), guest("party", "b"), guest("party", "c"), guest("party", "d")};
    clearAll();
    // The request carries no sender. The number in the received call is put there by the service
    // from the session it came in on, so a client cannot speak for someone else.
    send(s[c.sender - 1], Call{2, "LoadSceneFading", c.target, c.targetActor, {std::int32_t{3}}});
    for (int actor = 1; actor <= 4; ++actor) {
        const auto calls = takeAll<CallEvent>(s[actor - 1]);
        if (c.receivers.contains(actor)) {
            ASSERT_EQ(calls.size(), 1u) << "actor " << actor;
            EXPECT_EQ(calls[0].sender, c.sender);
            EXPECT_EQ(calls[0].viewId, 2);
            EXPECT_EQ(calls[0].method, "LoadSceneFading");
        } else {
            // Those not addressed are checked as well, so a call that goes out to too many players
            // fails just like one that is lost.
            EXPECT_TRUE(calls.empty()) << "actor " << actor;
        }
    }
}

// With Target::All the service leaves the sender out, because the client runs that copy itself, as
// the client tests show. AllViaServer includes the sender, so its copy comes back in the same
// order as everyone else's. Target::Player may also name the sender.
INSTANTIATE_TEST_SUITE_P(Table, RoomLogicTargets,
                         ::testing::Values(TargetCase{"all_excludes_sender", 2, Target::All, 0, {1, 3, 4}},
                                           TargetCase{"others", 3, Target::Others, 0, {1, 2, 4}},
                                           TargetCase{"master_from_guest", 4, Target::MasterClient, 0, {1}},
                                           TargetCase{"master_to_itself", 1, Target::MasterClient, 0, {1}},
                                           TargetCase{"one_player", 1, Target::Player, 3, {3}},
                                           TargetCase{"one_player_is_self", 2, Target::Player, 2, {2}},
                                           TargetCase{"all_via_server", 2, Target::AllViaServer, 0, {1, 2, 3, 4}}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(LogicFixture, RoomLogicCallArgumentsArriveIntactAndUnknownTargetIsAnError)
{
    const SessionId h = host("party");
    const SessionId g = guest("party", "g");
    // Mixes the kinds of value, with a negative number, both booleans, text beyond ASCII and a
    // value that holds nothing, so a kind that is lost or changed on the way shows up in the
    // comparison.
    const std::vector<Value> args{
        std::int32_t{-123456},      0.25f,           true, false, std::string("Eu já"), PlayerRef{2},
        StringList{"a", "", "ção"}, std::monostate{}};
    send(h, Call{1, "ReceiveMasterLanguage", Target::Player, 2, args});
    EXPECT_EQ(takeAll<CallEvent>(g).at(0).args, args);
    // Actor 42 was never in the room. The sender gets an error, and its connection and seat stay
    // as they were.
    send(h, Call{1, "X", Target::Player, 42, {}});
    EXPECT_EQ(takeAll<Error>(h).at(0).code, codes::UnknownTarget);
    send(h, Call{1, "", Target::Others, 0, {}});
    EXPECT_EQ(takeAll<Error>(h).at(0).code, codes::InvalidArgument);
    // The one good call was already taken above, so anything found here would come from a refused
    // call.
    EXPECT_TRUE(takeAll<CallEvent>(g).empty());
}

// Every receiver sees the room's calls and events in one order: for any two
// receivers, what both received comes in the same sequence.
TEST_F(LogicFixture, RoomLogicOneOrderForAllReceivers)
{
    std::vector<SessionId> s{host("party"), guest("party", "b"), guest("party", "c"), guest("party", "d")};
    clearAll();
    const Target targets[] = {Target::Others, Target::AllViaServer, Target::All};
    for (int i = 0; i < 60; ++i) {
        // i * 7 % 4 runs through 0, 3, 2, 1 and repeats, so all four players send, in a different
        // rhythm from the three targets that i % 3 picks.
        const SessionId from = s[static_cast<std::size_t>(i * 7 % 4)];
        send(from, Call{1, "UpdatePlayerAnswer", targets[i % 3], 0, {std::int32_t{i}}});
        // True for i = 3, 13, 23 and so on up to 53, which mixes six property changes in among the
        // sixty calls.
        if (i % 10 == 3) {
            send(from, SetProperties{0, {{"n", std::int32_t{i}}}});
        }
    }
    // Turns a message into a short text that is unique in this run, since i is used once per call
    // and once per change: call 13 gives "call13" and its property change "prop13". Without unique
    // texts the filtering below would mix up different messages.
    auto fingerprint = [](const Message &m) -> std::string {
        if (auto *c = std::get_if<CallEvent>(&m)) {
            return "call" + std::to_string(std::get<std::int32_t>(c->args.at(0)));
        }
        if (auto *p = std::get_if<PropertiesChanged>(&m)) {
            return "prop" + std::to_string(std::get<std::int32_t>(p->properties.at("n")));
        }
        return "other";
    };
    std::vector<std::vector<std::string>> seen;
    for (SessionId id : s) {
        std::vector<std::string> seq;
        // drain keeps the order in which the session was sent its messages. Reading type by type
        // would lose the order between calls and changes.
        for (const auto &m : drain(id)) {
            seq.push_back(fingerprint(m));
        }
        seen.push_back(seq);
    }
    for (std::size_t a = 0; a < seen.size(); ++a) {
        for (std::size_t b = a + 1; b < seen.size(); ++b) {
            // Two receivers do not get the same set, since senders are left out of their own
            // Others and All calls. Each list is therefore cut down to what the other one holds
            // too, and only then are the orders compared.
            const std::set<std::string> inB(seen[b].begin(), seen[b].end());
            const std::set<std::string> inA(seen[a].begin(), seen[a].end());
            std::vector<std::string> commonA, commonB;
            std::copy_if(seen[a].begin(), seen[a].end(), std::back_inserter(commonA),
                         [&](const std::string &x) { return inB.contains(x); });
            std::copy_if(seen[b].begin(), seen[b].end(), std::back_inserter(commonB),
                         [&](const std::string &x) { return inA.contains(x); });
            EXPECT_EQ(commonA, commonB) << "receivers " << a << " and " << b;
            // Keeps the comparison from passing on nearly empty lists. The 20 AllViaServer calls
            // and the 6 property changes go to everybody, so any two receivers share at least 26
            // messages.
            EXPECT_GT(commonA.size(), 20u);
        }
    }
}

// ---------------------------------------------------------------- limits

struct LimitCase {
    // Test name, with the same restrictions as in the first table.
    const char *label;
    // The offending act itself. It gets the fixture so that it can hand raw frames to the service,
    // including ones that no proper client would build.
    std::function<void(LogicFixture &, SessionId)> act;
    std::optional<DisconnectCause> kicked; // else a refusal code is expected
    // The refusal code the offender must get. It is 0 and not looked at in rows where kicked is
    // set.
    std::int32_t code;
};

class RoomLogicLimits : public LogicFixture, public ::testing::WithParamInterface<LimitCase> {};

// Builds n different keys, k0, k1 and so on, each with a text of valueBytes characters, so that
// the number and the total size can be pushed over their limits separately.
Properties manyProperties(std::size_t n, std::size_t valueBytes)
{
    Properties p;
    for (std::size_t i = 0; i < n; ++i) {
        p.emplace("k" + std::to_string(i), std::string(valueBytes, 'v'));
    }
    return p;
}

TEST_P(RoomLogicLimits, OffenderIsRefusedOrDroppedAndTheRoomGoesOn)
{
    const LimitCase &c = GetParam();
    const SessionId h = host("party");
    const SessionId bystander = guest("party", "b");
    const SessionId offender = guest("party", "o");
    clearAll();
    c.act(*this, offender);
    if (c.kicked) {
        // A kicked client is told why before it is cut off: the Disconnect message and the closing
        // of the session must carry the same cause.
        ASSERT_TRUE(out.closedWith.contains(offender));
        EXPECT_EQ(out.closedWith.at(offender), *c.kicked);
        const auto bye = takeAll<Disconnect>(offender);
        ASSERT_EQ(bye.size(), 1u);
        EXPECT_EQ(bye[0].cause, *c.kicked);
        EXPECT_FALSE(bye[0].message.empty());
        // The offender entered third, so it is actor 3. The host sees it leave with no time
        // advanced, so a kick does not keep the seat for the time-to-live as a drop does.
        EXPECT_EQ(takeAll<PlayerLeft>(h).at(0).actor, 3);
    } else {
        EXPECT_FALSE(out.closedWith.contains(offender));
        auto errors = takeAll<Error>(offender);
        auto failed = takeAll<OpFailed>(offender);
        // A refusal can come as an Error or as an OpFailed, depending on the request. If neither
        // came the code is 0, which matches no refusal row, so a limit that goes unenforced fails
        // the test.
        const std::int32_t code = !errors.empty() ? errors[0].code : (!failed.empty() ? failed[0].code : 0);
        EXPECT_EQ(code, c.code);
    }
    // Calls of the offender that were passed on before it was stopped may still be waiting here.
    // They are removed so that just the host's "Ping" is counted.
    drain(bystander);
    send(h, Call{1, "Ping", Target::Others, 0, {}});
    EXPECT_EQ(takeAll<CallEvent>(bystander).size(), 1u) << "the room goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoomLogicLimits,
    ::testing::Values(
        LimitCase{"message_too_large",
                  [](LogicFixture &f, SessionId s) {
                      // The text alone is 65536 bytes, and the rest of the call comes on top of
                      // it.
                      f.service.receive(s, encodeFrame(Call{1, "m", Target::Others, 0, {std::string(64 * 1024, 'x')}}));
                  },
                  DisconnectCause::LimitExceeded, 0},
        LimitCase{"rate_burst_exceeded",
                  [](LogicFixture &f, SessionId s) {
                      // The clock does not move in this loop, so nothing refills and the burst
                      // allowance has to cover all 260 calls.
                      for (int i = 0; i < 260; ++i) {
                          f.service.receive(s, encodeFrame(Call{1, "m", Target::Others, 0, {}}));
                      }
                  },
                  DisconnectCause::LimitExceeded, 0},
        LimitCase{"rate_bundled_frames_count_each",
                  [](LogicFixture &f, SessionId s) {
                      std::string bundle;
                      // The same kind of burst packed into one message. Each frame in the bundle
                      // is counted, so packing calls together does not get round the rate limit.
                      for (int i = 0; i < 250; ++i) {
                          appendFrame(bundle, Call{1, "m", Target::Others, 0, {}});
                      }
                      f.service.receive(s, bundle);
                  },
                  DisconnectCause::LimitExceeded, 0},
        LimitCase{"malformed_frame",
                  [](LogicFixture &f, SessionId s) { f.service.receive(s, std::string("\x03\x08\xff\xff", 4)); },
                  DisconnectCause::ProtocolError, 0},
        LimitCase{"server_event_from_client",
                  [](LogicFixture &f, SessionId s) { f.service.receive(s, encodeFrame(MasterChanged{3})); },
                  DisconnectCause::ProtocolError, 0},
        LimitCase{
            "nickname_too_long",
            [](LogicFixture &f, SessionId s) { f.service.receive(s, encodeFrame(SetNickname{std::string(65, 'n')})); },
            std::nullopt, codes::LimitExceeded},
        LimitCase{"too_many_properties",
                  [](LogicFixture &f, SessionId s) {
                      // 65 entries of one byte each: the size is small, so it is the number of
                      // properties that is refused.
                      f.service.receive(s, encodeFrame(SetProperties{0, manyProperties(65, 1)}));
                  },
                  std::nullopt, codes::LimitExceeded},
        LimitCase{"properties_too_big",
                  [](LogicFixture &f, SessionId s) {
                      // The reverse case: only four entries, but 4 times 4100 gives 16400 bytes of
                      // values.
                      f.service.receive(s, encodeFrame(SetProperties{0, manyProperties(4, 4100)}));
                  },
                  std::nullopt, codes::LimitExceeded},
        LimitCase{"method_name_too_long",
                  [](LogicFixture &f, SessionId s) {
                      // One character over a length of 64. An overlong method name is an invalid
                      // argument and not a limit breach, and the client stays connected.
                      f.service.receive(s, encodeFrame(Call{1, std::string(65, 'm'), Target::Others, 0, {}}));
                  },
                  std::nullopt, codes::InvalidArgument}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(LogicFixture, RoomLogicRateRefillsWithTime)
{
    host("party");
    const SessionId g = guest("party", "g");
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i) { // the sustained rate, once a second
            send(g, Call{1, "m", Target::Others, 0, {}});
        }
        // Moving the clock by a second refills the allowance. The 500 calls of the five rounds are
        // far more than the 260 that get a client dropped when no time passes.
        now += 1000;
    }
    EXPECT_FALSE(out.closedWith.contains(g));
}

struct HelloCase {
    const char *label;
    // The fields are, in order, protocol version, application, game version and nickname. Each row
    // spoils one of them and keeps the rest valid.
    Hello hello;
    DisconnectCause cause;
};

class RoomLogicHello : public LogicFixture, public ::testing::WithParamInterface<HelloCase> {};

TEST_P(RoomLogicHello, RefusedWithCause)
{
    // A bare session is opened because connect() would already have said hello with values of its
    // own.
    const SessionId id = service.open();
    send(id, GetParam().hello);
    const auto bye = takeAll<Disconnect>(id);
    ASSERT_EQ(bye.size(), 1u);
    EXPECT_EQ(bye[0].cause, GetParam().cause);
    EXPECT_EQ(out.closedWith.at(id), GetParam().cause);
    EXPECT_TRUE(takeAll<Welcome>(id).empty());
    // A refused session is not kept, so failed greetings do not pile up in the service.
    EXPECT_EQ(service.stats().sessions, 0u);
}

// The greeting has its own length limits, which are checked before anything is stored: 65
// characters are too many for a nickname and 33 for a version. Unlike a later nickname change,
// which is only refused, an overlong name here ends the connection.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomLogicHello,
    ::testing::Values(
        HelloCase{"wrong_application", {kProtocolVersion, "nope", "1", "n"}, DisconnectCause::WrongApplication},
        HelloCase{"wrong_protocol", {99, "app", "1", "n"}, DisconnectCause::ProtocolError},
        HelloCase{
            "nickname_too_long", {kProtocolVersion, "app", "1", std::string(65, 'n')}, DisconnectCause::LimitExceeded},
        HelloCase{
            "version_too_long", {kProtocolVersion, "app", std::string(33, '1'), "n"}, DisconnectCause::LimitExceeded}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(LogicFixture, RoomLogicRequestsBeforeHelloAreRefused)
{
    const SessionId id = service.open();
    // The session has not said hello, so it belongs to no application in which a room could be
    // looked up. This counts as a protocol error and not as a failed join.
    send(id, JoinRoom{"party", {}});
    EXPECT_EQ(out.closedWith.at(id), DisconnectCause::ProtocolError);
}

TEST_F(LogicFixture, RoomLogicShutdownTellsEveryoneWhy)
{
    const SessionId h = host("party");
    const SessionId g = guest("party", "g");
    // Connected without a room, so it would be missed if the shutdown only went through the
    // members of rooms.
    const SessionId idle = connect("idle");
    service.shutdown(DisconnectCause::ServerShutdown, "Server shutting down");
    for (SessionId s : {h, g, idle}) {
        const auto bye = takeAll<Disconnect>(s);
        ASSERT_EQ(bye.size(), 1u);
        EXPECT_EQ(bye[0].cause, DisconnectCause::ServerShutdown);
        EXPECT_EQ(out.closedWith.at(s), DisconnectCause::ServerShutdown);
    }
    // The rooms go with the shutdown itself and do not wait for any time-to-live.
    EXPECT_EQ(service.stats().rooms, 0u);
}

TEST_F(LogicFixture, RoomLogicInactiveBacklogOverflowRejoinsWithTheGapNamed)
{
    // The long time-to-live is needed because the loop moves the clock 10 ms per call, and the
    // guest's seat must still be there when all of them are sent.
    const SessionId h = host("party", 10, 60000);
    service.closed(guest("party", "g"), false);
    // Three more than the service keeps for one absent player, so the oldest three, m0 to m2, have
    // to be given up.
    const std::size_t frames = service.limits().maxBacklogFrames + 3;
    for (std::size_t i = 0; i < frames; ++i) {
        send(h, Call{1, "m" + std::to_string(i), Target::Others, 0, {}});
        now += 10; // stay within the sender's rate
    }
    const SessionId back = connect("g");
    // The two zeros say that the client has received nothing and sent nothing, so the service owes
    // it every call since the join.
    send(back, Rejoin{"party", "token-2", 0, 0});
    EXPECT_TRUE(takeAll<OpFailed>(back).empty());
    const auto rejoined = takeAll<Rejoined>(back);
    ASSERT_EQ(rejoined.size(), 1u);
    // Losing messages does not make the rejoin fail. The player gets its seat back together with
    // the number it missed, and the calls that follow run without a hole from m3 to the last.
    EXPECT_EQ(rejoined[0].missed, 3u) << "the three oldest could not be kept";
    const auto calls = takeAll<CallEvent>(back);
    ASSERT_EQ(calls.size(), service.limits().maxBacklogFrames);
    EXPECT_EQ(calls.front().method, "m3");
    EXPECT_EQ(calls.back().method, "m" + std::to_string(frames - 1));
}

} // namespace
} // namespace roomtest
