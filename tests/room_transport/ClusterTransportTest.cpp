// Two servers in this process sharing a Redis the test starts, spoken to from
// raw sockets: the redirect on the wire, the directory's lines in /health and
// /metrics, and both servers going on alone and back when Redis goes and
// comes. (Built under the sanitizers too, so the directory's thread and its
// replies run instrumented.)

#include "RawPeer.h"
#include "Server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

// POSIX leaves it to the program to declare this; it is handed to posix_spawn so that the child
// gets the test's environment.
extern char **environ;

namespace {

using namespace transporttest;

// Owns one redis-server child process that listens on a Unix socket. It can be stopped and started
// again on the same path, which lets servers that know the path find it again.
class Redis {
public:
    explicit Redis(std::string socket, std::vector<std::string> extra = {})
        : m_socket(std::move(socket)), m_extra(std::move(extra))
    {
    }
    // The process goes first, then its socket file: a killed server has no chance to remove the
    // file itself.
    ~Redis()
    {
        stop();
        std::filesystem::remove(m_socket);
    }

    bool start()
    {
        // A file left by a killed server would make the wait at the end succeed at once, before
        // the new process listens.
        std::filesystem::remove(m_socket);
        // Port 0 turns TCP off, and with snapshots and the append-only file disabled nothing is
        // kept on disk. A restarted Redis therefore comes back empty.
        std::vector<std::string> args{REDIS_SERVER, "--port",       "0",  "--unixsocket", m_socket, "--save",
                                      "",           "--appendonly", "no", "--loglevel",   "warning"};
        args.insert(args.end(), m_extra.begin(), m_extra.end());
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn. The closing null marks the end of the list.
        std::vector<char *> argv;
        for (auto &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // Quiet, and holding none of the test's sockets (a peer's socket kept
        // open in the child would keep its connection alive).
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const int rc = posix_spawn(&m_pid, REDIS_SERVER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            // After a failed spawn the pid is unspecified; zero keeps stop() from signalling a
            // foreign process.
            m_pid = 0;
            return false;
        }
        // If the socket does not appear in time this returns false, but the pid is kept, so the
        // destructor still ends the child.
        return waitUntil([&] { return std::filesystem::exists(m_socket); });
    }
    // Ends Redis abruptly, as a crash would, and reaps the child. May be called again: the zeroed
    // pid turns later calls into no-ops.
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }
    const std::string &socket() const { return m_socket; }

    // Tries the condition at once and repeats it until it holds or kWaitMs has passed. The
    // deadline is looked at between tries, so a slow condition can overrun it.
    static bool waitUntil(const std::function<bool()> &pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

private:
    std::string m_socket;
    std::vector<std::string> m_extra;
    pid_t m_pid = 0;
};

// One plain GET on a fresh connection; the body.
std::string httpGet(std::uint16_t port, const std::string &path)
{
    const std::string all = httpGetResponse(port, path);
    // The blank line ends the headers and is 4 characters long, so the body starts 4 further on; a
    // reply without one gives an empty string.
    const auto body = all.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : all.substr(body + 4);
}

// Runs two servers, t0 and t1, on threads of their own, with one Redis and one key prefix between
// them. A test begins once each server reports both.
class DirectoryTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_redis.start());
        for (int i = 0; i < 2; ++i) {
            ServerOptions o;
            o.port = 0;
            o.applications = {"app"};
            o.cluster.redis = "unix:" + m_redis.socket();
            o.cluster.serverId = "t" + std::to_string(i);
            o.cluster.presenceTtlMs = 600;
            o.cluster.redisTimeoutMs = 200;
            o.cluster.redisPrefix = "transport:";
            m_servers[i] = std::make_unique<Server>(o);
            std::string error;
            ASSERT_TRUE(m_servers[i]->start(error)) << error;
            // Takes the server's address by value, since i changes with the loop. The thread uses
            // that server until it is joined, so the join has to come before the server is
            // destroyed.
            m_threads[i] = std::thread([s = m_servers[i].get()] { s->run(false); });
        }
        // Without this wait a test could ask a server that does not know of the other one yet.
        ASSERT_TRUE(bothSay("directory ok 2 servers"));
    }
    // SetUp may have stopped halfway, with a server missing or its thread not started, hence both
    // checks. Shutdown comes before join, which would otherwise wait on a server still running.
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            if (m_servers[i]) {
                m_servers[i]->shutdown();
                if (m_threads[i].joinable()) {
                    m_threads[i].join();
                }
            }
        }
    }

    // Both servers must show the line in the same try; a match on one from an earlier try does not
    // count.
    bool bothSay(const std::string &line)
    {
        return Redis::waitUntil([&] {
            return httpGet(m_servers[0]->port(), "/health").find(line) != std::string::npos &&
                   httpGet(m_servers[1]->port(), "/health").find(line) != std::string::npos;
        });
    }

    std::string url(int i) const { return "ws://127.0.0.1:" + std::to_string(m_servers[i]->port()) + "/"; }

    // Hello, then one request; what came back.
    std::vector<wire::Message> ask(RawPeer &peer, int server, const wire::Message &request)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(peer.open(m_servers[server]->port()));
        peer.sendMessage(wire::Hello{wire::kProtocolVersion, "app", "1", "p"});
        // Reads the answer to Hello by itself, so the messages returned below belong to the
        // request.
        EXPECT_EQ(peer.nextMessage().size(), 1u);
        peer.sendMessage(request);
        return peer.nextMessage();
    }

    // The process id in the name keeps test runs at the same time apart. Declared before the
    // servers, so it is destroyed after them.
    Redis m_redis{(std::filesystem::temp_directory_path() / ("transport-redis-" + std::to_string(::getpid()) + ".sock"))
                      .string()};
    std::unique_ptr<Server> m_servers[2];
    std::thread m_threads[2];
};

