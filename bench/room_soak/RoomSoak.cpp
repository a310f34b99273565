// Soak of roomserver through a network that stalls: R rooms x P clients, one
// call per client per second to the others, for a long run, while a proxy in
// this program pauses the connections of some clients for 1-4.5 s at random.
// Clients speak the numbered delivery (count, acknowledge, rejoin and resend),
// so every call must arrive once and in order at every other member.
//
//   roomsoak --rooms 1000 --players 10 --duration 600 --stalled 0.05
//
// --stalled F: the share of clients that connect through the stalling proxy;
// each of those is paused about every --stall-every seconds (at random) for a
// uniform 1 to 4.5 s, both directions. Reports delivered, lost, duplicated and
// reordered calls, delivery latency p50/p99/p99.9, reconnects, and the
// server's RSS each minute (flat after the first minute is the goal).

#include "BenchSupport.h"
#include "roomlogic/Wire.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
namespace wire = roomservice::wire;
using namespace roombench;

namespace {

// Defaults give 1000 x 10 = 10000 clients on 8 client loops, of which about 500 (0.05) go through
// the proxy.
struct Args {
    std::string server;
    std::string cpus = "0,1";
    int serverThreads = 2;
    int rooms = 1000;
    int players = 10;
    double duration = 600;
    double stalled = 0.05;
    double stallEvery = 60;
    int threads = 8;
};

// State common to all clients and main. The clients run on several loop threads, so the counters
// are atomics. The arguments and both endpoints are plain members and must be set before the loop
// threads start.
struct Shared {
    Args args;
    tcp::endpoint direct;
    tcp::endpoint proxied;
    std::atomic<int> welcomed{0};
    // Counts first joins only: taking a seat back is answered by Rejoined, which does not touch
    // it, so main can wait for an exact total.
    std::atomic<int> joined{0};
    std::atomic<int> failures{0};
    std::atomic<bool> sending{false};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<std::uint64_t> lost{0};
    std::atomic<std::uint64_t> duplicated{0};
    std::atomic<std::uint64_t> reordered{0};
    std::atomic<std::uint64_t> reconnects{0};
    std::atomic<std::uint64_t> resent{0};
    std::atomic<std::uint64_t> gaps{0};
    std::atomic<std::uint64_t> refused{0};
    std::mutex histLock;
    std::vector<Histogram *> histograms;
};

// One histogram per loop thread, so adding a sample needs no lock. The mutex guards only the list
// of histograms, which each thread enters once, at its first sample.
thread_local Histogram *t_hist = nullptr;

void record(Shared &shared, std::int64_t us)
{
    if (!t_hist) {
        t_hist = new Histogram;
        std::lock_guard l(shared.histLock);
        shared.histograms.push_back(t_hist);
    }
    t_hist->add(us);
}

// ---------------------------------------------------------------- the proxy

// One proxied connection: bytes copied both ways; while paused nothing is
// read, so they pile up in the kernel as on a stalled path.
class ProxyPair : public std::enable_shared_from_this<ProxyPair> {
public:
    ProxyPair(net::io_context &ioc, tcp::socket client) : m_client(std::move(client)), m_server(ioc), m_timer(ioc) {}

    void start(const tcp::endpoint &server)
    {
        // Bytes the client sends before this connect finishes wait in the kernel, since nothing
        // reads them until the pumps start. If the connect fails, the client's side is closed too,
        // so the client notices and can retry.
        m_server.async_connect(server, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                return self->close();
            }
            self->m_server.set_option(tcp::no_delay(true));
            self->pump(self->m_client, self->m_server, self->m_up);
            self->pump(self->m_server, self->m_client, self->m_down);
        });
    }

    // Called on the pair's loop.
    void pause(std::chrono::milliseconds ms) { m_pausedUntil = Clock::now() + ms; }
    bool open() const { return m_open; }

