// Three roomservers sharing one Redis, all children of the test on loopback:
// rooms reachable through every server, names unique across them, a server
// killed without warning, Redis stopped and started again.

#include "ClientHarness.h"
#include "TestPki.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <signal.h>

#include <map>

namespace {

using namespace roomtest;

// Short enough that a test sees presence expire in about a second.
constexpr int kPresenceTtlMs = 900;

// Runs a redis-server as a child process. It can be killed and started again on the same socket
// path, which is how the tests take the directory away and bring it back.
class RedisProcess {
public:
    bool start(const QString &socketPath)
    {
        m_socket = socketPath;
        // A killed Redis leaves its socket file behind. Removing it first means that the file seen
        // in the wait below was made by this run.
        QFile::remove(socketPath);
        m_process.setProgram(REDIS_SERVER);
        // Port 0 turns TCP off, leaving only the Unix socket. With saving and the append-only file
        // both off, a restarted Redis comes up empty, so the servers must publish their rooms
        // again. Not daemonizing keeps it a child that kill can reach.
        m_process.setArguments({"--port", "0", "--unixsocket", socketPath, "--unixsocketperm", "700", "--save", "",
                                "--appendonly", "no", "--daemonize", "no"});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            ADD_FAILURE() << "redis-server did not start";
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            // Waits at most 20 ms at a time, so the socket file is looked for again even when
            // Redis prints nothing more.
            m_process.waitForReadyRead(20);
            m_out += m_process.readAll();
            if (m_out.contains("ready to accept connections") && QFile::exists(socketPath)) {
                return true;
            }
        }
        ADD_FAILURE() << "redis-server not ready: " << m_out.toStdString();
        return false;
    }
    void kill()
    {
        // This is SIGKILL on Unix: Redis gets no chance to say goodbye to its clients. Waiting for
        // the exit lets start reuse the same QProcess.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ~RedisProcess() { kill(); }

private:
    QProcess m_process;
    QString m_socket;
    // The collected output is searched for the ready line and printed when the start fails.
    QByteArray m_out;
};

struct HttpAnswer {
    // Stays 0 when the connection fails or no status line arrives, so it can never be mistaken for
    // a 200.
    int status = 0;
    std::string body;
};

// One GET, waited on with a deadline; over TLS trusting the CA file ca
// when one is given.
HttpAnswer httpGet(int port, const std::string &path, const QString &ca = {})
{
    // One socket type serves both cases: a QSslSocket opened with connectToHost stays unencrypted.
    QSslSocket socket;
    HttpAnswer answer;
    if (ca.isEmpty()) {
        socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
        if (!socket.waitForConnected(2000)) {
            return answer;
        }
    } else {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the default authorities, so the certificate is accepted only if it leads
        // to the given CA.
        tls.setCaCertificates(QSslCertificate::fromPath(ca));
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted("127.0.0.1", static_cast<quint16>(port));
        if (!socket.waitForEncrypted(3000)) {
            return answer;
        }
    }
    // Asking the server to close the connection gives the loop below its end, so no Content-Length
    // has to be parsed.
    socket.write(QByteArray::fromStdString("GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(50);
        all += socket.readAll();
    }
    // The loop can end on the state change with bytes still buffered; this picks them up.
    all += socket.readAll();
    const int space = all.indexOf(' ');
    // In "HTTP/1.1 200 OK" the first space is at index 8, so the three characters from index 9
    // give 200.
    answer.status = space > 0 ? all.mid(space + 1, 3).toInt() : 0;
    const int bodyAt = all.indexOf("\r\n\r\n");
    answer.body = bodyAt >= 0 ? all.mid(bodyAt + 4).toStdString() : std::string();
    return answer;
}

// Starts Redis and three servers for each test and offers helpers that work by server index 0 to
// 2. Clients are created with device, moved along by waitFor, and located with serverOf, which
// shows where a redirect has led them.
class Cluster : public ::testing::Test {
protected:
    // tls: every server speaks only wss:// and https://, with a certificate
    // from a test CA that the clients trust.
    explicit Cluster(bool tls = false) : m_tls(tls) {}

    void SetUp() override
    {
        qtApp();
        ASSERT_TRUE(m_dir.isValid());
        if (m_tls) {
            ASSERT_TRUE(m_pki.makeCa("ca"));
            ASSERT_TRUE(m_pki.makeServer("server", "ca", "DNS:localhost,IP:127.0.0.1"));
        }
        m_socket = m_dir.filePath("redis.sock");
        // Redis comes first, so the servers find the directory as soon as they start.
        ASSERT_TRUE(m_redis.start(m_socket));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(m_servers[i].start(serverArgs(i))) << "server " << i;
        }
        // A server that does not yet know the others could not place rooms on them or redirect to
        // them, so no test begins before all three see each other.
        ASSERT_TRUE(eachServerSees(3));
    }

    QStringList serverArgs(int i) const
    {
        // The ids s0 to s2 follow the index, which the conflict test relies on when it expects the
        // lower id to win. The short Redis timeout keeps a server from hanging long on a dead
        // directory.
        return QStringList{"--redis",
                           "unix:" + m_socket,
                           "--server-id",
                           QString("s%1").arg(i),
                           "--presence-ttl-ms",
                           QString::number(kPresenceTtlMs),
                           "--redis-timeout-ms",
                           "200",
                           "--redis-prefix",
                           "test:"} +
               (m_tls ? QStringList{"--tls-cert", m_pki.path("server.pem"), "--tls-key", m_pki.path("server.key")}
                      : QStringList{});
    }
    // The address clients use for a server (and the one it advertises).
    std::string url(int server) const
    {
        // serverOf compares this text with the client's current address, so it must match what the
        // server advertises, down to the trailing slash.
        return m_tls ? "wss://127.0.0.1:" + std::to_string(m_servers[server].port()) + "/" : m_servers[server].url();
    }
    QString caFile() const { return m_tls ? m_pki.path("ca.pem") : QString(); }

    // Every running server's /health: 200, and the directory's state.
    bool eachServerSees(int servers, int timeoutMs = 5000)
    {
        // For three servers the health text must contain "directory ok 3 servers".
        const std::string want = "directory ok " + std::to_string(servers) + " servers";
        return waitForServers(
            [&](int port) {
                const HttpAnswer h = httpGet(port, "/health", caFile());
                return h.status == 200 && h.body.find(want) != std::string::npos;
            },
            timeoutMs);
    }
    bool eachServerAlone(int timeoutMs = 5000)
    {
        return waitForServers(
            [&](int port) {
                const HttpAnswer h = httpGet(port, "/health", caFile());
                const HttpAnswer m = httpGet(port, "/metrics", caFile());
                // Losing the directory must not make a server unhealthy: the status stays 200
                // while both the text and the metric report the loss.
                return h.status == 200 && h.body.find("directory unavailable") != std::string::npos &&
                       m.body.find("roomserver_directory_up 0") != std::string::npos;
            },
            timeoutMs);
    }
    bool waitForServers(const std::function<bool(int)> &check, int timeoutMs)
    {
        return waitFor(
            [&] {
                for (auto &s : m_servers) {
                    // Stopped servers are skipped, so after a kill eachServerSees(2) asks only the
                    // two survivors. The first server that fails ends the pass, and waitFor tries
                    // again until the timeout.
                    if (s.running() && !check(s.port())) {
                        return false;
                    }
                }
                return true;
            },
            timeoutMs);
    }

    Device &device(const std::string &nickname)
    {
        const std::size_t index = m_devices.size();
        // The client needs its poster before the Device that owns the queue exists. An empty slot
        // is therefore reserved first, and the poster finds the Device by index when a task is
        // posted. The unique_ptr keeps returned references valid when the vector grows.
        m_devices.push_back(nullptr);
        auto poster = [this, index](engine::FrameQueue::Task task) { m_devices[index]->queue.post(std::move(task)); };
        m_devices[index] = std::make_unique<Device>(std::make_unique<WebSocketRoomClient>(poster));
        m_devices[index]->client->setNickname(nickname);
        return *m_devices[index];
    }

    ConnectSettings settings(int server) const
    {
        ConnectSettings s;
        s.serverUrl = url(server);
        s.caFile = caFile().toStdString();
        s.appId = "test-app";
        s.gameVersion = "1.0";
        return s;
    }

    bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000)
    {
        // Every device is pumped, not just the one being waited for, because a call between two
        // clients needs both sides to run.
        return pumpDevicesUntil(m_devices, pred, timeoutMs);
    }

