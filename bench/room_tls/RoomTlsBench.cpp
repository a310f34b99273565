// What TLS costs against plain WebSockets, on loopback, with the server in
// this process (two worker threads) and blocking OpenSSL peers:
//  - Connect: TCP connect, the TLS handshake (ECDSA P-256 certificate), the
//    upgrade and Hello up to the server's Welcome, then close.
//  - Call: in a room of two, the host's call until the guest has read it.
//  - IdleMemory: the server (forked into a process of its own) holding 2,000
//    connections that said hello and wait; its RSS growth per connection.
//
//   build/bench/bench_room_tls --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Compare the medians of /plain and /tls of each.

#include "tests/room_transport/RawPeer.h"

#include "Server.h"

#include <benchmark/benchmark.h>

#include <openssl/ssl.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

using namespace transporttest;

struct Fixture {
    explicit Fixture(bool tls)
    {
        ServerOptions options;
        options.port = 0;
        options.applications = {"app"};
        options.limits.rateBurst = 1e9;
        options.limits.ratePerSecond = 1e9;
        options.limits.createBurstPerAddress = 1e9;
        options.limits.createsPerSecondPerAddress = 1e9;
        if (tls) {
            char pattern[] = "/tmp/roomtlsbench-XXXXXX";
            dir = ::mkdtemp(pattern);
            const std::string command =
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + dir +
                "/key.pem' -out '" + dir + "/cert.pem' -days 2 -subj /CN=localhost 2>/dev/null";
            if (std::system(command.c_str()) != 0) {
                return;
            }
            options.tlsCertFile = dir + "/cert.pem";
            options.tlsKeyFile = dir + "/key.pem";
            client = SSL_CTX_new(TLS_client_method());
            // Each connection a full handshake, as a new device's would be.
            SSL_CTX_set_session_cache_mode(client, SSL_SESS_CACHE_OFF);
        }
        server = std::make_unique<Server>(options);
        std::string error;
        ok = server->start(error);
        if (ok) {
            thread = std::thread([this] { server->run(false); });
        }
    }
    ~Fixture()
    {
        if (ok) {
            server->shutdown();
            thread.join();
        }
        if (client) {
            SSL_CTX_free(client);
        }
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    bool open(RawPeer &peer, const std::string &nick)
    {
        if (client) {
            peer.useTls(client);
        }
        if (!peer.open(server->port())) {
            return false;
        }
        peer.sendMessage(wire::Hello{wire::kProtocolVersion, "app", "1", nick});
        return !peer.nextMessage().empty();
    }

    std::string dir;
    SSL_CTX *client = nullptr;
    std::unique_ptr<Server> server;
    std::thread thread;
    bool ok = false;
};

void Connect(benchmark::State &state)
{
    Fixture f(state.range(0) != 0);
    if (!f.ok) {
        state.SkipWithError("server did not start");
        return;
    }
    for (auto _ : state) {
        RawPeer peer;
        if (!f.open(peer, "p")) {
            state.SkipWithError("no welcome");
            return;
        }
    }
    state.SetLabel(state.range(0) ? "tls" : "plain");
}

void Call(benchmark::State &state)
{
    Fixture f(state.range(0) != 0);
    RawPeer host;
    RawPeer guest;
    if (!f.ok || !f.open(host, "host") || !f.open(guest, "guest")) {
        state.SkipWithError("no room");
        return;
    }
    host.sendMessage(wire::CreateRoom{"sala", 10, 60000, {}});
    host.nextMessage();
    guest.sendMessage(wire::JoinRoom{"sala", {}});
    guest.nextMessage();
    host.nextMessage(); // the guest entered
    std::int32_t n = 0;
    for (auto _ : state) {
        host.sendMessage(wire::Call{1, "Card", wire::Target::Others, 0, {++n, std::string("card text of a deal")}});
        for (bool got = false; !got;) {
            const auto messages = guest.nextMessage();
            if (messages.empty()) {
                state.SkipWithError("call lost");
                return;
            }
            for (const auto &m : messages) {
                got = got || std::holds_alternative<wire::CallEvent>(m);
            }
        }
    }
    state.SetLabel(state.range(0) ? "tls" : "plain");
}

long rssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

void IdleMemory(benchmark::State &state)
{
    const bool tls = state.range(0) != 0;
    constexpr int kConnections = 2000;
    for (auto _ : state) {
        // The server in a child process, so the peers' memory is not counted.
        int ports[2];
        if (::pipe(ports) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ports[0]);
            Fixture f(tls);
            const std::uint16_t port = f.ok ? f.server->port() : 0;
            if (::write(ports[1], &port, sizeof port) != sizeof port) {
                std::_Exit(1);
            }
            ::close(ports[1]);
            ::pause(); // until the parent's SIGKILL
            std::_Exit(0);
        }
        ::close(ports[1]);
        std::uint16_t port = 0;
        const bool started = ::read(ports[0], &port, sizeof port) == sizeof port && port != 0;
        ::close(ports[0]);
        SSL_CTX *client = tls ? SSL_CTX_new(TLS_client_method()) : nullptr;
        std::vector<std::unique_ptr<RawPeer>> peers;
        long before = 0;
        long after = 0;
        bool ok = started;
        for (int i = 0; ok && i <= kConnections; ++i) {
            if (i == 100) {
                before = rssKb(child); // past the first allocations of every loop
            }
            auto peer = std::make_unique<RawPeer>();
            if (client) {
                peer->useTls(client);
            }
            ok = peer->open(port);
            if (ok) {
                peer->sendMessage(wire::Hello{wire::kProtocolVersion, "app", "1", "idle" + std::to_string(i)});
                ok = !peer->nextMessage().empty();
            }
            peers.push_back(std::move(peer));
        }
        after = rssKb(child);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        peers.clear();
        if (client) {
            SSL_CTX_free(client);
        }
        if (!ok) {
            state.SkipWithError("a connection failed");
            return;
        }
        state.counters["kb_per_connection"] = static_cast<double>(after - before) / (kConnections - 100);
    }
    state.SetLabel(tls ? "tls" : "plain");
}

BENCHMARK(Connect)->ArgName("tls")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Call)->ArgName("tls")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(IdleMemory)->ArgName("tls")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