private:
    // One step of a direction: read a chunk, write all of it, then come back here. The next read
    // starts only after the write is done, so the buffer is never overwritten while in use and at
    // most 16 KB per direction is held in this program.
    void pump(tcp::socket &from, tcp::socket &to, std::vector<char> &buf)
    {
        if (!m_open) {
            return;
        }
        // The pause is checked only between chunks. A read already waiting when the pause begins
        // still completes and forwards its one chunk, and the direction stops after that. When the
        // timer fires, pump checks again, so a pause that was extended meanwhile is waited out as
        // well.
        if (Clock::now() < m_pausedUntil) {
            // Each wait gets its own timer because both directions can be waiting at once, and
            // setting a new expiry on a shared timer would cancel the other wait. The handler
            // captures the timer to keep it alive; m_timer only lends its executor.
            auto timer = std::make_shared<net::steady_timer>(m_timer.get_executor(), m_pausedUntil);
            timer->async_wait(
                [self = shared_from_this(), &from, &to, &buf, timer](beast::error_code) { self->pump(from, to, buf); });
            return;
        }
        from.async_read_some(net::buffer(buf),
                             [self = shared_from_this(), &from, &to, &buf](beast::error_code ec, std::size_t n) {
                                 if (ec) {
                                     return self->close();
                                 }
                                 net::async_write(to, net::buffer(buf.data(), n),
                                                  [self, &from, &to, &buf](beast::error_code wec, std::size_t) {
                                                      if (wec) {
                                                          return self->close();
                                                      }
                                                      self->pump(from, to, buf);
                                                  });
                             });
    }

    // Ends both sides together, so a failure in one direction reaches client and server alike. It
    // can run twice, once for each pump, which is why errors are ignored. Clearing m_open stops
    // the pumps and lets pauseSome drop the pair.
    void close()
    {
        m_open = false;
        beast::error_code ignored;
        m_client.shutdown(tcp::socket::shutdown_both, ignored);
        m_server.shutdown(tcp::socket::shutdown_both, ignored);
        m_client.close(ignored);
        m_server.close(ignored);
    }

    tcp::socket m_client;
    tcp::socket m_server;
    net::steady_timer m_timer;
    std::vector<char> m_up = std::vector<char>(16 * 1024);
    std::vector<char> m_down = std::vector<char>(16 * 1024);
    Clock::time_point m_pausedUntil{};
    bool m_open = true;
};

// Accepts clients on a local port and pairs each with a new connection to the server. Handlers
// hold a bare pointer to this object, so it must outlive the running of its loop. The pair list
// has no lock and may be touched only on that loop.
class Proxy {
public:
    Proxy(net::io_context &ioc, tcp::endpoint server) : m_ioc(ioc), m_acceptor(ioc), m_server(server)
    {
        m_acceptor.open(tcp::v4());
        m_acceptor.set_option(net::socket_base::reuse_address(true));
        // Port 0 lets the system pick a free port; endpoint() reads back which one, so it is valid
        // only after this bind.
        m_acceptor.bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
        m_acceptor.listen(net::socket_base::max_listen_connections);
        accept();
    }

    tcp::endpoint endpoint() const { return m_acceptor.local_endpoint(); }

    // Pauses each open pair with the given chance; returns how many.
    int pauseSome(double chance, std::mt19937 &rng)
    {
        std::uniform_real_distribution<double> coin(0, 1);
        std::uniform_int_distribution<int> length(1000, 4500);
        int n = 0;
        std::erase_if(m_pairs, [](const std::shared_ptr<ProxyPair> &p) { return !p->open(); });
        for (auto &p : m_pairs) {
            if (coin(rng) < chance) {
                p->pause(std::chrono::milliseconds(length(rng)));
                ++n;
            }
        }
        return n;
    }

private:
    void accept()
    {
        m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                // Returning here ends the accept chain: only a successful accept arms the next
                // one.
                return;
            }
            socket.set_option(tcp::no_delay(true));
            auto pair = std::make_shared<ProxyPair>(m_ioc, std::move(socket));
            m_pairs.push_back(pair);
            pair->start(m_server);
            accept();
        });
    }

    net::io_context &m_ioc;
    tcp::acceptor m_acceptor;
    tcp::endpoint m_server;
    std::vector<std::shared_ptr<ProxyPair>> m_pairs;
};

// ---------------------------------------------------------------- a client

