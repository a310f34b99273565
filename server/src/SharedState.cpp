/*
 * Connects the room logic to connections spread over several event loops. The logic, running under
 * `lock`, calls send, sendFrom and close, which queue on a session and note it in a thread-local
 * list; flushTouched then writes that list out on the same thread once the lock is free. One timer
 * on the first loop drives the logic, and one timer per loop checks that loop's own connections.
 * Shutdown raises a flag under the lock, and the loops stop when the last session is gone or a
 * deadline passes.
 */
#include "SharedState.h"
#include "Tls.h"
#include "WebSocketSession.h"

#include <sys/resource.h>

#include <chrono>
#include <sstream>

namespace roomservice {

namespace net = boost::asio;
using boost::system::error_code;
using wire::DisconnectCause;
using wire::SharedFrame;

namespace {

// A count of 0 or -3 still gives one worker, because the constructor uses workers.front() and
// nextWorker takes a remainder by workers.size(). The unique_ptr keeps each Worker at a fixed
// address, which its timer and the scan handler's reference rely on.
std::vector<std::unique_ptr<Worker>> makeWorkers(int count)
{
    std::vector<std::unique_ptr<Worker>> out;
    for (int i = 0; i < std::max(1, count); ++i) {
        out.push_back(std::make_unique<Worker>());
    }
    return out;
}

// Connections that got frames while this thread held the logic lock.
thread_local std::vector<std::shared_ptr<WebSocketSession>> t_touched;

} // namespace

// Counts from an arbitrary start and ignores changes of the wall clock, so only differences
// between two values mean anything.
Millis steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `o` has been moved from once `options` is built, so the later members read `options`; it must
// stay declared before them. The service receives *this while `sessions` does not exist yet, so
// nothing may be sent through it until construction ends.
SharedState::SharedState(ServerOptions o)
    : options(std::move(o)), workers(makeWorkers(options.threads)),
      service(Config{options.limits, options.applications}, steadyMillis, *this), m_ticker(workers.front()->ioc)
{
}

SharedState::~SharedState() = default;

// Hands out a copy of the pointer, so a caller's context stays alive when setTlsContext replaces
// it. The separate mutex keeps this from waiting for the room logic.
std::shared_ptr<const TlsContext> SharedState::tlsContext() const
{
    std::lock_guard l(m_tlsLock);
    return m_tls;
}

void SharedState::setTlsContext(std::shared_ptr<const TlsContext> context)
{
    std::lock_guard l(m_tlsLock);
    m_tls = std::move(context);
}

// Round robin: three workers give 0, 1, 2, 0. The index has no lock or atomic, so calls must not
// overlap.
Worker &SharedState::nextWorker()
{
    Worker &worker = *workers[m_nextWorker];
    m_nextWorker = (m_nextWorker + 1) % workers.size();
    return worker;
}

void SharedState::send(SessionId id, const SharedFrame &frame)
{
    sendFrom(id, frame, 0);
}

// The result is false only when enqueue sets `refused`; an id without a session counts as
// accepted. What enqueue returns decides something else, whether this thread has to flush the
// session.
bool SharedState::sendFrom(SessionId id, const SharedFrame &frame, SessionId from)
{
    auto it = sessions.find(id);
    bool refused = false;
    if (it != sessions.end() && it->second->enqueue(frame, from, refused)) {
        // The shared reference keeps the session alive until the flush, even if sessionGone erases
        // it from the table first.
        t_touched.push_back(it->second);
    }
    return !refused;
}

void SharedState::close(SessionId id, DisconnectCause cause)
{
    auto it = sessions.find(id);
    if (it != sessions.end() && it->second->closeAfterFlush(cause)) {
        t_touched.push_back(it->second);
    }
}

// Has to run on the thread that did the queuing, since another thread would find its own list, and
// after `lock` is released, so that socket writes do not hold up the logic.
void SharedState::flushTouched()
{
    // Swapped out first: a flush never re-enters the logic, but keep the
    // list's storage for the next round.
    static thread_local std::vector<std::shared_ptr<WebSocketSession>> work;
    work.swap(t_touched);
    for (auto &session : work) {
        session->flush();
    }
    work.clear();
}

SessionId SharedState::addSession(const std::shared_ptr<WebSocketSession> &session, const std::string &address)
{
    // The id is not in the table until open() returns, so a frame sent to it from inside open()
    // would be dropped.
    const SessionId id = service.open(address);
    sessions.emplace(id, session);
    return id;
}

void SharedState::sessionGone(SessionId id)
{
    sessions.erase(id);
    if (shuttingDown && sessions.empty()) {
        stopAll();
    }
}

void SharedState::stopAll()
{
    for (auto &w : workers) {
        w->ioc.stop();
    }
}

void SharedState::startTimers()
{
    tick();
    for (auto &w : workers) {
        scan(*w);
    }
}

// The timer is armed again only after the logic has run, so ticks never overlap: a tick that takes
// 8 ms makes the next one start about 58 ms after it.
void SharedState::tick()
{
    m_ticker.expires_after(std::chrono::milliseconds(50));
    m_ticker.async_wait([this](error_code ec) {
        if (ec) {
            return;
        }
        withLogic([&] { service.tick(); });
        tick();
    });
}

// The period is clamped to 10..250 ms: an idle timeout of 1000 gives 100, 30000 gives 250, and 0
// gives 10.
void SharedState::scan(Worker &worker)
{
    // Heartbeats: a tenth of the idle timeout is fine enough a grain.
    const int period = std::clamp(options.idleTimeoutMs / 10, 10, 250);
    worker.scanTimer.expires_after(std::chrono::milliseconds(period));
    worker.scanTimer.async_wait([this, &worker](error_code ec) {
        if (ec) {
            return;
        }
        const Millis now = steadyMillis();
        // check() may finish a connection, which swaps the last one into its slot.
        // (finish() holds its own reference while it runs.)
        for (std::size_t i = worker.sessions.size(); i-- > 0;) {
            // Going backwards, a connection swapped into slot i comes from the end and was already
            // checked: with five, finishing slot 2 moves slot 4 there. The bound is tested again
            // because check() can shrink the list.
            if (i < worker.sessions.size()) {
                worker.sessions[i]->check(now);
            }
        }
        scan(worker);
    });
}

void SharedState::beginShutdown()
{
    {
        std::lock_guard l(lock);
        if (shuttingDown) {
            return;
        }
        shuttingDown = true;
        service.shutdown(DisconnectCause::ServerShutdown, "Server shutting down");
        // With no sessions left, no sessionGone call would come to stop the loops.
        if (sessions.empty()) {
            stopAll();
        }
    }
    flushTouched();
    m_ticker.cancel();
    // Peers that never answer the closing handshake do not hold the exit up.
    auto deadline = std::make_shared<net::steady_timer>(workers.front()->ioc, std::chrono::seconds(3));
    // The handler holds the timer's own shared_ptr; without it the timer would be destroyed on
    // return and its wait cancelled.
    deadline->async_wait([this, deadline](error_code) { stopAll(); });
}

// A configured 0 means no limit of its own. With 1024 descriptors and a reserve of 100, 1024 - 100
// - 32 leaves 892, which also caps a configured 5000. The comparison before the subtraction keeps
// the unsigned result from wrapping when the reserve exceeds the limit; one connection is then
// allowed.
void SharedState::computeConnectionLimit()
{
    maxConnections = options.maxConnections;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // Every connection is a descriptor; keep the reserve and a margin for
        // the process's own (listener, loops, timers, files being served).
        constexpr std::size_t kOwnDescriptors = 32;
        const std::size_t limit = static_cast<std::size_t>(files.rlim_cur);
        const std::size_t fit = limit > options.connectionReserve + kOwnDescriptors
                                    ? limit - options.connectionReserve - kOwnDescriptors
                                    : 1;
        maxConnections = maxConnections == 0 ? fit : std::min(maxConnections, fit);
    }
    if (maxConnections == 0) {
        // Reached only when no limit is configured and the descriptor limit is infinite or cannot
        // be read.
        maxConnections = 100000;
    }
}