    bool connect(Device &d, int server)
    {
        d.client->connect(settings(server));
        // This looks through the recorded events, so it is meant for a device's first connection;
        // an earlier one would satisfy it at once.
        return waitFor([&] { return d.saw("connected"); });
    }
    bool create(Device &d, int through, const std::string &room)
    {
        RoomOptions o;
        o.playerTtlMs = 1000;
        // The steps run in order and stop at the first failure: connected, request accepted, then
        // in the room. Since inRoom turns true only after the answer, a redirect is already over
        // when this returns.
        return connect(d, through) && d.client->createRoom(room, o) && waitFor([&] { return d.client->inRoom(); });
    }
    bool join(Device &d, int through, const std::string &room)
    {
        return connect(d, through) && d.client->joinRoom(room) && waitFor([&] { return d.client->inRoom(); });
    }
    // Which server a client's room is on.
    int serverOf(const Device &d) const
    {
        for (int i = 0; i < 3; ++i) {
            // After a redirect the client holds the address of the room's server, not the one it
            // first connected to.
            if (d.client->serverUrl() == url(i)) {
                return i;
            }
        }
        // Not an index: the address matched none of the three servers.
        return -1;
    }
    // One value from a server's /metrics; -1 when it is missing.
    long metric(int server, const std::string &name)
    {
        const std::string text = httpGet(m_servers[server].port(), "/metrics", caFile()).body;
        // The newline before and the space after match a whole name at the start of a line, so
        // neither a comment line nor a longer name is taken for it. Those two characters are the 2
        // added to reach the number.
        const auto at = text.find("\n" + name + " ");
        return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size() + 2));
    }
    void killServer(int i)
    {
        ::kill(static_cast<pid_t>(m_servers[i].pid()), SIGKILL);
        // SIGKILL leaves the server no time to withdraw from the directory, so its presence has to
        // expire. Waiting for the exit makes running() false before the next check.
        ASSERT_TRUE(m_servers[i].waitStopped());
    }

    bool m_tls = false;
    TestPki m_pki;
    QTemporaryDir m_dir;
    QString m_socket;
    RedisProcess m_redis;
    ServerProcess m_servers[3];
    // Declared last so that it is destroyed first: the clients go while the servers and Redis are
    // still there.
    std::vector<std::unique_ptr<Device>> m_devices;
};

