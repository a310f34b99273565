// The entry screen over a roomserver that speaks only wss://, with a
// certificate from a test CA: which CA setting the device goes by (the
// command line's, then GAME_ROOM_CA, then the stored "ROOM_SERVER_CA"), and
// what the device logs when it does not trust the server.

#include "RoomPlayFixture.h"

#include "tests/room/ClientHarness.h"
#include "tests/room/TestPki.h"

namespace room_play_test {
namespace {

class RealTlsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }

    void SetUp() override
    {
        ASSERT_TRUE(pki.makeCa("good"));
        ASSERT_TRUE(pki.makeCa("other"));
        ASSERT_TRUE(pki.makeServer("server", "good", "DNS:localhost,IP:127.0.0.1"));
        ASSERT_TRUE(server.start({"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key")}));
    }
    void TearDown() override { qunsetenv("GAME_ROOM_CA"); }

    bool until(TestDevice &d, const std::function<bool()> &condition, int ms = 5000)
    {
        return testing_support::pumpUntil(
            [&] {
                d.device().step();
                return condition();
            },
            ms);
    }

    roomtest::TestPki pki;
    roomtest::ServerProcess server;
};

TEST_F(RealTlsServer, TheCaSettingInForceDecidesWhetherTheScreenEntersTheRoom)
{
    struct Case {
        const char *label;
        const char *override;
        const char *env;
        const char *stored;
        bool enters;
    };
    const Case cases[] = {
        {"stored setting", "", "", "good", true},
        {"environment over the stored setting", "", "good", "other", true},
        {"command line over the environment", "good", "other", "", true},
        {"command line over a good environment", "other", "good", "good", false},
        {"no CA: the system's authorities only", "", "", "", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice d(QStringLiteral("tls%1").arg(n), 700 + n);
        ++n;
        auto ca = [&](const char *name) { return *name ? pki.path(QString::fromLatin1(name) + ".pem") : QString(); };
        RoomConnection &conn = RoomConnection::of(d.device());
        conn.setServerUrlOverride(QStringLiteral("wss://localhost:%1/").arg(server.port()));
        conn.setAppIdOverride(QStringLiteral("test-app"));
        conn.setServerCaOverride(ca(c.override));
        if (*c.env) {
            qputenv("GAME_ROOM_CA", ca(c.env).toLocal8Bit());
        } else {
            qunsetenv("GAME_ROOM_CA");
        }
        d->store().setString(QStringLiteral("ROOM_SERVER_CA"), ca(c.stored));
        const std::string expected = ca(*c.override ? c.override : *c.env ? c.env : c.stored).toStdString();
        EXPECT_EQ(conn.connectSettings(QStringLiteral("1")).caFile, expected);

        ASSERT_TRUE(d.loadScene(1));
        d->step();
        auto *screen = d.find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
        ASSERT_TRUE(screen);
        screen->SetPlayerName(QStringLiteral("Ana"));
        screen->SetRoomName(QStringLiteral("sala%1").arg(n));
        screen->CreateRoom();
        const QString refused = QStringLiteral("Disconnected: The room server's certificate was refused: ");
        ASSERT_TRUE(
            until(d, [&] { return conn.inRoom() || d->log().containsPrefix(engine::LogLevel::Info, refused); }));
        EXPECT_EQ(conn.inRoom(), c.enters);
        EXPECT_EQ(d->log().containsPrefix(engine::LogLevel::Info, refused), !c.enters);
        if (conn.inRoom()) {
            conn.disconnect();
        }
    }
}

} // namespace
} // namespace room_play_test
