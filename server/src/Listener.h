#pragma once

// Accepts TCP connections on the service port and hands each to an
// HttpSession on the next worker loop, round robin. A failed accept (out of
// descriptors, say) waits before the next try, doubling up to a second, so
// the loop never spins; past the WebSocket limit and the reserve for plain
// HTTP, new connections are closed at once.

#include "SharedState.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>

namespace roomservice {

class Listener {
public:
    explicit Listener(SharedState &server);

    bool listen(std::string &error);
    void start();
    void stop();
    std::uint16_t port() const;

private:
    void accept();
    void onAccept(Worker &worker, boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

    SharedState &m_server;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_backoff;
    int m_backoffMs = 0;
};

} // namespace roomservice
