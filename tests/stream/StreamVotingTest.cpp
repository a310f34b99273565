// Chat votes on the host: which chat texts count, once per chatter and
// round, the audience row of NHIE and its bar, the host's broadcast, and a
// guest's audience row made from the broadcast.

#include "StreamFixture.h"

#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "LocalChatServer.h"
#include "UI/NHIEStreamScoreUI.h"

#include <gtest/gtest.h>

#include <QQuickItem>

using namespace stream_test;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// The target is never / (have + never): 1 and 3 give 3 / 4 = 0.75. With no votes at all that
// division has no result, and the row must rest in the middle at 0.5.
TEST(NHIEStreamScoreUITest, TheBarTargetsTheShareOfINever)
{
    struct Case {
        int have, never;
        double target;
    };
    const Case cases[] = {
        {0, 0, 0.5}, {1, 3, 0.75}, {3, 1, 0.25}, {4, 0, 0.0}, {0, 2, 1.0}, {5, 5, 0.5},
    };
    for (const Case &c : cases) {
        NHIEStreamScoreUI row;
        row.SetValues(c.have, c.never);
        EXPECT_DOUBLE_EQ(row.targetBarValue(), c.target) << c.have << "/" << c.never;
        EXPECT_EQ(row.haveNumber(), QString::number(c.have));
        EXPECT_EQ(row.neverNumber(), QString::number(c.never));
        // No step() has run yet, so only the target may have changed.
        EXPECT_DOUBLE_EQ(row.fill(), 0.5) << "the bar glides; it does not jump";
    }
}

// Drives the row by hand with step(), without a scene, to pin down three things about the bar: the
// speed of the glide, that it ends exactly on the target, and that no frame length carries it
// past.
TEST(NHIEStreamScoreUITest, TheFillGlidesToTheTargetAndResetJumpsBack)
{
    NHIEStreamScoreUI row;
    row.SetValues(1, 3);
    // From 0.5 toward 0.75 in 0.1 s: 0.5 + 0.25 * 2 * 0.1 = 0.55.
    row.step(0.1);
    // fill += (target - fill) * 2 * dt
    EXPECT_NEAR(row.fill(), 0.5 + 0.25 * 0.2, 1e-9);
    double last = row.fill();
    // Ten seconds of 60 Hz frames. Each frame removes 1/30 of the gap, so the formula alone would
    // still leave about 3e-10 of the initial 0.2. The exact comparison after the loop therefore
    // also needs the row to put the fill on the target once it is close enough.
    for (int i = 0; i < 600; ++i) {
        row.step(1.0 / 60.0);
        ASSERT_GE(row.fill(), last) << "moves toward the target only";
        ASSERT_LE(row.fill(), 0.75);
        last = row.fill();
    }
    EXPECT_DOUBLE_EQ(row.fill(), 0.75) << "settles on the target";

    row.SetValues(3, 0);
    // Three "have" and no "never" put the target at 0. With dt = 5 the factor 2 * dt is 10, and
    // without a limit the fill would go from 0.75 to 0.75 - 7.5 = -6.75.
    row.step(5.0);
    EXPECT_DOUBLE_EQ(row.fill(), 0.0) << "a long frame lands on the target, not past it";

    // Unlike SetValues(0, 0), which would only move the target, Reset() puts the fill itself back
    // to the middle without any step().
    row.Reset();
    EXPECT_DOUBLE_EQ(row.fill(), 0.5);
    EXPECT_DOUBLE_EQ(row.targetBarValue(), 0.5);
    EXPECT_EQ(row.haveNumber(), QStringLiteral("0"));
    EXPECT_EQ(row.neverNumber(), QStringLiteral("0"));
}

