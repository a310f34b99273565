/*
 * Serves one connection as a chain of asynchronous steps: an optional TLS handshake, then header,
 * body, dispatch, answer and write, and back to reading while the connection is kept alive. Each
 * pending step holds a shared pointer to the session, so a step that returns without starting
 * another lets the session die and its socket close. One request is handled at a time, since the
 * next read starts after the answer is written. A valid upgrade leaves the chain: socket, TLS
 * state and bytes already read move to a WebSocketSession.
 */
#include "HttpSession.h"
#include "WebSocketSession.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/socket.h>

#include <chrono>
#include <limits>

namespace roomservice {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr auto kRequestTimeout = std::chrono::seconds(10);
constexpr auto kReserveTimeout = std::chrono::seconds(1);
constexpr int kMaxRequestsPerConnection = 100;

} // namespace

// Counts the socket and fixes for the session's life whether it is in the reserve: with
// maxConnections 100, the 101st open socket is. The destructor gives the count back.
HttpSession::HttpSession(SharedState &server, Worker &worker, tcp::socket socket, std::shared_ptr<const TlsContext> tls)
    : m_server(server), m_worker(worker), m_stream(std::move(socket))
{
    if (tls) {
        m_tls = std::make_unique<TlsChannel>(std::move(tls));
        m_tlsStream.emplace(m_stream, *m_tls);
    }
    m_inReserve = ++m_server.openSockets > m_server.maxConnections;
    // The peer may already be gone, in which case the address stays empty and the session goes on.
    error_code ec;
    const auto remote = m_stream.socket().remote_endpoint(ec);
    if (!ec) {
        m_peer = remote.address().to_string();
    }
}

HttpSession::~HttpSession()
{
    --m_server.openSockets;
}

// Needs a shared_ptr to own the session already, because the handlers take shared_from_this; hence
// not part of the constructor.
void HttpSession::start()
{
    if (!m_tlsStream) {
        read();
        return;
    }
    // A handshake gets the time of an unfinished WebSocket frame (the
    // reserve's shorter one past the WebSocket limit), so slow or silent
    // handshakes cannot hoard descriptors.
    m_stream.expires_after(m_inReserve ? kReserveTimeout
                                       : std::chrono::milliseconds(m_server.options.messageTimeoutMs));
    m_tlsStream->async_handshake([self = shared_from_this()](error_code ec) { self->onHandshake(ec); });
}

void HttpSession::onHandshake(error_code ec)
{
    if (ec) {
        ++m_server.tlsHandshakeFailures;
        return; // the socket closes with the session
    }
    read();
}

void HttpSession::read()
{
    // A parser serves a single message, so each request gets a fresh one. m_buffer is kept, as it
    // may already hold the start of the next request.
    m_parser.emplace();
    m_parser->header_limit(kHeaderLimit);
    // The real limit is the route's, set once the header names the route.
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // In the reserve a request must come quickly, so idle connections
    // cannot hold it.
    m_stream.expires_after(m_inReserve ? kReserveTimeout : kRequestTimeout);
    withStream([&](auto &stream) {
        http::async_read_header(stream, m_buffer, *m_parser,
                                [self = shared_from_this()](error_code ec, std::size_t) { self->onReadHeader(ec); });
    });
}

