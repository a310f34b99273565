/*
 * Puts several test devices into one room, starts a game from the host and compares what they
 * show: card text, player rows, round time and who counts as host. SetUp() brings in the host, a
 * guest and a web guest, then play() picks the game on the host and sends the devices to its
 * scene. The tests act either through the game object's own methods or with raw client calls that
 * bypass them. Effects cross the room while the devices are stepped, so a test steps, for instance
 * with settleAll(), between acting and reading.
 */
#include "RoomPlayFixture.h"

#include "Analytics/EndGameAnalytics.h"
#include "Data/GameOptionsData.h"
#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "Managers/SceneLoader.h"
#include "UI/RoundTimer.h"

namespace room_play_test {
namespace {

namespace room = engine::room;

constexpr int kNhie = 4;
constexpr int kMlt = 5;

// A host, a guest and a web guest in one room, moved to a game scene by the host.
class GameRoom : public RoomPlayFixture {
protected:
    void SetUp() override
    {
        for (TestDevice *d : {host, guest, web}) {
            (*d)->platform().setScreenSize(QSize(1080, 1920));
        }
        viaScreen(*host, QStringLiteral("Ana"), QStringLiteral("sala"), true);
        viaScreen(*guest, QStringLiteral("Bia"), QStringLiteral("sala"), false);
        viaScreen(*web, {}, QStringLiteral("sala"), false, true);
    }
    // Returns void because the ASSERT macros need it. The game and category are set on the host's
    // device alone; the other devices are moved by the scene call that follows.
    void play(const QString &game, int scene)
    {
        auto &options = host->device().service<GameOptionsData>();
        ASSERT_TRUE(options.setCurrentGame(game));
        // Old picks go first, which leaves "friends" as the single selected category.
        options.clearSelectedCategories();
        ASSERT_TRUE(options.selectCategory(QStringLiteral("friends")));
        advanceAll(3.0); // engine time well past zero before the game starts
        SceneLoader::self(&host->device())->CallSceneOnClients(scene);
        settleAll();
        for (TestDevice *d : devices()) {
            ASSERT_EQ(sceneOf(*d), scene) << d->device().name().toStdString();
        }
    }
    void settleAll() { stepAll(90); }
    // Hides the fixture's container of the same name, hence the qualified name in the loop. The
    // list is rebuilt on each call, so a device added halfway through a test is included.
    std::vector<TestDevice *> devices() const
    {
        std::vector<TestDevice *> out;
        for (const auto &d : RoomPlayFixture::devices) {
            out.push_back(d.get());
        }
        return out;
    }
    // Gives null when the device has no object called "game", so tests assert on it before the
    // first use.
    template <class G = SimpleGameBase>
    G *gameOn(TestDevice &d)
    {
        return d.find<G>(QStringLiteral("game"));
    }
    // Sorted, so comparisons don't depend on the order of arrival. A row without a player shows up
    // as "audience" and would break an expected list of nicknames.
    static QStringList names(SimpleGameBase *g)
    {
        QStringList out;
        for (const SimplePlayer &p : g->players()) {
            out << (p.player ? nickName(*p.player) : QStringLiteral("audience"));
        }
        out.sort();
        return out;
    }

    // These initializers run in this order while the fixture is being built, before SetUp(). The
    // container holds smart pointers, so devices added later don't invalidate these addresses.
    TestDevice *host = &addDevice(QStringLiteral("host"));
    TestDevice *guest = &addDevice(QStringLiteral("guest"));
    TestDevice *web = &addDevice(QStringLiteral("web"));
};

TEST_F(GameRoom, TheHostDealsAndEveryDeviceShowsTheCardAndThePlayers)
{
    play(QStringLiteral("NHIEGame"), kNhie);
    SimpleGameBase *h = gameOn(*host);
    ASSERT_TRUE(h && h->ownsRoom());
    ASSERT_FALSE(h->currentQuestionText().isEmpty());
    for (TestDevice *d : devices()) {
        SCOPED_TRACE(d->device().name().toStdString());
        SimpleGameBase *g = gameOn(*d);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->currentQuestionText(), h->currentQuestionText());
        EXPECT_EQ(names(g), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bia")})) << "no row for a web guest";
    }
    // The first card's summary counts the game's time from its start, not the engine's.
    const auto record = EndGameAnalytics::GetEndGameData(host->device());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isMultiplayer);
    // Ana and Bia make two; the web guest isn't counted.
    EXPECT_EQ(record->numberOfPlayers, 2);
    // play() lets 3.0 s pass before the scene change to pull the two clocks apart: a value taken
    // from the engine's clock would be above 3 and miss the 0.5 limit.
    EXPECT_LT(record->gameTime, 0.5f);
    EXPECT_GT(host->device().time(), 3.0);

