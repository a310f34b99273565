#include "Server.h"
#include "WsFrame.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace roomservice {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using wire::DisconnectCause;
using wire::SharedFrame;

using namespace ws;

namespace {

Millis steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class WsSession;

// Frames queued for one connection go out as one WebSocket message of at
// most this many protocol frames (each one gather entry).
constexpr std::size_t kMaxFramesPerWrite = 256;
constexpr Millis kCloseHandshakeMs = 3000;

} // namespace

// One event loop per thread. A connection lives on one loop for its whole
// life: its reads, timers and socket calls run there, so it needs no strand.
struct Worker {
    net::io_context ioc{1};
    net::steady_timer scanTimer{ioc};
    std::vector<WsSession *> sessions; // this loop's connections, for the heartbeat scan
    std::vector<char> scratch = std::vector<char>(64 * 1024);
};

struct Server::Impl : Outbox {
    explicit Impl(ServerOptions o)
        : options(std::move(o)), workers(makeWorkers(options.threads)),
          service(Config{options.limits, options.applications}, steadyMillis, *this), acceptor(workers.front()->ioc),
          ticker(workers.front()->ioc), signals(workers.front()->ioc)
    {
    }

    static std::vector<std::unique_ptr<Worker>> makeWorkers(int count)
    {
        std::vector<std::unique_ptr<Worker>> out;
        for (int i = 0; i < std::max(1, count); ++i) {
            out.push_back(std::make_unique<Worker>());
        }
        return out;
    }

    // Outbox, called with `lock` held.
    void send(SessionId id, const SharedFrame &frame) override;
    void close(SessionId id, DisconnectCause cause) override;

    // Runs f on the room logic under the lock, then writes out whatever it
    // queued. Frames are queued under the lock, so every receiver gets a
    // room's frames in the logic's order; the socket writes happen after it,
    // so the other threads can use the logic meanwhile.
    template <typename F>
    void withLogic(F &&f);
    void flushTouched();

    void accept();
    void tick();
    void scan(Worker &worker);
    void beginShutdown();
    void stopAll();
    void sessionGone(SessionId id);
    std::string metrics();

    ServerOptions options;
    // Declared before everything holding sockets, so the loops outlive them.
    std::vector<std::unique_ptr<Worker>> workers;
    std::size_t nextWorker = 0;
    mutable std::mutex lock; // the room logic and `sessions`
    RoomService service;
    std::unordered_map<SessionId, std::shared_ptr<WsSession>> sessions;
    bool shuttingDown = false;
    std::atomic<std::uint64_t> connectionsTotal{0};
    std::atomic<std::uint64_t> transportErrors{0};
    std::atomic<std::uint64_t> httpRequests{0};
    std::atomic<std::uint64_t> writeCalls{0};

    tcp::acceptor acceptor;
    net::steady_timer ticker;
    net::signal_set signals;
};

