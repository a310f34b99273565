// The room service over TLS: the real roomserver with a certificate made by
// a test CA, the game's client verifying it, reloads on SIGHUP while a room
// plays, and what a wrong certificate, a plain client or a silent handshake
// get.

#include "ClientHarness.h"
#include "TestPki.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <csignal>

namespace roomtest {
namespace {

// One httpsGet() result. The status stays 0 when no HTTP response came, because an unset Qt
// attribute converts to 0; a refused handshake therefore shows as text in error, which is empty
// when Qt reports NoError.
struct HttpAnswer {
    int status = 0;
    std::string body;
    std::string error;
};

// Fixture whose server reads fixed names, server.pem and server.key. A test changes certificates
// by installing other files under those names, then restarting the server or sending it SIGHUP
// through reload().
class RoomTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtApp();
        // A fatal failure in SetUp makes gtest skip the test body, so a machine without TLS gets
        // this message instead of a row of failed connections.
        ASSERT_TRUE(QSslSocket::supportsSsl()) << "Qt has no TLS backend (libqt6network6's OpenSSL plugin)";
        ASSERT_TRUE(pki.makeCa("ca1"));
        ASSERT_TRUE(pki.makeServer("leaf1", "ca1", "DNS:localhost,IP:127.0.0.1"));
        // Installing copies, so leaf1.pem and leaf1.key remain under their own names and a later
        // test can put the old key back beside a new certificate.
        ASSERT_TRUE(pki.install("leaf1.pem", "server.pem"));
        ASSERT_TRUE(pki.install("leaf1.key", "server.key"));
    }

    // Has to run before port(), wss(), device() and the other helpers that go through world, which
    // is null until then. Options in extra follow the TLS ones on the command line.
    bool startServer(QStringList extra = {})
    {
        world = std::make_unique<World>(
            EnvKind::Server,
            QStringList{"--tls-cert", pki.path("server.pem"), "--tls-key", pki.path("server.key")} + extra);
        return world->ready();
    }

    std::string port() const { return std::to_string(world->server().port()); }

    // host "localhost" or "127.0.0.1"; ca: the test CA trusted besides the
    // system's ("": none).
    ConnectSettings wss(const std::string &ca, const std::string &host = "localhost") const
    {
        ConnectSettings s = world->settings();
        s.serverUrl = "wss://" + host + ":" + port() + "/";
        // A CA is named without its suffix: "ca1" becomes the full path of ca1.pem in the PKI
        // folder.
        s.caFile = ca.empty() ? std::string() : pki.file(QString::fromStdString(ca) + ".pem");
        return s;
    }

    // A device whose disconnect message is kept as well.
    Device &device(const std::string &nickname)
    {
        Device &d = world->device(nickname);
        // This handler has to log the event itself, as attempt() and the tests look for
        // "disconnected:CAUSE" in the device's log. A later disconnect overwrites the message kept
        // for that device.
        d.client->callbacks.disconnected = [&d, this](DisconnectCause cause, const std::string &message) {
            d.log(std::string("disconnected:") + causeName(cause));
            lastMessage[&d] = message;
        };
        return d;
    }

    // Connects and waits for the outcome: "connected" or "disconnected:CAUSE".
    std::string attempt(Device &d, const ConnectSettings &s)
    {
        d.client->connect(s);
        // Either outcome ends the wait. Callers pass a device that has not connected before, so
        // the outcome found in its log belongs to this attempt.
        world->waitFor([&] { return d.saw("connected") || d.count("disconnected") > 0; }, 8000);
        if (d.saw("connected")) {
            return "connected";
        }
        // Only the first disconnect is reported; "nothing" means that neither outcome came within
        // the 8 seconds.
        const auto gone = d.matching("disconnected");
        return gone.empty() ? "nothing" : gone.front();
    }

    // Puts d into the room "sala". One device has to enter with create set before others join, and
    // a connection that is refused returns false without trying the room.
    bool enter(Device &d, const ConnectSettings &s, bool create)
    {
        if (attempt(d, s) != "connected") {
            return false;
        }
        create ? d.client->createRoom("sala") : d.client->joinRoom("sala");
        return world->waitFor([&] { return d.client->inRoom(); });
    }

