// The room logic against a hostile member or a bad network: numbered,
// acknowledged delivery across a rejoin; property tables owned by their
// players; creates, idle rooms and failed joins limited per connection and
// per address; a sender held to its share of a receiver's backlog.

#include "LogicHarness.h"

namespace roomtest {
namespace {

std::vector<std::string> methodsOf(const std::vector<Message> &messages)
{
    std::vector<std::string> out;
    for (const auto &m : messages) {
        if (const auto *call = std::get_if<CallEvent>(&m)) {
            out.push_back(call->method);
        }
    }
    return out;
}

Call call(const std::string &method, Target target = Target::Others, std::int32_t actor = 0,
          std::vector<Value> args = {})
{
    return Call{1, method, target, actor, std::move(args)};
}

// ---------------------------------------------------------------- delivery

TEST_F(LogicFixture, RejoinResendsExactlyWhatTheClientLacksInOrderAndTellsItWhatItGot)
{
    const SessionId h = host("party", 10, 60000);
    const SessionId g = guest("party", "g");
    clearAll();
    // The guest gets m0..m4; say m3 and m4 died in its connection unseen.
    for (int i = 0; i < 5; ++i) {
        send(h, call("m" + std::to_string(i)));
    }
    // Of the guest's own three calls the server got all three.
    for (int i = 0; i < 3; ++i) {
        send(g, call("g" + std::to_string(i)));
    }
    service.closed(g, false);
    send(h, call("m5")); // kept while it is away
    clearAll();

    const SessionId back = connect("g");
    send(back, Rejoin{"party", "token-2", 3, 4}); // got 3 room frames; it has numbered 4 of its own
    const auto got = drain(back);
    ASSERT_FALSE(got.empty());
    const auto &rejoined = std::get<Rejoined>(got.front());
    EXPECT_EQ(rejoined.received, 3u) << "it resends its fourth";
    EXPECT_EQ(rejoined.missed, 0u);
    EXPECT_EQ(methodsOf(got), (std::vector<std::string>{"m3", "m4", "m5"}));

    // Its resent fourth call and a new one reach the host once each.
    send(back, call("g3"));
    send(back, call("g4"));
    EXPECT_EQ(methodsOf(drain(h)), (std::vector<std::string>{"g3", "g4"}));
}

TEST_F(LogicFixture, AcknowledgementsLetTheServerForgetAndAreSentBack)
{
    const SessionId h = host("party", 10, 60000);
    const SessionId g = guest("party", "g");
    clearAll();
    for (int i = 0; i < 4; ++i) {
        send(h, call("m" + std::to_string(i)));
    }
    send(g, Ack{2});
    service.closed(g, false);
    const SessionId back = connect("g");
    // A client that claims less than it acknowledged lost those for good.
    send(back, Rejoin{"party", "token-2", 1, 0});
    const auto got = drain(back);
    EXPECT_EQ(std::get<Rejoined>(got.front()).missed, 1u);
    EXPECT_EQ(methodsOf(got), (std::vector<std::string>{"m2", "m3"}));

    // The server acknowledges the host's room frames on the next tick, and
    // at once after a run of them.
    clearAll();
    advance(50);
    auto acks = takeAll<Acked>(h);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].received, 4u);
    for (std::uint64_t i = 0; i < service.limits().ackEvery; ++i) {
        send(h, call("more"));
        now += 10;
    }
    acks = takeAll<Acked>(h);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].received, 4u + service.limits().ackEvery);
}

// ---------------------------------------------------------------- properties