// The numbered calls a device got from one sender, in arrival order.
std::vector<int> numbersFrom(const Device &d, int actor)
{
    std::vector<int> out;
    // The colon after the actor keeps actor 1 from also matching actor 12.
    for (const auto &e : d.matching("call:Num:from" + std::to_string(actor) + ":")) {
        // The number follows the last colon: "call:Num:from2:7" gives 7.
        out.push_back(std::stoi(e.substr(e.rfind(':') + 1)));
    }
    return out;
}

std::vector<int> upTo(int n)
{
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Counts from 1 as the senders do, so upTo(3) is 1, 2, 3.
        v[static_cast<std::size_t>(i)] = i + 1;
    }
    return v;
}

TEST_F(Cluster, RoomsCreatedThroughEachServerAreReachableThroughEveryOther)
{
    std::vector<Device *> hosts;
    for (int i = 0; i < 3; ++i) {
        Device &host = device("host" + std::to_string(i));
        ASSERT_TRUE(create(host, i, "room" + std::to_string(i))) << "through server " << i;
        hosts.push_back(&host);
    }
    // All nine pairs of room and server are tried, including the three where the guest already
    // asks the right server and needs no redirect.
    for (int room = 0; room < 3; ++room) {
        for (int through = 0; through < 3; ++through) {
            SCOPED_TRACE("room " + std::to_string(room) + " through server " + std::to_string(through));
            Device &guest = device("g" + std::to_string(room) + std::to_string(through));
            ASSERT_TRUE(join(guest, through, "room" + std::to_string(room)));
            EXPECT_EQ(serverOf(guest), serverOf(*hosts[room])) << "the guest is on the room's server";
            const auto actor = guest.client->localPlayer()->actor;
            EXPECT_TRUE(waitFor(
                [&] { return hosts[room]->saw("entered:" + std::to_string(actor) + ":" + guest.client->nickname()); }));
            // A call both ways through the room's server.
            guest.client->call(1, "Num", Target::Others, {std::int32_t{7}});
            EXPECT_TRUE(waitFor([&] { return hosts[room]->saw("call:Num:from" + std::to_string(actor) + ":7"); }));
        }
    }
    // Nobody saw a join failure or a second welcome on the way.
    for (const auto &d : m_devices) {
        // The history of every device is checked at the end, so a failure that was quietly retried
        // on the way would still be found.
        EXPECT_EQ(d->count("joinFailed"), 0u);
        EXPECT_EQ(d->count("connected"), 1u) << "a redirect is no new connection for the game";
    }
    // A name nobody holds fails the same through every server.
    for (int through = 0; through < 3; ++through) {
        Device &lost = device("lost" + std::to_string(through));
        ASSERT_TRUE(connect(lost, through));
        lost.client->joinRoom("nowhere");
        // All three servers must give the same failure code, since the game cannot know which one
        // it asked.
        EXPECT_TRUE(waitFor([&] { return lost.count("joinFailed:32758") == 1; }));
    }
}

