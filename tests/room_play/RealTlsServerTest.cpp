// The entry screen over a roomserver that speaks only wss://, with a
// certificate from a test CA: which CA setting the device goes by (the
// command line's, then GAME_ROOM_CA, then the stored "ROOM_SERVER_CA"), and
// what the player is told when the device does not trust the server.

#include "RoomPlayFixture.h"

#include "ChatGPT/AiService.h"
#include "FakeChatServer.h"
#include "Settings/SettingsSave.h"
#include "Stickers/StickerStore.h"
#include "engine/core/DeviceTls.h"
#include "engine/services/RemoteValues.h"
#include "engine/services/ServicesClient.h"
#include "tests/room/ClientHarness.h"
#include "tests/room/TestPki.h"

#include <QFile>
#include <QTemporaryDir>

namespace room_play_test {
namespace {

// Creates two certificate authorities and a server certificate signed by "good", then starts a
// real server process that speaks TLS with it, afresh for each test. The tests run tables of
// cases, each on a new TestDevice, and step that device's frames until an outcome is seen. The
// first two go through the entry screen and read the result from the room connection, the log and
// the dialog. The last starts a second server with more services and compares what several clients
// of one device report. GAME_ROOM_CA belongs to the whole process, so it has to be set or cleared
// for each case that depends on it.
class RealTlsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }

    void SetUp() override
    {
        // Both authorities are real, so a device given "other" holds a well-formed certificate
        // that simply did not sign the server's.
        ASSERT_TRUE(pki.makeCa("good"));
        ASSERT_TRUE(pki.makeCa("other"));
        // The names listed here have to cover the host in the URLs used below. The tests connect
        // to localhost, and without that entry the host name check would fail even with the right
        // CA.
        ASSERT_TRUE(pki.makeServer("server", "good", "DNS:localhost,IP:127.0.0.1"));
        ASSERT_TRUE(server.start({"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key")}));
    }
    // Also runs when an ASSERT ends a test early, so a CA path from one test cannot decide the
    // trust of the next.
    void TearDown() override { qunsetenv("GAME_ROOM_CA"); }

    bool until(TestDevice &d, const std::function<bool()> &condition, int ms = 5000)
    {
        // The condition is looked at after each frame, so it sees what that frame has just done. A
        // condition that never holds ends in false after ms milliseconds, which is why callers
        // wrap this in ASSERT_TRUE.
        return testing_support::pumpUntil(
            [&] {
                d.device().step();
                return condition();
            },
            ms);
    }

    roomtest::TestPki pki;
    // Members are destroyed in reverse order, so the server object goes before the PKI whose files
    // it was started with.
    roomtest::ServerProcess server;
};