// A room member speaking the delivery protocol: every call carries the
// sender's own sequence number and send time; every receiver checks that
// each sender's numbers arrive once, in order, without holes.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(net::io_context &ioc, Shared &shared, int room, int seat, bool proxied)
        : m_shared(shared), m_strand(net::make_strand(ioc)), m_timer(m_strand), m_room(room), m_seat(seat),
          m_proxied(proxied)
    {
    }

    void start()
    {
        net::post(m_strand, [self = shared_from_this()] { self->connect(); });
    }

    void enterRoom()
    {
        net::post(m_strand, [self = shared_from_this()] {
            self->send(wire::encodeFrame(wire::JoinRoom{self->roomName(), {}}));
        });
    }

    void startSending()
    {
        net::post(m_strand, [self = shared_from_this()] {
            // A fixed seed for each seat gives the same starting offset in every run. The offset
            // of 0 to 999999 microseconds spreads the clients' calls over the second instead of
            // sending them all in one burst.
            std::mt19937 rng(static_cast<unsigned>(self->m_room * 131 + self->m_seat));
            self->m_next = Clock::now() + std::chrono::microseconds(std::uniform_int_distribution<int>(0, 999999)(rng));
            self->schedule();
        });
    }

    void stop()
    {
        net::post(m_strand, [self = shared_from_this()] { self->m_timer.cancel(); });
    }

    // After the run: what this member has not yet got from each sender.
    void countMissing(const std::map<std::int32_t, std::int32_t> &sentBy, std::uint64_t &missing) const
    {
        for (const auto &[actor, count] : sentBy) {
            if (actor == m_actor) {
                continue;
            }
            auto it = m_expected.find(actor);
            const std::int32_t got = it == m_expected.end() ? 0 : it->second;
            missing += static_cast<std::uint64_t>(std::max(0, count - got));
        }
    }
    std::int32_t actor() const { return m_actor; }
    std::int32_t sentCalls() const { return m_sequence; }
    int room() const { return m_room; }