TEST_F(Cluster, CreatesGoToTheLeastLoadedServer)
{
    // Every create is sent through server 0, so any room on servers 1 and 2 was put there by
    // placement. The hosts stay in their rooms, so the load they cause remains for the next
    // decision.
    std::map<int, int> perServer;
    for (int i = 0; i < 6; ++i) {
        Device &host = device("host" + std::to_string(i));
        ASSERT_TRUE(create(host, 0, "room" + std::to_string(i)));
        ++perServer[serverOf(host)];
    }
    EXPECT_EQ(perServer, (std::map<int, int>{{0, 2}, {1, 2}, {2, 2}}));
    // Six rooms spread two to a server leaves four away from server 0, and each of those costs
    // exactly one redirect.
    EXPECT_EQ(metric(0, "roomserver_rooms_placed_elsewhere_total"), 4);
    EXPECT_EQ(metric(0, "roomserver_redirects_total"), 4);
}

TEST_F(Cluster, TheSameNameCreatedAtOnceThroughTwoServersHasOneWinner)
{
    // Repeating the race gives different timings a chance, and the pair of servers rotates: round
    // 2 uses servers 2 and 0.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "twin" + std::to_string(round);
        Device &a = device("a" + std::to_string(round));
        Device &b = device("b" + std::to_string(round));
        const int first = round % 3;
        const int second = (round + 1) % 3;
        // Both clients connect beforehand, so only the create requests race and not the
        // handshakes.
        ASSERT_TRUE(connect(a, first));
        ASSERT_TRUE(connect(b, second));
        // Both asked before either answer can arrive.
        a.client->createRoom(name);
        b.client->createRoom(name);
        ASSERT_TRUE(waitFor([&] {
            // Each side must have either a room or a failure before the results are compared;
            // stopping at the first answer would leave the other undecided.
            return (a.client->inRoom() || a.count("createFailed")) && (b.client->inRoom() || b.count("createFailed"));
        }));
        EXPECT_NE(a.client->inRoom(), b.client->inRoom()) << "exactly one of them made it";
        Device &loser = a.client->inRoom() ? b : a;
        // The loser must get the specific failure code once, not a lost connection or a repeated
        // error.
        EXPECT_EQ(loser.count("createFailed:32766"), 1u);
    }
}