namespace {

// Connections that got frames while this thread held the logic lock.
thread_local std::vector<std::shared_ptr<WsSession>> t_touched;

// One WebSocket connection after the upgrade.
//
// Reading runs on the connection's own loop. Writing is done by whichever
// thread queued the frames, right after it leaves the logic lock: a
// non-blocking gather write of everything queued, as one message. Only when
// the socket buffer is full does the rest wait for the loop to report the
// socket writable. `m_outLock` guards the write side and the descriptor.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(Server::Impl &server, Worker &worker, tcp::socket socket, std::string handshakeReply,
              std::string earlyInput)
        : m_server(server), m_worker(worker), m_socket(std::move(socket)), m_input(std::move(earlyInput)),
          m_ctrl(std::move(handshakeReply))
    {
    }

    // On the connection's loop.
    void start()
    {
        beast::error_code ec;
        m_socket.non_blocking(true, ec);
        m_fd = m_socket.native_handle();
        m_lastHeard = steadyMillis();
        m_slot = m_worker.sessions.size();
        m_worker.sessions.push_back(this);
        ++m_server.connectionsTotal;
        bool refused = false;
        {
            std::lock_guard l(m_server.lock);
            if (m_server.shuttingDown) {
                refused = true;
            } else {
                m_id = m_server.service.open();
                m_server.sessions.emplace(m_id, shared_from_this());
            }
        }
        flush();
        if (refused) {
            finish(false, false);
            return;
        }
        if (!m_input.empty()) {
            consume(nullptr, 0);
        }
        if (!m_finished) {
            waitRead();
        }
    }

    // With the logic lock held. True when the caller should flush it.
    bool enqueue(const SharedFrame &frame)
    {
        std::lock_guard q(m_outLock);
        if (m_dead || m_closeAfterFlush) {
            return false;
        }
        m_queuedBytes += frame->size();
        if (m_queuedBytes > m_server.options.maxQueuedBytes) {
            // A peer that does not read is treated like a lost one; the read
            // side sees the shutdown and reports the loss.
            killLocked();
            return false;
        }
        m_queue.push_back(frame);
        return markForFlush();
    }

    // With the logic lock held: the logic is done with this session.
    bool closeAfterFlush(DisconnectCause cause)
    {
        std::lock_guard q(m_outLock);
        if (m_dead || m_closeAfterFlush) {
            return false;
        }
        m_closeAfterFlush = true;
        m_cause = cause;
        return markForFlush();
    }

    // Any thread, without the logic lock.
    void flush()
    {
        std::lock_guard q(m_outLock);
        m_flushMarked = false;
        flushLocked();
    }

    // On the connection's loop, from the heartbeat scan.
    void check(Millis now)
    {
        if (m_finished) {
            return;
        }
        const Millis idleTimeout = m_server.options.idleTimeoutMs;
        const Millis closeSent = m_closeSentAt.load(std::memory_order_relaxed);
        if (closeSent != 0 && now - closeSent > kCloseHandshakeMs) {
            std::lock_guard q(m_outLock);
            killLocked();
        }
        if (now - m_lastHeard < idleTimeout / 2) {
            return; // the common case, without touching the write side
        }
        if (now - m_lastHeard >= idleTimeout) {
            ++m_server.transportErrors;
            finish(false, false);
            return;
        }
        if (!m_pingSent && now - m_lastHeard >= idleTimeout / 2) {
            m_pingSent = true;
            std::lock_guard q(m_outLock);
            if (!m_dead && !m_closeAfterFlush) {
                appendHeader(m_ctrl, kOpPing, 0);
                flushLocked();
            }
        }
    }

