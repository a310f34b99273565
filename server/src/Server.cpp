#include "Server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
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

namespace {

Millis steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class WsSession;

} // namespace

struct Server::Impl : Outbox {
    explicit Impl(ServerOptions o)
        : options(std::move(o)),
          ioc(options.threads),
          service(Config{options.limits, options.applications}, steadyMillis, *this),
          acceptor(net::make_strand(ioc)),
          ticker(ioc),
          signals(ioc)
    {
    }

    // Outbox, called with `lock` held.
    void send(SessionId id, const SharedFrame &frame) override;
    void close(SessionId id, DisconnectCause cause) override;

    void accept();
    void tick();
    void beginShutdown();
    void sessionGone(SessionId id);
    std::string metrics();

    ServerOptions options;
    // Declared before everything holding sockets, so it outlives them.
    net::io_context ioc;
    mutable std::mutex lock; // the room logic and `sessions`
    RoomService service;
    std::unordered_map<SessionId, std::shared_ptr<WsSession>> sessions;
    bool shuttingDown = false;
    std::atomic<std::uint64_t> connectionsTotal{0};
    std::atomic<std::uint64_t> transportErrors{0};
    std::atomic<std::uint64_t> httpRequests{0};

    tcp::acceptor acceptor;
    net::steady_timer ticker;
    net::signal_set signals;
};

namespace {

// One WebSocket connection. Reads feed the room logic under the server lock;
// frames for it are queued and written with one write in flight, everything
// queued meanwhile going out as one message.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(Server::Impl &server, tcp::socket socket) : m_server(server), m_ws(std::move(socket)) {}

    void start(http::request<http::string_body> request)
    {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = std::chrono::milliseconds(m_server.options.idleTimeoutMs);
        timeout.keep_alive_pings = true;
        m_ws.set_option(timeout);
        m_ws.read_message_max(m_server.options.limits.maxMessageBytes * 2 + 1024);
        m_ws.auto_fragment(false);
        m_ws.binary(true);
        m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
    }

    // With the server lock held.
    void enqueue(const SharedFrame &frame)
    {
        std::lock_guard q(m_queueLock);
        if (m_dead || m_closeAfterFlush) {
            return;
        }
        m_pendingBytes += frame->size();
        if (m_pendingBytes > m_server.options.maxQueuedBytes) {
            // A peer that does not read is treated like a lost one.
            m_dead = true;
            net::post(m_ws.get_executor(), [self = shared_from_this()] {
                beast::error_code ignored;
                self->m_ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
                self->m_ws.next_layer().close(ignored);
            });
            return;
        }
        m_pending.push_back(frame);
        kickWriter();
    }

    // With the server lock held: the logic is done with this session.
    void closeAfterFlush(DisconnectCause cause)
    {
        std::lock_guard q(m_queueLock);
        m_closeAfterFlush = true;
        m_cause = cause;
        kickWriter();
    }

private:
    void kickWriter()
    {
        if (!m_writing) {
            m_writing = true;
            net::post(m_ws.get_executor(), [self = shared_from_this()] { self->writeNext(); });
        }
    }

    void onAccept(beast::error_code ec)
    {
        if (ec) {
            return;
        }
        ++m_server.connectionsTotal;
        {
            std::lock_guard l(m_server.lock);
            if (m_server.shuttingDown) {
                return;
            }
            m_id = m_server.service.open();
            m_server.sessions.emplace(m_id, shared_from_this());
        }
        read();
    }

    void read()
    {
        m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec)
    {
        if (ec) {
            const bool graceful = ec == websocket::error::closed;
            if (!graceful && ec != net::error::operation_aborted) {
                ++m_server.transportErrors;
            }
            std::lock_guard l(m_server.lock);
            m_server.service.closed(m_id, graceful);
            m_server.sessionGone(m_id);
            return;
        }
        const auto data = m_in.cdata();
        {
            std::lock_guard l(m_server.lock);
            m_server.service.receive(m_id, std::string_view(static_cast<const char *>(data.data()), data.size()));
        }
        m_in.consume(m_in.size());
        if (m_in.capacity() > 16 * 1024) {
            m_in = beast::flat_buffer(); // give back what one big message took
        }
        read();
    }