TEST_F(LogicFixture, PropertiesAreTheirPlayersOwnAndOnlyTheMasterSetsAnothersWithTheSenderNamed)
{
    const SessionId h = host("party"); // actor 1, master
    const SessionId g = guest("party", "g", {{"Score", std::int32_t{3}}});
    const SessionId o = guest("party", "o");
    clearAll();

    struct Case {
        SessionId from;
        std::int32_t target;
        bool allowed;
        std::int32_t stampedSender;
    };
    const Case cases[] = {
        {g, 0, true, 2},  // its own table
        {g, 2, true, 2},  // its own table by number
        {h, 2, true, 1},  // the master sets another's
        {o, 2, false, 0}, // a member rewrites another's
        {g, 1, false, 0}, // ... even the master's
    };
    std::int32_t score = 100;
    for (const auto &c : cases) {
        ++score;
        send(c.from, SetProperties{c.target, {{"Score", score}}});
        const auto changes = takeAll<PropertiesChanged>(h);
        const auto errors = takeAll<Error>(c.from);
        if (c.allowed) {
            ASSERT_EQ(changes.size(), 1u) << score;
            EXPECT_EQ(changes[0].sender, c.stampedSender);
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_TRUE(changes.empty()) << "refused changes reach nobody";
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, codes::OperationNotAllowed);
        }
        clearAll();
    }
    const SessionId late = connect("late");
    send(late, JoinRoom{"party", {}});
    const auto joined = takeAll<Joined>(late).at(0);
    EXPECT_EQ(joined.players.at(1).properties.at("Score"), Value(std::int32_t{103}))
        << "the refused ones left no trace";
    EXPECT_TRUE(joined.players.at(0).properties.empty());
}

// ---------------------------------------------------------------- squatting

TEST_F(LogicFixture, CreatesAreLimitedPerConnectionAndAddressAndIdleRoomsCountAgainstTheirAddress)
{
    // One connection: its burst, then refusals; time refills it.
    const SessionId a = connectFrom("10.0.0.1", "a");
    int made = 0;
    for (int i = 0; i < 20; ++i) {
        send(a, CreateRoom{"r" + std::to_string(i), 2, 600000, {}});
        if (!takeAll<Joined>(a).empty()) {
            ++made;
            send(a, LeaveRoom{false}); // gone at once: not idle
        }
    }
    EXPECT_EQ(made, static_cast<int>(service.limits().createBurstPerConnection));
    const auto refusals = takeAll<OpFailed>(a);
    ASSERT_FALSE(refusals.empty());
    EXPECT_EQ(refusals.back().code, codes::TooManyAttempts);

    // Many connections of one address leaving idle rooms behind: the address
    // meets its idle-room limit; everyone else can still create.
    std::size_t idle = 0;
    for (int c = 0; c < 40; ++c) {
        const SessionId s = connectFrom("10.0.0.2", "s");
        for (int i = 0; i < 5; ++i) {
            send(s, CreateRoom{"squat" + std::to_string(c) + "-" + std::to_string(i), 2, 600000, {}});
            if (!takeAll<Joined>(s).empty()) {
                ++idle;
                send(s, LeaveRoom{true});
            }
        }
        service.closed(s, false);
    }
    EXPECT_EQ(idle, service.limits().maxInactiveRoomsPerAddress);
    Stats st = service.stats();
    EXPECT_EQ(st.inactiveRooms, idle);
    EXPECT_EQ(st.rooms, idle);
    EXPECT_EQ(st.inactivePlayers, idle);
    EXPECT_GT(st.createsRefused, 0u);

    const SessionId other = connectFrom("10.0.0.3", "other");
    send(other, CreateRoom{"party", 4, 600000, {}});
    ASSERT_EQ(takeAll<Joined>(other).size(), 1u);
    const auto joined = guest("party", "g");
    EXPECT_NE(joined, 0u);

    // The time-to-live a client asks for is capped; past it the idle rooms
    // go and the address may create again.
    advance(service.limits().maxPlayerTtlMs + 1);
    st = service.stats();
    EXPECT_EQ(st.rooms, 1u) << "only the live party is left";
    EXPECT_EQ(st.inactiveRooms, 0u);
    EXPECT_EQ(st.players, 2u);
    EXPECT_EQ(st.expiries, idle);
    const SessionId again = connectFrom("10.0.0.2", "again");
    send(again, CreateRoom{"back", 2, 0, {}});
    EXPECT_EQ(takeAll<Joined>(again).size(), 1u);
}

