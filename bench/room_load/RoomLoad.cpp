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
//   room_load --rooms 1000 --players 10 --rate 1 --duration 20
//             --tls-cert server.pem --tls-key server.key --tls-ca ca.pem
//       the same load twice in one run: plain ws://, then wss:// against a
//       server with that certificate (for 127.0.0.1), which the clients
//       verify against the CA; the comparison line gives the ratios.
//   room_load --rooms 1000 --players 10 --rate 1 --duration 20 --cluster 3
//       the same load twice in one run: on one server, then spread over three
//       servers sharing a room directory in Redis (redis-server started here,
//       on a socket in a temporary folder). Clients reach the servers in
//       turn, as behind one balanced address; creates and joins follow the
//       servers' redirects. Adds CPU per server and the time from a create or
//       join request to the room (the directory's cost is at connect time).
//       --cluster-cpus "0,1;2,3;4,5" pins each server, --redis-server PATH.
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
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fcntl.h>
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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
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

// Filled by parse() and copied into each run's Shared. A positive `idle` turns the run into a
// memory measurement, where rooms, players and rate play no part in the client count. A `rate` of
// zero or less selects saturation with `window`.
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
    int cluster = 0; // servers sharing a directory, compared with one; 0: one server only
    // Semicolons separate servers, commas stay inside one taskset list. With more servers than
    // lists, main() starts again from the first.
    std::string clusterCpus = "0,1;2,3;4,5";
    std::string redisServer = "redis-server";
    std::string tlsCert, tlsKey, tlsCa; // all three: a second run over TLS
    // With one of the three missing this is false, and main() goes on without the TLS run.
    bool tls() const { return !tlsCert.empty() && !tlsKey.empty() && !tlsCa.empty(); }
};

// State of one run. It lives on runLoad()'s stack and clients keep a reference to it, so the loop
// threads must be joined before runLoad() returns. Clients on several threads raise the atomics
// while runLoad() polls them through waitUntil().
struct Shared {
    Args args;
    std::vector<tcp::endpoint> endpoints; // clients take them in turn
    net::ssl::context *tls = nullptr;     // set: clients speak wss://, verifying the server
    std::atomic<int> redirects{0};
    // Guards the four lists of times, for the load and for the probe.
    std::mutex timesLock;
    std::vector<double> createMs; // request to Joined, redirects included
    std::vector<double> joinMs;
    std::atomic<bool> probing{false}; // times go to the probe's lists
    std::vector<double> probeCreateMs;
    std::vector<double> probeJoinMs;
    // Counts a client once: the Welcome that follows a redirect is not added, so the count can be
    // compared with the number of clients.
    std::atomic<int> welcomed{0};
    // Creators and joiners both count here. It reaches the number of rooms once the creates are
    // through, and the number of clients once the joins are.
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    std::atomic<bool> joinPhase{false};
    // Clearing it ends the load from three sides: timers are not armed again, returning calls are
    // not replaced, and read errors no longer count as failures.
    std::atomic<bool> sending{false};
    // Calls that arrive while this is false, as during the warm-up, are neither timed nor counted
    // as delivered.
    std::atomic<bool> measuring{false};
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<std::uint64_t> sent{0};
    std::mutex histLock;
    // One entry per loop thread that has timed a call, added by onCall() and merged by runLoad().
    std::vector<Histogram *> histograms;
};

// One histogram per loop thread, so timing a call takes no lock. runLoad() starts new threads for
// each run, so the pointer is null again and no samples carry over.
thread_local Histogram *t_hist = nullptr;

// One player's connection, as the generator drives it.
class Peer {
public:
    virtual ~Peer() = default;
    // These four are called from runLoad()'s thread, while the connection's work runs on a loop
    // thread. Client therefore posts each of them to its strand. The interface lets runLoad() keep
    // plain and TLS clients in one list.
    virtual void start() = 0;
    virtual void enterRoom() = 0;
    virtual void startSending() = 0;
    virtual void stop() = 0;
};

// The path is start, open, upgrade, Hello, Welcome, then a create (seat 0) or a join, then calls.
// The socket and timer are built on m_strand, so handlers of one client never run at the same time
// and its members need no lock. Each pending handler holds a shared_ptr, which keeps the client
// alive until that handler has run or been dropped.
template <class Stream>
class Client : public Peer, public std::enable_shared_from_this<Client<Stream>> {
    // A stream other than the bare TCP one counts as TLS and gets the extra handshake and
    // certificate check in open().
    static constexpr bool kTls = !std::is_same_v<Stream, websocket::stream<tcp::socket>>;

public:
    // Nothing is started here: shared_from_this() works only once a shared_ptr owns the object, so
    // connecting waits for start().
    Client(net::io_context &ioc, Shared &shared, int room, int seat, tcp::endpoint entry)
        : m_shared(shared), m_strand(net::make_strand(ioc)), m_timer(m_strand), m_entry(entry), m_room(room),
          m_seat(seat)
    {
    }

    void start() override
    {
        net::post(m_strand, [self = this->shared_from_this()] { self->open(self->m_entry); });
    }

    // Called from any thread once rooms exist.
    void enterRoom() override
    {
        // The room name must match the one seat 0 used in its create, which onMessage() builds
        // from the same number. Seat 0 is not sent through here.
        net::post(m_strand, [self = this->shared_from_this()] {
            self->request(wire::JoinRoom{"room" + std::to_string(self->m_room), {}});
        });
    }