TEST_F(RealTlsServer, TheCaSettingInForceDecidesWhetherTheScreenEntersTheRoom)
{
    struct Case {
        const char *label;
        // These three name a CA without its ".pem" ending, one for each place the setting can come
        // from. An empty string means that place gives nothing.
        const char *override;
        const char *env;
        const char *stored;
        bool enters;
    };
    // In each case with several sources the lower ones disagree with the winner, or with the
    // outcome expected. In the fourth row "other" must win although both lower sources hold the CA
    // that would let the device in.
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
        // An empty name becomes an empty path and not the path of a file called ".pem", so "not
        // set" stays distinct from "set to a file".
        auto ca = [&](const char *name) { return *name ? pki.path(QString::fromLatin1(name) + ".pem") : QString(); };
        RoomConnection &conn = RoomConnection::of(d.device());
        conn.setServerUrlOverride(QStringLiteral("wss://localhost:%1/").arg(server.port()));
        conn.setAppIdOverride(QStringLiteral("test-app"));
        conn.setServerCaOverride(ca(c.override));
        // The variable outlives the device. The fourth case leaves it at good.pem, so without the
        // unset the fifth would find a usable CA and enter the room.
        if (*c.env) {
            qputenv("GAME_ROOM_CA", ca(c.env).toLocal8Bit());
        } else {
            qunsetenv("GAME_ROOM_CA");
        }
        d->store().setString(QStringLiteral("ROOM_SERVER_CA"), ca(c.stored));
        // Works out the precedence on its own: the first name that is not empty wins. For "",
        // "good", "other" that is good.pem; for "good", "other", "" it is good.pem again, this
        // time from the command line.
        const std::string expected = ca(*c.override ? c.override : *c.env ? c.env : c.stored).toStdString();
        // Checks the chosen path before anything connects, so a wrong choice shows up apart from a
        // TLS failure.
        EXPECT_EQ(conn.connectSettings(QStringLiteral("1")).caFile, expected);

        ASSERT_TRUE(d.loadScene(1));
        d->step();
        auto *screen = d.find<EnterMultiplayerScreen>(QStringLiteral("enterMultiplayerScreen"));
        ASSERT_TRUE(screen);
        screen->SetPlayerName(QStringLiteral("Ana"));
        // n has already moved on, so device tls0 makes room sala1. The cases share one server, and
        // a room name of its own keeps each from meeting a room made earlier.
        screen->SetRoomName(QStringLiteral("sala%1").arg(n));
        screen->CreateRoom();
        // The prefix names the cause, so a disconnect for some other reason does not end the wait
        // or count as a refusal.
        const QString refused = QStringLiteral("Disconnected: The room server's certificate was refused: ");
        // Waits for either outcome, so a case that goes the wrong way fails at once in the checks
        // below and does not run into the deadline.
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
    // The file exists and is empty, so loading it fails on its content and not on a missing path.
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
        // The dialog's text is compared with this language's table further down, so the language
        // has to be loaded before the screen is.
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
        // Shorter than the prefix in the test above, because the cases here end for different
        // reasons: a refused certificate, an unusable CA file and a port where nobody answers.
        const QString logged = QStringLiteral("Disconnected: ");
        ASSERT_TRUE(until(d, [&] {
            return conn.inRoom() || RoomPlayFixture::dialogOn(d) ||
                   d->log().containsPrefix(engine::LogLevel::Info, logged);
        }));
        // A few frames more: a dialog would be open by now.
        for (int i = 0; i < 6; ++i) {
            d->step();
        }
        // These hold for each case, with or without a dialog: the player is back at the inputs and
        // not left on the connection screen.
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
        // The checks on the intro come first because an empty text would reduce the startsWith
        // below to a test for the line breaks alone.
        ASSERT_FALSE(intro.isEmpty());
        ASSERT_NE(intro, QString::fromLatin1(c.textId)) << "the text is in the table";
        const QString shown = dialog->message();
        EXPECT_TRUE(shown.startsWith(intro + QStringLiteral("<br><br>"))) << shown.toStdString();
        // 8 is the length of "<br><br>", so what remains is the reason without the intro and the
        // dialog's own markup.
        const QString reason = shown.mid(intro.size() + 8);
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << shown.toStdString();
        // The fragment alone is not enough. "certificate was refused: " has 25 characters, so the
        // reason must be longer than 85, which leaves room for the details after it.
        EXPECT_GT(reason.size(), QString::fromLatin1(c.reason).size() + 60) << "the reasons themselves are shown";
        // The breaks the dialog adds were cut off above, so a "<" found here could only have come
        // from the reason unescaped.
        EXPECT_FALSE(reason.contains(QLatin1Char('<'))) << "no markup from the reason";
        // The button closes the dialog; the inputs stay for another try.
        for (int i = 0; i < 120 && dialog->locked(); ++i) {
            d->step();
        }
        // The dialog may be destroyed while it closes. QPointer then turns null, which ends the
        // loop below; a plain pointer would dangle. The limit of 120 frames keeps a dialog that
        // stays open from hanging the test.
        QPointer<Dialog> open = dialog;
        open->PressOption(1);
        for (int i = 0; i < 120 && open; ++i) {
            d->step();
        }
        EXPECT_FALSE(RoomPlayFixture::dialogOn(d));
        EXPECT_TRUE(screen->mainScreenShown());
    }
}