// Gives each test a local chat server, a recording room in which Ana is actor 1 and master, and
// one device. Tests change room or setup first and then call open(), which builds the scene from
// them. Votes are mostly fed in through OnChatMessage(), so they count at once and no test has to
// wait for the network.
class StreamVoting : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs against a
        // server that is not listening.
        ASSERT_TRUE(chatServer.listen(QHostAddress::LocalHost, 0));
        setup.chatPort = chatServer.port();
    }

    template <class G>
    G *open(const char *game, int scene)
    {
        setup.game = game;
        setup.scene = scene;
        return openScene<G>(dev, &room, setup);
    }
    // Moves to the next card and steps until its animation is over. The limit of 300 frames turns
    // an animation that never ends into a failed expectation in the test instead of a hang.
    void nextCard(SimpleGameBase *game)
    {
        game->CallNextQuestion();
        for (int i = 0; i < 300 && game->animating(); ++i) {
            dev->step();
        }
    }

    fakechat::LocalChatServer chatServer;
    SceneSetup setup;
    TestDevice dev{"stream", 11};
    FakeRoom room;
};

// The whole text must equal a command apart from letter case. A space before or after it, an extra
// letter, a missing # or both commands in one line make it no vote.
TEST_F(StreamVoting, NhieCountsExactlyTheTwoCommandsInAnyLetterCase)
{
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    struct Case {
        const char *text;
        int have, never;
    };
    const Case cases[] = {
        {"#euja", 1, 0},          {"#EUJA", 1, 0},  {"#EuJa", 1, 0}, {"#eununca", 0, 1}, {"#EUNUNCA", 0, 1},
        {"#euja ", 0, 0},         {" #euja", 0, 0}, {"euja", 0, 0},  {"#eujaa", 0, 0},   {"#eu ja", 0, 0},
        {"#euja #eununca", 0, 0}, {"#hype", 0, 0},  {"#", 0, 0},     {"", 0, 0},         {"eununca", 0, 0},
    };
    int login = 0;
    for (const Case &c : cases) {
        // The counts grow over the table, so each case compares the difference its own message
        // makes. Each message also comes from a new login; a repeated one would be refused as a
        // second vote and hide the result.
        const int have = game->streamHave();
        const int never = game->streamNever();
        game->OnChatMessage(chat("viewer" + std::to_string(++login), c.text));
        EXPECT_EQ(game->streamHave() - have, c.have) << '"' << c.text << '"';
        EXPECT_EQ(game->streamNever() - never, c.never) << '"' << c.text << '"';
    }
}

// The first valid command of a chatter stands for the round, and later ones neither add to it nor
// change it. Text that is no command leaves the vote unused: bob's "#hype" and "#oi" cost him
// nothing, his "#eununca" then counts, and his "#euja" after that does not.
TEST_F(StreamVoting, OneVotePerChatterPerRoundAndANonCommandKeepsTheVote)
{
    struct Step {
        const char *login;
        const char *text;
        int have, never; // totals after the message
    };
    const Step round1[] = {
        {"ana_fan", "#euja", 1, 0}, {"ana_fan", "#eununca", 1, 0}, {"ana_fan", "#euja", 1, 0},
        {"bob", "#hype", 1, 0},     {"bob", "#oi", 1, 0},          {"bob", "#eununca", 1, 1},
        {"bob", "#euja", 1, 1},     {"Bob", "#euja", 2, 1}, // logins compare exactly
    };
    // The same logins as in round 1, now with the opposite choice, which shows that both the
    // counts and the list of who has voted were cleared. ana_fan's second message is refused
    // again.
    const Step round2[] = {
        {"ana_fan", "#eununca", 0, 1},
        {"bob", "#euja", 1, 1},
        {"ana_fan", "#euja", 1, 1},
    };
    NHIE *nhie = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(nhie, nullptr);
    for (const Step &s : round1) {
        nhie->OnChatMessage(chat(s.login, s.text));
        EXPECT_EQ(nhie->streamHave(), s.have) << s.login << ": " << s.text;
        EXPECT_EQ(nhie->streamNever(), s.never) << s.login << ": " << s.text;
    }
    // ana_fan, bob and Bob: chatters whose vote counted, not messages received.
    EXPECT_EQ(nhie->streamersCount(), 3);
    nextCard(nhie);
    EXPECT_EQ(nhie->streamersCount(), 0) << "a new card starts a new round";
    EXPECT_EQ(nhie->streamHave() + nhie->streamNever(), 0);
    for (const Step &s : round2) {
        nhie->OnChatMessage(chat(s.login, s.text));
        EXPECT_EQ(nhie->streamHave(), s.have) << "round 2, " << s.login << ": " << s.text;
        EXPECT_EQ(nhie->streamNever(), s.never) << "round 2, " << s.login << ": " << s.text;
    }
}

