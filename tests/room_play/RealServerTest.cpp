// The room flows again, over the real roomserver started by the test on
// loopback: entry screens, the session hub, the newcomer rule, a dealt card,
// answers, a forged call and the host leaving. Time is pumped with a
// deadline; nothing sleeps.

#include "RoomPlayFixture.h"

#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "Managers/GameManager.h"
#include "Managers/SceneLoader.h"
#include "tests/room/ClientHarness.h"

#include <csignal>

namespace room_play_test {
namespace {

namespace room = engine::room;

class RealServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }
    void SetUp() override { ASSERT_TRUE(server.start()); }

    TestDevice &add(const QString &name)
    {
        devs.push_back(std::make_unique<TestDevice>(name, 500 + devs.size()));
        TestDevice &d = *devs.back();
        d->platform().setScreenSize(QSize(1080, 1920));
        RoomConnection::of(d.device()).setServerUrlOverride(QString::fromStdString(server.url()));
        RoomConnection::of(d.device()).setAppIdOverride(QStringLiteral("test-app"));
        return d;
    }
    // Frames on every device and the network between them until the
    // condition holds (false after the deadline).
    bool until(const std::function<bool()> &condition, int ms = 5000)
    {
        return testing_support::pumpUntil(
            [&] {
                for (auto &d : devs) {
                    d->device().step();
                }
                return condition();
            },
            ms);
    }
    void frames(double seconds)
    {
        const int n = static_cast<int>(seconds * 60);
        for (int i = 0; i < n; ++i) {
            QCoreApplication::processEvents();
            for (auto &d : devs) {
                d->device().step();
            }
        }
    }
    static RoomConnection &conn(TestDevice &d) { return RoomConnection::of(d.device()); }
    static int sceneOf(TestDevice &d) { return d->service<SceneHost>().currentSceneIndex(); }
    void viaScreen(TestDevice &d, const QString &name, const QString &roomName, bool create, bool guest = false)
    {
        ASSERT_TRUE(d.loadScene(1));
        d->step();
        auto *s = d.find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
        ASSERT_TRUE(s);
        s->guestMode = guest;
        if (!guest) {
            s->SetPlayerName(name);
        }
        s->SetRoomName(roomName);
        create ? s->CreateRoom() : s->EnterRoom();
        ASSERT_TRUE(until([&] { return conn(d).inRoom() && sceneOf(d) == 2; })) << name.toStdString();
    }
    SimpleGameBase *game(TestDevice &d) { return d.find<SimpleGameBase>(QStringLiteral("game")); }

    roomtest::ServerProcess server;
    std::vector<std::unique_ptr<TestDevice>> devs;
};

