/*
 * Owns the server's parts and runs their life from start to stop. start() prepares TLS, the
 * listening socket and the optional cluster, run() then drives the worker loops until they are out
 * of work, and a signal or shutdown() ends them by stopping the listener and the shared state on
 * the first loop. SharedState is what the parts have in common, and its lock guards the room logic
 * and the session table. routes() is for the time before start(), and run() for after it has
 * succeeded.
 */
#include "Server.h"
#include "Cluster.h"
#include "Listener.h"
#include "SharedState.h"
#include "StaticFiles.h"
#include "Tls.h"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <iostream>
#include <thread>

namespace roomservice {

namespace net = boost::asio;
using boost::system::error_code;

// Member order matters: state comes first because the listener and both signal sets are built on
// it and its first loop, and members are destroyed in reverse.
struct Server::Impl {
    // Needs at least one worker, since front() is used straight away.
    explicit Impl(ServerOptions options)
        : state(std::move(options)), listener(state), signals(state.workers.front()->ioc),
          hangups(state.workers.front()->ioc)
    {
        state.addBuiltInRoutes();
        for (const auto &mount : state.options.staticMounts) {
            StaticFiles(mount, state.options.staticOptions).addTo(state.routes);
        }
    }

    SharedState state;
    Listener listener;
    net::signal_set signals;
    net::signal_set hangups;
    std::mutex reloadLock;

    // async_wait delivers one signal, so the handler arms it again after each reload. Cancelling
    // the set arrives as an error and ends the chain, leaving the first loop free to finish.
    void waitForHangup()
    {
        hangups.async_wait([this](error_code ec, int) {
            if (ec) {
                return;
            }
            std::string message;
            reload(message);
            std::cerr << "roomserver: " << message << std::endl;
            waitForHangup();
        });
    }