    HttpAnswer httpsGet(const std::string &path, const std::string &ca)
    {
        QNetworkRequest request(QUrl(QString::fromStdString("https://localhost:" + port() + path)));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the list of trusted CAs, so only the named one counts here. A request with
        // "ca1" must fail once the server presents a certificate from ca2.
        tls.setCaCertificates(QSslCertificate::fromPath(pki.path(QString::fromStdString(ca) + ".pem")));
        request.setSslConfiguration(tls);
        // A manager of its own: no connection or TLS session kept from an
        // earlier request.
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(request);
        world->waitFor([&] { return reply->isFinished(); });
        HttpAnswer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll().toStdString();
        // Qt's errorString() has a text even when nothing failed, so success is mapped to an empty
        // string by hand.
        a.error = reply->error() == QNetworkReply::NoError ? "" : reply->errorString().toStdString();
        reply->deleteLater();
        return a;
    }

    std::uint64_t metric(const std::string &name, const std::string &ca)
    {
        const std::string body = httpsGet("/metrics", ca).body;
        // The newline before and the space after the name make this match a whole name at the
        // start of a line, not a comment line or a longer name. Those two characters are the 2
        // added below: for "\nroomserver_tls_reloads_total 1" the number is read from the "1".
        const auto at = body.find("\n" + name + " ");
        EXPECT_NE(at, std::string::npos) << name << " not in /metrics";
        return at == std::string::npos ? 0 : std::stoull(body.substr(at + name.size() + 2));
    }

    // SIGHUP, then waits for the server's log line about it.
    std::string reload(const std::string &expect)
    {
        ::kill(static_cast<pid_t>(world->server().pid()), SIGHUP);
        // Output is gathered across polls, so an expected text that arrives in two pieces is still
        // found. Nothing is asserted here: the callers check the returned log, which holds the
        // details of the reload too.
        std::string log;
        world->waitFor([&] {
            log += world->server().takeStandardError().toStdString();
            return log.find(expect) != std::string::npos;
        });
        return log;
    }

    // Declared before world and so destroyed after it: the certificate folder outlives the server
    // that reads from it.
    TestPki pki;
    std::unique_ptr<World> world;
    std::map<Device *, std::string> lastMessage;
};

TEST_F(RoomTls, AClientTrustingTheTestCaPlaysARoomOverWssAndHealthAnswersOverHttps)
{
    ASSERT_TRUE(startServer());
    // Both names the certificate carries.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        Device &ana = device("Ana" + host);
        Device &bia = device("Bia" + host);
        ASSERT_TRUE(enter(ana, wss("ca1", host), true));
        ASSERT_TRUE(enter(bia, wss("ca1", host), false));
        // Bia is actor 2 as the second to enter, and Ana, who created the room, is the actor 1 in
        // "from1" below.
        ASSERT_TRUE(world->waitFor([&] { return ana.saw("entered:2:Bia" + host); }));
        ASSERT_TRUE(ana.client->call(1, "Hello", Target::Others, {Value{std::string("over tls")}}));
        ASSERT_TRUE(world->waitFor([&] { return bia.saw("call:Hello:from1:over tls"); }));
        ana.client->leaveRoom();
        bia.client->leaveRoom();
        // The next round creates "sala" again, so both have to be out of it first.
        world->waitFor([&] { return !ana.client->inRoom() && !bia.client->inRoom(); });
    }

    const HttpAnswer health = httpsGet("/health", "ca1");
    EXPECT_EQ(health.error, "");
    EXPECT_EQ(health.status, 200);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(health.body.rfind("ok\n", 0), 0u) << health.body;
    EXPECT_NE(health.body.find("tls subject CN = leaf1, issuer CN = ca1 test CA"), std::string::npos) << health.body;
}