private:
    bool markForFlush()
    {
        if (m_blocked || m_flushMarked) {
            return false; // already scheduled, or the writable wait will take it
        }
        m_flushMarked = true;
        return true;
    }

    // Shuts the socket down so the peer and our read side both see the end.
    void killLocked()
    {
        if (m_dead) {
            return;
        }
        m_dead = true;
        m_queue.clear();
        m_inflight.clear();
        m_queuedBytes = 0;
        ::shutdown(m_fd, SHUT_RDWR);
    }

    std::size_t inflightSize() const
    {
        std::size_t n = m_inflightHead.size();
        for (const auto &f : m_inflight) {
            n += f->size();
        }
        return n;
    }

    void flushLocked()
    {
        while (!m_blocked && !m_dead && !m_socketClosed) {
            if (m_inflightHead.empty() && m_inflight.empty()) {
                // Control frames first (never inside a message), then one
                // message holding the queued protocol frames.
                m_inflightHead.swap(m_ctrl);
                m_ctrl.clear();
                if (!m_queue.empty()) {
                    const std::size_t take = std::min(m_queue.size(), kMaxFramesPerWrite);
                    std::size_t bytes = 0;
                    for (std::size_t i = 0; i < take; ++i) {
                        bytes += m_queue[i]->size();
                    }
                    if (take == m_queue.size()) {
                        m_inflight.swap(m_queue);
                        m_queue.clear();
                    } else {
                        m_inflight.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
                        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
                    }
                    m_queuedBytes -= bytes;
                    appendHeader(m_inflightHead, kOpBinary, bytes);
                } else if (m_closeAfterFlush && m_closeSentAt == 0) {
                    m_inflightHead += closeFrame(kCloseNormal, wire::causeName(m_cause));
                    m_closeSentAt = steadyMillis();
                }
                m_inflightOffset = 0;
                if (m_inflightHead.empty() && m_inflight.empty()) {
                    return;
                }
            }
            iovec iov[kMaxFramesPerWrite + 1];
            int count = 0;
            std::size_t skip = m_inflightOffset;
            auto add = [&](const char *data, std::size_t size) {
                if (skip >= size) {
                    skip -= size;
                    return;
                }
                iov[count].iov_base = const_cast<char *>(data + skip);
                iov[count].iov_len = size - skip;
                skip = 0;
                ++count;
            };
            add(m_inflightHead.data(), m_inflightHead.size());
            for (const auto &f : m_inflight) {
                add(f->data(), f->size());
            }
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = static_cast<std::size_t>(count);
            ++m_server.writeCalls;
            const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_blocked = true;
                    net::post(m_worker.ioc, [self = shared_from_this()] { self->waitWritable(); });
                    return;
                }
                killLocked();
                return;
            }
            m_inflightOffset += static_cast<std::size_t>(n);
            if (m_inflightOffset >= inflightSize()) {
                m_inflightHead.clear();
                m_inflight.clear();
                m_inflightOffset = 0;
                if (m_inflightHead.capacity() > 4096) {
                    std::string().swap(m_inflightHead);
                }
            }
        }
    }

    void waitWritable()
    {
        m_socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
            std::lock_guard q(self->m_outLock);
            self->m_blocked = false;
            if (ec) {
                self->killLocked();
                return;
            }
            self->flushLocked();
        });
    }

    void waitRead()
    {
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](beast::error_code ec) { self->onReadable(ec); });
    }

    void onReadable(beast::error_code ec)
    {
        if (m_finished) {
            return;
        }
        if (ec) {
            if (ec != net::error::operation_aborted) {
                ++m_server.transportErrors;
            }
            finish(false, false);
            return;
        }
        auto &buf = m_worker.scratch;
        const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n == 0) {
            finish(false, false); // gone without a closing handshake
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                waitRead();
                return;
            }
            ++m_server.transportErrors;
            finish(false, false);
            return;
        }
        m_lastHeard = steadyMillis();
        m_pingSent = false;
        consume(buf.data(), static_cast<std::size_t>(n));
        if (!m_finished) {
            waitRead();
        }
    }

    // Parses what arrived (after anything left over from before) into
    // WebSocket frames and hands complete messages to the logic.
    void consume(char *data, std::size_t size)
    {
        char *begin = data;
        std::size_t avail = size;
        if (!m_input.empty()) {
            m_input.append(data ? data : "", size);
            begin = m_input.data();
            avail = m_input.size();
        }
        const std::size_t maxMessage = m_server.options.limits.maxMessageBytes * 2 + 1024;
        std::vector<std::string_view> &batch = m_batch;
        batch.clear();
        std::size_t pos = 0;
        bool failed = false;
        bool closing = false;
        std::uint16_t failCode = kCloseProtocolError;
        while (!failed && !closing) {
            Frame frame;
            const Step step = readFrame(begin + pos, avail - pos, maxMessage, m_message.size(), frame, failCode);
            if (step == Step::NeedMore) {
                break;
            }
            if (step == Step::Fault) {
                failed = true;
                break;
            }
            pos += frame.size;
            const bool fin = frame.fin;
            const std::string_view body = frame.payload;
            switch (frame.opcode) {
            case kOpText:
            case kOpBinary:
                if (m_fragmented) {
                    failed = true;
                } else if (fin) {
                    batch.push_back(body);
                } else {
                    m_fragmented = true;
                    m_message.assign(body);
                }
                break;
            case kOpContinuation:
                if (!m_fragmented) {
                    failed = true;
                    break;
                }
                m_message.append(body);
                if (fin) {
                    m_fragmented = false;
                    // The assembled message lives in m_message: hand it over
                    // before another one can reuse the buffer.
                    batch.push_back(m_message);
                    deliver(batch);
                    m_message.clear();
                    if (m_message.capacity() > 16 * 1024) {
                        std::string().swap(m_message);
                    }
                }
                break;
            case kOpPing: {
                std::lock_guard q(m_outLock);
                if (m_ctrl.size() + m_queuedBytes > m_server.options.maxQueuedBytes) {
                    killLocked(); // pings sent faster than their pongs are read
                } else if (!m_dead && m_closeSentAt == 0) {
                    appendHeader(m_ctrl, kOpPong, body.size());
                    m_ctrl.append(body);
                    flushLocked();
                }
                break;
            }
            case kOpPong:
                break;
            case kOpClose:
                closing = true;
                break;
            default:
                failed = true;
                break;
            }
        }
        deliver(batch);
        if (m_finished) {
            return;
        }
        if (failed) {
            {
                std::lock_guard q(m_outLock);
                if (!m_dead && m_closeSentAt == 0) {
                    m_queue.clear();
                    m_ctrl += closeFrame(failCode, failCode == kCloseTooBig ? "message too big" : "protocol error");
                    m_closeSentAt = steadyMillis();
                    flushLocked();
                }
            }
            ++m_server.transportErrors;
            finish(false, true);
            return;
        }
        if (closing) {
            // Answer the closing handshake (unless we started it), then go.
            {
                std::lock_guard q(m_outLock);
                if (!m_dead && m_closeSentAt == 0) {
                    m_ctrl += closeFrame(kCloseNormal, {});
                    m_closeSentAt = steadyMillis();
                    flushLocked();
                }
            }
            finish(true, true);
            return;
        }
        // Keep an incomplete frame for the next read.
        if (m_input.empty()) {
            m_input.assign(begin + pos, avail - pos);
        } else {
            m_input.erase(0, pos);
        }
        if (m_input.empty() && m_input.capacity() > 16 * 1024) {
            std::string().swap(m_input);
        }
    }

    void deliver(std::vector<std::string_view> &batch)
    {
        if (batch.empty()) {
            return;
        }
        m_server.withLogic([&] {
            for (const auto &message : batch) {
                m_server.service.receive(m_id, message);
            }
        });
        batch.clear();
    }

    // On the connection's loop: the transport is over. graceful: the peer
    // closed with a handshake (its player leaves at once).
    void finish(bool graceful, bool flushFirst)
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        // Out of the heartbeat list (swap with the last one).
        if (m_slot < m_worker.sessions.size() && m_worker.sessions[m_slot] == this) {
            WsSession *last = m_worker.sessions.back();
            m_worker.sessions[m_slot] = last;
            last->m_slot = m_slot;
            m_worker.sessions.pop_back();
        }
        auto self = shared_from_this(); // sessionGone drops the map's reference
        if (m_id != 0) {
            m_server.withLogic([&] {
                m_server.service.closed(m_id, graceful);
                m_server.sessionGone(m_id);
            });
        }
        std::lock_guard q(m_outLock);
        if (flushFirst && !m_dead) {
            flushLocked();
        }
        m_dead = true;
        m_socketClosed = true;
        m_queue.clear();
        m_inflight.clear();
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }

    Server::Impl &m_server;
    Worker &m_worker;
    tcp::socket m_socket;
    int m_fd = -1;
    SessionId m_id = 0;
    std::size_t m_slot = 0;

    // Read side: the connection's loop only.
    std::string m_input;   // an incomplete frame carried to the next read
    std::string m_message; // a fragmented message being assembled
    std::vector<std::string_view> m_batch;
    bool m_fragmented = false;
    bool m_finished = false;
    bool m_pingSent = false;
    Millis m_lastHeard = 0;

    // Write side, under m_outLock.
    std::mutex m_outLock;
    std::string m_ctrl; // control frames (and the handshake reply) not yet taken
    std::vector<SharedFrame> m_queue;
    std::size_t m_queuedBytes = 0;
    std::string m_inflightHead; // control frames + message header of the write under way
    std::vector<SharedFrame> m_inflight;
    std::size_t m_inflightOffset = 0;
    bool m_blocked = false;     // waiting for the socket to become writable
    bool m_flushMarked = false; // a thread will flush after leaving the logic lock
    bool m_closeAfterFlush = false;
    std::atomic<Millis> m_closeSentAt{0}; // also read by the heartbeat scan without the lock
    bool m_dead = false;
    bool m_socketClosed = false;
    DisconnectCause m_cause = DisconnectCause::None;
};