// A hashtag must be the whole nickname after the #, spaces included, in any letter case, accented
// letters too. A part of a name finds nobody: "#caio" does not reach Caio Henrique.
TEST_F(StreamVoting, MltVotesForThePlayerTheHashtagNames)
{
    MLT *game = open<MLT>("MLTGame", kMltScene);
    ASSERT_NE(game, nullptr);
    game->AddPlayer(roomPlayer(2, "Bia"), 0);
    game->AddPlayer(roomPlayer(3, "Caio Henrique"), 0);
    game->AddPlayer(roomPlayer(4, "ÉRICA"), 0);
    // Web joins with the Guest property set, so "#web" must find nobody although the nickname
    // matches.
    game->AddPlayer(roomPlayer(9, "Web", true), 0);
    struct Case {
        const char *text;
        int actor; // 0: nobody
    };
    const Case cases[] = {
        {"#bia", 2},   {"#BIA", 2},  {"#bIa", 2},  {"#Ana", 1},  {"#caio henrique", 3},
        {"#érica", 4}, {"#bia!", 0}, {"#bia ", 0}, {"# bia", 0}, {"#bi", 0},
        {"bia", 0},    {"#", 0},     {"#caio", 0}, {"#web", 0},  {"##bia", 0},
    };
    int login = 0;
    for (const Case &c : cases) {
        // The lookup is checked by itself first and then through a real chat message, so a wrong
        // match can be told apart from a wrong count.
        SimplePlayer *found = game->FindPlayerWithHashtag(QString::fromUtf8(c.text));
        EXPECT_EQ(found && found->player ? found->player->actor : 0, c.actor) << '"' << c.text << '"';

        // Votes of one player are read only for a case that names one, since 0 is no actor; the
        // total must stay unchanged for the others.
        const int total = game->streamVotesCount();
        const int before = c.actor ? game->streamVotesOf(c.actor) : 0;
        game->OnChatMessage(chat("viewer" + std::to_string(++login), c.text));
        EXPECT_EQ(game->streamVotesCount() - total, c.actor ? 1 : 0) << '"' << c.text << '"';
        if (c.actor) {
            EXPECT_EQ(game->streamVotesOf(c.actor) - before, 1) << '"' << c.text << '"';
        }
    }
    // The same chatter again in the round, and after the next card.
    game->OnChatMessage(chat("viewer1", "#ana"));
    // viewer1 spent the vote of this round on "#bia" in the first case. Ana's single vote is the
    // one viewer4 gave with "#Ana".
    EXPECT_EQ(game->streamVotesOf(1), 1);
    nextCard(game);
    EXPECT_EQ(game->streamVotesCount(), 0);
    EXPECT_EQ(game->streamVotesOf(2), 0);
    // The same login and text that were refused a moment ago count now, because the new card began
    // a new round.
    game->OnChatMessage(chat("viewer1", "#ana"));
    EXPECT_EQ(game->streamVotesOf(1), 1);
}

TEST_F(StreamVoting, OnlyTheHostCountsTheChat)
{
    // With actor 1 as master and this device as actor 2, isMasterClient() is false. Both are set
    // before the scene opens so that it starts as a guest.
    room.me = roomPlayer(2, "Bia");
    room.masterActor = 1;
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    game->OnChatMessage(chat("viewer", "#euja"));
    EXPECT_EQ(game->streamHave(), 0);
    EXPECT_EQ(game->streamChat()->status(), StreamChat::Status::Off) << "a guest reads no chat";
    // More than two broadcast periods, so a guest that wrongly ran the timer would have sent
    // something by now.
    dev->advance(2.5);
    EXPECT_TRUE(room.sent(QStringLiteral("UpdateStreamAnswer")).empty()) << "nor broadcasts";
}

