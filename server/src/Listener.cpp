/*
 * Accepts connections one at a time on the first worker's loop and spreads the sessions over the
 * workers. listen must succeed before start; from then on each finished accept starts the next,
 * directly or after a pause when it failed. The handlers hold a plain pointer to the listener, so
 * it must outlive them.
 */
#include "Listener.h"
#include "HttpSession.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace roomservice {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

Listener::Listener(SharedState &server)
    : m_server(server), m_acceptor(server.workers.front()->ioc), m_backoff(server.workers.front()->ioc)
{
}

// A failed open or bind skips the steps after it, and the shared check at the end reports the
// error.
bool Listener::listen(std::string &error)
{
    const auto &options = m_server.options;
    error_code ec;
    const auto address = net::ip::make_address(options.listen, ec);
    if (ec) {
        error = "bad listen address '" + options.listen + "': " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, options.port);
    if (m_acceptor.open(endpoint.protocol(), ec); !ec) {
        m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
        m_acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        m_acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        error = "cannot listen on " + options.listen + ":" + std::to_string(options.port) + ": " + ec.message();
        return false;
    }
    return true;
}

void Listener::start()
{
    accept();
}

// Closing aborts the pending accept and cancelling ends a running pause; both handlers then return
// without accepting again.
void Listener::stop()
{
    error_code ignored;
    m_acceptor.close(ignored);
    m_backoff.cancel();
}

// Tells the port really bound, which matters when the configured one is 0 and the system chooses.
// Returns 0 when there is no bound socket.
std::uint16_t Listener::port() const
{
    error_code ec;
    const auto ep = m_acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void Listener::accept()
{
    // Chosen before a connection arrives, because the new socket is created on that worker's loop.
    Worker &worker = m_server.nextWorker();
    m_acceptor.async_accept(
        worker.ioc, [this, &worker](error_code ec, tcp::socket socket) { onAccept(worker, ec, std::move(socket)); });
}

void Listener::onAccept(Worker &worker, error_code ec, tcp::socket socket)
{
    if (ec) {
        if (ec == net::error::operation_aborted || !m_acceptor.is_open()) {
            return;
        }
        // Out of descriptors or memory: the pending connection stays queued,
        // so trying again at once would only fail again.
        ++m_server.acceptErrors;
        // Consecutive failures wait 10, 20, 40 and so on up to 640, then 1000 ms; a successful
        // accept resets this to 0.
        m_backoffMs = std::clamp(m_backoffMs * 2, 10, 1000);
        m_backoff.expires_after(std::chrono::milliseconds(m_backoffMs));
        m_backoff.async_wait([this](error_code waited) {
            if (!waited && m_acceptor.is_open()) {
                accept();
            }
        });
        return;
    }
    m_backoffMs = 0;
    // Sockets past maxConnections still get in until the reserve is used up too: with 100 and 20,
    // a connection arriving when 120 are open is closed without an HTTP answer.
    if (m_server.openSockets.load(std::memory_order_relaxed) >=
        m_server.maxConnections + m_server.options.connectionReserve) {
        ++m_server.connectionsRefused;
        error_code ignored;
        socket.close(ignored);
    } else {
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(m_server, worker, std::move(socket), m_server.tlsContext());
        // Started on its own worker's loop, not on this one, so its reads and writes begin there.
        net::post(worker.ioc, [session] { session->start(); });
    }
    accept();
}

} // namespace roomservice