    void startSending() override
    {
        net::post(m_strand, [self = this->shared_from_this()] {
            if (self->m_shared.args.rate > 0) {
                // The seed depends on room and seat alone, so a client starts at the same point of
                // its period in each run. The random offset spreads the first calls over one
                // period instead of sending them in one burst. At rate 4 the period is 0.25 s, so
                // m_period is 250,000 us and the first call falls within that time.
                std::mt19937 rng(static_cast<unsigned>(self->m_room * 131 + self->m_seat));
                const double period = 1.0 / self->m_shared.args.rate;
                self->m_period = std::chrono::microseconds(static_cast<std::int64_t>(period * 1e6));
                self->m_next = Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(
                                                  std::uniform_real_distribution<double>(0, period)(rng) * 1e6));
                self->schedule();
            } else {
                // Fills the window once; from then on onCall() sends one new call for each own
                // call that returns. The first call is written at once, and those queued while
                // that write runs leave together in the next message.
                for (int i = 0; i < self->m_shared.args.window; ++i) {
                    self->sendCall(wire::Target::AllViaServer);
                }
            }
        });
    }

    void stop() override
    {
        // Cancelling completes the wait with an error, which ends the schedule() chain. The
        // connection stays open, so the room's players are still connected while the probes run.
        net::post(m_strand, [self = this->shared_from_this()] { self->m_timer.cancel(); });
    }

