// Load generator for roomserver: R rooms x P clients over loopback.
//
//   room_load --rooms 1000 --players 10 --rate 1 --duration 20
//       each client sends one call per second to the others; reports delivered
//       calls per second and end-to-end latency percentiles.
//   room_load --rooms 100 --players 10 --rate 0 --window 8 --duration 10
//       saturation: each client keeps `window` calls in flight (sent to the
//       whole room through the server; its own copy coming back frees a slot).
//   room_load --idle 5000
//       server memory per idle connection, from its RSS before and after.
//
// --threads N sets the generator's own event loops (default 8). On loopback
// the kernel runs each receiving client's side of a delivery, wake-up
// included, on the sending server's cores, so the generator's layout shows in
// the server's CPU figure: fewer, busier loops are woken less often.
//
// The server is started by this program (--server PATH, pinned with
// --cpus LIST through taskset) so its RSS can be read from /proc.

#include "BenchSupport.h"
#include "roomlogic/Wire.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace wire = roomservice::wire;

using namespace roombench;

namespace {

struct Args {
    std::string server;
    std::string cpus = "0,1";
    int serverThreads = 2;
    int rooms = 100;
    int players = 10;
    double rate = 1.0; // calls per client per second; 0: saturation
    int window = 8;
    double duration = 10;
    double warmup = 2;
    int threads = 8;
    int idle = 0;
};

struct Shared {
    Args args;
    tcp::endpoint endpoint;
    std::atomic<int> welcomed{0};
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    std::atomic<bool> joinPhase{false};
    std::atomic<bool> sending{false};
    std::atomic<bool> measuring{false};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<std::uint64_t> sent{0};
    std::mutex histLock;
    std::vector<Histogram *> histograms;
};

thread_local Histogram *t_hist = nullptr;

class Client : public std::enable_shared_from_this<Client> {
public:
    Client(net::io_context &ioc, Shared &shared, int room, int seat)
        : m_shared(shared), m_ws(net::make_strand(ioc)), m_timer(m_ws.get_executor()), m_room(room), m_seat(seat)
    {
    }

    void start()
    {
        m_ws.next_layer().async_connect(m_shared.endpoint, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                return self->fail("connect", ec);
            }
            self->m_ws.next_layer().set_option(tcp::no_delay(true));
            self->m_ws.async_handshake("127.0.0.1", "/", [self](beast::error_code ec2) {
                if (ec2) {
                    return self->fail("handshake", ec2);
                }
                self->m_ws.binary(true);
                self->send(wire::encodeFrame(wire::Hello{wire::kProtocolVersion, "load", "1", "p"}));
                self->read();
            });
        });
    }

    // Called from any thread once rooms exist.
    void enterRoom()
    {
        net::post(m_ws.get_executor(), [self = shared_from_this()] {
            self->send(wire::encodeFrame(wire::JoinRoom{"room" + std::to_string(self->m_room), {}}));
        });
    }

    void startSending()
    {
        net::post(m_ws.get_executor(), [self = shared_from_this()] {
            if (self->m_shared.args.rate > 0) {
                std::mt19937 rng(static_cast<unsigned>(self->m_room * 131 + self->m_seat));
                const double period = 1.0 / self->m_shared.args.rate;
                self->m_period = std::chrono::microseconds(static_cast<std::int64_t>(period * 1e6));
                self->m_next = Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(
                                                  std::uniform_real_distribution<double>(0, period)(rng) * 1e6));
                self->schedule();
            } else {
                for (int i = 0; i < self->m_shared.args.window; ++i) {
                    self->sendCall(wire::Target::AllViaServer);
                }
            }
        });
    }

    void stop()
    {
        net::post(m_ws.get_executor(), [self = shared_from_this()] { self->m_timer.cancel(); });
    }