TEST_F(LogicFixture, ExpiryTouchesOnlyWhatIsDueAndComebacksCancelIt)
{
    const SessionId h = host("party", 10, 1000);
    SessionId g = guest("party", "g");
    // Drop and come back twice: stale expiries must not remove the player.
    for (int i = 0; i < 2; ++i) {
        service.closed(g, false);
        EXPECT_EQ(service.stats().inactivePlayers, 1u);
        advance(600);
        g = connect("g");
        send(g, Rejoin{"party", "token-2", 0, 0});
        ASSERT_EQ(takeAll<Rejoined>(g).size(), 1u);
        advance(600); // past the first drop's end of time-to-live
    }
    advance(2000);
    EXPECT_EQ(service.stats().players, 2u);
    EXPECT_EQ(service.stats().inactivePlayers, 0u);
    EXPECT_TRUE(takeAll<PlayerLeft>(h).empty());
}

// ---------------------------------------------------------------- name guessing

TEST_F(LogicFixture, FailedJoinsAreThrottledPerConnectionAndAddressButNotThePlayersOfOthers)
{
    host("secret-room", 10, 1000);
    const SessionId guesser = connectFrom("10.0.0.9", "x");
    int answered = 0;
    for (int i = 0; i < 50; ++i) {
        send(guesser, JoinRoom{"guess" + std::to_string(i), {}});
        for (const auto &f : takeAll<OpFailed>(guesser)) {
            answered += f.code == codes::GameDoesNotExist ? 1 : 0;
        }
    }
    EXPECT_EQ(answered, static_cast<int>(service.limits().failedJoinBurstPerConnection));
    // Once throttled, even a right name learns nothing.
    send(guesser, JoinRoom{"secret-room", {}});
    EXPECT_EQ(takeAll<OpFailed>(guesser).at(0).code, codes::TooManyAttempts);
    EXPECT_TRUE(takeAll<Joined>(guesser).empty());
    // A second later one more try is allowed.
    now += 1000;
    send(guesser, JoinRoom{"secret-room", {}});
    EXPECT_EQ(takeAll<Joined>(guesser).size(), 1u);

    // Fresh connections from the same address share the address's budget.
    int total = 0;
    for (int c = 0; c < 10; ++c) {
        const SessionId s = connectFrom("10.0.0.8", "y");
        for (int i = 0; i < 10; ++i) {
            send(s, JoinRoom{"nope", {}});
            for (const auto &f : takeAll<OpFailed>(s)) {
                total += f.code == codes::GameDoesNotExist ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(total, static_cast<int>(service.limits().failedJoinBurstPerAddress));
    EXPECT_GT(service.stats().joinsThrottled, 0u);

    // Someone typing a name wrong a few times, from elsewhere, never meets it.
    const SessionId person = connectFrom("10.0.0.7", "p");
    for (const char *name : {"secret-rom", "secret_room", "secret-room"}) {
        send(person, JoinRoom{name, {}});
    }
    EXPECT_EQ(takeAll<Joined>(person).size(), 1u);
    for (const auto &f : takeAll<OpFailed>(person)) {
        EXPECT_EQ(f.code, codes::GameDoesNotExist);
    }
}

// ---------------------------------------------------------------- fair share

TEST_F(LogicFixture, ASenderFillingAnAbsentPlayersBacklogIsStoppedAndThePlayerKeepsItsSeat)
{
    const SessionId h = host("party", 10, 60000);
    const SessionId victim = guest("party", "v");
    const SessionId attacker = guest("party", "a");
    service.closed(victim, false);
    clearAll();
    const std::string big(8000, 'x');
    for (int i = 0; i < 40 && out.closedWith.find(attacker) == out.closedWith.end(); ++i) {
        send(attacker, call("Spam", Target::Player, 2, {big}));
        now += 20;
    }
    ASSERT_EQ(out.closedWith.count(attacker), 1u);
    EXPECT_EQ(out.closedWith[attacker], DisconnectCause::LimitExceeded);
    EXPECT_EQ(service.stats().sendersStopped, 1u);
    send(h, call("Question"));

    const SessionId back = connect("v");
    send(back, Rejoin{"party", "token-2", 0, 0});
    const auto got = drain(back);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::get<Rejoined>(got.front()).missed, 0u);
    const auto methods = methodsOf(got);
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.back(), "Question");
    EXPECT_LE(methods.size() - 1, service.limits().maxBacklogBytes / 4 / big.size()) << "only its share was kept";
}

} // namespace
} // namespace roomtest