// The device's other TLS clients go by the same CA setting as its room
// connection: a sticker, the remote config and an AI call (through the room
// server's relay to a stand-in upstream) over https from a room server whose
// certificate comes from a test CA.
TEST_F(RealTlsServer, StickersServicesAndTheAiRelayTrustTheSameCaAsTheRoomConnection)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(QDir().mkpath(files.filePath(QStringLiteral("stickers/fire"))));
    QFile gif(QStringLiteral(GAME_SOURCE_DIR "/resources/packaged/Stickers/fire/lit.gif"));
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    const QByteArray sticker = gif.readAll();
    ASSERT_FALSE(sticker.isEmpty());
    QFile copy(files.filePath(QStringLiteral("stickers/fire/lit.gif")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(sticker);
    // Closing writes out what is still buffered, so the server process started below reads whole
    // files. The config and the key file are closed for the same reason.
    copy.close();
    QFile config(files.filePath(QStringLiteral("remote-config.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // 7 differs from the default of 1 passed to getInt below, so the result tells a fetched value
    // from the fallback.
    config.write(R"({"MULTIPLAYER_COMPATIBILITY_VERSION": 7})");
    config.close();
    ASSERT_TRUE(pki.write(QStringLiteral("nothing.pem"), "not a certificate\n"));
    FakeChatServer upstream;
    ASSERT_TRUE(upstream.listen());
    QFile relayKey(files.filePath(QStringLiteral("relay.key")));
    ASSERT_TRUE(relayKey.open(QIODevice::WriteOnly));
    relayKey.write("sk-relay-test-key\n");
    relayKey.close();

    // A second process beside the fixture's, with the same certificate, because the sticker files,
    // the services and the relay are switched on by its arguments.
    roomtest::ServerProcess https;
    ASSERT_TRUE(https.start({"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key"), "--static",
                             "/stickers=" + files.filePath(QStringLiteral("stickers")), "--services-db",
                             files.filePath(QStringLiteral("services.db")), "--remote-config", config.fileName(),
                             "--ai-relay", upstream.baseUrl(), "--ai-relay-key-file", relayKey.fileName()}));
    const QString base = QStringLiteral("https://localhost:%1").arg(https.port());

    struct Case {
        const char *label;
        const char *ca;     // file name in the test PKI, or empty
        const char *reason; // part of the failure; null: both fetches work
        bool sends;         // whether a request goes out at all
    };
    const Case cases[] = {
        {"the server's CA", "good.pem", nullptr, true},
        {"no extra CA", "", "certificate", true},
        {"another CA", "other.pem", "certificate", true},
        {"a CA file without a certificate", "nothing.pem", "holds no PEM certificate", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDevice d(QStringLiteral("tlsclients%1").arg(n), 780 + n);
        ++n;
        engine::DeviceTls &tls = engine::DeviceTls::of(d.device());
        // Set on the device's shared TLS object and not on a single client, and before any of them
        // is used: the end of the loop expects one trust, built once.
        tls.setCaOverride(*c.ca ? pki.path(QString::fromLatin1(c.ca)) : QString());

        SettingsSave::of(d.device()).setUseOnlineStickers(true);
        StickerStore &stickers = d->service<StickerStore>();
        stickers.setBaseUrl(QUrl(base + QStringLiteral("/stickers/")));
        // Stays empty until the callback has run, which keeps "no answer yet" apart from a failed
        // result.
        std::optional<StickerStore::Result> got;
        stickers.fetch(QStringLiteral("fire/lit.gif"), [&](const StickerStore::Result &r) { got = r; });

        auto &services = d->service<engine::services::ServicesClient>();
        services.setBaseUrl(QUrl(base));
        std::optional<bool> fetched;
        auto &remote = d->service<engine::services::RemoteValues>();
        remote.fetch([&](bool ok) { fetched = ok; });

        AiService &ai = d->service<AiService>();
        engine::ai::AiSettings aiSettings = ai.settings();
        // Points at the room server and not at the upstream, so a request counted by the upstream
        // must have come through the relay.
        aiSettings.baseUrl = QUrl(base + QStringLiteral("/v1"));
        aiSettings.requestTimeoutMs = 5000;
        ai.setSettings(aiSettings);
        std::unique_ptr<engine::ai::ChatCompletionClient> chat = ai.makeClient();
        engine::ai::ChatRequest question;
        question.model = QStringLiteral("gpt-3.5-turbo");
        question.maxTokens = 200;
        question.messages = {{engine::ai::ChatMessage::Role::System, QStringLiteral("Crie cartas sobre praia")}};
        // The upstream serves all the cases and its count keeps growing. The first case leaves it
        // at 1, so the later ones must show 1 - 1 = 0.
        const int upstreamBefore = upstream.requestCount();
        std::optional<engine::ai::ChatResult> answer;
        chat->send(question, {1, 10, 10, 0}, [&](const engine::ai::ChatResult &r) { answer = r; });

        // Asks whether each result has arrived, not whether it is good: fetched holding false
        // counts as done. The 8000 ms are longer than the AI request's own 5000 ms timeout.
        ASSERT_TRUE(until(
            d, [&] { return got && fetched && answer; }, 8000));
        EXPECT_EQ(upstream.requestCount() - upstreamBefore, c.reason ? 0 : 1);
        // A refused certificate is found out only after a request has started, so it counts as 1.
        // A CA file that holds no certificate stops the fetch before that, which gives 0.
        EXPECT_EQ(stickers.requestsStarted(), c.sends ? 1 : 0);
        // With the right CA this is 1 + 1 = 2. With another CA the sign-in fails and the config is
        // not asked for, so 1. With an unusable file it is 0.
        EXPECT_EQ(services.requestsSent(), c.sends ? 1 + (c.reason ? 0 : 1) : 0) << "sign-in, then the config";
        if (!c.reason) {
            EXPECT_TRUE(got->ok()) << got->error.toStdString();
            EXPECT_EQ(got->bytes, sticker);
            EXPECT_TRUE(*fetched);
            EXPECT_EQ(remote.getInt(QStringLiteral("MULTIPLAYER_COMPATIBILITY_VERSION"), 1), 7);
            EXPECT_TRUE(answer->ok()) << engine::ai::describe(answer->error) << " " << answer->detail.toStdString();
        } else {
            EXPECT_FALSE(got->ok());
            EXPECT_TRUE(got->bytes.isEmpty());
            EXPECT_TRUE(got->error.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
                << got->error.toStdString();
            EXPECT_FALSE(*fetched);
            EXPECT_EQ(remote.getInt(QStringLiteral("MULTIPLAYER_COMPATIBILITY_VERSION"), 1), 1);
            bool logged = false;
            for (const QString &line : d->log().texts(engine::LogLevel::Info)) {
                logged = logged || (line.startsWith(QStringLiteral("Services: sign-in failed: ")) &&
                                    line.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive));
            }
            EXPECT_TRUE(logged) << "the services say why";
            EXPECT_FALSE(answer->ok());
            EXPECT_TRUE(answer->detail.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
                << answer->detail.toStdString();
        }
        // The room connection goes by the very same trust, built once.
        EXPECT_EQ(RoomConnection::of(d.device()).connectSettings(QStringLiteral("1")).trust, tls.trust());
        // Holds for the unusable CA file too: the failed load is kept, not repeated for each
        // client that asks.
        EXPECT_EQ(tls.builds(), 1);
    }
}

} // namespace
} // namespace room_play_test