private:
    void fail(const char *what, beast::error_code ec)
    {
        if (m_shared.failed++ < 5) {
            std::cerr << "client " << m_room << "/" << m_seat << " " << what << ": " << ec.message() << "\n";
        }
    }

    void schedule()
    {
        m_timer.expires_at(m_next);
        m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || !self->m_shared.sending) {
                return;
            }
            self->sendCall(wire::Target::Others);
            self->m_next += self->m_period;
            self->schedule();
        });
    }

    void sendCall(wire::Target target)
    {
        const std::int64_t t = nowMicros();
        send(wire::encodeFrame(wire::Call{
            1, "L", target, 0, {static_cast<std::int32_t>(t >> 32), static_cast<std::int32_t>(t & 0xffffffff)}}));
        ++m_shared.sent;
    }

    void send(std::string frame)
    {
        m_out.push_back(std::move(frame));
        if (!m_writing) {
            writeNext();
        }
    }

    void writeNext()
    {
        if (m_out.empty()) {
            m_writing = false;
            return;
        }
        m_writing = true;
        // Everything queued goes as one message of several frames.
        m_current.clear();
        for (auto &f : m_out) {
            m_current += f;
        }
        m_out.clear();
        m_ws.async_write(net::buffer(m_current), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                return self->fail("write", ec);
            }
            self->writeNext();
        });
    }

    void read()
    {
        m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec != websocket::error::closed && self->m_shared.sending) {
                    self->fail("read", ec);
                }
                return;
            }
            self->onMessage();
            self->m_in.consume(self->m_in.size());
            self->read();
        });
    }

    void onMessage()
    {
        const auto data = m_in.cdata();
        m_decoded.clear();
        if (!wire::decodeMessage(std::string_view(static_cast<const char *>(data.data()), data.size()), m_decoded)) {
            return;
        }
        for (auto &m : m_decoded) {
            m_received += wire::isRoomFrame(m) ? 1 : 0;
            if (auto *call = std::get_if<wire::CallEvent>(&m)) {
                onCall(*call);
            } else if (std::holds_alternative<wire::Welcome>(m)) {
                ++m_shared.welcomed;
                if (m_seat == 0 && m_shared.args.idle == 0) {
                    send(wire::encodeFrame(wire::CreateRoom{
                        "room" + std::to_string(m_room), static_cast<std::uint32_t>(m_shared.args.players), 1000, {}}));
                }
            } else if (auto *j = std::get_if<wire::Joined>(&m)) {
                m_actor = j->actor;
                ++m_shared.joined;
            } else if (auto *f = std::get_if<wire::OpFailed>(&m)) {
                std::cerr << "room op failed: " << f->message << "\n";
                ++m_shared.failed;
            } else if (auto *d = std::get_if<wire::Disconnect>(&m)) {
                if (d->cause != wire::DisconnectCause::ServerShutdown) {
                    std::cerr << "disconnected: " << d->message << "\n";
                    ++m_shared.failed;
                }
            }
        }
        acknowledge();
    }

    // As the game's client does: what arrived is acknowledged every 32 room
    // frames, so the server can forget it.
    void acknowledge()
    {
        if (m_received - m_acked >= 32) {
            m_acked = m_received;
            send(wire::encodeFrame(wire::Ack{m_received}));
        }
    }

    void onCall(const wire::CallEvent &call)
    {
        if (call.args.size() == 2 && m_shared.measuring) {
            const std::int64_t t = (static_cast<std::int64_t>(std::get<std::int32_t>(call.args[0])) << 32) |
                                   static_cast<std::uint32_t>(std::get<std::int32_t>(call.args[1]));
            if (!t_hist) {
                t_hist = new Histogram;
                std::lock_guard l(m_shared.histLock);
                m_shared.histograms.push_back(t_hist);
            }
            t_hist->add(nowMicros() - t);
            ++m_shared.delivered;
        }
        if (m_shared.args.rate <= 0 && call.sender == m_actor && m_shared.sending) {
            sendCall(wire::Target::AllViaServer);
        }
    }

    Shared &m_shared;
    websocket::stream<tcp::socket> m_ws;
    net::steady_timer m_timer;
    int m_room;
    int m_seat;
    std::int32_t m_actor = 0;
    std::uint64_t m_received = 0;
    std::uint64_t m_acked = 0;
    beast::flat_buffer m_in;
    std::vector<wire::Message> m_decoded;
    std::deque<std::string> m_out;
    std::string m_current;
    bool m_writing = false;
    Clock::time_point m_next;
    Clock::duration m_period{};
};

