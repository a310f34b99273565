// End to end: the real roomserver and three app processes (host, guest, web
// guest) driven through `partycards --drive`: create, join, game choice,
// categories, three cards answered, leave. A screenshot of every device at
// every step is kept under build/tests/artefacts/room_e2e/.

#include "tests/room/ClientHarness.h"
#include "tests/room_play/DrivenApp.h"
#include "tests/support/TestDevice.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::DrivenApp;

TEST(RoomEndToEnd, ThreeAppsPlayAGameOverTheRealServer)
{
    testing_support::TestApp::ensure();
    roomtest::ServerProcess server;
    ASSERT_TRUE(server.start());
    const QString shots = QStringLiteral(GAME_BUILD_DIR "/tests/artefacts/room_e2e");
    QDir(shots).removeRecursively();
    QDir().mkpath(shots);

    DrivenApp host(QStringLiteral("host"), server.url(), QStringLiteral("PRT"), false, shots + "/host.log");
    DrivenApp guest(QStringLiteral("guest"), server.url(), QStringLiteral("ENG"), false, shots + "/guest.log");
    DrivenApp web(QStringLiteral("web"), server.url(), QStringLiteral("ENG"), true, shots + "/web.log");
    DrivenApp *apps[] = {&host, &guest, &web};
    const char *names[] = {"host", "guest", "web"};
    for (DrivenApp *a : apps) {
        ASSERT_TRUE(a->ready()) << "the app did not start";
    }
    int step = 0;
    auto shotAll = [&](const char *what) {
        for (int i = 0; i < 3; ++i) {
            apps[i]->ok(QStringLiteral("shot %1/%2_%3_%4.png")
                            .arg(shots)
                            .arg(step, 2, 10, QChar('0'))
                            .arg(QLatin1String(what), QLatin1String(names[i])));
        }
        ++step;
    };
    auto waitAll = [&](const QString &what) {
        for (DrivenApp *a : apps) {
            a->ok(QStringLiteral("wait ") + what);
        }
    };

    // Create and join.
    host.createRoom(QStringLiteral("Ana"), QStringLiteral("Festa"));
    guest.enterRoom(QStringLiteral("Bia"), QStringLiteral("festa"));
    web.enterRoom({}, QStringLiteral("festa"));
    waitAll(QStringLiteral("scene 2"));
    // The guest follows the host's language.
    guest.ok(QStringLiteral("wait text Escolha o jogo"));
    shotAll("joined");

    // Game and categories, mirrored.
    host.ok(QStringLiteral("call gameChooseButton_NHIEGame Press"));
    waitAll(QStringLiteral("scene 3"));
    host.ok(QStringLiteral("call categoryButton_friends ActivateCategory"));
    host.ok(QStringLiteral("frames 20"));
    shotAll("categories");
    host.ok(QStringLiteral("tap playControl"));
    waitAll(QStringLiteral("scene 4"));

    // Three cards, answered by both players.
    for (int card = 0; card < 3; ++card) {
        // Each device lets its card finish turning before anyone answers.
        for (DrivenApp *a : apps) {
            a->ok(QStringLiteral("frames 90"));
        }
        shotAll(card == 0 ? "card1" : card == 1 ? "card2" : "card3");
        guest.ok(QStringLiteral("wait enabled answerHave"));
        guest.ok(QStringLiteral("tap answerHave"));
        host.ok(QStringLiteral("wait enabled answerNever"));
        host.ok(QStringLiteral("tap answerNever"));
        host.ok(QStringLiteral("wait enabled onlineNextCardButton"));
        waitAll(QStringLiteral("text Ana"));
        shotAll(card == 0 ? "answered1" : card == 1 ? "answered2" : "answered3");
        host.ok(QStringLiteral("tap onlineNextCardButton"));
    }
    // The web guest takes no touch: its answer buttons do nothing.
    EXPECT_FALSE(web.send(QStringLiteral("tap answerHave")).value(QStringLiteral("ok")).toBool());

    // Leave: the guest goes home; the host's leaving asks the web guest.
    guest.ok(QStringLiteral("back"));
    guest.ok(QStringLiteral("wait name dialogOption2"));
    guest.ok(QStringLiteral("frames 90")); // the dialog's buttons unlock
    guest.ok(QStringLiteral("tap dialogOption2"));
    guest.ok(QStringLiteral("wait scene 0"));
    host.ok(QStringLiteral("back"));
    host.ok(QStringLiteral("wait name dialogOption2"));
    host.ok(QStringLiteral("frames 90")); // the dialog's buttons unlock
    host.ok(QStringLiteral("tap dialogOption2"));
    host.ok(QStringLiteral("wait scene 0"));
    web.ok(QStringLiteral("wait name dialogOption1"));
    shotAll("left");

    for (DrivenApp *a : apps) {
        a->send(QStringLiteral("quit"));
        EXPECT_TRUE(a->process().waitForFinished(5000));
    }
    EXPECT_GE(QDir(shots).entryList({QStringLiteral("*.png")}).size(), 27);
}

} // namespace