TEST_F(Cluster, KillingAServerLosesOnlyItsRooms)
{
    // One room per server: each create stays where it was asked while the loads are even.
    std::vector<std::vector<Device *>> rooms(3);
    for (int r = 0; r < 3; ++r) {
        Device &host = device("host" + std::to_string(r));
        ASSERT_TRUE(create(host, r, "room" + std::to_string(r)));
        // This is an assertion because the rest of the test takes room r to be on server r;
        // otherwise the kill would hit the wrong room.
        ASSERT_EQ(serverOf(host), r);
        rooms[r].push_back(&host);
        for (int g = 0; g < 2; ++g) {
            Device &guest = device("guest" + std::to_string(r) + std::to_string(g));
            // Guests come in through the two other servers, so each of them is redirected. For
            // room 1 those are servers 2 and 0.
            ASSERT_TRUE(join(guest, (r + g + 1) % 3, "room" + std::to_string(r)));
            rooms[r].push_back(&guest);
        }
    }
    constexpr int kDoomed = 1;
    constexpr int kCalls = 60;
    QElapsedTimer sinceKill;
    for (int n = 1; n <= kCalls; ++n) {
        for (int r = 0; r < 3; ++r) {
            // After call 30 the clients of the killed server have no room to send to, so only the
            // other two rooms carry on to 60.
            if (r == kDoomed && n > kCalls / 2) {
                continue;
            }
            for (Device *d : rooms[r]) {
                d->client->call(1, "Num", Target::Others, {std::int32_t{n}});
            }
        }
        // Paced by the calls arriving, so no connection runs past its message rate.
        ASSERT_TRUE(waitFor([&] { return rooms[0][0]->saw("call:Num:from2:" + std::to_string(n)); }));
        // Killing halfway leaves 30 rounds to run while the cluster loses a member, so the
        // surviving rooms are tested under traffic.
        if (n == kCalls / 2) {
            killServer(kDoomed);
            sinceKill.start();
        }
    }
    // Its clients are told the room's server is gone, within the presence limit.
    ASSERT_TRUE(waitFor(
        [&] {
            for (Device *d : rooms[kDoomed]) {
                // A crash must be reported as ServerLost, which the game can tell apart from the
                // ServerShutdown of a clean stop.
                if (!d->saw("disconnected:ServerLost")) {
                    return false;
                }
            }
            return true;
        },
        kPresenceTtlMs));
    for (Device *d : rooms[kDoomed]) {
        EXPECT_FALSE(d->client->inRoom());
    }
    // Every other room got every call, in order, and saw nobody leave.
    for (int r = 0; r < 3; ++r) {
        if (r == kDoomed) {
            continue;
        }
        for (Device *receiver : rooms[r]) {
            for (Device *sender : rooms[r]) {
                if (sender == receiver) {
                    continue;
                }
                const auto actor = sender->client->localPlayer()->actor;
                // The size is waited for first; comparing the whole sequence afterwards catches
                // lost, repeated and reordered calls alike.
                ASSERT_TRUE(waitFor([&] { return numbersFrom(*receiver, actor).size() >= std::size_t{kCalls}; }));
                EXPECT_EQ(numbersFrom(*receiver, actor), upTo(kCalls));
            }
            // The arrivals alone would not show a short drop followed by recovery, so the event
            // history must hold no departure, disconnect or gap either.
            EXPECT_EQ(receiver->count("left:"), 0u);
            EXPECT_EQ(receiver->count("disconnected"), 0u);
            EXPECT_EQ(receiver->count("gap:"), 0u);
        }
    }
    // Once its presence has expired the others free its names: the room can be made again.
    ASSERT_TRUE(eachServerSees(2, kPresenceTtlMs * 4));
    Device &again = device("again");
    // room1 was on the killed server. Its name stays taken until the dead server's presence has
    // run out, which is why the server count is waited for first.
    ASSERT_TRUE(create(again, 0, "room1"));
    Device &guest = device("againGuest");
    // Joining through the other survivor shows that the new room is in the shared directory and
    // not just known where it was made.
    ASSERT_TRUE(join(guest, 2, "room1"));
    EXPECT_EQ(serverOf(guest), serverOf(again));
}