private:
    // A connection to one server; a redirect opens the next one. Handlers of
    // an older connection see another generation and stop.
    void open(const tcp::endpoint &to)
    {
        // On a redirect this runs inside the read handler of the stream being replaced. Closing
        // the socket makes its outstanding operations complete with an error, and the generation
        // check then discards them.
        if (m_ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(*m_ws).close(ignored);
            m_retired.push_back(std::move(m_ws)); // its handlers still refer to it
        }
        if constexpr (kTls) {
            // The context is held by reference, so it must outlive the client. main() keeps it
            // until runLoad() has returned.
            m_ws = std::make_unique<Stream>(m_strand, *m_shared.tls);
            // The certificate must be for the address the client asked for.
            m_ws->next_layer().set_verify_callback(net::ssl::host_name_verification(to.address().to_string()));
        } else {
            m_ws = std::make_unique<Stream>(m_strand);
        }
        // Raised before the connect starts, so a handler that captured an earlier number compares
        // unequal and returns without touching the new stream.
        const int gen = ++m_gen;
        // Until the websocket handshake is done, send() just queues.
        m_open = false;
        // An unfinished write on the old stream returns at the generation check and would never
        // clear this flag. Left set, it would make send() queue for ever.
        m_writing = false;
        beast::get_lowest_layer(*m_ws).async_connect(to, [self = this->shared_from_this(), gen](beast::error_code ec) {
            if (gen != self->m_gen) {
                return;
            }
            if (ec) {
                return self->fail("connect", ec);
            }
            // Without this, small writes could be held back until earlier data is acknowledged,
            // and that delay would show up in the latency figures.
            beast::get_lowest_layer(*self->m_ws).set_option(tcp::no_delay(true));
            if constexpr (kTls) {
                self->m_ws->next_layer().async_handshake(net::ssl::stream_base::client,
                                                         [self, gen](beast::error_code ec2) {
                                                             if (gen != self->m_gen) {
                                                                 return;
                                                             }
                                                             if (ec2) {
                                                                 return self->fail("TLS handshake", ec2);
                                                             }
                                                             self->upgrade(gen);
                                                         });
            } else {
                self->upgrade(gen);
            }
        });
    }

    // Takes the generation of the connection it belongs to rather than reading m_gen later, so its
    // handler and the read loop it starts stay tied to that stream.
    void upgrade(int gen)
    {
        m_ws->async_handshake("127.0.0.1", "/", [self = this->shared_from_this(), gen](beast::error_code ec) {
            if (gen != self->m_gen) {
                return;
            }
            if (ec) {
                return self->fail("handshake", ec);
            }
            // The encoded frames are bytes, not text; a websocket text message would have to be
            // valid UTF-8.
            self->m_ws->binary(true);
            self->m_open = true;
            // Hello goes to the front because it must precede anything queued while the connection
            // was being made. writeNext() is called directly, since send() would append at the
            // back.
            self->m_out.push_front(wire::encodeFrame(wire::Hello{wire::kProtocolVersion, "load", "1", "p"}));
            self->writeNext();
            self->read(gen);
        });
    }

    // A create or join: timed until Joined, sent again after a redirect.
    void request(wire::Message m)
    {
        // The message is kept, not just its encoding, because onRedirect() may change a create
        // before it is sent again. The clock starts here and is not restarted by a redirect.
        m_request = std::move(m);
        m_requestStart = nowMicros();
        send(wire::encodeFrame(*m_request));
    }

    void onRedirect(const wire::Redirect &r)
    {
        // ws://HOST:PORT/ or wss://HOST:PORT/
        const auto colon = r.url.rfind(':');
        const auto scheme = r.url.find("://");
        if (!m_request || colon == std::string::npos || scheme == std::string::npos || colon < scheme + 3) {
            return;
        }
        ++m_shared.redirects;
        // Edits the stored request in place, so the copy sent after the next Welcome carries the
        // mark. A join is repeated unchanged.
        if (auto *create = std::get_if<wire::CreateRoom>(&*m_request)) {
            create->redirects = 1;
        }
        // Tells onMessage() that the next Welcome belongs to a repeated request, not to a new
        // client.
        m_afterWelcome = true;
        const std::string host = r.url.substr(scheme + 3, colon - scheme - 3);
        const int port = std::atoi(r.url.c_str() + colon + 1);
        // Frames still queued were meant for the server being left. The request itself is safe in
        // m_request.
        m_out.clear();
        // The host has to be a numeric address, as make_address() does no name lookup.
        open(tcp::endpoint(net::ip::make_address(host), static_cast<unsigned short>(port)));
    }

    void fail(const char *what, beast::error_code ec)
    {
        // Each failure is counted but just the first five of a run are printed, so a server that
        // is down does not produce thousands of lines.
        if (m_shared.failed++ < 5) {
            std::cerr << "client " << m_room << "/" << m_seat << " " << what << ": " << ec.message() << "\n";
        }
    }

    void schedule()
    {
        // Deadlines are absolute and step by the period from the last deadline, not from the
        // moment the handler ran. At rate 1, a call sent 30 ms late is still followed by one at
        // the planned second, so the average rate holds.
        m_timer.expires_at(m_next);
        m_timer.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            // A wait that had already expired when stop() cancelled the timer arrives without an
            // error; the flag stops it.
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
        // Stamped before queueing, so the measured latency includes the time a call waits behind
        // an earlier write. Sender and receiver are in the same process and read the same steady
        // clock.
        const std::int64_t t = nowMicros();
        // The 64-bit time travels as two 32-bit arguments, high half first. 5,000,000,000 us goes
        // out as 1 and 705,032,704, and onCall() puts them together again.
        send(wire::encodeFrame(wire::Call{
            1, "L", target, 0, {static_cast<std::int32_t>(t >> 32), static_cast<std::int32_t>(t & 0xffffffff)}}));
        ++m_shared.sent;
    }

    // Must run on the strand, as it touches the queue without a lock.
    void send(std::string frame)
    {
        m_out.push_back(std::move(frame));
        // A websocket stream allows one write at a time. While one runs, frames collect in m_out
        // and its handler sends them.
        if (!m_writing && m_open) {
            writeNext();
        }
    }

    void writeNext()
    {
        // The end of the write chain; the next send() starts a new one.
        if (m_out.empty()) {
            m_writing = false;
            return;
        }
        m_writing = true;
        // Everything queued goes as one message of several frames.
        m_current.clear();
        // m_current is a member because async_write() does not copy the bytes: they must stay
        // unchanged until the handler runs. It is refilled here after the previous write of this
        // connection has completed.
        for (auto &f : m_out) {
            m_current += f;
        }
        m_out.clear();
        m_ws->async_write(net::buffer(m_current),
                          [self = this->shared_from_this(), gen = m_gen](beast::error_code ec, std::size_t) {
                              if (gen != self->m_gen) {
                                  return;
                              }
                              if (ec) {
                                  return self->fail("write", ec);
                              }
                              self->writeNext();
                          });
    }

    // A chain of single reads: each handler starts the next one, so messages are handled in the
    // order they arrive.
    void read(int gen)
    {
        m_ws->async_read(m_in, [self = this->shared_from_this(), gen](beast::error_code ec, std::size_t) {
            if (gen != self->m_gen) {
                return;
            }
            if (ec) {
                // A normal close, or an error while no load is running, ends the reading quietly.
                // During the load a lost connection counts as a failure.
                if (ec != websocket::error::closed && self->m_shared.sending) {
                    self->fail("read", ec);
                }
                return;
            }
            self->onMessage();
            // One read delivers one whole message and the next read appends to the buffer, so it
            // has to be emptied in between.
            self->m_in.consume(self->m_in.size());
            // onMessage() may have followed a redirect. The new connection then starts its own
            // read in upgrade(), and a second one here would overlap it.
            if (gen == self->m_gen) {
                self->read(gen);
            }
        });
    }

    void onMessage()
    {
        // A flat_buffer keeps its content in one piece, so a single view covers the message.
        const auto data = m_in.cdata();
        m_decoded.clear();
        if (!wire::decodeMessage(std::string_view(static_cast<const char *>(data.data()), data.size()), m_decoded)) {
            return;
        }
        for (auto &m : m_decoded) {
            // Counted before the frame is handled, because the acknowledgement after the loop
            // reports this total.
            m_received += wire::isRoomFrame(m) ? 1 : 0;
            if (auto *call = std::get_if<wire::CallEvent>(&m)) {
                onCall(*call);
            } else if (std::holds_alternative<wire::Welcome>(m)) {
                // m_request is still set here: it is cleared by Joined, not by the redirect.
                // Skipping the rest keeps the client from being counted as welcomed twice and seat
                // 0 from asking for a second create.
                if (m_afterWelcome) {
                    // At the room's server now: the same request again.
                    m_afterWelcome = false;
                    send(wire::encodeFrame(*m_request));
                    continue;
                }
                ++m_shared.welcomed;
                // Seat 0 makes the room without being told, as soon as it is welcomed. The others
                // wait for enterRoom(), which runLoad() calls after the creates.
                if (m_seat == 0 && m_shared.args.idle == 0) {
                    request(wire::CreateRoom{
                        "room" + std::to_string(m_room), static_cast<std::uint32_t>(m_shared.args.players), 1000, {}});
                }
            } else if (auto *r = std::get_if<wire::Redirect>(&m)) {
                onRedirect(*r);
                return; // the rest was the old connection's
            } else if (auto *j = std::get_if<wire::Joined>(&m)) {
                // Kept so that onCall() can recognise the client's own calls coming back.
                m_actor = j->actor;
                if (m_request) {
                    const double ms = static_cast<double>(nowMicros() - m_requestStart) / 1000.0;
                    std::lock_guard l(m_shared.timesLock);
                    const bool create = std::holds_alternative<wire::CreateRoom>(*m_request);
                    // Probe times are kept apart from the load's, because the load's creates and
                    // joins compete with each other while a probe runs alone.
                    auto &list = m_shared.probing ? (create ? m_shared.probeCreateMs : m_shared.probeJoinMs)
                                                  : (create ? m_shared.createMs : m_shared.joinMs);
                    list.push_back(ms);
                    m_request.reset();
                }
                // Raised after the time is in the list, so when runLoad() sees the count it waits
                // for, the matching times are already recorded.
                ++m_shared.joined;
            } else if (auto *f = std::get_if<wire::OpFailed>(&m)) {
                // The client stays out of the room, so `joined` falls short and runLoad() reports
                // how many got in when its wait ends.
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
        // Checked once per message, after all its frames. If 40 room frames arrive in one message,
        // a single Ack with 40 is sent and the next is due at 72.
        if (m_received - m_acked >= 32) {
            m_acked = m_received;
            send(wire::encodeFrame(wire::Ack{m_received}));
        }
    }

    void onCall(const wire::CallEvent &call)
    {
        if (call.args.size() == 2 && m_shared.measuring) {
            // The low half can be negative as a signed number. Going through uint32_t stops its
            // sign from spreading over the high half, which would overwrite it with ones.
            const std::int64_t t = (static_cast<std::int64_t>(std::get<std::int32_t>(call.args[0])) << 32) |
                                   static_cast<std::uint32_t>(std::get<std::int32_t>(call.args[1]));
            // The lock is taken once per thread and run, to register the new histogram. Later
            // calls on this thread go straight to add().
            if (!t_hist) {
                t_hist = new Histogram;
                std::lock_guard l(m_shared.histLock);
                m_shared.histograms.push_back(t_hist);
            }
            t_hist->add(nowMicros() - t);
            ++m_shared.delivered;
        }
        // In saturation the sender's own copy shows that its call has passed through the server,
        // so one slot is free. Replacing exactly one keeps `window` calls in flight, during the
        // warm-up too.
        if (m_shared.args.rate <= 0 && call.sender == m_actor && m_shared.sending) {
            sendCall(wire::Target::AllViaServer);
        }
    }

    Shared &m_shared;
    // Declared before m_timer, which is constructed from it.
    net::strand<net::io_context::executor_type> m_strand;
    std::unique_ptr<Stream> m_ws;
    // Streams left behind by redirects, kept until the client itself is destroyed.
    std::vector<std::unique_ptr<Stream>> m_retired;
    // Number of the current connection, raised by each open(). Handlers compare the value they
    // captured with it.
    int m_gen = 0;
    bool m_open = false;
    bool m_afterWelcome = false;
    // Set from the moment a create or join is first sent until Joined arrives, across redirects.
    std::optional<wire::Message> m_request;
    std::int64_t m_requestStart = 0;
    net::steady_timer m_timer;
    tcp::endpoint m_entry;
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
    // The planned time of the next call, which may lie in the past when the loop is behind; the
    // timer then fires at once.
    Clock::time_point m_next;
    Clock::duration m_period{};
};

// Options come in pairs of name and value. "--cpus none" becomes an empty list, which makes
// spawnServer() start the server without taskset. An unknown name ends the program with code 2 in
// main().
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
        else if (k == "--cluster")
            a.cluster = std::stoi(v);
        else if (k == "--cluster-cpus")
            a.clusterCpus = v;
        else if (k == "--redis-server")
            a.redisServer = v;
        else if (k == "--tls-cert")
            a.tlsCert = v;
        else if (k == "--tls-key")
            a.tlsKey = v;
        else if (k == "--tls-ca")
            a.tlsCa = v;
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

// One run of the load against servers already started.
struct Result {
    // Stays false when clients fail to connect or to join in time. main() then ends with code 1
    // instead of printing figures.
    bool ok = false;
    double deliveredPerSecond = 0;
    double p50 = 0, p99 = 0, p999 = 0;
    std::uint64_t samples = 0;
    std::vector<double> serverCpu; // share of one core, per server
    double redisCpu = -1;          // the same for redis-server, when there is one
    // Read from the first server, also when there are several.
    long rssBefore = 0, rssRooms = 0;
    double createP50 = 0, createP99 = 0, joinP50 = 0, joinP99 = 0;
    // One create and one join at a time on an otherwise idle service.
    double probeCreateP50 = 0, probeCreateP99 = 0, probeJoinP50 = 0, probeJoinP99 = 0;
    int redirects = 0;
    int failed = 0;
};

// Works on its own sorted copy. With 200 values, p 0.5 takes index 100 and p 0.99 index 198; the
// limit keeps p 1 from reading past the end. No values gives 0.
double percentileOf(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

using PlainClient = Client<websocket::stream<tcp::socket>>;
using TlsClient = Client<websocket::stream<beast::ssl_stream<tcp::socket>>>;

// The phases depend on each other: connect all clients, wait for the creates, then join, warm up,
// measure, probe and shut down. `ports` are where clients connect and `servers` are the processes
// whose CPU is read. A `redis` of 0 leaves its CPU out; a non-null `tls` makes every client a TLS
// one.
Result runLoad(const Args &a, const std::vector<int> &ports, const std::vector<pid_t> &servers, pid_t redis = 0,
               net::ssl::context *tls = nullptr)
{
    Shared shared;
    shared.args = a;
    shared.tls = tls;
    auto makeClient = [&](net::io_context &ioc, int room, int seat, tcp::endpoint entry) -> std::shared_ptr<Peer> {
        if (tls) {
            return std::make_shared<TlsClient>(ioc, shared, room, seat, entry);
        }
        return std::make_shared<PlainClient>(ioc, shared, room, seat, entry);
    };
    for (int port : ports) {
        shared.endpoints.emplace_back(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    }
    Result result;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the servers settle before the baseline
    // Read before the first client exists, as the baseline for the memory figures per connection
    // and per player.
    result.rssBefore = rssKb(servers.front());

    std::vector<std::unique_ptr<net::io_context>> iocs;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (int i = 0; i < a.threads; ++i) {
        // Each context is run by a single thread, which the hint tells Asio. A client stays on one
        // loop for its whole life.
        iocs.push_back(std::make_unique<net::io_context>(1));
        // Without a guard, run() would return at once, as no client has posted work yet.
        guards.push_back(net::make_work_guard(*iocs.back()));
    }
    std::vector<std::thread> threads;
    for (auto &ioc : iocs) {
        // The thread refers to an element of `iocs`, so that vector must not grow from here on.
        threads.emplace_back([&ioc] { ioc->run(); });
    }

    const int total = a.idle > 0 ? a.idle : a.rooms * a.players;
    std::vector<std::shared_ptr<Peer>> clients;
    clients.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        // With 10 players and 8 threads, client 37 gets room 3, seat 7 and loop 5; with three
        // servers it enters through the second. Idle clients all get seat 1, so none of them makes
        // a room.
        const int room = a.idle > 0 ? i : i / a.players;
        const int seat = a.idle > 0 ? 1 : i % a.players;
        clients.push_back(makeClient(*iocs[static_cast<std::size_t>(i % a.threads)], room, seat,
                                     shared.endpoints[static_cast<std::size_t>(i) % shared.endpoints.size()]));
        clients.back()->start();
        if (i % 200 == 199) { // do not overrun the accept backlog
            // The first two pauses pass at once, as i - 400 is still negative. At i = 599 it waits
            // for 199 welcomes, which leaves about 400 connections in progress. After ten seconds
            // it goes on regardless, and the full check below decides.
            waitUntil([&] { return shared.welcomed >= i - 400; }, 10);
        }
    }
    if (!waitUntil([&] { return shared.welcomed == total; }, 60)) {
        std::cerr << "only " << shared.welcomed << " of " << total << " connected\n";
    } else if (a.idle > 0) {
        // An idle run ends here, without rooms, calls or probes. Its second memory reading goes
        // into rssRooms.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        result.rssRooms = rssKb(servers.front());
        result.ok = true;
    } else {
        // At this point `joined` counts creators, one per room. Joining earlier could name a room
        // that does not exist yet. A timeout is not reported here, because the wait for all
        // players below notices the shortfall.
        waitUntil([&] { return shared.joined == a.rooms; }, 30);
        for (int i = 0; i < total; ++i) {
            if (i % a.players != 0) {
                clients[static_cast<std::size_t>(i)]->enterRoom();
            }
        }
        if (!waitUntil([&] { return shared.joined == total; }, 60)) {
            std::cerr << "only " << shared.joined << " of " << total << " joined\n";
        } else {
            // Taken before the first call, so it shows the cost of players and rooms without
            // traffic.
            result.rssRooms = rssKb(servers.front());
            // Must be set before the clients start: a timer that fires while it is false ends its
            // chain for good.
            shared.sending = true;
            for (auto &c : clients) {
                c->startSending();
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(a.warmup));
            const std::uint64_t d0 = shared.delivered;
            shared.measuring = true;
            const auto t0 = Clock::now();
            // /proc gives CPU time since the process started, so it is read at both ends of the
            // measured time and subtracted.
            std::vector<long> cpu0;
            for (pid_t s : servers) {
                cpu0.push_back(cpuTicks(s));
            }
            const long redis0 = redis > 0 ? cpuTicks(redis) : 0;
            std::this_thread::sleep_for(std::chrono::duration<double>(a.duration));
            std::vector<long> cpu1;
            for (pid_t s : servers) {
                cpu1.push_back(cpuTicks(s));
            }
            const long redis1 = redis > 0 ? cpuTicks(redis) : 0;
            shared.measuring = false;
            // The time that really passed, including the reads of /proc, rather than the duration
            // asked for.
            const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
            for (std::size_t i = 0; i < servers.size(); ++i) {
                // Ticks become seconds, then a share of one core. At 100 ticks per second, 1500
                // ticks in 10 s is 1.5, printed as 150%.
                result.serverCpu.push_back(static_cast<double>(cpu1[i] - cpu0[i]) /
                                           static_cast<double>(sysconf(_SC_CLK_TCK)) / secs);
            }
            result.deliveredPerSecond = static_cast<double>(shared.delivered - d0) / secs;
            if (redis > 0) {
                result.redisCpu =
                    static_cast<double>(redis1 - redis0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / secs;
            }
            shared.sending = false;
            for (auto &c : clients) {
                c->stop();
            }
            Histogram all;
            {
                std::lock_guard l(shared.histLock);
                // The buckets are added up first, because percentiles of separate histograms
                // cannot be combined afterwards.
                for (auto *h : shared.histograms) {
                    all.merge(*h);
                }
            }
            result.p50 = all.percentile(0.5);
            result.p99 = all.percentile(0.99);
            result.p999 = all.percentile(0.999);
            result.samples = all.count;
            std::lock_guard l(shared.timesLock);
            result.createP50 = percentileOf(shared.createMs, 0.5);
            result.createP99 = percentileOf(shared.createMs, 0.99);
            result.joinP50 = percentileOf(shared.joinMs, 0.5);
            result.joinP99 = percentileOf(shared.joinMs, 0.99);
            result.ok = true;
        }
    }
    if (result.ok && a.idle == 0) {
        // What a player waits for at connect time, one at a time: a room made
        // through the next entry server, then joined through the one after.
        shared.probing = true;
        constexpr int kProbes = 200;
        const std::size_t n = shared.endpoints.size();
        for (int k = 0; k < kProbes; ++k) {
            // Numbered after the load's rooms, whose names are still in use. With three servers,
            // probe 0 creates through the first and joins through the second; probe 2 creates
            // through the third and joins through the first.
            const int room = a.rooms + k;
            const int before = shared.joined;
            auto host = makeClient(*iocs[0], room, 0, shared.endpoints[k % n]);
            host->start();
            // The host sends its create by itself on Welcome, so waiting for one more Joined is
            // enough. When a step times out the probing stops, and the percentiles cover the times
            // recorded so far.
            if (!waitUntil([&] { return shared.joined > before; }, 10)) {
                break;
            }
            // Read after the host is in its room, so the next increase can come only from the
            // guest.
            const int welcomed = shared.welcomed;
            auto guest = makeClient(*iocs[0], room, 1, shared.endpoints[(k + 1) % n]);
            guest->start();
            if (!waitUntil([&] { return shared.welcomed > welcomed; }, 10)) {
                break;
            }
            // The join is requested after the guest's Welcome, so its time holds the request and
            // any redirect but not the guest's first connection.
            guest->enterRoom();
            if (!waitUntil([&] { return shared.joined > before + 1; }, 10)) {
                break;
            }
            clients.push_back(host);
            clients.push_back(guest);
        }
        std::lock_guard l(shared.timesLock);
        result.probeCreateP50 = percentileOf(shared.probeCreateMs, 0.5);
        result.probeCreateP99 = percentileOf(shared.probeCreateMs, 0.99);
        result.probeJoinP50 = percentileOf(shared.probeJoinMs, 0.5);
        result.probeJoinP99 = percentileOf(shared.probeJoinMs, 0.99);
    }
    result.redirects = shared.redirects;
    result.failed = shared.failed;
    // The clients go before the next run.
    clients.clear();
    for (auto &g : guards) {
        g.reset();
    }
    // Open connections always have a read pending, so run() would not return without this.
    // Handlers that never ran are dropped with their contexts, and with them the last references
    // to the clients.
    for (auto &ioc : iocs) {
        ioc->stop();
    }
    for (auto &t : threads) {
        // Must come before the return, as handlers on these threads use `shared`.
        t.join();
    }
    return result;
}

std::vector<std::string> serverArgs(const Args &a)
{
    return {"--threads",
            std::to_string(a.serverThreads),
            "--rate-burst",
            "1000000",
            "--rate-per-second",
            "1000000",
            "--max-rooms",
            "1000000",
            "--max-queued-bytes",
            "16777216",
            "--max-idle-rooms-per-address",
            "1000000",
            "--create-burst-per-address",
            "1000000",
            "--failed-join-burst-per-address",
            "1000000"};
}

// Signals all of them before waiting for any, so they shut down side by side. Waiting until each
// has exited frees its cores for the next run.
void stopServers(const std::vector<pid_t> &pids)
{
    for (pid_t p : pids) {
        kill(p, SIGTERM);
    }
    for (pid_t p : pids) {
        int status = 0;
        waitpid(p, &status, 0);
    }
}

// The servers' CPU together, in shares of one core.
double serverCpuTotal(const Result &r)
{
    double cpu = 0;
    for (double c : r.serverCpu) {
        cpu += c;
    }
    return cpu;
}

void printLoad(const Args &a, const Result &r, const std::string &where)
{
    // The temporary strings behind c_str() live until the end of the full statement, so printf can
    // still read them.
    std::printf("rooms %d x players %d, %s, %s\n", a.rooms, a.players,
                a.rate > 0 ? ("rate " + std::to_string(a.rate) + "/client/s").c_str()
                           : ("saturation, window " + std::to_string(a.window)).c_str(),
                where.c_str());
    std::printf("delivered calls: %.0f/s\n", r.deliveredPerSecond);
    std::printf("latency ms: p50 %.3f  p99 %.3f  p99.9 %.3f  (%llu samples)\n", r.p50, r.p99, r.p999,
                static_cast<unsigned long long>(r.samples));
    double cpu = 0;
    std::printf("server CPU:");
    for (double c : r.serverCpu) {
        std::printf(" %.0f%%", c * 100);
        cpu += c;
    }
    // 90,000 calls per second on 1.5 cores gives 60,000 per CPU-second. The lower bound avoids a
    // division by zero when no CPU time was seen.
    std::printf(" (%.0f delivered calls per CPU-second); load average %.2f\n",
                r.deliveredPerSecond / std::max(cpu, 1e-9), loadAverage());
    if (r.redisCpu >= 0) {
        std::printf("redis-server CPU while calls flow: %.1f%% (heartbeats only; calls never reach it)\n",
                    r.redisCpu * 100);
    }
    std::printf("request to room ms, all at once: create p50 %.2f p99 %.2f, join p50 %.2f p99 %.2f; %d redirects\n",
                r.createP50, r.createP99, r.joinP50, r.joinP99, r.redirects);
    std::printf("request to room ms, one at a time: create p50 %.2f p99 %.2f, join p50 %.2f p99 %.2f\n",
                r.probeCreateP50, r.probeCreateP99, r.probeJoinP50, r.probeJoinP99);
    if (r.failed > 0) {
        std::printf("failures: %d\n", r.failed);
    }
}

// redis-server on a socket in a fresh folder; pid, or -1.
pid_t spawnRedis(const std::string &path, std::string &socket)
{
    // A writable array, because mkdtemp() replaces the X's in place with the name it chose.
    char tmpl[] = "/tmp/roomload-XXXXXX";
    if (!mkdtemp(tmpl)) {
        return -1;
    }
    socket = std::string(tmpl) + "/redis.sock";
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // Port 0 turns off TCP, so the server is reached through the socket alone and cannot clash
        // with a Redis already running on the machine.
        execlp(path.c_str(), path.c_str(), "--port", "0", "--unixsocket", socket.c_str(), "--save", "", "--appendonly",
               "no", static_cast<char *>(nullptr));
        _exit(127);
    }
    // The socket file appears when redis-server starts listening, so its presence serves as the
    // sign that servers can connect.
    if (!waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 10)) {
        kill(pid, SIGKILL);
        return -1;
    }
    return pid;
}

// "0,1;2,3;4,5" gives three lists, "0,1", "2,3" and "4,5". An empty text gives none, and main()
// then uses --cpus for each server.
std::vector<std::string> splitCpus(const std::string &list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string part;
    while (std::getline(in, part, ';')) {
        out.push_back(part);
    }
    return out;
}

} // namespace