    // The next card reaches everyone.
    const QString first = h->currentQuestionText();
    h->CallNextQuestion();
    settleAll();
    EXPECT_NE(h->currentQuestionText(), first);
    for (TestDevice *d : devices()) {
        EXPECT_EQ(gameOn(*d)->currentQuestionText(), h->currentQuestionText());
    }
}

// The guest answers before the host on purpose. That leaves a moment with one answer of two, in
// which the round must still run and the web guest's answer screen must still be hidden.
TEST_F(GameRoom, AnswersFillTheRowsAndAllAnsweredEndsTheRound)
{
    play(QStringLiteral("NHIEGame"), kNhie);
    advanceAll(2.0);
    // Goes from the nickname to the player's data, and from its rowId to the row on the given
    // device. The result is -1 when the player or the row isn't there, so a missing row fails the
    // comparison instead of crashing.
    auto rowState = [this](TestDevice &on, const char *nick) {
        for (const SimplePlayer &p : gameOn(on)->players()) {
            const auto *row = p.data ? gameOn(on)->playerRows()->row(p.data->rowId) : nullptr;
            if (p.player && nickName(*p.player) == QLatin1String(nick) && row) {
                return row->answerState;
            }
        }
        return -1;
    };
    gameOn(*guest)->AnswerButton(1);
    settleAll();
    for (TestDevice *d : devices()) {
        EXPECT_EQ(rowState(*d, "Bia"), static_cast<int>(NHIE::E_AnswerState::Answer1))
            << d->device().name().toStdString();
        EXPECT_EQ(rowState(*d, "Ana"), static_cast<int>(NHIE::E_AnswerState::Waiting));
        EXPECT_LT(gameOn(*d)->roundTime(), 29.0f) << "one of two answered";
    }
    // Kept in a variable because the same item is checked twice: hidden after the guest's answer,
    // visible after the host's.
    QQuickItem *webAnswerScreen = gameOn(*web)->property("answerScreen").value<QQuickItem *>();
    ASSERT_TRUE(webAnswerScreen);
    EXPECT_FALSE(webAnswerScreen->isVisible()) << "a web guest follows the host, not the guests";

    gameOn(*host)->AnswerButton(0);
    settleAll();
    for (TestDevice *d : devices()) {
        SCOPED_TRACE(d->device().name().toStdString());
        EXPECT_EQ(rowState(*d, "Ana"), static_cast<int>(NHIE::E_AnswerState::Answer0));
        // One settleAll() earlier the clock was still below 29, so reading exactly 30 means the
        // second answer moved it to the end of the round.
        EXPECT_FLOAT_EQ(gameOn(*d)->roundTime(), 30.0f) << "everyone answered: the round is over";
    }
    EXPECT_TRUE(webAnswerScreen->isVisible()) << "the host's answer slides the web guest's answer screen in";
}

// Caio joins when the round has already run for 5 s. The card and the clock therefore have to come
// from the game in progress, not from a fresh deal.
TEST_F(GameRoom, ALateGuestGetsTheCardAndGoesOnFromTheHostsRoundTime)
{
    play(QStringLiteral("NHIEGame"), kNhie);
    advanceAll(5.0);
    TestDevice &late = addDevice(QStringLiteral("late"));
    late->platform().setScreenSize(QSize(1080, 1920));
    viaScreen(late, QStringLiteral("Caio"), QStringLiteral("sala"), false);
    settleAll();
    ASSERT_EQ(sceneOf(late), kNhie);
    SimpleGameBase *g = gameOn(late);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->currentQuestionText(), gameOn(*host)->currentQuestionText());
    // A clock started at zero on arrival would trail the host's by about 5 s, far outside the 0.2
    // s tolerance.
    EXPECT_NEAR(g->roundTime(), gameOn(*host)->roundTime(), 0.2f);
    EXPECT_GT(g->roundTime(), 5.0f);
    // Ana, Bia and Caio: the newcomer also needs rows for those who came before, and the host
    // needs one for the newcomer.
    EXPECT_EQ(names(g).size(), 3);
    EXPECT_EQ(names(gameOn(*host)).size(), 3);
}