// A room made on server 0 is asked for on server 1, which names server 0 instead of joining the
// guest or reporting an unknown room.
TEST_F(DirectoryTransport, AJoinThroughTheOtherServerIsRedirectedOnTheWire)
{
    RawPeer host;
    const auto created = ask(host, 0, wire::CreateRoom{"sala", 4, 1000, {}});
    ASSERT_EQ(created.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<wire::Joined>(created[0]));

    RawPeer guest;
    const auto answer = ask(guest, 1, wire::JoinRoom{"sala", {}});
    ASSERT_EQ(answer.size(), 1u);
    const auto *redirect = std::get_if<wire::Redirect>(&answer[0]);
    ASSERT_NE(redirect, nullptr);
    EXPECT_EQ(redirect->op, wire::RoomOp::Join);
    EXPECT_EQ(redirect->url, url(0));
    EXPECT_EQ(redirect->room, "sala");
    // Counted on the server that sent the guest away. The newline in the pattern keeps a count
    // such as 10 from matching.
    EXPECT_NE(httpGet(m_servers[1]->port(), "/metrics").find("roomserver_redirects_total 1\n"), std::string::npos);

    // Where it was sent, the same request gets the room.
    RawPeer there;
    const auto joined = ask(there, 0, wire::JoinRoom{"sala", {}});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wire::Joined>(joined[0]));
}

// A room made on server 1 during the outage must become known to server 0 afterwards.
TEST_F(DirectoryTransport, BothGoOnAloneWhileRedisIsAwayAndShareAgainWhenItIsBack)
{
    m_redis.stop();
    ASSERT_TRUE(bothSay("directory unavailable"));
    EXPECT_NE(httpGet(m_servers[0]->port(), "/metrics").find("roomserver_directory_up 0\n"), std::string::npos);
    // /health still answers 200: this server serves.
    RawPeer host;
    const auto created = ask(host, 1, wire::CreateRoom{"alone", 4, 1000, {}});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<wire::Joined>(created[0]));

    // The new Redis starts empty, so the redirect below can only come from the servers entering
    // themselves and their rooms again.
    ASSERT_TRUE(m_redis.start());
    ASSERT_TRUE(bothSay("directory ok 2 servers"));
    RawPeer guest;
    const auto answer = ask(guest, 0, wire::JoinRoom{"alone", {}});
    ASSERT_EQ(answer.size(), 1u);
    const auto *redirect = std::get_if<wire::Redirect>(&answer[0]);
    ASSERT_NE(redirect, nullptr) << "the room made meanwhile was published again";
    EXPECT_EQ(redirect->url, url(1));
}

// Starts a fresh server once per password file against the same Redis, then one with an empty
// file, which must refuse to start.
TEST(DirectoryPassword, ARedisAskingForAPasswordIsJoinedWithTheRightOneOnly)
{
    const auto dir = std::filesystem::temp_directory_path() / ("transport-auth-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Redis redis((dir / "redis.sock").string(), {"--requirepass", "s3cret-pass"});
    ASSERT_TRUE(redis.start());
    const auto writeFile = [&](const char *name, const char *text) {
        FILE *f = std::fopen((dir / name).c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
        return (dir / name).string();
    };
    struct Case {
        std::string passwordFile;
        const char *health;
    };
    // Both files are written before the first round. The right one ends in a newline that is not
    // part of the password Redis was given, so the server has to drop it.
    for (const Case &c : {Case{writeFile("right", "s3cret-pass\n"), "directory ok 1 servers"},
                          Case{writeFile("wrong", "guess\n"), "directory unavailable"}}) {
        SCOPED_TRACE(c.passwordFile);
        ServerOptions o;
        o.port = 0;
        o.applications = {"app"};
        o.cluster.redis = "unix:" + redis.socket();
        o.cluster.serverId = "auth";
        o.cluster.redisPasswordFile = c.passwordFile;
        Server server(o);
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        std::thread thread([&] { server.run(false); });
        // Read once, without waiting: the first answer after the start must already show whether
        // Redis let the server in.
        const std::string health = httpGet(server.port(), "/health");
        server.shutdown();
        thread.join();
        EXPECT_NE(health.find(c.health), std::string::npos) << health;
        // The page must not reveal the password, whichever file was used.
        EXPECT_EQ(health.find("s3cret"), std::string::npos);
    }
    // An empty password file stops the start with a clear error.
    ServerOptions o;
    o.port = 0;
    o.applications = {"app"};
    o.cluster.redis = "unix:" + redis.socket();
    o.cluster.redisPasswordFile = writeFile("empty", "");
    Server server(o);
    std::string error;
    // No thread is started for this server, so there is nothing to shut down or join.
    EXPECT_FALSE(server.start(error));
    EXPECT_NE(error.find("is empty"), std::string::npos) << error;
    // Stopped before its directory is deleted. The destructor runs later and finds no process and
    // no socket file, which is no error.
    redis.stop();
    std::filesystem::remove_all(dir);
}

} // namespace