// The plain run on one server comes first and is the baseline for both comparisons. Each run stops
// its servers before the next ones start, so they do not compete for the cores. The exit code is 2
// for an unknown option, 1 when a start or a run fails.
int main(int argc, char **argv)
{
    Args a;
    if (!parse(argc, argv, a)) {
        return 2;
    }
    // Done before the servers are started, because child processes inherit the limit.
    roombench::raiseFileLimit();

    int port = 0;
    const pid_t server = spawnServer(a.server, a.cpus, serverArgs(a), port);
    if (server <= 0) {
        std::cerr << "could not start " << a.server << "\n";
        return 1;
    }
    const Result one = runLoad(a, {port}, {server});
    // Comes before the check of the result, so the server is also stopped after a failed run.
    stopServers({server});
    if (!one.ok) {
        return 1;
    }
    // An idle run returns from here, so the TLS and cluster options have no effect on it.
    if (a.idle > 0) {
        std::printf("idle connections: %d\nserver RSS before: %ld KB, after: %ld KB\nper connection: %.2f KB\n"
                    "load average %.2f\n",
                    a.idle, one.rssBefore, one.rssRooms, static_cast<double>(one.rssRooms - one.rssBefore) / a.idle,
                    loadAverage());
        return 0;
    }
    printLoad(a, one, "one server on cpus [" + a.cpus + "] with " + std::to_string(a.serverThreads) + " threads");
    // 20,000 KB idle and 60,000 KB with 10,000 players gives 4 KB per player.
    std::printf("server RSS: %ld KB idle, %ld KB with %d players in rooms (%.2f KB per player)\n", one.rssBefore,
                one.rssRooms, a.rooms * a.players,
                static_cast<double>(one.rssRooms - one.rssBefore) / (a.rooms * a.players));
    if (a.tls()) {
        net::ssl::context tls(net::ssl::context::tls_client);
        beast::error_code ec;
        // Loaded before the server starts, so an unreadable file ends the program with no process
        // left to stop.
        tls.load_verify_file(a.tlsCa, ec);
        if (ec) {
            std::cerr << "could not read the CA file " << a.tlsCa << ": " << ec.message() << "\n";
            return 1;
        }
        // Makes a failed certificate check end the handshake; the clients then count as failed.
        tls.set_verify_mode(net::ssl::verify_peer);
        auto args = serverArgs(a);
        args.insert(args.end(), {"--tls-cert", a.tlsCert, "--tls-key", a.tlsKey});
        int tlsPort = 0;
        const pid_t tlsServer = spawnServer(a.server, a.cpus, args, tlsPort);
        if (tlsServer <= 0) {
            std::cerr << "could not start " << a.server << " with the certificate\n";
            return 1;
        }
        const Result secure = runLoad(a, {tlsPort}, {tlsServer}, 0, &tls);
        stopServers({tlsServer});
        if (!secure.ok) {
            return 1;
        }
        printLoad(a, secure,
                  "one server over TLS on cpus [" + a.cpus + "] with " + std::to_string(a.serverThreads) + " threads");
        std::printf("server RSS over TLS: %ld KB idle, %ld KB with %d players in rooms (%.2f KB per player)\n",
                    secure.rssBefore, secure.rssRooms, a.rooms * a.players,
                    static_cast<double>(secure.rssRooms - secure.rssBefore) / (a.rooms * a.players));
        const double cpuPlain = serverCpuTotal(one);
        const double cpuTls = serverCpuTotal(secure);
        // Throughput, latency and CPU are ratios, so 1.00 means no difference. The connect times
        // are differences in milliseconds, positive when TLS is slower.
        std::printf("TLS against plain: delivered %.2fx, p50 %.2fx, p99 %.2fx, server CPU %.2fx; "
                    "one at a time, create p50 %+.2f ms, join p50 %+.2f ms\n",
                    secure.deliveredPerSecond / std::max(one.deliveredPerSecond, 1e-9),
                    secure.p50 / std::max(one.p50, 1e-9), secure.p99 / std::max(one.p99, 1e-9),
                    cpuTls / std::max(cpuPlain, 1e-9), secure.probeCreateP50 - one.probeCreateP50,
                    secure.probeJoinP50 - one.probeJoinP50);
    }
    if (a.cluster <= 0) {
        return 0;
    }

    std::string socket;
    const pid_t redis = spawnRedis(a.redisServer, socket);
    if (redis <= 0) {
        std::cerr << "could not start " << a.redisServer << "\n";
        return 1;
    }
    const auto cpus = splitCpus(a.clusterCpus);
    std::vector<pid_t> pids;
    std::vector<int> ports;
    for (int i = 0; i < a.cluster; ++i) {
        auto args = serverArgs(a);
        // The servers share the socket and the prefix but each needs an id of its own: load0,
        // load1 and so on.
        args.insert(args.end(), {"--redis", "unix:" + socket, "--server-id", "load" + std::to_string(i),
                                 "--redis-prefix", "roomload:"});
        int p = 0;
        // With three lists, a fourth server gets the first list again and shares those cores.
        const std::string pin = cpus.empty() ? a.cpus : cpus[static_cast<std::size_t>(i) % cpus.size()];
        const pid_t pid = spawnServer(a.server, pin, args, p);
        if (pid <= 0) {
            std::cerr << "could not start server " << i << "\n";
            // Servers already running are stopped here, as the normal clean-up further down is not
            // reached.
            stopServers(pids);
            kill(redis, SIGKILL);
            return 1;
        }
        pids.push_back(pid);
        ports.push_back(p);
    }
    // Every server sees the others after its next heartbeat (a third of the presence time-to-live).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Result many = runLoad(a, ports, pids, redis);
    // The servers go first, while Redis still answers them. The folder is removed after Redis has
    // exited, as its socket lies there.
    stopServers(pids);
    kill(redis, SIGTERM);
    waitpid(redis, nullptr, 0);
    std::filesystem::remove_all(std::filesystem::path(socket).parent_path());
    if (!many.ok) {
        return 1;
    }
    printLoad(a, many,
              std::to_string(a.cluster) + " servers on cpus [" + a.clusterCpus + "] with " +
                  std::to_string(a.serverThreads) + " threads each, one Redis");
    const double cpuOne = serverCpuTotal(one);
    const double cpuMany = serverCpuTotal(many);
    // CPU in all compares the sum over the servers, without Redis, against the single server. The
    // extra milliseconds come from the one-at-a-time probes, where requests do not queue behind
    // each other.
    std::printf("%d servers against one: delivered %.2fx, p50 %.2fx, p99 %.2fx, CPU in all %.2fx; "
                "extra ms at connect, one at a time: create %+.2f (p99 %+.2f), join %+.2f (p99 %+.2f)\n",
                a.cluster, many.deliveredPerSecond / std::max(one.deliveredPerSecond, 1e-9),
                many.p50 / std::max(one.p50, 1e-9), many.p99 / std::max(one.p99, 1e-9),
                cpuMany / std::max(cpuOne, 1e-9), many.probeCreateP50 - one.probeCreateP50,
                many.probeCreateP99 - one.probeCreateP99, many.probeJoinP50 - one.probeJoinP50,
                many.probeJoinP99 - one.probeJoinP99);
    return 0;
}