// Only reports and reserves no slot. The connection limit is tested first, so its reason is given
// when both apply.
const char *SharedState::refusal() const
{
    if (webSockets.load(std::memory_order_relaxed) >= maxConnections) {
        return "connection limit reached";
    }
    if (overMemoryBudget()) {
        return "memory budget reached";
    }
    return nullptr;
}

// The first line stays "ok" even while connections are refused; the second line and the route's
// 503 tell the difference.
std::string SharedState::health()
{
    std::string out = "ok\n";
    if (const char *why = refusal()) {
        out += std::string("refusing new connections: ") + why + "\n";
    }
    out += "connections " + std::to_string(webSockets.load()) + "/" + std::to_string(maxConnections) + "\n";
    out += "buffered_bytes " + std::to_string(bufferedBytes.load()) + "/" + std::to_string(options.memoryBudgetBytes) +
           "\n";
    if (const auto tls = tlsContext()) {
        out += "tls " + tls->description() + "\n";
    }
    if (healthExtra) {
        out += healthExtra();
    }
    return out;
}

std::string SharedState::metrics()
{
    Stats st;
    std::size_t connections = 0;
    {
        // Copied together so the room figures and the session count agree; the text is built after
        // the lock is released. The atomic counters are read later, one by one, and may be
        // slightly ahead.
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
        << "# TYPE roomserver_writes_total counter\nroomserver_writes_total " << writeCalls << "\n"
        << "# TYPE roomserver_tls_handshake_failures_total counter\nroomserver_tls_handshake_failures_total "
        << tlsHandshakeFailures << "\n"
        << "# TYPE roomserver_tls_reloads_total counter\nroomserver_tls_reloads_total " << tlsReloads << "\n"
        << "# TYPE roomserver_tls_reload_failures_total counter\nroomserver_tls_reload_failures_total "
        << tlsReloadFailures << "\n"
        << "# TYPE roomserver_calls_total counter\nroomserver_calls_total " << st.callsRouted << "\n"
        << "# TYPE roomserver_errors_total counter\nroomserver_errors_total " << st.errors << "\n"
        << "# TYPE roomserver_transport_errors_total counter\nroomserver_transport_errors_total " << transportErrors
        << "\n"
        << "# TYPE roomserver_idle_rooms gauge\nroomserver_idle_rooms " << st.inactiveRooms << "\n"
        << "# TYPE roomserver_creates_refused_total counter\nroomserver_creates_refused_total " << st.createsRefused
        << "\n"
        << "# TYPE roomserver_joins_throttled_total counter\nroomserver_joins_throttled_total " << st.joinsThrottled
        << "\n"
        << "# TYPE roomserver_senders_stopped_total counter\nroomserver_senders_stopped_total " << st.sendersStopped
        << "\n"
        << "# TYPE roomserver_frames_resent_total counter\nroomserver_frames_resent_total " << st.framesResent << "\n"
        << "# TYPE roomserver_frames_dropped_total counter\nroomserver_frames_dropped_total " << st.framesDropped
        << "\n"
        << "# TYPE roomserver_expiries_total counter\nroomserver_expiries_total " << st.expiries << "\n"
        << "# TYPE roomserver_connections_refused_total counter\nroomserver_connections_refused_total "
        << connectionsRefused << "\n"
        << "# TYPE roomserver_accept_errors_total counter\nroomserver_accept_errors_total " << acceptErrors << "\n"
        << "# TYPE roomserver_slow_messages_dropped_total counter\nroomserver_slow_messages_dropped_total "
        << slowMessagesDropped << "\n"
        << "# TYPE roomserver_buffered_bytes gauge\nroomserver_buffered_bytes " << bufferedBytes << "\n"
        << "# TYPE roomserver_redirects_total counter\nroomserver_redirects_total " << st.redirects << "\n";
    if (metricsExtra) {
        // Appended as it is, so it must already be in the metrics text format, with its own line
        // ends.
        out << metricsExtra();
    }
    return out.str();
}

void SharedState::addBuiltInRoutes()
{
    routes.add("GET", "/health", [this](const HttpRequest &) {
        // 503 while new connections are refused, so a balancer sends players elsewhere.
        return HttpResponse::text(refusal() ? 503 : 200, health());
    });
    routes.add("GET", "/metrics", [this](const HttpRequest &) {
        HttpResponse r = HttpResponse::text(200, metrics());
        r.contentType = "text/plain; version=0.0.4";
        return r;
    });
}

} // namespace roomservice