// A plain HTTP request on the service port: /health, /metrics, or an upgrade.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(Server::Impl &server, Worker &worker, tcp::socket socket)
        : m_server(server), m_worker(worker), m_stream(std::move(socket))
    {
    }

    void start()
    {
        m_parser.emplace();
        m_parser->header_limit(8 * 1024);
        m_parser->body_limit(16 * 1024);
        m_stream.expires_after(std::chrono::seconds(10));
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

private:
    void onRead(beast::error_code ec)
    {
        if (ec) {
            return;
        }
        auto request = m_parser->release();
        const bool upgrade = websocket::is_upgrade(request);
        const auto key = request[http::field::sec_websocket_key];
        const bool goodUpgrade = upgrade && request[http::field::sec_websocket_version] == "13" && !key.empty() &&
                                 key.size() <= websocket::detail::sec_ws_key_type::max_size_n;
        if (goodUpgrade) {
            m_stream.expires_never();
            websocket::detail::sec_ws_accept_type accept;
            websocket::detail::make_sec_ws_accept(accept, key);
            std::string reply = "HTTP/1.1 101 Switching Protocols\r\nServer: roomserver\r\nUpgrade: websocket\r\n"
                                "Connection: upgrade\r\nSec-WebSocket-Accept: ";
            reply.append(accept.data(), accept.size());
            reply += "\r\n\r\n";
            const auto early = m_buffer.cdata();
            std::string earlyInput(static_cast<const char *>(early.data()), early.size());
            auto session = std::make_shared<WsSession>(m_server, m_worker, m_stream.release_socket(), std::move(reply),
                                                       std::move(earlyInput));
            session->start();
            return;
        }
        ++m_server.httpRequests;
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->keep_alive(false);
        response->set(http::field::server, "roomserver");
        const auto target = request.target();
        if (upgrade) {
            response->result(http::status::bad_request);
            response->set(http::field::sec_websocket_version, "13");
            response->body() = "bad WebSocket upgrade\n";
        } else if (request.method() != http::verb::get) {
            response->result(http::status::method_not_allowed);
            response->body() = "GET only\n";
        } else if (target == "/health") {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/plain");
            response->body() = "ok\n";
        } else if (target == "/metrics") {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/plain; version=0.0.4");
            response->body() = m_server.metrics();
        } else {
            response->result(http::status::not_found);
            response->body() = "not found\n";
        }
        response->prepare_payload();
        http::async_write(m_stream, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    Server::Impl &m_server;
    Worker &m_worker;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
};

} // namespace

void Server::Impl::send(SessionId id, const SharedFrame &frame)
{
    auto it = sessions.find(id);
    if (it != sessions.end() && it->second->enqueue(frame)) {
        t_touched.push_back(it->second);
    }
}

void Server::Impl::close(SessionId id, DisconnectCause cause)
{
    auto it = sessions.find(id);
    if (it != sessions.end() && it->second->closeAfterFlush(cause)) {
        t_touched.push_back(it->second);
    }
}

template <typename F>
void Server::Impl::withLogic(F &&f)
{
    {
        std::lock_guard l(lock);
        f();
    }
    flushTouched();
}

void Server::Impl::flushTouched()
{
    // Swapped out first: a flush never re-enters the logic, but keep the
    // list's storage for the next round.
    static thread_local std::vector<std::shared_ptr<WsSession>> work;
    work.swap(t_touched);
    for (auto &session : work) {
        session->flush();
    }
    work.clear();
}

void Server::Impl::sessionGone(SessionId id)
{
    sessions.erase(id);
    if (shuttingDown && sessions.empty()) {
        stopAll();
    }
}

void Server::Impl::stopAll()
{
    for (auto &w : workers) {
        w->ioc.stop();
    }
}

void Server::Impl::accept()
{
    Worker &worker = *workers[nextWorker];
    nextWorker = (nextWorker + 1) % workers.size();
    acceptor.async_accept(worker.ioc, [this, &worker](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor.is_open()) {
                return;
            }
            ++transportErrors; // e.g. out of descriptors; keep accepting
        } else {
            socket.set_option(tcp::no_delay(true), ec);
            auto connection = std::make_shared<HttpConnection>(*this, worker, std::move(socket));
            net::post(worker.ioc, [connection] { connection->start(); });
        }
        accept();
    });
}