TEST_F(RoomTls, CertificatesTheClientMustNotTrustEndTheAttemptWithTheirCause)
{
    // Signed by the same CA as leaf1, so that the host name is the only thing left for the client
    // to refuse.
    ASSERT_TRUE(pki.makeServer("elsewhere", "ca1", "DNS:rooms.example.org"));
    ASSERT_TRUE(pki.makeCa("other"));
    ASSERT_TRUE(pki.write("empty.pem", "no certificate here\n"));
    ASSERT_TRUE(startServer());

    struct Case {
        const char *label;
        std::string ca;
        std::string host;
        std::string outcome;
        std::string messagePart;
    };
    // The last row expects ConnectFailed and not CertificateRejected: its message is about the
    // client's own CA file, not about what the server presented.
    const Case cases[] = {
        {"no extra CA", "", "localhost", "disconnected:CertificateRejected",
         "The room server's certificate was refused"},
        {"another CA", "other", "localhost", "disconnected:CertificateRejected",
         "The room server's certificate was refused"},
        {"a CA file with no certificate", "empty", "localhost", "disconnected:ConnectFailed",
         "holds no PEM certificate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Device &d = device(c.label);
        ConnectSettings s = wss(c.ca, c.host);
        if (c.ca == "empty") {
            s.caFile = pki.file("empty.pem");
        }
        EXPECT_EQ(attempt(d, s), c.outcome);
        EXPECT_NE(lastMessage[&d].find(c.messagePart), std::string::npos) << lastMessage[&d];
        EXPECT_FALSE(d.client->isConnected());
    }

    // A certificate for another name, from the trusted CA.
    world.reset();
    // The first server is gone before its files change, and the next one loads the new pair at
    // startup, so no SIGHUP is involved.
    ASSERT_TRUE(pki.install("elsewhere.pem", "server.pem"));
    ASSERT_TRUE(pki.install("elsewhere.key", "server.key"));
    ASSERT_TRUE(startServer());
    Device &d = device("misnamed");
    EXPECT_EQ(attempt(d, wss("ca1")), "disconnected:CertificateRejected");
    EXPECT_NE(lastMessage[&d].find("host name did not match"), std::string::npos) << lastMessage[&d];
}

TEST_F(RoomTls, AReloadServesTheNewCertificateToNewConnectionsWhileTheRoomPlaysOn)
{
    ASSERT_TRUE(startServer());
    Device &ana = device("Ana");
    Device &bia = device("Bia");
    ASSERT_TRUE(enter(ana, wss("ca1"), true));
    ASSERT_TRUE(enter(bia, wss("ca1"), false));
    ASSERT_TRUE(world->waitFor([&] { return ana.saw("entered:2:Bia"); }));

    // Runs on across the play() calls, which send 1 to 25, 26 to 50 and 51 to 60. Any loss, repeat
    // or swap around the reload thus shows in the received list.
    int sent = 0;
    auto play = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // A failed ASSERT only leaves this lambda; the test itself goes on and then fails on
            // the missing numbers.
            ASSERT_TRUE(ana.client->call(1, "Tick", Target::Others, {Value{std::int32_t{++sent}}}));
        }
    };
    auto received = [](const Device &d) {
        std::vector<std::string> out;
        for (const auto &e : d.matching("call:Tick:from1:")) {
            out.push_back(e.substr(std::string("call:Tick:from1:").size()));
        }
        return out;
    };
    // Both ends are included: expected(51, 60) holds ten strings, in the form received() returns.
    auto expected = [](int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) {
            out.push_back(std::to_string(i));
        }
        return out;
    };

    play(25);
    // A new CA and certificate, swapped in while those calls are on their way.
    ASSERT_TRUE(pki.makeCa("ca2"));
    ASSERT_TRUE(pki.makeServer("leaf2", "ca2", "DNS:localhost,IP:127.0.0.1"));
    // Between these two installs the certificate and key do not match, so the signal is sent only
    // once both are in place.
    ASSERT_TRUE(pki.install("leaf2.pem", "server.pem"));
    ASSERT_TRUE(pki.install("leaf2.key", "server.key"));
    const std::string log = reload("TLS certificate reloaded");
    EXPECT_NE(log.find("CN = leaf2"), std::string::npos) << log;
    play(25);
    ASSERT_TRUE(world->waitFor([&] { return received(bia).size() >= 50; }));
    world->settle();
    EXPECT_EQ(received(bia), expected(1, 50));

    // New connections get the new certificate: trusted through the new CA
    // only, and /health names it.
    Device &caio = device("Caio");
    EXPECT_TRUE(enter(caio, wss("ca2"), false));
    Device &late = device("Late");
    // Late trusts only the old CA beside the system's, so its refusal shows that leaf1 is no
    // longer served to new connections.
    EXPECT_EQ(attempt(late, wss("ca1")), "disconnected:CertificateRejected");
    EXPECT_NE(httpsGet("/health", "ca2").body.find("tls subject CN = leaf2"), std::string::npos);
    EXPECT_NE(httpsGet("/health", "ca1").error, "");

    // Ana and Bia never reconnected: three WebSocket connections in all,
    // nothing resent.
    EXPECT_EQ(metric("roomserver_connections_total", "ca2"), 3u);
    EXPECT_EQ(metric("roomserver_frames_resent_total", "ca2"), 0u);
    EXPECT_EQ(metric("roomserver_tls_reloads_total", "ca2"), 1u);

    play(10);
    ASSERT_TRUE(world->waitFor([&] { return received(bia).size() >= 60 && received(caio).size() >= 10; }));
    world->settle();
    EXPECT_EQ(received(bia), expected(1, 60));
    // Caio joined after the first 50 calls and must get none of them, only the ten sent since.
    EXPECT_EQ(received(caio), expected(51, 60));
    EXPECT_FALSE(ana.saw("disconnected:ConnectionLost"));
    EXPECT_FALSE(bia.count("gap:"));
}