private:
    std::string roomName() const { return "soak" + std::to_string(m_room); }

    void connect()
    {
        // A websocket stream is not reused after a loss, so each attempt builds a new one.
        // Destroying the old stream aborts its pending operations; their handlers still run later,
        // and the raised generation number tells them that they belong to an earlier connection.
        m_ws = std::make_unique<websocket::stream<tcp::socket>>(m_strand);
        m_generation++;
        const auto generation = m_generation;
        m_ws->next_layer().async_connect(
            m_proxied ? m_shared.proxied : m_shared.direct,
            [self = shared_from_this(), generation](beast::error_code ec) {
                if (ec || generation != self->m_generation) {
                    return self->lost(generation);
                }
                self->m_ws->next_layer().set_option(tcp::no_delay(true));
                self->m_ws->async_handshake("127.0.0.1", "/", [self, generation](beast::error_code ec2) {
                    if (ec2) {
                        return self->lost(generation);
                    }
                    self->m_ws->binary(true);
                    // Must be set before the Hello is written, since writeNext sends nothing while
                    // the connection is not open.
                    self->m_open = true;
                    self->write(wire::encodeFrame(wire::Hello{wire::kProtocolVersion, "load", "1", "p"}));
                    self->read(generation);
                });
            });
    }

    // The connection ended: take the seat back over a new one.
    void lost(std::uint64_t generation)
    {
        // A late handler of an earlier connection must not tear down the current one.
        if (generation != m_generation) {
            return;
        }
        m_open = false;
        m_welcomed = false;
        // Queued frames belong to the dead connection. Calls among them are also in m_unacked and
        // go out again after Rejoined; keeping them here would send them twice, and ahead of the
        // rejoin.
        m_out.clear();
        m_writing = false;
        // Without an actor number there is no seat to take back, so a client that fails before
        // joining stays down and main's wait for the totals times out. A failed reconnect comes
        // through here again, so retries continue every 50 ms and each one adds to reconnects.
        if (m_actor != 0) {
            ++m_shared.reconnects;
            auto timer = std::make_shared<net::steady_timer>(m_strand, std::chrono::milliseconds(50));
            timer->async_wait([self = shared_from_this(), timer](beast::error_code) { self->connect(); });
        }
    }

    void schedule()
    {
        m_timer.expires_at(m_next);
        m_timer.async_wait([self = shared_from_this()](beast::error_code ec) {
            // Cancelling the timer does not help when its handler is already queued with success,
            // so the flag is checked too. The flag must also be set before the first expiry, or
            // the chain ends without a single call.
            if (ec || !self->m_shared.sending) {
                return;
            }
            self->call();
            // Advances from the planned time, not from now, so delays do not add up. A late client
            // finds its next times already past and catches up with calls back to back.
            self->m_next += std::chrono::seconds(1);
            self->schedule();
        });
    }

    // Takes the next number and stores the frame even when there is no usable connection. Such a
    // call goes out in the resend after Rejoined, still carrying its original send time, so the
    // measured latency includes the outage.
    void call()
    {
        const std::int64_t t = nowMicros();
        std::string frame = wire::encodeFrame(
            wire::Call{1,
                       "S",
                       wire::Target::Others,
                       0,
                       {m_sequence, static_cast<std::int32_t>(t >> 32), static_cast<std::int32_t>(t & 0xffffffff)}});
        ++m_sequence;
        ++m_sent;
        // Stored in sending order; dropAcknowledged works out each frame's number from its
        // position, so m_sent and this queue must change together.
        m_unacked.push_back(frame);
        ++m_shared.sent;
        if (m_welcomed) {
            send(std::move(frame));
        }
    }

    // Room frames are kept until acknowledged; others just go.
    void send(std::string frame)
    {
        if (m_open) {
            write(std::move(frame));
        }
    }

    // Only one write may be outstanding on a websocket stream. Frames that come during a write
    // collect in m_out and are sent by its completion handler.
    void write(std::string frame)
    {
        m_out.push_back(std::move(frame));
        if (!m_writing) {
            writeNext();
        }
    }

    void writeNext()
    {
        if (m_out.empty() || !m_open) {
            m_writing = false;
            return;
        }
        m_writing = true;
        m_current.clear();
        // Joins all waiting frames into one websocket message: three frames queued during a write
        // leave as a single message. m_current is a member because the buffer must stay unchanged
        // until the write completes.
        for (auto &f : m_out) {
            m_current += f;
        }
        m_out.clear();
        const auto generation = m_generation;
        m_ws->async_write(net::buffer(m_current),
                          [self = shared_from_this(), generation](beast::error_code ec, std::size_t) {
                              if (generation != self->m_generation) {
                                  return;
                              }
                              if (ec) {
                                  self->m_writing = false;
                                  return; // the read side reports the loss
                              }
                              self->writeNext();
                          });
    }

    void read(std::uint64_t generation)
    {
        m_ws->async_read(m_in, [self = shared_from_this(), generation](beast::error_code ec, std::size_t) {
            if (generation != self->m_generation) {
                return;
            }
            if (ec) {
                return self->lost(generation);
            }
            self->onMessage();
            // Decoded messages are handled before the buffer is emptied, and the next read starts
            // only then, so one message at a time is in m_in.
            self->m_in.consume(self->m_in.size());
            self->read(generation);
        });
    }

    void onMessage()
    {
        const auto data = m_in.cdata();
        std::vector<wire::Message> messages;
        if (!wire::decodeMessage(std::string_view(static_cast<const char *>(data.data()), data.size()), messages)) {
            ++m_shared.failures;
            return;
        }
        for (auto &m : messages) {
            // Room frames count from the first one after Joined. The actor number is still 0 when
            // Joined itself passes this check, so that frame is not counted. The count is what
            // Rejoin and Ack report, so both sides must count the same frames.
            if (wire::isRoomFrame(m) && m_actor != 0) {
                ++m_received;
            }
            if (auto *c = std::get_if<wire::CallEvent>(&m)) {
                onCall(*c);
            } else if (std::holds_alternative<wire::Welcome>(m)) {
                // On a first connection the client is ready at once. On a later one it stays not
                // ready until Rejoined, so that new calls only queue in m_unacked and cannot
                // overtake the older ones waiting to be resent.
                m_welcomed = m_actor == 0;
                if (m_actor != 0) {
                    write(wire::encodeFrame(wire::Rejoin{roomName(), m_token, m_received, m_sent}));
                } else {
                    ++m_shared.welcomed;
                    // Seat 0 creates the room as soon as it is welcomed; the others are told to
                    // join by main once every room exists.
                    if (m_seat == 0) {
                        write(wire::encodeFrame(wire::CreateRoom{
                            roomName(), static_cast<std::uint32_t>(m_shared.args.players), 60000, {}}));
                    }
                }
            } else if (auto *j = std::get_if<wire::Joined>(&m)) {
                m_actor = j->actor;
                m_token = j->token;
                ++m_shared.joined;
            } else if (auto *r = std::get_if<wire::Rejoined>(&m)) {
                // Drops what the server already has before resending, as those calls would
                // otherwise arrive twice. The rest goes out in its original order, and only then
                // are new calls let through.
                dropAcknowledged(r->received);
                m_shared.resent += m_unacked.size();
                for (const auto &f : m_unacked) {
                    write(f);
                }
                // Frames the server reports as missed will not arrive, but they must still be
                // counted, or later acknowledgements would fall behind the server's numbering.
                m_received += r->missed;
                m_shared.gaps += r->missed;
                m_welcomed = true;
            } else if (auto *a = std::get_if<wire::Acked>(&m)) {
                dropAcknowledged(a->received);
            } else if (auto *f = std::get_if<wire::OpFailed>(&m)) {
                // The counter is shared by all clients, so at most the first five failures of the
                // whole run are printed while the rest are just counted.
                if (m_shared.failures++ < 5) {
                    std::cerr << "room op failed: " << f->message << "\n";
                }
            } else if (auto *d = std::get_if<wire::Disconnect>(&m)) {
                if (d->cause != wire::DisconnectCause::ServerShutdown && m_shared.failures++ < 5) {
                    std::cerr << "disconnected: " << d->message << "\n";
                }
            }
        }
        // Acknowledges in batches to save traffic. The check comes after the whole websocket
        // message is handled, so a large message may push the count past 32 and still cause one
        // acknowledgement, which covers everything up to m_received.
        if (m_received - m_acked >= 32) {
            m_acked = m_received;
            write(wire::encodeFrame(wire::Ack{m_received}));
        }
    }

    void dropAcknowledged(std::uint64_t received)
    {
        // Frames are numbered from 1, and the queue holds the last ones sent. With 10 sent and 4
        // queued the front is number 7; an acknowledgement of 8 removes 7 and 8 and leaves 9 and
        // 10. An old acknowledgement, say 5, removes nothing.
        std::uint64_t first = m_sent - m_unacked.size() + 1;
        for (; first <= received && !m_unacked.empty(); ++first) {
            m_unacked.pop_front();
        }
    }

    void onCall(const wire::CallEvent &call)
    {
        if (call.args.size() != 3) {
            return;
        }
        const std::int32_t seq = std::get<std::int32_t>(call.args[0]);
        // Rebuilds the time from the two halves made in call(). The low half goes through an
        // unsigned type because a negative value would otherwise be sign-extended and overwrite
        // the high half with ones.
        const std::int64_t t = (static_cast<std::int64_t>(std::get<std::int32_t>(call.args[1])) << 32) |
                               static_cast<std::uint32_t>(std::get<std::int32_t>(call.args[2]));
        // A sender seen for the first time starts at 0, which matches the first number a client
        // uses.
        std::int32_t &expected = m_expected[call.sender];
        if (seq == expected) {
            ++expected;
            ++m_shared.delivered;
            record(m_shared, nowMicros() - t);
        } else if (seq < expected) {
            ++m_shared.duplicated;
        } else {
            ++m_shared.reordered; // a hole: something before it is missing
            // With 5 expected and 8 received, 5, 6 and 7 count as lost and 9 is expected next.
            // Moving on keeps one hole from being counted again at each later call; if 5 did
            // arrive afterwards, it would count as duplicated.
            m_shared.lost += static_cast<std::uint64_t>(seq - expected);
            expected = seq + 1;
        }
    }

    Shared &m_shared;
    net::strand<net::io_context::executor_type> m_strand;
    net::steady_timer m_timer;
    std::unique_ptr<websocket::stream<tcp::socket>> m_ws;
    // Number of the current connection attempt. Handlers carry the value they started with and
    // compare it, to tell whether their connection is still the current one.
    std::uint64_t m_generation = 0;
    int m_room;
    int m_seat;
    bool m_proxied;
    bool m_open = false;
    bool m_welcomed = false;
    std::int32_t m_actor = 0;
    std::string m_token;
    std::uint64_t m_received = 0;
    std::uint64_t m_acked = 0;
    std::uint64_t m_sent = 0;
    std::deque<std::string> m_unacked;
    std::int32_t m_sequence = 0;
    std::map<std::int32_t, std::int32_t> m_expected; // per sender: the next number
    beast::flat_buffer m_in;
    std::deque<std::string> m_out;
    std::string m_current;
    bool m_writing = false;
    Clock::time_point m_next;
};