bool parse(int argc, char **argv, Args &a)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const std::string v = argv[i + 1];
        if (k == "--server")
            a.server = v;
        else if (k == "--cpus")
            a.cpus = v == "none" ? "" : v;
        else if (k == "--server-threads")
            a.serverThreads = std::stoi(v);
        else if (k == "--rooms")
            a.rooms = std::stoi(v);
        else if (k == "--players")
            a.players = std::stoi(v);
        else if (k == "--rate")
            a.rate = std::stod(v);
        else if (k == "--window")
            a.window = std::stoi(v);
        else if (k == "--duration")
            a.duration = std::stod(v);
        else if (k == "--warmup")
            a.warmup = std::stod(v);
        else if (k == "--threads")
            a.threads = std::stoi(v);
        else if (k == "--idle")
            a.idle = std::stoi(v);
        else {
            std::cerr << "unknown option " << k << "\n";
            return false;
        }
    }
    if (a.server.empty()) {
        a.server = roombench::defaultServerPath();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Shared shared;
    if (!parse(argc, argv, shared.args)) {
        return 2;
    }
    const Args &a = shared.args;
    roombench::raiseFileLimit();

    int port = 0;
    const pid_t server = spawnServer(
        a.server, a.cpus,
        {"--threads", std::to_string(a.serverThreads), "--rate-burst", "1000000", "--rate-per-second", "1000000",
         "--max-rooms", "1000000", "--max-queued-bytes", "16777216", "--max-idle-rooms-per-address", "1000000",
         "--create-burst-per-address", "1000000", "--failed-join-burst-per-address", "1000000"},
        port);
    if (server <= 0) {
        std::cerr << "could not start " << a.server << "\n";
        return 1;
    }
    shared.endpoint = tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the server settle before the baseline
    const long rssBefore = rssKb(server);

    std::vector<std::unique_ptr<net::io_context>> iocs;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (int i = 0; i < a.threads; ++i) {
        iocs.push_back(std::make_unique<net::io_context>(1));
        guards.push_back(net::make_work_guard(*iocs.back()));
    }
    std::vector<std::thread> threads;
    for (auto &ioc : iocs) {
        threads.emplace_back([&ioc] { ioc->run(); });
    }

    const int total = a.idle > 0 ? a.idle : a.rooms * a.players;
    std::vector<std::shared_ptr<Client>> clients;
    clients.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        const int room = a.idle > 0 ? i : i / a.players;
        const int seat = a.idle > 0 ? 1 : i % a.players;
        clients.push_back(std::make_shared<Client>(*iocs[static_cast<std::size_t>(i % a.threads)], shared, room, seat));
        clients.back()->start();
        if (i % 200 == 199) { // do not overrun the accept backlog
            waitUntil([&] { return shared.welcomed >= i - 400; }, 10);
        }
    }
    int rc = 0;
    if (!waitUntil([&] { return shared.welcomed == total; }, 60)) {
        std::cerr << "only " << shared.welcomed << " of " << total << " connected\n";
        rc = 1;
    } else if (a.idle > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long rssAfter = rssKb(server);
        std::printf("idle connections: %d\nserver RSS before: %ld KB, after: %ld KB\nper connection: %.2f KB\n"
                    "load average %.2f\n",
                    total, rssBefore, rssAfter, static_cast<double>(rssAfter - rssBefore) / total, loadAverage());
    } else {
        waitUntil([&] { return shared.joined == a.rooms; }, 30);
        for (int i = 0; i < total; ++i) {
            if (i % a.players != 0) {
                clients[static_cast<std::size_t>(i)]->enterRoom();
            }
        }
        if (!waitUntil([&] { return shared.joined == total; }, 60)) {
            std::cerr << "only " << shared.joined << " of " << total << " joined\n";
            rc = 1;
        } else {
            const long rssRooms = rssKb(server);
            shared.sending = true;
            for (auto &c : clients) {
                c->startSending();
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(a.warmup));
            const std::uint64_t d0 = shared.delivered;
            shared.measuring = true;
            const auto t0 = Clock::now();
            const long cpu0 = cpuTicks(server);
            std::this_thread::sleep_for(std::chrono::duration<double>(a.duration));
            const long cpu1 = cpuTicks(server);
            shared.measuring = false;
            const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
            const double serverCpu =
                static_cast<double>(cpu1 - cpu0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / secs;
            const std::uint64_t delivered = shared.delivered - d0;
            shared.sending = false;
            for (auto &c : clients) {
                c->stop();
            }
            Histogram all;
            {
                std::lock_guard l(shared.histLock);
                for (auto *h : shared.histograms) {
                    all.merge(*h);
                }
            }
            std::printf("rooms %d x players %d, %s, server on cpus [%s] with %d threads\n", a.rooms, a.players,
                        a.rate > 0 ? ("rate " + std::to_string(a.rate) + "/client/s").c_str()
                                   : ("saturation, window " + std::to_string(a.window)).c_str(),
                        a.cpus.c_str(), a.serverThreads);
            std::printf("delivered calls: %llu in %.1f s = %.0f/s\n", static_cast<unsigned long long>(delivered), secs,
                        static_cast<double>(delivered) / secs);
            std::printf("latency ms: p50 %.3f  p99 %.3f  p99.9 %.3f  (%llu samples)\n", all.percentile(0.5),
                        all.percentile(0.99), all.percentile(0.999), static_cast<unsigned long long>(all.count));
            std::printf("server CPU: %.0f%% (%.0f delivered calls per CPU-second); load average %.2f\n",
                        serverCpu * 100, static_cast<double>(delivered) / secs / std::max(serverCpu, 1e-9),
                        loadAverage());
            std::printf("server RSS: %ld KB idle, %ld KB with %d players in rooms (%.2f KB per player)\n", rssBefore,
                        rssRooms, total, static_cast<double>(rssRooms - rssBefore) / total);
            if (shared.failed > 0) {
                std::printf("failures: %d\n", shared.failed.load());
            }
        }
    }
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    for (auto &g : guards) {
        g.reset();
    }
    for (auto &ioc : iocs) {
        ioc->stop();
    }
    for (auto &t : threads) {
        t.join();
    }
    return rc;
}