void HttpSession::onReadHeader(error_code ec)
{
    // Covers a closed connection, a timeout and an oversized header alike: no answer, the session
    // just ends.
    if (ec) {
        return;
    }
    // The body limit is the route's own.
    const auto &header = m_parser->get();
    const std::string_view target(header.target().data(), header.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const HttpRoutes::Route *route = nullptr;
    std::string allowed;
    // Only the body limit is wanted here, so the result is ignored. Without a route the default
    // limit applies, and dispatch looks the request up again to answer 404 or 405.
    m_server.routes.find(std::string_view(header.method_string().data(), header.method_string().size()), path, route,
                         allowed);
    const std::size_t limit = route ? route->options.maxBodyBytes : HttpRouteOptions{}.maxBodyBytes;
    // A declared length is checked here (the parser checked it against its
    // default when the header ended); chunked bodies are counted as they come.
    const auto declared = m_parser->content_length();
    // With the default limit of 16384 bytes, a declared length of 20000 gets its 413 without the
    // body being read.
    if (declared && *declared > limit) {
        onRead(http::error::body_limit);
        return;
    }
    m_parser->body_limit(limit);
    // A request without a body is complete with its header, so there is nothing more to read.
    if (m_parser->is_done()) {
        onRead({});
        return;
    }
    withStream([&](auto &stream) {
        http::async_read(stream, m_buffer, *m_parser,
                         [self = shared_from_this()](error_code ec2, std::size_t) { self->onRead(ec2); });
    });
}

void HttpSession::onRead(error_code ec)
{
    if (ec == http::error::body_limit) {
        // The rest of the body is still unread and would be taken for the next request, so the
        // connection cannot be reused.
        m_keepAlive = false;
        m_version = m_parser->get().version();
        answer(HttpResponse::text(413, "request body too large\n"));
        return;
    }
    if (ec) {
        return;
    }
    auto &request = m_parser->get();
    m_version = request.version();
    if (websocket::is_upgrade(request)) {
        upgrade();
        return;
    }
    ++m_server.httpRequests;
    m_keepAlive = request.keep_alive();
    HttpRequest r;
    r.method = std::string(request.method_string());
    r.target = std::string(request.target());
    const auto q = r.target.find('?');
    // "/watch?id=7" gives path "/watch" and query "id=7". Without a '?', q is npos and substr
    // returns the whole target.
    r.path = r.target.substr(0, q);
    r.query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
    for (const auto &field : request) {
        r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    r.body = std::move(request.body());
    r.peerAddress = m_peer;
    // The answer may come from another thread; it is written on this loop.
    m_server.routes.dispatch(r, [self = shared_from_this()](HttpResponse response) {
        net::post(self->m_stream.get_executor(),
                  [self, response = std::move(response)]() mutable { self->answer(std::move(response)); });
    });
}

void HttpSession::upgrade()
{
    auto &request = m_parser->get();
    const auto key = request[http::field::sec_websocket_key];
    // The key's length is checked because make_sec_ws_accept below requires one no longer than
    // this.
    const bool good = request[http::field::sec_websocket_version] == "13" && !key.empty() &&
                      key.size() <= websocket::detail::sec_ws_key_type::max_size_n;
    // A malformed upgrade skips the capacity question and gets the 400 below, even when the server
    // is full.
    const char *refused = good ? m_server.refusal() : nullptr;
    if (refused) {
        ++m_server.connectionsRefused;
        ++m_server.httpRequests;
        m_keepAlive = false;
        HttpResponse r = HttpResponse::text(503, std::string("server busy: ") + refused + "\n");
        r.headers.emplace_back("Retry-After", "5");
        answer(std::move(r));
        return;
    }
    if (!good) {
        m_keepAlive = false;
        HttpResponse r = HttpResponse::text(400, "bad WebSocket upgrade\n");
        r.headers.emplace_back("Sec-WebSocket-Version", "13");
        ++m_server.httpRequests;
        answer(std::move(r));
        return;
    }
    m_stream.expires_never();
    websocket::detail::sec_ws_accept_type accept;
    websocket::detail::make_sec_ws_accept(accept, key);
    std::string reply = "HTTP/1.1 101 Switching Protocols\r\nServer: roomserver\r\nUpgrade: websocket\r\n"
                        "Connection: upgrade\r\nSec-WebSocket-Accept: ";
    reply.append(accept.data(), accept.size());
    reply += "\r\n\r\n";
    // A client may send its first frames right behind the upgrade request. Those bytes are already
    // in m_buffer, so they are copied out for the new session or they would be lost.
    const auto early = m_buffer.cdata();
    std::string earlyInput(static_cast<const char *>(early.data()), early.size());
    // The TLS stream is built over m_stream and m_tls, so it goes before both are handed away. The
    // 101 reply is not written here; it travels with them.
    m_tlsStream.reset();
    auto session = std::make_shared<WebSocketSession>(m_server, m_worker, m_stream.release_socket(), std::move(reply),
                                                      std::move(earlyInput), m_peer, std::move(m_tls));
    session->start();
}

void HttpSession::answer(HttpResponse response)
{
    auto out = std::make_shared<Response>();
    out->version(m_version);
    out->result(static_cast<unsigned>(response.status));
    out->set(http::field::server, "roomserver");
    if (!response.contentType.empty()) {
        out->set(http::field::content_type, response.contentType);
    }
    // insert, unlike set, keeps repeated names, so a handler can send several headers of one name.
    for (auto &[name, value] : response.headers) {
        out->insert(name, value);
    }
    // The hundredth answer raises m_served to 100, fails the test and announces the close to the
    // client.
    const bool keepAlive = m_keepAlive && ++m_served < kMaxRequestsPerConnection;
    out->keep_alive(keepAlive);
    // A HEAD answer announces the length the body would have had while its own body stays empty.
    if (response.headOnly) {
        out->content_length(response.headLength);
    } else {
        out->body() = std::move(response.body);
        out->prepare_payload();
    }
    write(std::move(out));
}

void HttpSession::write(std::shared_ptr<Response> response)
{
    m_stream.expires_after(kRequestTimeout);
    const bool keepAlive = response->keep_alive();
    withStream([&](auto &stream) {
        // async_write works on the message by reference, so the handler holds the shared pointer
        // until the write is over.
        http::async_write(stream, *response,
                          [self = shared_from_this(), response, keepAlive](error_code ec, std::size_t) {
                              self->onWrite(ec, keepAlive);
                          });
    });
}

void HttpSession::onWrite(error_code ec, bool keepAlive)
{
    if (!ec && keepAlive) {
        read();
        return;
    }
    error_code ignored;
    if (m_tls && !ec) {
        // close_notify, so the peer knows the answer was complete.
        m_tls->shutdown();
        // Goes straight to the socket, past the TLS stream. That works because the last write has
        // completed, so these bytes follow its final record.
        const auto out = m_tls->pendingOutput();
        // Never blocks the loop: what does not fit now is not sent.
        ::send(m_stream.socket().native_handle(), out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

} // namespace roomservice