// Follows the votes the whole way on the host: chat messages, the counts, the broadcast, the
// audience row's values, the gliding bar and finally the items drawn on the screen.
TEST_F(StreamVoting, TheAudienceRowComesFirstAndShowsTheBroadcastCounts)
{
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    game->AddPlayer(roomPlayer(2, "Bia"), 0);
    game->AddPlayer(roomPlayer(3, "Caio"), 0);
    dev->step();
    const auto &rows = game->playerRows()->rows();
    // The audience row, Ana, Bia and Caio.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.at(0).streamPlayer) << "the audience row goes before the rows already there";
    EXPECT_FALSE(rows.at(1).streamPlayer);
    EXPECT_EQ(game->players().size(), 4) << "the audience entry counts among the entries";

    // One "I have" and three "I never" from the chat.
    game->OnChatMessage(chat("a", "#euja"));
    for (const char *login : {"b", "c", "d"}) {
        game->OnChatMessage(chat(login, "#eununca"));
    }
    // The row takes its numbers from the broadcast and not from each message, so the test has to
    // let one pass. The extra 0.05 s keeps it clear of the edge of the one-second period.
    dev->advance(1.05); // the next broadcast
    EXPECT_EQ(game->audience()->haveNumber(), QStringLiteral("1"));
    EXPECT_EQ(game->audience()->neverNumber(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(game->audience()->targetBarValue(), 0.75);
    // The gap shrinks by a factor of about e^-8 in four seconds, from at most 0.25 to less than
    // 0.0001, well inside the tolerance.
    dev->advance(4.0);
    EXPECT_NEAR(game->audience()->fill(), 0.75, 0.01) << "the frames move the bar";

    // The drawn row: first in the answer list, its counts and bar from the game.
    QQuickItem *audience = dev.find<QQuickItem>(QStringLiteral("audienceRow"));
    QQuickItem *ana = dev.find<QQuickItem>(QStringLiteral("answerRow_Ana"));
    QQuickItem *fill = dev.find<QQuickItem>(QStringLiteral("audienceBarFill"));
    QQuickItem *bar = dev.find<QQuickItem>(QStringLiteral("audienceBar"));
    ASSERT_TRUE(audience && ana && fill && bar);
    // The list lays its entries out in the order of its child items.
    const QList<QQuickItem *> entries = dev.find<QQuickItem>(QStringLiteral("playerAnswerContent"))->childItems();
    ASSERT_GE(entries.size(), 4);
    // The named row items sit inside the list's entries, so it is their parents that are compared
    // with the child order.
    EXPECT_EQ(entries.at(0), audience->parentItem());
    EXPECT_EQ(entries.at(1), ana->parentItem());
    // Compares the widths as a ratio, which holds for any window size.
    EXPECT_NEAR(fill->width() / bar->width(), game->audience()->fill(), 1e-6);

    nextCard(game);
    EXPECT_EQ(game->audience()->haveNumber(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(game->audience()->fill(), 0.5) << "a new round resets the row at once";
}

// Looks at the calls the recording room has kept, in both games. Each game gets its own device and
// room so that the calls of one never count for the other, and setup is copied to leave the
// fixture's own unchanged.
TEST_F(StreamVoting, TheHostBroadcastsAtOnceAndThenEverySecond)
{
    struct Case {
        const char *game;
        int scene;
    };
    for (const Case &c : {Case{"NHIEGame", kNhieScene}, Case{"MLTGame", kMltScene}}) {
        SCOPED_TRACE(c.game);
        TestDevice d("broadcast", 3);
        FakeRoom r;
        SceneSetup s = setup;
        s.game = c.game;
        s.scene = c.scene;
        SimpleGameBase *game = openScene<SimpleGameBase>(d, &r, s);
        ASSERT_NE(game, nullptr);
        game->AddPlayer(roomPlayer(2, "Bia"), 0);
        const bool mlt = qobject_cast<MLT *>(game) != nullptr;
        // MLT: one call per player (Ana, Bia); NHIE: one call.
        const std::size_t perBroadcast = mlt ? 2 : 1;
        const auto first = r.sent(QStringLiteral("UpdateStreamAnswer"));
        // One call in MLT as well: this broadcast went out while the scene opened, when Ana was
        // the only player. Bia was added afterwards.
        ASSERT_EQ(first.size(), 1u) << "the first one goes out when the game starts";
        EXPECT_EQ(first.front().target, RoomLink::Target::Others);

        game->OnChatMessage(chat("x", mlt ? "#bia" : "#eununca"));
        game->OnChatMessage(chat("y", mlt ? "#BIA" : "#euja"));
        // Drops the opening broadcast, so the sizes below count from here.
        r.calls.clear();
        d->advance(1.0);
        auto calls = r.sent(QStringLiteral("UpdateStreamAnswer"));
        ASSERT_EQ(calls.size(), perBroadcast);
        if (mlt) {
            // (player, that player's chat votes, chat votes of the round)
            EXPECT_EQ(calls[0].args, (QVariantList{1, 0, 2}));
            EXPECT_EQ(calls[1].args, (QVariantList{2, 2, 2}));
        } else {
            EXPECT_EQ(calls[0].args, (QVariantList{1, 1}));
        }
        // Three more seconds make four broadcasts since the calls were cleared. No vote came in
        // during them, so the repeats carry unchanged counts.
        d->advance(3.0);
        EXPECT_EQ(r.sent(QStringLiteral("UpdateStreamAnswer")).size(), 4 * perBroadcast)
            << "every second, changed or not";
    }
}

// A guest may get a broadcast before the flag or after it. Whichever comes first, there must be
// one audience row, and it must go when the flag is turned off.
TEST_F(StreamVoting, AGuestMakesTheAudienceRowFromTheFirstBroadcast)
{
    // A guest that came straight into the game: the host's Twitch flag has
    // not reached it yet.
    room.me = roomPlayer(2, "Bia");
    room.masterActor = 1;
    setup.twitch = false;
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    game->AddPlayer(roomPlayer(1, "Ana"), 0);
    EXPECT_EQ(game->streamPlayer(), nullptr);
    QQuickItem *panel = dev.find<QQuickItem>(QStringLiteral("streamQuestionHashtags"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());

    // Called directly, as the host's remote call would do, with the "have" count first and the
    // "never" count second. The row must appear although the flag is still off here.
    game->UpdateStreamAnswer(2, 1);
    ASSERT_NE(game->streamPlayer(), nullptr);
    EXPECT_TRUE(game->playerRows()->rows().at(0).streamPlayer);
    EXPECT_EQ(game->audience()->haveNumber(), QStringLiteral("2"));
    EXPECT_EQ(game->audience()->neverNumber(), QStringLiteral("1"));

    // Then the flag arrives: the panel shows, the row stays the only one.
    GameManager::self(&dev.device())->setTwitchChatEnabled(true);
    // Gives the scene one frame to follow the flag; the same is done below when it is turned off.
    dev->step();
    EXPECT_TRUE(panel->isVisible());
    int audienceRows = 0;
    for (const auto &r : game->playerRows()->rows()) {
        audienceRows += r.streamPlayer ? 1 : 0;
    }
    EXPECT_EQ(audienceRows, 1);
    // A later broadcast updates the row that is already there.
    game->UpdateStreamAnswer(3, 1);
    EXPECT_EQ(game->audience()->haveNumber(), QStringLiteral("3"));

    // A host with no channel: the flag turns off again and the row goes.
    GameManager::self(&dev.device())->setTwitchChatEnabled(false);
    dev->step();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(game->streamPlayer(), nullptr);
}

// The chat part needs both the flag and a room. Each case takes away one of them and keeps the
// other, so neither can be enough alone.
TEST_F(StreamVoting, WithoutTheFlagOrOnOneDeviceThereIsNoChatPart)
{
    struct Case {
        const char *label;
        bool twitch;
        bool single;
    };
    const Case cases[] = {{"room play, no flag", false, false}, {"one device, flag set", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice d("off", 4);
        FakeRoom r;
        SceneSetup s = setup;
        s.twitch = c.twitch;
        s.singlePlayer = c.single;
        // Play on one device has no room at all, so the scene gets a null link and r stays without
        // calls.
        NHIE *game = openScene<NHIE>(d, c.single ? nullptr : &r, s);
        ASSERT_NE(game, nullptr);
        // Longer than one broadcast period, so the checks would catch a late start as well as one
        // at opening.
        d->advance(1.5);
        EXPECT_FALSE(game->streamOn());
        EXPECT_EQ(game->streamPlayer(), nullptr);
        EXPECT_EQ(game->streamChat()->status(), StreamChat::Status::Off);
        EXPECT_FALSE(d.find<QQuickItem>(QStringLiteral("streamQuestionHashtags"))->isVisible());
        EXPECT_TRUE(r.sent(QStringLiteral("UpdateStreamAnswer")).empty());
    }
    // Asked of the server itself and after both cases, so a connection that the scene's own status
    // did not show would be noticed too.
    EXPECT_EQ(chatServer.joinedCount(QStringLiteral("canal_da_ana")), 0) << "nobody joined the chat";
}

// The counterpart of the test above: with the fixture's setup unchanged, each game must show its
// own panel, which has a different object name in each.
TEST_F(StreamVoting, ThePanelsShowWithTheFlag)
{
    struct Case {
        const char *game;
        int scene;
        const char *panel;
    };
    const Case cases[] = {{"NHIEGame", kNhieScene, "streamQuestionHashtags"},
                          {"MLTGame", kMltScene, "streamerInstruction"}};
    for (const Case &c : cases) {
        TestDevice d("panel", 5);
        FakeRoom r;
        SceneSetup s = setup;
        s.game = c.game;
        s.scene = c.scene;
        ASSERT_NE(openScene<SimpleGameBase>(d, &r, s), nullptr);
        QQuickItem *panel = d.find<QQuickItem>(QString::fromLatin1(c.panel));
        ASSERT_NE(panel, nullptr) << c.panel;
        EXPECT_TRUE(panel->isVisible()) << c.panel;
    }
}

// Every expected number depends on kChatDeveloperEntries, so the same test holds for both kinds of
// build: where it is false, the developer entry and the made-up chat must add no votes.
TEST_F(StreamVoting, DeveloperEntriesWorkOutsideTheShippedBuild)
{
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    game->DebugOnStreamChatMessage(QStringLiteral("dev"), QStringLiteral("#EUJA"));
    EXPECT_EQ(game->streamHave(), kChatDeveloperEntries ? 1 : 0);

    // Made-up chat: any text becomes one of the two commands.
    game->setProperty("fakeStreamMessages", true);
    for (const char *login : {"p", "q", "r", "s", "t", "u"}) {
        game->OnChatMessage(chat(login, "hello"));
    }
    // Six chatters and the earlier vote from "dev" make 7. Only the sum is checked, because
    // "hello" may become either command.
    EXPECT_EQ(game->streamHave() + game->streamNever(), kChatDeveloperEntries ? 7 : 0);

    MLT *mlt = open<MLT>("MLTGame", kMltScene);
    ASSERT_NE(mlt, nullptr);
    mlt->setProperty("fakeStreamMessages", true);
    mlt->OnChatMessage(chat("p", "no command"));
    EXPECT_EQ(mlt->streamVotesCount(), kChatDeveloperEntries ? 1 : 0);
    // Ana is alone in this game, so the made-up vote can only go to her.
    EXPECT_EQ(mlt->streamVotesOf(1), kChatDeveloperEntries ? 1 : 0) << "the only player";
}

} // namespace