TEST_F(RoomTls, ABadReloadIsLoggedAndTheCertificateInUseStays)
{
    ASSERT_TRUE(pki.makeCa("ca2"));
    // Made now but not installed: the cases below copy it over the served files when they need it.
    ASSERT_TRUE(pki.makeServer("leaf2", "ca2", "DNS:localhost,IP:127.0.0.1"));
    ASSERT_TRUE(startServer());
    Device &ana = device("Ana");
    ASSERT_TRUE(enter(ana, wss("ca1"), true));

    struct Case {
        const char *label;
        std::function<bool()> breakFiles;
        std::string logPart;
    };
    // Each case starts from the files the one before it left broken. In the second, both files are
    // valid alone and only their pairing is wrong.
    const Case cases[] = {
        {"garbage certificate", [&] { return pki.write("server.pem", "-----BEGIN CERTIFICATE-----\nnope\n"); },
         "cannot load the TLS certificate chain"},
        {"key of another certificate",
         [&] { return pki.install("leaf2.pem", "server.pem") && pki.install("leaf1.key", "server.key"); },
         "does not belong to the certificate"},
        {"key file gone",
         [&] { return pki.install("leaf2.pem", "server.pem") && QFile::remove(pki.path("server.key")); },
         "cannot load the TLS private key"},
    };
    int failures = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.breakFiles());
        const std::string log = reload("TLS reload failed");
        EXPECT_NE(log.find("the previous certificate stays in use"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logPart), std::string::npos) << log;
        ++failures;
        // Still the first certificate, for new connections too.
        Device &d = device(std::string("after ") + c.label);
        // leaf2 comes from ca2, so a client trusting ca1 can connect only if leaf1 is still being
        // served.
        EXPECT_EQ(attempt(d, wss("ca1")), "connected");
        // The counter runs from the server's start, so the three cases expect 1, 2 and 3.
        EXPECT_EQ(metric("roomserver_tls_reload_failures_total", "ca1"), static_cast<std::uint64_t>(failures));
    }
    EXPECT_TRUE(ana.client->inRoom());
    EXPECT_EQ(ana.count("disconnected"), 0u);
}

TEST_F(RoomTls, APlainClientOnTheTlsPortFailsAtOnceAndTheServerCarriesOn)
{
    ASSERT_TRUE(startServer());
    Device &plain = device("Plain");
    ConnectSettings s = world->settings();
    s.serverUrl = "ws://127.0.0.1:" + port() + "/";
    // The plain WebSocket request reaches a port that expects a TLS handshake, so the connection
    // ends before any room protocol is spoken.
    EXPECT_EQ(attempt(plain, s), "disconnected:ConnectFailed");

    Device &ana = device("Ana");
    EXPECT_TRUE(enter(ana, wss("ca1"), true));
    EXPECT_EQ(httpsGet("/health", "ca1").status, 200);
    // A lower bound, since the test does not fix how many connections the plain client makes.
    EXPECT_GE(metric("roomserver_tls_handshake_failures_total", "ca1"), 1u);
}

TEST_F(RoomTls, AHandshakeThatDoesNotFinishIsCutAtTheTimeLimit)
{
    ASSERT_TRUE(startServer({"--message-timeout-ms", "300"}));
    // A TLS record header and nothing after it, and a connection that sends
    // nothing at all.
    for (const QByteArray &bytes : {QByteArray("\x16\x03\x01\x02\x00\x01", 6), QByteArray()}) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", static_cast<quint16>(world->server().port()));
        // Without this wait a connection that was never made would pass the check below, as such a
        // socket is unconnected too.
        ASSERT_TRUE(world->waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // The first round's array is given its length of 6 because it contains a zero byte; the
        // second round's is empty, so this write sends nothing.
        socket.write(bytes);
        EXPECT_TRUE(world->waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000))
            << "still open";
    }
    // At least one failure for each of the two rounds.
    EXPECT_GE(metric("roomserver_tls_handshake_failures_total", "ca1"), 2u);
}

} // namespace
} // namespace roomtest
