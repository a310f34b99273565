// Load generator for the services' analytics intake: D devices each send B
// batches of E events over HTTP keep-alive connections to roomserver, whose
// services keep them in SQLite (WAL).
//
//   servicesingest --devices 1000 --batch 20 --rounds 10 --connections 32 --cpus 0,1
//
// Reports events stored per second (wall time from the first batch to the
// last answer) and the median and p99 time per batch (request written to
// answer read). The server is started by this program on a scratch database
// (--server PATH, pinned with --cpus LIST through taskset; "none" to not
// pin), or --port N uses a server already running; sign-ins happen before
// the clock starts.

#include "ServiceStore.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// With the defaults a run sends 1000 devices x 10 rounds = 10,000 batches, or 200,000 events, over
// 32 connections.
struct Args {
    std::string server = GAME_BUILD_DIR "/bin/roomserver";
    std::string cpus = "0,1";
    int devices = 1000;
    int batch = 20;
    int rounds = 10;
    int connections = 32;
    int serverThreads = 2;
    int port = 0; // a server already running (its database is not checked)
};

// Returns the child's pid and sets port once the server has printed its address, or returns -1 if
// its output ends before that. The child's stdout is the pipe, and that line is the only sign of
// readiness.
pid_t spawnServer(const Args &a, const std::string &db, int &port)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        const std::string threads = std::to_string(a.serverThreads);
        std::vector<const char *> argv;
        if (!a.cpus.empty()) {
            // taskset sets the affinity and then execs the command in the same process, so the pid
            // from fork is the server's own and signals sent to it reach the server.
            argv = {"taskset", "-c", a.cpus.c_str()};
        }
        // Port 0 lets the system pick a free one, which is why the port has to be read back from
        // the output.
        for (const char *s : {a.server.c_str(), "--port", "0", "--app", "load", "--threads", threads.c_str(),
                              "--services-db", db.c_str()}) {
            argv.push_back(s);
        }
        argv.push_back(nullptr);
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent; the pipe then closes and the parent's read ends.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never report end of file when the
    // child dies early.
    close(pipeFd[1]);
    std::string out;
    char buf[256];
    // A read may stop in the middle of the line, so wait for the newline after the marker too;
    // otherwise a port could be cut short.
    while (out.find("listening on") == std::string::npos ||
           out.find('\n', out.find("listening on")) == std::string::npos) {
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) {
            return -1;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    const auto line = out.find("listening on");
    const auto eol = out.find('\n', line);
    // The port follows the last colon before the line's end, so colons earlier in the address do
    // no harm; stoi stops at the newline.
    port = std::stoi(out.substr(out.rfind(':', eol) + 1, eol));
    return pid;
}

// One keep-alive connection; reconnects when the server closes it.
class Connection {
public:
    Connection(asio::io_context &io, int port) : m_io(io), m_port(port) {}

    // Connects on first use and tries up to three times, with a fresh connection after an
    // exception. If all fail, the result is a default response: its status reads 200 but its body
    // is empty, so callers have to check the body as well.
    http::response<http::string_body> post(const std::string &target, const std::string &token, const std::string &body)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                if (!m_stream) {
                    m_stream = std::make_unique<beast::tcp_stream>(m_io);
                    m_stream->connect(
                        tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(m_port)));
                    // Without Nagle's delay small writes leave at once, so the measured times
                    // don't include waiting for acknowledgements.
                    m_stream->socket().set_option(tcp::no_delay(true));
                }
                http::request<http::string_body> req{http::verb::post, target, 11};
                req.set(http::field::host, "127.0.0.1");
                req.set(http::field::content_type, "application/json");
                if (!token.empty()) {
                    req.set(http::field::authorization, "Bearer " + token);
                }
                req.body() = body;
                // Sets Content-Length from the body, so it has to come after the body is assigned.
                req.prepare_payload();
                req.keep_alive(true);
                http::write(*m_stream, req);
                http::response<http::string_body> res;
                http::read(*m_stream, m_buffer, res);
                // Dropping the stream now makes the next post reconnect, instead of losing an
                // attempt on a closed connection.
                if (!res.keep_alive()) {
                    m_stream.reset();
                    m_buffer.clear();
                }
                return res;
            } catch (const std::exception &) {
                m_stream.reset();
                m_buffer.clear();
            }
        }
        return {};
    }

private:
    asio::io_context &m_io;
    int m_port;
    std::unique_ptr<beast::tcp_stream> m_stream;
    // Kept between calls because a read may take in bytes past the current response. It is cleared
    // whenever the stream is dropped, so old bytes can't be parsed as the start of a new
    // connection's answer.
    beast::flat_buffer m_buffer;
};

// The batch id is unique per device and round, such as "d3-r2", and a retried post carries the
// same one. Every fourth event, from the first, is a GameFinished: 5 in a batch of 20.
std::string batchBody(int device, int round, int events)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < events; ++i) {
        list.push_back({{"event", i % 4 == 0 ? "GameFinished" : "ButtonClick"},
                        {"params",
                         {{{"name", "gameName"}, {"type", "text"}, {"value", "NHIE"}},
                          {{"name", "players"}, {"type", "int"}, {"value", 1 + i % 6}},
                          {{"name", "gameTime"}, {"type", "real"}, {"value", 12.5 * i}},
                          {{"name", "category"}, {"type", "text"}, {"value", "[\"friends\",\"party\"]"}}}}});
    }
    return nlohmann::json{{"batch", "d" + std::to_string(device) + "-r" + std::to_string(round)}, {"events", list}}
        .dump();
}

