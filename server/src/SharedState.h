#pragma once

// What every connection of the server shares: the room logic behind its
// lock, the table of live WebSocket sessions, the worker loops, the HTTP
// routes and the counters /metrics reports.

#include "HttpRoutes.h"
#include "Options.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace roomservice {

class WebSocketSession;
class TlsContext;

Millis steadyMillis();

// One event loop per thread. A connection lives on one loop for its whole
// life: its reads, timers and socket calls run there, so it needs no strand.
struct Worker {
    boost::asio::io_context ioc{1};
    boost::asio::steady_timer scanTimer{ioc};
    std::vector<WebSocketSession *> sessions; // this loop's connections, for the heartbeat scan
    std::vector<char> scratch = std::vector<char>(64 * 1024);
    std::string tlsPlain; // what a TLS read decrypted, before it is parsed
};

class SharedState : public Outbox {
public:
    explicit SharedState(ServerOptions options);
    ~SharedState() override;

    // Outbox, called with `lock` held.
    void send(SessionId id, const wire::SharedFrame &frame) override;
    bool sendFrom(SessionId id, const wire::SharedFrame &frame, SessionId from) override;
    void close(SessionId id, wire::DisconnectCause cause) override;

    // Runs f on the room logic under the lock, then writes out whatever it
    // queued. Frames are queued under the lock, so every receiver gets a
    // room's frames in the logic's order; the socket writes happen after it,
    // so the other threads can use the logic meanwhile.
    template <typename F>
    void withLogic(F &&f)
    {
        {
            std::lock_guard l(lock);
            f();
        }
        flushTouched();
    }
    void flushTouched();

    // With `lock` held.
    SessionId addSession(const std::shared_ptr<WebSocketSession> &session, const std::string &address);
    void sessionGone(SessionId id);

    void startTimers();
    void beginShutdown();
    void stopAll();
    std::string metrics();
    std::string health();
    void addBuiltInRoutes();

    Worker &nextWorker();

    ServerOptions options;
    // Declared before everything holding sockets, so the loops outlive them.
    std::vector<std::unique_ptr<Worker>> workers;
    mutable std::mutex lock; // the room logic and `sessions`
    RoomService service;
    std::unordered_map<SessionId, std::shared_ptr<WebSocketSession>> sessions;
    bool shuttingDown = false;
    HttpRoutes routes;

    // Admission: descriptors are the limit. Sockets open (HTTP and WebSocket)
    // and WebSocket sessions; bytes held in connection buffers.
    std::size_t maxConnections = 0; // WebSocket sessions, set at start
    std::atomic<std::size_t> openSockets{0};
    std::atomic<std::size_t> webSockets{0};
    std::atomic<std::int64_t> bufferedBytes{0};
    bool overMemoryBudget() const
    {
        return bufferedBytes.load(std::memory_order_relaxed) > static_cast<std::int64_t>(options.memoryBudgetBytes);
    }
    // Why a new WebSocket connection would be refused now, or nullptr.
    const char *refusal() const;
    void computeConnectionLimit();

    std::atomic<std::uint64_t> connectionsRefused{0};
    std::atomic<std::uint64_t> acceptErrors{0};
    std::atomic<std::uint64_t> slowMessagesDropped{0};
    std::atomic<std::uint64_t> connectionsTotal{0};
    std::atomic<std::uint64_t> transportErrors{0};
    std::atomic<std::uint64_t> httpRequests{0};
    std::atomic<std::uint64_t> writeCalls{0};

    // TLS: the certificate new connections get (nullptr: plain transport).
    // A reload swaps it; connections keep the one they started with.
    std::shared_ptr<const TlsContext> tlsContext() const;
    void setTlsContext(std::shared_ptr<const TlsContext> context);
    std::atomic<std::uint64_t> tlsHandshakeFailures{0};
    std::atomic<std::uint64_t> tlsReloads{0};
    std::atomic<std::uint64_t> tlsReloadFailures{0};
    // More lines for /health and /metrics from parts beside the logic (the
    // room directory shared with other servers).
    std::function<std::string()> healthExtra;
    std::function<std::string()> metricsExtra;

private:
    void tick();
    void scan(Worker &worker);

    std::size_t m_nextWorker = 0;
    mutable std::mutex m_tlsLock;
    std::shared_ptr<const TlsContext> m_tls;
    boost::asio::steady_timer m_ticker;
};

} // namespace roomservice