TEST_F(Cluster, AServerStoppedCleanlyFreesItsNamesAtOnce)
{
    Device &host = device("host");
    ASSERT_TRUE(create(host, 1, "room"));
    ASSERT_EQ(serverOf(host), 1);
    // Unlike killServer this lets the process shut down in order, which gives it time to tell its
    // clients and free its names.
    m_servers[1].terminate();
    ASSERT_TRUE(m_servers[1].waitStopped());
    EXPECT_TRUE(waitFor([&] { return host.saw("disconnected:ServerShutdown"); }));
    // No waiting for its presence to expire: the name is free as soon as it is gone.
    Device &again = device("again");
    ASSERT_TRUE(connect(again, 0));
    again.client->createRoom("room");
    // A refused create also ends the wait, so a name still held shows up as a failure at once with
    // the events printed.
    ASSERT_TRUE(waitFor([&] { return again.client->inRoom() || again.count("createFailed"); }));
    EXPECT_TRUE(again.client->inRoom()) << ::testing::PrintToString(again.events);
}

TEST_F(Cluster, AServerStartedWhileRedisIsAwayJoinsWhenItComes)
{
    m_redis.kill();
    m_servers[2].terminate();
    ASSERT_TRUE(m_servers[2].waitStopped());
    // The server must come up with no directory to register in, instead of refusing to start or
    // waiting for Redis.
    ASSERT_TRUE(m_servers[2].start(serverArgs(2)));
    // All three are checked: the two running servers have noticed the loss, and the restarted one
    // serves without ever having had a connection.
    ASSERT_TRUE(eachServerAlone());
    Device &host = device("host");
    // This room exists only in the memory of server 2 until Redis is back.
    ASSERT_TRUE(create(host, 2, "late"));

    ASSERT_TRUE(m_redis.start(m_socket));
    ASSERT_TRUE(eachServerSees(3));
    Device &guest = device("guest");
    // Server 0 can learn of the room only from the directory, so this join proves that server 2
    // published it on joining.
    ASSERT_TRUE(join(guest, 0, "late"));
    EXPECT_EQ(serverOf(guest), serverOf(host));
    EXPECT_EQ(serverOf(host), 2);
}

