#pragma once

// An HTTP connection on the service port: reads requests (keep-alive),
// answers each from the route table, or hands the connection over to a
// WebSocketSession on a valid upgrade request. With TLS it first completes
// the handshake (within the request time limit) and then does the same over
// the TLS channel, which the WebSocketSession takes over on an upgrade.

#include "SharedState.h"
#include "Tls.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <optional>

namespace roomservice {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // tls: the certificate to speak TLS with, or nullptr for plain HTTP.
    HttpSession(SharedState &server, Worker &worker, boost::asio::ip::tcp::socket socket,
                std::shared_ptr<const TlsContext> tls);
    ~HttpSession();
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    void start();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    void onHandshake(boost::system::error_code ec);
    // Calls f with the stream requests travel on (TLS or plain).
    template <typename F>
    void withStream(F &&f)
    {
        if (m_tlsStream) {
            f(*m_tlsStream);
        } else {
            f(m_stream);
        }
    }
    void read();
    void onReadHeader(boost::system::error_code ec);
    void onRead(boost::system::error_code ec);
    void upgrade();
    void answer(HttpResponse response);
    void write(std::shared_ptr<Response> response);
    void onWrite(boost::system::error_code ec, bool keepAlive);

    SharedState &m_server;
    Worker &m_worker;
    boost::beast::tcp_stream m_stream;
    std::unique_ptr<TlsChannel> m_tls;
    std::optional<TlsStream> m_tlsStream;
    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    std::string m_peer;
    unsigned m_version = 11;
    bool m_keepAlive = false;
    bool m_inReserve = false; // accepted past the WebSocket limit: short timeouts
    int m_served = 0;
};

} // namespace roomservice
