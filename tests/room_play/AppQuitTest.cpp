// Quitting the real app: it ends at once with code 0 however fresh its
// sounds are, and a room's last call still goes out on the way.

#include "tests/room/ClientHarness.h"
#include "tests/room_play/DrivenApp.h"
#include "tests/support/TestDevice.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using testing_support::DrivenApp;

// Each launch gets this long from its quit to its end.
constexpr int kExitDeadlineMs = 5000;

struct QuitCase {
    const char *name;
    // Written in one go after the app is ready: every sound and the quit
    // reach it before it has drawn another frame.
    const char *lines;
};

TEST(AppQuit, EndsPromptlyWithCodeZeroRightAfterSoundsStart)
{
    testing_support::TestApp::ensure();
    const QString logs = QStringLiteral(GAME_BUILD_DIR "/tests/artefacts/app_quit");
    QDir().mkpath(logs);
    const QuitCase cases[] = {
        {"click", "tap settingsControl\nquit\n"},
        {"every switch sound",
         "tap settingsControl\ntap vibrationToggle\ntap vibrationToggle\ntap configClose\nquit\n"},
        {"a screen change", "tap singlePlayerControl\nquit\n"},
        {"end of input", "tap settingsControl\ntap vibrationToggle\n"},
    };
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        for (const QuitCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            DrivenApp app(QStringLiteral("app"), {}, QStringLiteral("ENG"), false, logs + "/app.log");
            ASSERT_TRUE(app.ready()) << "the app did not start";
            app.write(QString::fromLatin1(c.lines));
            if (QByteArrayView(c.lines).endsWith("quit\n") == false) {
                app.process().closeWriteChannel();
            }
            ASSERT_TRUE(app.process().waitForFinished(kExitDeadlineMs)) << "the app did not end after its quit";
            EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.process().exitCode(), 0);
        }
    }
}

TEST(AppQuit, TheHostsLastCallReachesTheRoomWhenItQuitsRightAfter)
{
    testing_support::TestApp::ensure();
    roomtest::ServerProcess server;
    ASSERT_TRUE(server.start());
    const QString logs = QStringLiteral(GAME_BUILD_DIR "/tests/artefacts/app_quit");
    QDir().mkpath(logs);
    DrivenApp host(QStringLiteral("host"), server.url(), QStringLiteral("ENG"), false, logs + "/host.log");
    DrivenApp guest(QStringLiteral("guest"), server.url(), QStringLiteral("ENG"), false, logs + "/guest.log");
    for (DrivenApp *a : {&host, &guest}) {
        ASSERT_TRUE(a->ready()) << "the app did not start";
    }
    host.createRoom(QStringLiteral("Ana"), QStringLiteral("festa"));
    guest.enterRoom(QStringLiteral("Bia"), QStringLiteral("festa"));
    guest.ok(QStringLiteral("wait scene 2"));

    // The game choice is the host's last word: it quits before another frame.
    host.write(QStringLiteral("call gameChooseButton_NHIEGame Press\nquit\n"));
    ASSERT_TRUE(host.process().waitForFinished(kExitDeadlineMs)) << "the host did not end after its quit";
    EXPECT_EQ(host.process().exitCode(), 0);
    guest.ok(QStringLiteral("wait scene 3"));
    guest.send(QStringLiteral("quit"));
    EXPECT_TRUE(guest.process().waitForFinished(kExitDeadlineMs));
    EXPECT_EQ(guest.process().exitCode(), 0);
}

} // namespace
