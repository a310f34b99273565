#pragma once

#include "HttpRoutes.h"
#include "Options.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace roomservice {

// The room service over WebSockets, with plain HTTP endpoints (/health,
// /metrics, static folders and whatever else is added to routes()) on the
// same port. One lock serialises the room logic; each worker thread runs its
// own event loop, and a connection stays on the loop it was accepted onto.
// The parts: Listener (accept loop), HttpSession (requests, the upgrade),
// WebSocketSession (one client after the upgrade), SharedState (the logic,
// the session table, the routes, the counters).
class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // The HTTP route table: add endpoints before start(). Handlers run on a
    // worker loop and must not block it; an async handler may answer later.
    HttpRoutes &routes();

    // Binds the listening socket. False with a message when it cannot.
    bool start(std::string &error);
    std::uint16_t port() const;
    // Runs the worker threads until the server has stopped. Handles SIGTERM
    // and SIGINT when handleSignals is set, and SIGHUP (reloadTls, logged on
    // stderr).
    void run(bool handleSignals = true);
    // Thread-safe: reads the TLS certificate and key files again. New
    // connections get the new ones; connections already open keep theirs.
    // When the new files are bad the old ones stay in use. message says
    // what happened either way, for the log.
    bool reloadTls(std::string &message);
    // "subject ..., issuer ..., valid until ..." of the certificate in use ("" without TLS).
    std::string tlsDescription() const;
    // Thread-safe: tells every client the server is going away, then stops.
    void shutdown();

    std::string metricsText() const;
    // WebSocket connections taken before new ones are refused (set by start()).
    std::size_t maxConnections() const;

private:
    bool startCluster(std::string &error);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace roomservice