void Server::Impl::tick()
{
    ticker.expires_after(std::chrono::milliseconds(50));
    ticker.async_wait([this](beast::error_code ec) {
        if (ec) {
            return;
        }
        withLogic([&] { service.tick(); });
        tick();
    });
}

void Server::Impl::scan(Worker &worker)
{
    // Heartbeats: a tenth of the idle timeout is fine enough a grain.
    const int period = std::clamp(options.idleTimeoutMs / 10, 10, 250);
    worker.scanTimer.expires_after(std::chrono::milliseconds(period));
    worker.scanTimer.async_wait([this, &worker](beast::error_code ec) {
        if (ec) {
            return;
        }
        const Millis now = steadyMillis();
        // check() may finish a connection, which swaps the last one into its slot.
        // (finish() holds its own reference while it runs.)
        for (std::size_t i = worker.sessions.size(); i-- > 0;) {
            if (i < worker.sessions.size()) {
                worker.sessions[i]->check(now);
            }
        }
        scan(worker);
    });
}

void Server::Impl::beginShutdown()
{
    {
        std::lock_guard l(lock);
        if (shuttingDown) {
            return;
        }
        shuttingDown = true;
        service.shutdown(DisconnectCause::ServerShutdown, "Server shutting down");
        if (sessions.empty()) {
            stopAll();
        }
    }
    flushTouched();
    beast::error_code ignored;
    acceptor.close(ignored);
    // Peers that never answer the closing handshake do not hold the exit up.
    ticker.cancel();
    auto deadline = std::make_shared<net::steady_timer>(workers.front()->ioc, std::chrono::seconds(3));
    deadline->async_wait([this, deadline](beast::error_code) { stopAll(); });
}