// Reads options as pairs of name and value. An unknown name returns false, on which main exits
// with 2 before anything is started.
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
        else if (k == "--duration")
            a.duration = std::stod(v);
        else if (k == "--stalled")
            a.stalled = std::stod(v);
        else if (k == "--stall-every")
            a.stallEvery = std::stod(v);
        else if (k == "--threads")
            a.threads = std::stoi(v);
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
    // Everyone comes from 127.0.0.1 here, so the per-address limits are lifted.
    const pid_t server = spawnServer(a.server, a.cpus,
                                     {"--threads", std::to_string(a.serverThreads), "--max-rooms", "1000000",
                                      "--max-idle-rooms-per-address", "1000000", "--create-burst-per-address",
                                      "1000000", "--failed-join-burst-per-address", "1000000"},
                                     port);
    if (server <= 0) {
        std::cerr << "could not start " << a.server << "\n";
        return 1;
    }
    shared.direct = tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));

    std::vector<std::unique_ptr<net::io_context>> iocs;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (int i = 0; i < a.threads + 1; ++i) {
        iocs.push_back(std::make_unique<net::io_context>(1));
        // The guard keeps run() from returning while a loop has nothing to do, as is the case for
        // the client loops before the first client is started.
        guards.push_back(net::make_work_guard(*iocs.back()));
    }
    net::io_context &proxyLoop = *iocs.back(); // the proxy has a loop of its own
    // The proxy needs the server's endpoint, and its own endpoint must be stored before the
    // threads start, since clients read it without a lock.
    Proxy proxy(proxyLoop, shared.direct);
    shared.proxied = proxy.endpoint();
    std::vector<std::thread> threads;
    for (auto &ioc : iocs) {
        threads.emplace_back([&ioc] { ioc->run(); });
    }

    const int total = a.rooms * a.players;
    // A fixed seed sends the same clients through the proxy in each run with the same arguments.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coin(0, 1);
    std::vector<std::shared_ptr<Client>> clients;
    clients.reserve(static_cast<std::size_t>(total));
    int proxied = 0;
    for (int i = 0; i < total; ++i) {
        const bool viaProxy = coin(rng) < a.stalled;
        proxied += viaProxy ? 1 : 0;
        // Seats of a room are consecutive indexes: with 10 players, client 37 is seat 7 of room 3.
        // The remainder by a.threads never reaches the last loop, which belongs to the proxy.
        clients.push_back(std::make_shared<Client>(*iocs[static_cast<std::size_t>(i % a.threads)], shared,
                                                   i / a.players, i % a.players, viaProxy));
        clients.back()->start();
        // Limits how many connections are being set up at once. At i = 599, 600 clients are
        // started and the loop waits for 199 welcomes, so about 400 can be pending. A timeout here
        // is not acted on; the wait for the full total below catches it.
        if (i % 200 == 199) {
            waitUntil([&] { return shared.welcomed >= i - 400; }, 10);
        }
    }
    int rc = 0;
    // Every client must be welcomed and every room created by its seat 0 before the others join,
    // since a join could otherwise reach the server ahead of its room.
    if (!waitUntil([&] { return shared.welcomed == total; }, 120) ||
        !waitUntil([&] { return shared.joined == a.rooms; }, 60)) {
        std::cerr << "only " << shared.welcomed << " connected, " << shared.joined << " joined\n";
        rc = 1;
    } else {
        for (int i = 0; i < total; ++i) {
            if (i % a.players != 0) {
                clients[static_cast<std::size_t>(i)]->enterRoom();
            }
        }
        if (!waitUntil([&] { return shared.joined == total; }, 60)) {
            std::cerr << "only " << shared.joined << " of " << total << " joined\n";
            rc = 1;
        }
    }
    if (rc == 0) {
        std::printf("%d rooms x %d players, 1 call/client/s for %.0f s; %d clients (%.1f%%) through the stalling "
                    "proxy, each paused for 1-4.5 s about every %.0f s\n",
                    a.rooms, a.players, a.duration, proxied, 100.0 * proxied / total, a.stallEvery);
        shared.sending = true;
        for (auto &c : clients) {
            c->startSending();
        }
        const auto t0 = Clock::now();
        const long cpu0 = cpuTicks(server);
        int pauses = 0;
        long rssFirstMinute = 0;
        for (int second = 1; second <= static_cast<int>(a.duration); ++second) {
            // Sleeps to a time counted from t0, so the work done in each round does not stretch
            // the run.
            std::this_thread::sleep_until(t0 + std::chrono::seconds(second));
            // Each proxied connection is paused about every stallEvery seconds.
            std::promise<int> done;
            // A chance of 1/60 per second gives one pause per minute on average. Waiting for the
            // result also keeps rng and the promise, both captured by reference, from being used
            // by two threads or going out of scope too early.
            net::post(proxyLoop, [&] { done.set_value(proxy.pauseSome(1.0 / a.stallEvery, rng)); });
            pauses += done.get_future().get();
            if (second % 60 == 0 || second == static_cast<int>(a.duration)) {
                const long rss = rssKb(server);
                if (second == 60) {
                    // Stays 0 in a run shorter than 60 seconds.
                    rssFirstMinute = rss;
                }
                std::printf("t=%4ds  server RSS %ld KB  delivered %llu  lost %llu  dup %llu  reconnects %llu\n", second,
                            rss, static_cast<unsigned long long>(shared.delivered.load()),
                            static_cast<unsigned long long>(shared.lost.load()),
                            static_cast<unsigned long long>(shared.duplicated.load()),
                            static_cast<unsigned long long>(shared.reconnects.load()));
                std::fflush(stdout);
            }
        }
        const long cpu1 = cpuTicks(server);
        // Cleared before the timers are cancelled, so a handler that is already queued sees it and
        // makes no further call.
        shared.sending = false;
        for (auto &c : clients) {
            c->stop();
        }
        // Let what is in flight (and any resend after a late reconnect) arrive.
        std::this_thread::sleep_for(std::chrono::seconds(8));
        // Grouped by room, because a member can only be expected to have calls from senders in its
        // own room.
        std::map<int, std::map<std::int32_t, std::int32_t>> sentByRoom;
        for (const auto &c : clients) {
            sentByRoom[c->room()][c->actor()] = c->sentCalls();
        }
        std::uint64_t missing = 0;
        for (const auto &c : clients) {
            c->countMissing(sentByRoom[c->room()], missing);
        }
        Histogram all;
        {
            std::lock_guard l(shared.histLock);
            for (auto *h : shared.histograms) {
                all.merge(*h);
            }
        }
        const double secs = a.duration;
        std::printf("calls sent %llu; deliveries %llu (expected %llu)\n",
                    static_cast<unsigned long long>(shared.sent.load()),
                    static_cast<unsigned long long>(shared.delivered.load()),
                    static_cast<unsigned long long>(shared.sent.load() * static_cast<std::uint64_t>(a.players - 1)));
        std::printf("lost %llu, never arrived %llu, duplicated %llu, out of order %llu; service gaps %llu\n",
                    static_cast<unsigned long long>(shared.lost.load()), static_cast<unsigned long long>(missing),
                    static_cast<unsigned long long>(shared.duplicated.load()),
                    static_cast<unsigned long long>(shared.reordered.load()),
                    static_cast<unsigned long long>(shared.gaps.load()));
        std::printf("pauses %d, reconnects %llu, frames resent by clients %llu\n", pauses,
                    static_cast<unsigned long long>(shared.reconnects.load()),
                    static_cast<unsigned long long>(shared.resent.load()));
        std::printf("delivery ms: p50 %.3f  p99 %.3f  p99.9 %.3f  (%llu samples; with the stalled ones)\n",
                    all.percentile(0.5), all.percentile(0.99), all.percentile(0.999),
                    static_cast<unsigned long long>(all.count));
        std::printf("server CPU %.0f%%, RSS after the first minute %ld KB, at the end %ld KB; load average %.2f\n",
                    static_cast<double>(cpu1 - cpu0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / secs * 100,
                    rssFirstMinute, rssKb(server), loadAverage());
        if (shared.failures > 0) {
            std::printf("failures: %d\n", shared.failures.load());
        }
        // Reordered calls need no test of their own, because each of them also adds at least one
        // to lost. Failures and service gaps are printed but do not change the exit code.
        rc = shared.lost == 0 && missing == 0 && shared.duplicated == 0 ? 0 : 1;
    }
    kill(server, SIGTERM);
    int status = 0;
    // Collects the child's exit status, so the server is gone before this program ends.
    waitpid(server, &status, 0);
    for (auto &g : guards) {
        g.reset();
    }
    for (auto &ioc : iocs) {
        // Releasing the guards is not enough: the pending accept and the clients' reconnect timers
        // would keep the loops running, and the joins below would not return.
        ioc->stop();
    }
    for (auto &t : threads) {
        t.join();
    }
    return rc;
}