// Sends calls that the game's own buttons wouldn't make and counts the refusals on the host. The
// guest first gives a real answer, because the "second answer" case needs one to clash with.
TEST_F(GameRoom, AForgedCallOrPlayerArgumentChangesNothing)
{
    play(QStringLiteral("NHIEGame"), kNhie);
    const int hostActor = conn(*host).localPlayer()->actor;
    const int guestActor = conn(*guest).localPlayer()->actor;
    const int webActor = conn(*web).localPlayer()->actor;
    const QString card = gameOn(*host)->currentQuestionText();
    gameOn(*guest)->AnswerButton(1);
    settleAll();
    // Taken after the genuine answer, so the later comparison shows that no forged call added to
    // the count.
    const int hostAnswers = gameOn(*host)->answersCount();

    struct Case {
        const char *what;
        TestDevice *from;
        std::string method;
        std::vector<room::Value> args;
    };
    const std::string forgedCard = "{\"text\":\"forged\",\"category\":\"x\",\"categoryName\":\"x\","
                                   "\"categoryColor\":\"#FFFFFF\",\"isAIQuestion\":false}";
    // The sender and the player named differ in the host's-name and AddPlayer cases. The
    // second-answer and web guest cases name their true sender, so they have to be refused for the
    // round's state and for the role instead.
    const Case cases[] = {
        {"a card dealt by a guest", guest, "UpdateCurrentQuestion", {forgedCard, 0.0f}},
        {"an answer in the host's name",
         guest,
         "UpdatePlayerAnswer",
         {room::PlayerRef{hostActor}, std::int32_t(0), std::int32_t(0), false}},
        {"a second answer in the same round",
         guest,
         "UpdatePlayerAnswer",
         {room::PlayerRef{guestActor}, std::int32_t(0), std::int32_t(0), false}},
        {"an answer from a web guest",
         web,
         "UpdatePlayerAnswer",
         {room::PlayerRef{webActor}, std::int32_t(1), std::int32_t(0), false}},
        {"a player added in someone else's name", guest, "AddPlayer", {room::PlayerRef{webActor}, std::int32_t(0)}},
        {"a call no game view lists", guest, "LeaveGame", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, so every call must raise the count by exactly one and a miss
        // can't be hidden by another case.
        const auto before = conn(*host).refusedCalls();
        // A true result here says the sending client took the call; the refusal happens at the
        // receiver and shows after stepping.
        ASSERT_TRUE(conn(*c.from).client().call(4, c.method, room::Target::Others, c.args));
        settleAll();
        EXPECT_EQ(conn(*host).refusedCalls(), before + 1);
    }
    EXPECT_EQ(gameOn(*host)->currentQuestionText(), card);
    EXPECT_EQ(gameOn(*web)->currentQuestionText(), card);
    EXPECT_EQ(gameOn(*host)->answersCount(), hostAnswers);
    EXPECT_EQ(names(gameOn(*host)).size(), 2);
    // The answer value is range-checked too.
    gameOn(*host)->CallNextQuestion();
    // The new round matters: Bia has already answered the previous card, and without it the call
    // below could be refused as a second answer, leaving the value 7 untested.
    settleAll();
    const auto before = conn(*host).refusedCalls();
    conn(*guest).client().call(4, "UpdatePlayerAnswer", room::Target::Others,
                               {room::PlayerRef{guestActor}, std::int32_t(7), std::int32_t(0), false});
    settleAll();
    EXPECT_EQ(conn(*host).refusedCalls(), before + 1);
    // Zero shows both that the next card cleared the earlier answer and that the 7 wasn't counted.
    EXPECT_EQ(gameOn(*host)->answersCount(), 0);
}

// A third player joins so that two remain once the host has gone, one to take over and one to
// confirm the new list.
TEST_F(GameRoom, APlayerLeavingLosesTheRowAndAHandOverReachesTheTimers)
{
    play(QStringLiteral("MLTGame"), kMlt);
    TestDevice &third = addDevice(QStringLiteral("third"));
    third->platform().setScreenSize(QSize(1080, 1920));
    viaScreen(third, QStringLiteral("Caio"), QStringLiteral("sala"), false);
    settleAll();
    ASSERT_EQ(names(gameOn(*guest)).size(), 3);
    // Also answers false when the scene has no RoundTimer; the emptiness test must come first
    // because first() needs a non-empty list.
    auto timerIsHost = [](TestDevice &d) {
        const auto timers = d.scene()->findChildren<RoundTimer *>();
        return !timers.isEmpty() && timers.first()->property("isHost").toBool();
    };
    EXPECT_TRUE(timerIsHost(*host));
    EXPECT_FALSE(timerIsHost(*guest));

    conn(*host).disconnect();
    settleAll();
    // The host's device is still in devices() after disconnecting, so the remaining ones are
    // checked by name instead of in a loop.
    EXPECT_EQ(names(gameOn(*guest)), (QStringList{QStringLiteral("Bia"), QStringLiteral("Caio")}));
    EXPECT_EQ(names(gameOn(third)), (QStringList{QStringLiteral("Bia"), QStringLiteral("Caio")}));
    ASSERT_TRUE(conn(*guest).isMasterClient());
    EXPECT_TRUE(timerIsHost(*guest)) << "the new master's timers know it";
    // The hand-over has to reach the game object as well as its timers, which hold their own
    // isHost property.
    EXPECT_TRUE(gameOn(*guest)->isHost());
}

// In this game the answer value is the actor number of the player voted for, not the index of a
// button.
TEST_F(GameRoom, MltVotesFillTheBarsOnEveryDeviceAndNameOnlyPlayers)
{
    play(QStringLiteral("MLTGame"), kMlt);
    const int hostActor = conn(*host).localPlayer()->actor;
    const int webActor = conn(*web).localPlayer()->actor;
    auto votesFor = [this](TestDevice &on, const char *nick) {
        for (const SimplePlayer &p : gameOn(on)->players()) {
            const auto *row = p.data ? gameOn(on)->playerRows()->row(p.data->rowId) : nullptr;
            if (p.player && nickName(*p.player) == QLatin1String(nick) && row) {
                return row->votes;
            }
        }
        return -1;
    };
    // A vote for the web guest is no vote.
    const auto before = conn(*host).refusedCalls();
    // The call is sent to 4 here too, although this game runs in scene 5, so that number isn't the
    // scene. Bia names herself and hasn't voted yet, which leaves the web guest as the reason for
    // refusal.
    conn(*guest).client().call(4, "UpdatePlayerAnswer", room::Target::Others,
                               {room::PlayerRef{conn(*guest).localPlayer()->actor}, webActor, std::int32_t(0), false});
    settleAll();
    EXPECT_EQ(conn(*host).refusedCalls(), before + 1);

    // Bia's real vote still counts after the refused one, and Ana may vote for herself: 2 votes
    // for Ana, 0 for Bia. With both players done, the round time goes to 30.
    gameOn(*guest)->AnswerButton(hostActor);
    gameOn(*host)->AnswerButton(hostActor);
    settleAll();
    for (TestDevice *d : {host, guest}) {
        SCOPED_TRACE(d->device().name().toStdString());
        EXPECT_EQ(votesFor(*d, "Ana"), 2);
        EXPECT_EQ(votesFor(*d, "Bia"), 0);
        EXPECT_FLOAT_EQ(gameOn(*d)->roundTime(), 30.0f);
    }
}

} // namespace
} // namespace room_play_test