    // Callable from the signal handler and from reloadTls() on another thread, so the lock keeps
    // two reloads from overlapping. The new files are loaded completely before the context is
    // swapped, which is why a failure leaves the old certificate in place.
    bool reload(std::string &message)
    {
        std::lock_guard l(reloadLock);
        const auto &o = state.options;
        if (!o.tlsEnabled()) {
            message = "SIGHUP: no TLS certificate configured, nothing to reload";
            return false;
        }
        std::string error;
        auto fresh = TlsContext::load(o.tlsCertFile, o.tlsKeyFile, error);
        if (!fresh) {
            ++state.tlsReloadFailures;
            message = "TLS reload failed, the previous certificate stays in use: " + error;
            return false;
        }
        // Passed without a move because the message below still reads fresh.
        state.setTlsContext(fresh);
        ++state.tlsReloads;
        message = "TLS certificate reloaded for new connections (" + fresh->description() + ")";
        return true;
    }
    // Last, so it stops (and no longer posts answers) before the loops go.
    std::unique_ptr<Cluster> cluster;
};

Server::Server(ServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
Server::~Server() = default;

HttpRoutes &Server::routes()
{
    return m_impl->state.routes;
}

// The order counts. The descriptor limit is raised before the connection limit is computed from
// it, the socket is bound before startCluster() asks for the port, and accepting begins once the
// cluster is in place. A false return comes before accepting has started.
bool Server::start(std::string &error)
{
    // Every connection is a descriptor; take what the hard limit allows.
    rlimit files{};
    // Raises the soft limit to the hard one. The result of setrlimit is ignored: if it fails, the
    // server goes on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    m_impl->state.computeConnectionLimit();
    if (const auto &o = m_impl->state.options; o.tlsEnabled()) {
        auto tls = TlsContext::load(o.tlsCertFile, o.tlsKeyFile, error);
        if (!tls) {
            return false;
        }
        m_impl->state.setTlsContext(std::move(tls));
    }
    if (!m_impl->listener.listen(error)) {
        return false;
    }
    if (!startCluster(error)) {
        return false;
    }
    m_impl->listener.start();
    m_impl->state.startTimers();
    return true;
}

// Does nothing and succeeds without a Redis setting. It relies on a bound socket, as the default
// id and URL contain the real port even when port 0 was asked for.
bool Server::startCluster(std::string &error)
{
    auto &state = m_impl->state;
    const ClusterOptions &o = state.options.cluster;
    if (o.redis.empty()) {
        return true;
    }
    const std::string &listen = state.options.listen;
    if (o.publicUrl.empty() && (listen == "0.0.0.0" || listen == "::")) {
        // A redirect must name an address clients can reach.
        error = "--public-url is needed with --redis when listening on every address";
        return false;
    }
    std::string id = o.serverId;
    if (id.empty()) {
        // The array is zeroed and its last byte withheld from gethostname, so the name stays
        // terminated even if it was cut off. A host "alpha" on port 5055 gives the id
        // "alpha:5055".
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        id = std::string(host) + ":" + std::to_string(port());
    }
    std::string url = o.publicUrl;
    if (url.empty()) {
        url = std::string(state.options.tlsEnabled() ? "wss://" : "ws://") + state.options.listen + ":" +
              std::to_string(port()) + "/";
    }
    m_impl->cluster = std::make_unique<Cluster>(o, state);
    Cluster *cluster = m_impl->cluster.get();
    // Done before the hooks and the directory are set, so on failure the cluster can be dropped
    // with nothing pointing at it.
    if (!cluster->loadPassword(error)) {
        m_impl->cluster.reset();
        return false;
    }
    state.healthExtra = [cluster] { return cluster->healthLine(); };
    state.metricsExtra = [cluster] { return cluster->metricsText(); };
    {
        std::lock_guard l(state.lock);
        state.service.setDirectory(cluster);
    }
    cluster->start(id, url);
    return true;
}

std::uint16_t Server::port() const
{
    return m_impl->listener.port();
}

// Blocks the caller, whose thread runs the first loop; three workers therefore mean two extra
// threads.
void Server::run(bool handleSignals)
{
    auto &state = m_impl->state;
    if (handleSignals) {
        m_impl->signals.add(SIGTERM);
        m_impl->signals.add(SIGINT);
        m_impl->signals.async_wait([this](error_code ec, int) {
            if (!ec) {
                m_impl->listener.stop();
                m_impl->state.beginShutdown();
                // A pending wait for SIGHUP counts as work and would keep the first loop from
                // returning.
                m_impl->hangups.cancel();
            }
        });
        m_impl->hangups.add(SIGHUP);
        m_impl->waitForHangup();
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < state.workers.size(); ++i) {
        threads.emplace_back([w = state.workers[i].get()] { w->ioc.run(); });
    }
    state.workers.front()->ioc.run();
    for (auto &t : threads) {
        t.join();
    }
    if (m_impl->cluster) {
        // A clean stop frees this server's names at once.
        m_impl->cluster->stop(true);
    }
    // By now the extra threads are joined.
    std::lock_guard l(state.lock);
    state.sessions.clear();
}

// Posts the stop to the first loop, where the signal handler also runs, and returns at once. The
// server has stopped when run() returns, not when this does.
void Server::shutdown()
{
    net::post(m_impl->state.workers.front()->ioc, [this] {
        m_impl->listener.stop();
        m_impl->state.beginShutdown();
        m_impl->hangups.cancel();
    });
}

bool Server::reloadTls(std::string &message)
{
    return m_impl->reload(message);
}

std::string Server::tlsDescription() const
{
    // Fetched once, so the test and the use see the same context even if a reload happens in
    // between.
    const auto tls = m_impl->state.tlsContext();
    return tls ? tls->description() : std::string();
}

std::size_t Server::maxConnections() const
{
    return m_impl->state.maxConnections;
}

std::string Server::metricsText() const
{
    return m_impl->state.metrics();
}

} // namespace roomservice
