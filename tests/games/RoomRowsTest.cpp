// The answer screen of room play: one row per player drawn from the game's
// playerRows, a press on an MLT row voting for its player, and the web
// guest learning that the host answered from the room's master role.

#include "GameTestSupport.h"

#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "Games/RoomLink.h"
#include "tests/support/FakeRoom.h"

#include <QQuickItem>

#include <vector>

using namespace games_test;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

using testing_support::FakeRoom;
using testing_support::roomPlayer;

// Each test drives one local player's scene while the room is a fake that records what the game
// sends. Other players exist only through the AddPlayer, RemovePlayer and UpdatePlayerAnswer calls
// a test makes itself.
class RoomRows : public ::testing::Test {
protected:
    void SetUp() override { TestApp::ensure(); }

    // Opens the scene in a room: the room is handed over before the first
    // frame starts the game, as the room code does.
    template <class G>
    G *open(const char *recordName, int scene)
    {
        chooseSession(dev, QString::fromLatin1(recordName), {QStringLiteral("friends")});
        // Has to follow chooseSession, which sets the session to single player.
        dev->service<GameOptionsData>().setSinglePlayer(false);
        if (!dev.loadScene(scene, 0)) {
            // Failures come back as null because the ASSERT_ macros cannot be used in a function
            // that returns a value; the tests assert the result instead.
            return nullptr;
        }
        auto *game = dev.find<G>("game");
        if (!game) {
            return nullptr;
        }
        dev.find<Card>("cardLogic")->setProperty("animationIntroTime", 0.05f);
        game->setRoom(&room);
        // This frame starts the game with the room already set, and settle then waits for the
        // change it may have begun, for at most 300 steps.
        dev->step();
        settle(dev, game);
        return game;
    }

    // Rows are found by an object name that ends in the player's name, such as "voteRow_Bia". A
    // null result means there is no such row, which the removal check relies on.
    QQuickItem *row(const QString &name) const { return dev.find<QQuickItem>(name); }

    TestDevice dev{"rows", 5};
    FakeRoom room;
};

TEST_F(RoomRows, TheAnswerScreenRisesFromBelowAndSinksAwayForTheNextCard)
{
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    auto *screen = game->property("answerScreen").value<QQuickItem *>();
    auto *mover = game->property("answerScreenTransform").value<QQuickItem *>();
    ASSERT_TRUE(screen && mover);
    // Answered at once, while the first card's slide out (the screen was
    // never shown) may still run: that slide must not hide it again.
    game->AnswerButton(0);
    ASSERT_TRUE(screen->isVisible());
    const double start = mover->y();
    // Three screens of 1920 make 5760; the 1 taken off is tolerance.
    EXPECT_GE(start, 3.0 * 1920 - 1) << "three screens below its place";
    double last = start;
    // At most 60 frames, one second, for the rise. Comparing each y with the one before also
    // catches a jump back down that the final position would not show.
    for (int i = 0; i < 60 && mover->y() > 0; ++i) {
        dev->step(1.0 / 60.0);
        EXPECT_LE(mover->y(), last) << "it only rises";
        last = mover->y();
    }
    EXPECT_EQ(mover->y(), 0.0);
    // A further second with no request shows that no leftover slide hides the screen after it has
    // arrived.
    dev->advance(1.0);
    EXPECT_TRUE(screen->isVisible()) << "still up until the next card";
    EXPECT_EQ(mover->y(), 0.0);

    // The next card sends it back down, out of view.
    for (int i = 0; i < 60 && game->animating(); ++i) {
        dev->step(1.0 / 60.0);
    }
    // Taken after the loop above has let a running change finish, because a request made during a
    // change would not deal and the count would not rise by one.
    const int dealt = game->viewedCards();
    game->CallNextQuestion();
    ASSERT_EQ(game->viewedCards(), dealt + 1);
    ASSERT_TRUE(screen->isVisible());
    last = mover->y();
    // Ends when the screen is hidden, so last holds the y at which it disappeared. That must be
    // the full three screens down, or the player would see it vanish on the way.
    for (int i = 0; i < 60 && screen->isVisible(); ++i) {
        dev->step(1.0 / 60.0);
        EXPECT_GE(mover->y(), last) << "it only sinks";
        last = mover->y();
    }
    EXPECT_FALSE(screen->isVisible());
    EXPECT_GE(last, 3.0 * 1920 - 1);
}