TEST_F(RealServer, ARoomPlaysACardFromEntryToAnswers)
{
    TestDevice &h = add(QStringLiteral("host"));
    TestDevice &g = add(QStringLiteral("guest"));
    TestDevice &w = add(QStringLiteral("web"));
    LanguagesMng::of(h.device()).ChangeLanguage(QStringLiteral("PRT"));
    LanguagesMng::of(g.device()).ChangeLanguage(QStringLiteral("ENG"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral(" Sala "), true);
    viaScreen(g, QStringLiteral("Bia"), QStringLiteral("SALA"), false);
    viaScreen(w, {}, QStringLiteral("sala"), false, true);

    // The session hub: the host's language, the count without the web guest.
    ASSERT_TRUE(until([&] { return LanguagesMng::of(g.device()).loadedLanguage() == QLatin1String("PRT"); }));
    EXPECT_EQ(GameManager::self(&h.device())->NumberOfActualPlayers(), 2);

    // The host starts NHIE: every device shows the dealt card and both players.
    auto &options = h->service<GameOptionsData>();
    ASSERT_TRUE(options.setCurrentGame(QStringLiteral("NHIEGame")));
    ASSERT_TRUE(options.selectCategory(QStringLiteral("friends")));
    SceneLoader::self(&h.device())->CallSceneOnClients(4);
    ASSERT_TRUE(until([&] {
        for (auto &d : devs) {
            SimpleGameBase *gm = game(*d);
            if (!gm || gm->currentQuestionText().isEmpty() || gm->players().size() != 2 ||
                gm->currentQuestionText() != game(h)->currentQuestionText()) {
                return false;
            }
        }
        return true;
    }));

    // Answers reach every device; the round ends on all of them.
    game(g)->AnswerButton(1);
    game(h)->AnswerButton(0);
    ASSERT_TRUE(until([&] {
        for (auto &d : devs) {
            if (game(*d)->roundTime() < 30.0f) {
                return false;
            }
        }
        return true;
    }));

    // A forged card from the guest is refused on the others.
    const QString card = game(h)->currentQuestionText();
    ASSERT_TRUE(conn(g).client().call(4, "UpdateCurrentQuestion", room::Target::Others,
                                      {std::string("{\"text\":\"forged\"}"), 0.0f}));
    ASSERT_TRUE(until([&] { return conn(w).refusedCalls() == 1 && conn(h).refusedCalls() == 1; }));
    EXPECT_EQ(game(w)->currentQuestionText(), card);

    // A newcomer lands in the game and gets the card.
    TestDevice &late = add(QStringLiteral("late"));
    ASSERT_TRUE(late.loadScene(1));
    auto *s = late.find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
    s->SetPlayerName(QStringLiteral("Caio"));
    s->SetRoomName(QStringLiteral("sala"));
    s->EnterRoom();
    ASSERT_TRUE(until([&] { return sceneOf(late) == 4 && game(late) && game(late)->currentQuestionText() == card; }));

    // The host leaves: the others are asked within about a second.
    GameManager::self(&h.device())->LeaveRoom();
    ASSERT_TRUE(until([&] { return RoomPlayFixture::dialogOn(g) != nullptr; }, 4000));
    EXPECT_TRUE(RoomPlayFixture::dialogSays(g, "MASTER_DISCONNECTED"));
    EXPECT_EQ(game(g)->players().size(), 2) << "the host's row went";
}

TEST_F(RealServer, AKilledServerSendsEveryoneHomeAndANewOneTakesTheRoomAgain)
{
    TestDevice &h = add(QStringLiteral("host"));
    TestDevice &g = add(QStringLiteral("guest"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    viaScreen(g, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    auto &options = h->service<GameOptionsData>();
    ASSERT_TRUE(options.setCurrentGame(QStringLiteral("NHIEGame")));
    ASSERT_TRUE(options.selectCategory(QStringLiteral("friends")));
    SceneLoader::self(&h.device())->CallSceneOnClients(4);
    ASSERT_TRUE(until([&] { return sceneOf(h) == 4 && sceneOf(g) == 4 && game(g) && game(h); }));
    ASSERT_EQ(RoomPlayFixture::dialogOn(g), nullptr);

    // The server dies without a goodbye.
    ASSERT_EQ(::kill(static_cast<pid_t>(server.pid()), SIGKILL), 0);
    ASSERT_TRUE(server.waitStopped());
    ASSERT_TRUE(until([&] { return RoomPlayFixture::dialogOn(h) && RoomPlayFixture::dialogOn(g); }));
    for (TestDevice *d : {&h, &g}) {
        EXPECT_TRUE(RoomPlayFixture::dialogSays(*d, "ROOM_CONNECTION_LOST_SERVER")) << d->device().name().toStdString();
        EXPECT_EQ(GameManager::self(&d->device())->connectionLostCause(),
                  static_cast<int>(room::DisconnectCause::ServerLost));
    }
    for (TestDevice *d : {&h, &g}) {
        QPointer<Dialog> open = RoomPlayFixture::dialogOn(*d);
        ASSERT_TRUE(until([&] { return open && !open->locked(); }));
        open->PressOption(1);
    }
    ASSERT_TRUE(until([&] { return sceneOf(h) == 0 && sceneOf(g) == 0; }));
    for (TestDevice *d : {&h, &g}) {
        EXPECT_FALSE(conn(*d).isConnected());
        EXPECT_TRUE((*d)->log().contains(engine::LogLevel::Info, QStringLiteral("Disconnecting")));
        EXPECT_EQ(RoomPlayFixture::dialogOn(*d), nullptr);
    }

    // A new server elsewhere: the same room is made again and the guest joins it.
    roomtest::ServerProcess replacement;
    ASSERT_TRUE(replacement.start());
    for (TestDevice *d : {&h, &g}) {
        conn(*d).setServerUrlOverride(QString::fromStdString(replacement.url()));
    }
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    viaScreen(g, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    EXPECT_EQ(conn(g).players().size(), 2);
    EXPECT_TRUE(conn(h).isMasterClient());
    frames(1.5);
    EXPECT_EQ(RoomPlayFixture::dialogOn(g), nullptr);
}

} // namespace
} // namespace room_play_test
