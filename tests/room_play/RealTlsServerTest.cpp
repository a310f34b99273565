// The entry screen over a roomserver that speaks only wss://, with a
// certificate from a test CA: which CA setting the device goes by (the
// command line's, then GAME_ROOM_CA, then the stored "ROOM_SERVER_CA"), and
// what the player is told when the device does not trust the server.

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

TEST_F(RealTlsServer, AConnectionThatCannotBeMadeSafelyIsExplainedInADialog)
{
    // A CA file with markup in its name: the reason quotes the path, and the
    // dialog must show it as the characters they are.
    const QString emptyCa = pki.path(QStringLiteral("<i>empty.pem"));
    ASSERT_TRUE(pki.write(QStringLiteral("<i>empty.pem"), QByteArray()));
    const QString tls = QStringLiteral("wss://localhost:%1/").arg(server.port());
    struct Case {
        const char *label;
        const char *language;
        QString url;
        QString ca;
        const char *textId; // null: no dialog, back to the inputs only
        const char *reason; // part of the reason the dialog must show
    };
    const Case cases[] = {
        {"not trusted, English", "ENG", tls, QString(), "CONNECTION_CERTIFICATE_REFUSED", "certificate was refused: "},
        {"not trusted, Portuguese", "PRT", tls, QString(), "CONNECTION_CERTIFICATE_REFUSED",
         "certificate was refused: "},
        {"another CA", "ENG", tls, pki.path(QStringLiteral("other.pem")), "CONNECTION_CERTIFICATE_REFUSED",
         "certificate was refused: "},
        {"a CA file without a certificate, Portuguese", "PRT", tls, emptyCa, "CONNECTION_TLS_UNAVAILABLE",
         "&lt;i&gt;empty.pem holds no PEM certificate"},
        {"nobody listening: no dialog", "ENG", QStringLiteral("ws://127.0.0.1:1/"), QString(), nullptr, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice d(QStringLiteral("tlsdialog%1").arg(n), 750 + n);
        ++n;
        LanguagesMng::of(d.device()).ChangeLanguage(QString::fromLatin1(c.language));
        ASSERT_EQ(LanguagesMng::of(d.device()).loadedLanguage(), QString::fromLatin1(c.language));
        RoomConnection &conn = RoomConnection::of(d.device());
        conn.setServerUrlOverride(c.url);
        conn.setAppIdOverride(QStringLiteral("test-app"));
        conn.setServerCaOverride(c.ca);
        ASSERT_TRUE(d.loadScene(1));
        d->step();
        auto *screen = d.find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
        ASSERT_TRUE(screen);
        screen->SetPlayerName(QStringLiteral("Ana"));
        screen->SetRoomName(QStringLiteral("segura%1").arg(n));
        screen->CreateRoom();
        const QString logged = QStringLiteral("Disconnected: ");
        ASSERT_TRUE(until(d, [&] {
            return conn.inRoom() || RoomPlayFixture::dialogOn(d) ||
                   d->log().containsPrefix(engine::LogLevel::Info, logged);
        }));
        // A few frames more: a dialog would be open by now.
        for (int i = 0; i < 6; ++i) {
            d->step();
        }
        EXPECT_FALSE(conn.inRoom());
        EXPECT_TRUE(screen->mainScreenShown());
        EXPECT_FALSE(screen->connectionScreenShown());
        Dialog *dialog = RoomPlayFixture::dialogOn(d);
        if (!c.textId) {
            EXPECT_FALSE(dialog);
            continue;
        }
        ASSERT_TRUE(dialog);
        const QString intro = RoomPlayFixture::text(d, c.textId);
        ASSERT_FALSE(intro.isEmpty());
        ASSERT_NE(intro, QString::fromLatin1(c.textId)) << "the text is in the table";
        const QString shown = dialog->message();
        EXPECT_TRUE(shown.startsWith(intro + QStringLiteral("<br><br>"))) << shown.toStdString();
        const QString reason = shown.mid(intro.size() + 8);
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << shown.toStdString();
        EXPECT_GT(reason.size(), QString::fromLatin1(c.reason).size() + 60) << "the reasons themselves are shown";
        EXPECT_FALSE(reason.contains(QLatin1Char('<'))) << "no markup from the reason";
        // The button closes the dialog; the inputs stay for another try.
        for (int i = 0; i < 120 && dialog->locked(); ++i) {
            d->step();
        }
        QPointer<Dialog> open = dialog;
        open->PressOption(1);
        for (int i = 0; i < 120 && open; ++i) {
            d->step();
        }
        EXPECT_FALSE(RoomPlayFixture::dialogOn(d));
        EXPECT_TRUE(screen->mainScreenShown());
    }
}

} // namespace
} // namespace room_play_test
