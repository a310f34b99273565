#pragma once

#include "Options.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace roomservice {

// The room service over WebSockets, with /health and /metrics over HTTP on the
// same port. One lock serialises the room logic; each worker thread runs its
// own event loop, and a connection stays on the loop it was accepted onto.
class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds the listening socket. False with a message when it cannot.
    bool start(std::string &error);
    std::uint16_t port() const;
    // Runs the worker threads until the server has stopped. Handles SIGTERM
    // and SIGINT when handleSignals is set.
    void run(bool handleSignals = true);
    // Thread-safe: tells every client the server is going away, then stops.
    void shutdown();

    std::string metricsText() const;

    struct Impl; // shared with the connection classes of Server.cpp

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace roomservice