    void writeNext()
    {
        bool closeNow = false;
        {
            std::lock_guard q(m_queueLock);
            m_inflight.swap(m_pending);
            m_pending.clear();
            m_pendingBytes = 0;
            if (m_inflight.empty() || m_dead) {
                m_inflight.clear();
                m_writing = false;
                closeNow = m_closeAfterFlush && !m_closing && !m_dead;
                m_closing = m_closing || closeNow;
                if (!closeNow) {
                    return;
                }
            }
        }
        if (closeNow) {
            m_writing = true;
            m_ws.async_close(websocket::close_reason(websocket::close_code::normal, wire::causeName(m_cause)),
                             [self = shared_from_this()](beast::error_code) {});
            return;
        }
        // Frames are small; one contiguous copy is cheaper for Beast and the
        // kernel than a gather list of dozens of tiny pieces.
        m_writeBuffer.clear();
        for (const auto &frame : m_inflight) {
            m_writeBuffer += *frame;
        }
        m_inflight.clear();
        m_ws.async_write(net::buffer(m_writeBuffer), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->m_writeBuffer.capacity() > 64 * 1024) {
                std::string().swap(self->m_writeBuffer);
            }
            if (ec) {
                std::lock_guard q(self->m_queueLock);
                self->m_dead = true;
                self->m_writing = false;
                return;
            }
            self->writeNext();
        });
    }

    Server::Impl &m_server;
    websocket::stream<tcp::socket> m_ws;
    beast::flat_buffer m_in;
    SessionId m_id = 0;

    std::mutex m_queueLock;
    std::vector<SharedFrame> m_pending;
    std::size_t m_pendingBytes = 0;
    bool m_writing = false;
    bool m_closeAfterFlush = false;
    bool m_closing = false;
    bool m_dead = false;
    DisconnectCause m_cause = DisconnectCause::None;

    // Strand only.
    std::vector<SharedFrame> m_inflight;
    std::string m_writeBuffer;
};

// A plain HTTP request on the service port: /health, /metrics, or an upgrade.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(Server::Impl &server, tcp::socket socket) : m_server(server), m_stream(std::move(socket)) {}

    void start()
    {
        m_parser.emplace();
        m_parser->header_limit(8 * 1024);
        m_parser->body_limit(16 * 1024);
        m_stream.expires_after(std::chrono::seconds(10));
        http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->onRead(ec);
        });
    }

private:
    void onRead(beast::error_code ec)
    {
        if (ec) {
            return;
        }
        auto request = m_parser->release();
        if (websocket::is_upgrade(request)) {
            m_stream.expires_never();
            std::make_shared<WsSession>(m_server, m_stream.release_socket())->start(std::move(request));
            return;
        }
        ++m_server.httpRequests;
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->keep_alive(false);
        response->set(http::field::server, "roomserver");
        const auto target = request.target();
        if (request.method() != http::verb::get) {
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
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
};

} // namespace

void Server::Impl::send(SessionId id, const SharedFrame &frame)
{
    auto it = sessions.find(id);
    if (it != sessions.end()) {
        it->second->enqueue(frame);
    }
}

void Server::Impl::close(SessionId id, DisconnectCause cause)
{
    auto it = sessions.find(id);
    if (it != sessions.end()) {
        it->second->closeAfterFlush(cause);
    }
}

void Server::Impl::sessionGone(SessionId id)
{
    sessions.erase(id);
    if (shuttingDown && sessions.empty()) {
        ioc.stop();
    }
}

void Server::Impl::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor.is_open()) {
                return;
            }
            ++transportErrors; // e.g. out of descriptors; keep accepting
        } else {
            socket.set_option(tcp::no_delay(true));
            std::make_shared<HttpConnection>(*this, std::move(socket))->start();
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
        {
            std::lock_guard l(lock);
            service.tick();
        }
        tick();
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
            ioc.stop();
        }
    }
    net::post(acceptor.get_executor(), [this] {
        beast::error_code ignored;
        acceptor.close(ignored);
    });
    // Peers that never answer the closing handshake do not hold the exit up.
    ticker.cancel();
    auto deadline = std::make_shared<net::steady_timer>(ioc, std::chrono::seconds(3));
    deadline->async_wait([this, deadline](beast::error_code) { ioc.stop(); });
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
        << "# TYPE roomserver_calls_total counter\nroomserver_calls_total " << st.callsRouted << "\n"
        << "# TYPE roomserver_errors_total counter\nroomserver_errors_total " << st.errors << "\n"
        << "# TYPE roomserver_transport_errors_total counter\nroomserver_transport_errors_total "
        << transportErrors << "\n";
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
    for (int i = 1; i < m_impl->options.threads; ++i) {
        threads.emplace_back([this] { m_impl->ioc.run(); });
    }
    m_impl->ioc.run();
    for (auto &t : threads) {
        t.join();
    }
    std::lock_guard l(m_impl->lock);
    m_impl->sessions.clear();
}

void Server::shutdown()
{
    net::post(m_impl->ioc, [this] { m_impl->beginShutdown(); });
}

std::string Server::metricsText() const
{
    return m_impl->metrics();
}

} // namespace roomservice