TEST_F(Cluster, WithRedisGoneEachServerGoesOnAloneAndRejoinsWhenItIsBack)
{
    Device &host = device("host");
    ASSERT_TRUE(create(host, 0, "kept"));
    Device &guest = device("guest");
    // The guest enters through server 1 and is redirected to server 0, so the room is known across
    // the cluster before Redis goes.
    ASSERT_TRUE(join(guest, 1, "kept"));

    m_redis.kill();
    // Waiting until every server has noticed the loss keeps the next creates from running into a
    // directory call that is still timing out.
    ASSERT_TRUE(eachServerAlone());
    // The room goes on; new rooms are made on local names.
    guest.client->call(1, "Num", Target::Others, {std::int32_t{1}});
    ASSERT_TRUE(waitFor([&] { return host.saw("call:Num:from2:1"); }))
        << ::testing::PrintToString(host.events) << ::testing::PrintToString(guest.events);
    Device &solo = device("solo");
    ASSERT_TRUE(create(solo, 2, "solo"));
    // Alone, a server has nobody to compare loads with or to redirect to, so the room stays where
    // it was asked for.
    EXPECT_EQ(serverOf(solo), 2);
    // The same name on two servers that cannot see each other.
    Device &twin0 = device("twin0");
    Device &twin1 = device("twin1");
    // The twin on server 1 is made first, so a rule favouring the older room would choose it; the
    // join below expects server 0 instead.
    ASSERT_TRUE(create(twin1, 1, "twin"));
    ASSERT_TRUE(create(twin0, 0, "twin"));

    ASSERT_TRUE(m_redis.start(m_socket));
    // Redis restarted empty, so seeing three servers again means that each one has registered
    // itself anew.
    ASSERT_TRUE(eachServerSees(3));
    // Everything made meanwhile is published again: reachable through the others.
    Device &visitor = device("visitor");
    ASSERT_TRUE(join(visitor, 0, "solo"));
    // The visitor asked server 0 and ended up on server 2, so the room made while alone was found
    // through the directory.
    EXPECT_EQ(serverOf(visitor), 2);
    Device &late = device("late");
    ASSERT_TRUE(join(late, 2, "kept"));
    EXPECT_EQ(serverOf(late), 0);
    // The conflict goes to the lower server id, whichever published first.
    Device &twinGuest = device("twinGuest");
    // The guest asks server 2, which holds neither twin, so the answer comes from the directory
    // alone.
    ASSERT_TRUE(join(twinGuest, 2, "twin"));
    EXPECT_EQ(serverOf(twinGuest), 0);
    // The guest is the second actor of the room that won, and its host hears of it.
    EXPECT_TRUE(waitFor([&] { return twin0.saw("entered:2:twinGuest"); }));
    // The other room of that name goes on for the players in it.
    EXPECT_TRUE(twin1.client->inRoom());
    // Either server may be the one that notices the clash, so the counters are added up; the
    // conflict must be counted once and not by both.
    EXPECT_EQ(metric(0, "roomserver_directory_conflicts_total") + metric(1, "roomserver_directory_conflicts_total"), 1);
}

class TlsCluster : public Cluster {
protected:
    // The flag has to reach the base constructor because SetUp uses it to make the certificates
    // before any server starts.
    TlsCluster() : Cluster(true) {}
};

TEST_F(TlsCluster, RedirectsLeadToTheRoomsServerOverWssAndUntrustedClientsGetTheCause)
{
    Device &host = device("host");
    ASSERT_TRUE(create(host, 0, "segura"));
    const int roomServer = serverOf(host);
    // -1 here would mean that the address in the client does not match any wss URL of the fixture.
    ASSERT_GE(roomServer, 0) << host.client->serverUrl();
    for (int through = 0; through < 3; ++through) {
        SCOPED_TRACE("through server " + std::to_string(through));
        Device &guest = device("guest" + std::to_string(through));
        ASSERT_TRUE(join(guest, through, "segura"));
        // rfind limited to position 0 is a starts-with test: a redirect must not drop the client
        // to an unencrypted address.
        EXPECT_EQ(guest.client->serverUrl().rfind("wss://", 0), 0u) << guest.client->serverUrl();
        EXPECT_EQ(serverOf(guest), roomServer);
        // The number sent is the server index, so together with the actor each guest's call can be
        // told apart.
        guest.client->call(1, "Num", Target::Others, {std::int32_t{through}});
        const std::string actor = std::to_string(guest.client->localPlayer()->actor);
        EXPECT_TRUE(waitFor([&] { return host.saw("call:Num:from" + actor + ":" + std::to_string(through)); }));
    }
    for (const auto &d : m_devices) {
        // One connected event and no disconnect per device, redirected or not: the change of
        // server stays hidden from the game on TLS too.
        EXPECT_EQ(d->count("connected"), 1u);
        EXPECT_EQ(d->count("disconnected"), 0u);
    }
    // Without the test CA no server of the cluster is trusted.
    Device &stranger = device("stranger");
    ConnectSettings s = settings(1);
    // Everything else in the settings stays the same, so the missing CA is the only possible cause
    // of the refusal.
    s.caFile.clear();
    stranger.client->connect(s);
    // The game has to learn that the certificate was the reason, not just that the connection
    // failed.
    EXPECT_TRUE(waitFor([&] { return stranger.saw("disconnected:CertificateRejected"); }));
}

} // namespace
