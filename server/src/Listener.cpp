#include "Listener.h"
#include "HttpSession.h"

#include <boost/asio/post.hpp>

namespace roomservice {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

Listener::Listener(SharedState &server) : m_server(server), m_acceptor(server.workers.front()->ioc) {}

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

void Listener::stop()
{
    error_code ignored;
    m_acceptor.close(ignored);
}

std::uint16_t Listener::port() const
{
    error_code ec;
    const auto ep = m_acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
}

void Listener::accept()
{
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
        ++m_server.transportErrors; // e.g. out of descriptors; keep accepting
    } else {
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(m_server, worker, std::move(socket));
        net::post(worker.ioc, [session] { session->start(); });
    }
    accept();
}

} // namespace roomservice