TEST_F(RoomRows, MltRowsFollowThePlayersAndAPressVotes)
{
    MLT *game = open<MLT>("MLTGame", kMltScene);
    ASSERT_NE(game, nullptr);
    // The first argument is the player's number, which the row shows as playerID and the vote
    // sends. The third, true for "Web", marks a web guest.
    game->AddPlayer(roomPlayer(2, "Bia"), 0);
    game->AddPlayer(roomPlayer(3, "Caio"), 0);
    game->AddPlayer(roomPlayer(9, "Web", true), 0);
    dev->step();

    EXPECT_EQ(game->playerRows()->count(), 3) << "the local player and two others; a web guest has no row";
    QQuickItem *bia = row(QStringLiteral("voteRow_Bia"));
    ASSERT_NE(bia, nullptr);
    EXPECT_EQ(bia->property("playerID").toInt(), 2);
    // Nothing is revealed until the local player has voted, so this has to be checked before the
    // press.
    EXPECT_FALSE(bia->property("revealed").toBool());

    // The row's press reaches the game (the row once bound its game to itself
    // and the press did nothing).
    QMetaObject::invokeMethod(bia, "voteRequested", Q_ARG(int, 2));
    // The signal is raised by name on the row itself, so the whole path from the row through the
    // game to the room is tested, not just the game's own method.
    dev->step();
    ASSERT_EQ(room.count(QStringLiteral("UpdatePlayerAnswer")), 1);
    EXPECT_EQ(room.calls.back().args.value(1).toInt(), 2) << "the vote names the chosen player";
    EXPECT_EQ(bia->property("votes").toInt(), 1);
    EXPECT_TRUE(bia->property("isChecked").toBool());
    // The bar shows the share of votes among the players with a row: one vote out of three gives
    // 1/3.
    EXPECT_DOUBLE_EQ(bia->property("barTargetValue").toDouble(), 1.0 / 3.0);
    EXPECT_TRUE(row(QStringLiteral("voteRow_Caio"))->property("revealed").toBool()) << "voting reveals every row";

    // Removing a player takes the row out of the scene too, so a pointer to it must not be kept
    // beyond the next frame.
    game->RemovePlayer(roomPlayer(3, "Caio"));
    dev->step();
    EXPECT_EQ(game->playerRows()->count(), 2);
    EXPECT_EQ(row(QStringLiteral("voteRow_Caio")), nullptr) << "the row leaves with its player";
}

TEST_F(RoomRows, NhieRowShowsEachAnswer)
{
    NHIE *game = open<NHIE>("NHIEGame", kNhieScene);
    ASSERT_NE(game, nullptr);
    game->AddPlayer(roomPlayer(2, "Bia"), 0);
    dev->step();
    // Looked up once and used through both answers and the next round, so the row item has to be
    // updated in place and not rebuilt when an answer changes.
    QQuickItem *bia = row(QStringLiteral("answerRow_Bia"));
    ASSERT_NE(bia, nullptr);

    struct Case {
        int answer;
        const char *textId;
        QColor colour;
    };
    const Case cases[] = {
        {0, "NHIE_ANSWER_HAVE", QColor(0x16, 0x80, 0x3F)},
        {1, "NHIE_ANSWER_NEVER", QColor(0xC6, 0x28, 0x28)},
    };
    for (const Case &c : cases) {
        // The second case replaces the first answer without a new round in between, so text and
        // colour must follow the latest answer.
        game->UpdatePlayerAnswer(roomPlayer(2, "Bia"), c.answer, 0, false);
        dev->step();
        EXPECT_EQ(bia->property("answerTextId").toString(), QLatin1String(c.textId)) << c.answer;
        EXPECT_EQ(bia->property("answerColor").value<QColor>(), c.colour) << c.answer;
    }
    game->CallNextQuestion();
    settle(dev, game);
    EXPECT_EQ(bia->property("answerTextId").toString(), QStringLiteral("GAME_WAITING")) << "a new round waits again";
}

TEST_F(RoomRows, WebGuestOpensTheAnswersWhenTheHostAnswers)
{
    struct Case {
        const char *label;
        int answerer;
        bool opens;
    };
    const Case cases[] = {{"the host", 2, true}, {"another player", 3, false}};
    for (const Case &c : cases) {
        // A new device and room for each case, so that an answer screen opened by the host in the
        // first case cannot be taken for one opened in the second.
        TestDevice guestDev("guest", 3);
        FakeRoom guestRoom;
        // The guest's own identity and the master are set before the room is handed to the game,
        // so it starts with both in place.
        guestRoom.me = roomPlayer(9, "Web", true);
        guestRoom.masterActor = 2;
        chooseSession(guestDev, QStringLiteral("NHIEGame"), {QStringLiteral("friends")});
        guestDev->service<GameOptionsData>().setSinglePlayer(false);
        ASSERT_TRUE(guestDev.loadScene(kNhieScene, 0));
        auto *game = guestDev.find<NHIE>("game");
        ASSERT_NE(game, nullptr);
        game->setRoom(&guestRoom);
        guestDev->step();
        QQuickItem *answers = guestDev.find<QQuickItem>("answerScreen");
        ASSERT_NE(answers, nullptr);
        // The screen has to start hidden, or the case of the host answering would pass without
        // anything having opened it.
        EXPECT_FALSE(answers->isVisible());

        // Both cases send the same answer, 1, and differ only in the player's number. Number 2
        // equals masterActor and opens the screen; number 3 does not.
        game->UpdatePlayerAnswer(roomPlayer(c.answerer, "P"), 1, 0, false);
        guestDev->step();
        EXPECT_EQ(answers->isVisible(), c.opens) << c.label;
    }
}

} // namespace