std::string Server::Impl::metrics()
{
    Stats st;
    std::size_t connections = 0;
    {
        std::lock_guard l(lock);
        st = service.stats();
        connections = sessions.size();
    }
    std::ostringstream out;
    out << "# TYPE roomserver_rooms gauge\nroomserver_rooms " << st.rooms << "\n"
        << "# TYPE roomserver_players gauge\nroomserver_players " << st.players << "\n"
        << "# TYPE roomserver_inactive_players gauge\nroomserver_inactive_players " << st.inactivePlayers << "\n"
        << "# TYPE roomserver_connections gauge\nroomserver_connections " << connections << "\n"
        << "# TYPE roomserver_connections_total counter\nroomserver_connections_total " << connectionsTotal << "\n"
        << "# TYPE roomserver_messages_in_total counter\nroomserver_messages_in_total " << st.messagesIn << "\n"
        << "# TYPE roomserver_frames_out_total counter\nroomserver_frames_out_total " << st.framesOut << "\n"
        << "# TYPE roomserver_writes_total counter\nroomserver_writes_total " << writeCalls << "\n"
        << "# TYPE roomserver_calls_total counter\nroomserver_calls_total " << st.callsRouted << "\n"
        << "# TYPE roomserver_errors_total counter\nroomserver_errors_total " << st.errors << "\n"
        << "# TYPE roomserver_transport_errors_total counter\nroomserver_transport_errors_total " << transportErrors
        << "\n";
    return out.str();
}

Server::Server(ServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() = default;

bool Server::start(std::string &error)
{
    beast::error_code ec;
    const auto address = net::ip::make_address(m_impl->options.listen, ec);
    if (ec) {
        error = "bad listen address '" + m_impl->options.listen + "': " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, m_impl->options.port);
    auto &acc = m_impl->acceptor;
    if (acc.open(endpoint.protocol(), ec); !ec) {
        acc.set_option(net::socket_base::reuse_address(true), ec);
        acc.bind(endpoint, ec);
    }
    if (!ec) {
        acc.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        error = "cannot listen on " + m_impl->options.listen + ":" + std::to_string(m_impl->options.port) + ": " +
                ec.message();
        return false;
    }
    m_impl->accept();
    m_impl->tick();
    for (auto &w : m_impl->workers) {
        m_impl->scan(*w);
    }
    return true;
}

std::uint16_t Server::port() const
{
    beast::error_code ec;
    const auto ep = m_impl->acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void Server::run(bool handleSignals)
{
    if (handleSignals) {
        m_impl->signals.add(SIGTERM);
        m_impl->signals.add(SIGINT);
        m_impl->signals.async_wait([this](beast::error_code ec, int) {
            if (!ec) {
                m_impl->beginShutdown();
            }
        });
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < m_impl->workers.size(); ++i) {
        threads.emplace_back([w = m_impl->workers[i].get()] { w->ioc.run(); });
    }
    m_impl->workers.front()->ioc.run();
    for (auto &t : threads) {
        t.join();
    }
    std::lock_guard l(m_impl->lock);
    m_impl->sessions.clear();
}

void Server::shutdown()
{
    net::post(m_impl->workers.front()->ioc, [this] { m_impl->beginShutdown(); });
}

std::string Server::metricsText() const
{
    return m_impl->metrics();
}

} // namespace roomservice