// Sorts its own copy, so the caller's order stays. For 10,000 values p = 0.5 picks index 5000, and
// p = 1.0 gives 10,000, which is clamped to 9999, the maximum.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    Args a;
    // Options come as name and value pairs; a last word without a value is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--server")
            a.server = v;
        else if (k == "--cpus")
            a.cpus = v == "none" ? "" : v;
        else if (k == "--devices")
            a.devices = std::stoi(v);
        else if (k == "--batch")
            a.batch = std::stoi(v);
        else if (k == "--rounds")
            a.rounds = std::stoi(v);
        else if (k == "--connections")
            a.connections = std::stoi(v);
        else if (k == "--server-threads")
            a.serverThreads = std::stoi(v);
        else if (k == "--port")
            a.port = std::stoi(v);
        else {
            std::cerr << "unknown option " << k << "\n";
            return 2;
        }
    }
    const auto dir = std::filesystem::temp_directory_path() / ("services_ingest_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "services.db").string();
    int port = a.port;
    // 0 stands for a server this program did not start, which must not be stopped later.
    const pid_t server = a.port ? 0 : spawnServer(a, db, port);
    if (server < 0 || (!a.port && server == 0)) {
        std::cerr << "could not start " << a.server << "\n";
        return 1;
    }

    asio::io_context io;
    std::vector<std::string> tokens(static_cast<std::size_t>(a.devices));
    {
        // One connection signs in all devices in turn; the scope closes it before the load begins.
        Connection c(io, port);
        for (auto &t : tokens) {
            const auto res = c.post("/services/v1/signin", "", "");
            t = nlohmann::json::parse(res.body(), nullptr, false).value("token", "");
            if (t.empty()) {
                std::cerr << "sign-in failed: " << res.result_int() << "\n";
                if (server > 0) {
                    kill(server, SIGTERM);
                }
                return 1;
            }
        }
    }
    // Bodies built before the clock starts.
    std::vector<std::vector<std::string>> bodies(static_cast<std::size_t>(a.devices));
    for (int d = 0; d < a.devices; ++d) {
        for (int r = 0; r < a.rounds; ++r) {
            bodies[static_cast<std::size_t>(d)].push_back(batchBody(d, r, a.batch));
        }
    }

    // Each thread appends only to its own list and the outer vector is never resized while they
    // run, so no lock is needed.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(a.connections));
    std::atomic<long> stored{0}, failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < a.connections; ++c) {
        // c is copied because the loop changes it while the thread starts; what is captured by
        // reference lives until the joins.
        threads.emplace_back([&, c] {
            asio::io_context own;
            Connection conn(own, port);
            auto &lat = latencies[static_cast<std::size_t>(c)];
            for (int r = 0; r < a.rounds; ++r) {
                // Devices are dealt out by stride: with 32 connections thread 0 takes 0, 32, 64
                // and so on up to 992. No device is shared, and its rounds go out in order.
                for (int d = c; d < a.devices; d += a.connections) {
                    const auto t0 = Clock::now();
                    const auto res = conn.post("/services/v1/events", tokens[static_cast<std::size_t>(d)],
                                               bodies[static_cast<std::size_t>(d)][static_cast<std::size_t>(r)]);
                    // Taken before the answer is parsed; reconnects and retries inside post do
                    // count.
                    lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    const auto j = nlohmann::json::parse(res.body(), nullptr, false);
                    if (res.result_int() == 200 && j.is_object()) {
                        stored += j.value("stored", 0);
                    } else {
                        ++failed;
                    }
                }
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto &l : latencies) {
        all.insert(all.end(), l.begin(), l.end());
    }
    // The check matters beyond tidiness: kill with pid 0 would signal this program's own process
    // group. Waiting for the exit means the server has finished with the database before it is
    // opened below.
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

    std::string error;
    auto store = a.port ? nullptr : services::ServiceStore::open(db, error);
    // -1 marks a database that was not read; it can't equal the stored sum, so a failed open fails
    // the run.
    const long inDb = store ? static_cast<long>(store->eventCount()) : -1;
    const std::string journal = store ? store->journalMode() : "?";
    // Closes the database before its folder is deleted.
    store.reset();
    std::filesystem::remove_all(dir);

    std::printf("devices %d, batches of %d, %d rounds, %d connections, server on cpus %s (%d threads)\n", a.devices,
                a.batch, a.rounds, a.connections, a.cpus.empty() ? "any" : a.cpus.c_str(), a.serverThreads);
    std::printf("batches %zu (%ld failed), events stored %ld (in the database %ld, journal %s)\n", all.size(),
                failed.load(), stored.load(), inDb, journal.c_str());
    std::printf("wall %.2f s, %.0f events/s\n", seconds, static_cast<double>(stored.load()) / seconds);
    std::printf("per batch: median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(all, 0.5), percentile(all, 0.99),
                percentile(all, 1.0));
    // Success needs every batch answered and, for a server started here, as many events in the
    // database as its answers claimed.
    return failed.load() == 0 && (a.port || inDb == stored.load()) ? 0 : 1;
}
