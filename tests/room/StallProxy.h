/*
 * Relays bytes between clients and the server on one background thread and can hold back either
 * direction for a set time. The constructor opens a listening port and starts run(), which accepts
 * clients, opens a server connection for each and copies whatever poll() reports. pause() only
 * writes deadlines into the pairs; run() reads them each turn and leaves a stalled side out of its
 * poll set, so TCP's own flow control does the rest. The pairs are shared between the threads
 * under m_lock. Destruction stops and joins the thread before any pair is closed.
 */
#pragma once

// A TCP proxy on loopback that can stall the connections going through it,
// as a bad network does: while paused it reads nothing from one side or
// both, so bytes pile up in the kernel and the peers see nothing. It runs on
// its own thread; tests talk to it from theirs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace roomtest {

class StallProxy {
public:
    // Bit flags: Both is Up | Down, so pause() can test each direction with &.
    enum Direction { Up = 1, Down = 2, Both = 3 }; // Up: client to server

    explicit StallProxy(int serverPort) : m_serverPort(serverPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port is left at 0, so the kernel picks a free one; getsockname() below reads which.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 64);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the listening socket and port are set; m_thread is also the last
        // member, so everything run() uses already exists.
        m_thread = std::thread([this] { run(); });
    }

    ~StallProxy()
    {
        // The poll timeout lets run() see this flag even without traffic. After the join no other
        // thread uses the pairs, so they are closed without the lock.
        m_stop = true;
        m_thread.join();
        for (auto &p : m_pairs) {
            closePair(p);
        }
        ::close(m_listen);
    }

    int port() const { return m_port; }

    // Stalls the connections open now, for ms, in the given direction.
    void pause(Direction direction, int ms)
    {
        std::lock_guard l(m_lock);
        // A second pause replaces the deadline and does not add to it.
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (auto &p : m_pairs) {
            if (direction & Up) {
                p.upUntil = until;
            }
            if (direction & Down) {
                p.downUntil = until;
            }
        }
    }

    int connectionsSeen() const { return m_seen; }

private:
    using Clock = std::chrono::steady_clock;
    struct Pair {
        int client = -1;
        int server = -1;
        // The default is the clock's epoch, which is already past, so a new pair starts unpaused.
        Clock::time_point upUntil{};
        Clock::time_point downUntil{};
        bool done = false;
    };

    static void closePair(Pair &p)
    {
        if (p.client >= 0) {
            ::close(p.client);
        }
        if (p.server >= 0) {
            ::close(p.server);
        }
        p.client = p.server = -1;
        p.done = true;
    }

    // Moves what one side has to the other; false when that side ended.
    static bool pump(int from, int to)
    {
        char buf[65536];
        const ssize_t n = ::recv(from, buf, sizeof buf, MSG_DONTWAIT);
        // Zero means the peer closed. Having nothing to read right now is no end: n is then
        // negative, the loop below is skipped and the pair stays open.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return false;
        }
        std::size_t sent = 0;
        // send() may take only part: if 40000 of 65536 bytes go, the next turn sends the remaining
        // 25536 from offset 40000. MSG_NOSIGNAL turns a closed peer into an error return instead
        // of a SIGPIPE that would end the test program.
        while (n > 0 && sent < static_cast<std::size_t>(n)) {
            const ssize_t w = ::send(to, buf + sent, static_cast<std::size_t>(n) - sent, MSG_NOSIGNAL);
            if (w <= 0) {
                if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                return false;
            }
            sent += static_cast<std::size_t>(w);
        }
        return true;
    }

    void run()
    {
        while (!m_stop) {
            // The listener is always entry 0, so fds[k] belongs to who[k - 1] for k from 1.
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            std::vector<std::pair<std::size_t, bool>> who; // pair index, from client
            {
                std::lock_guard l(m_lock);
                const auto now = Clock::now();
                for (std::size_t i = 0; i < m_pairs.size(); ++i) {
                    Pair &p = m_pairs[i];
                    if (p.done) {
                        continue;
                    }
                    if (p.upUntil <= now) {
                        fds.push_back({p.client, POLLIN, 0});
                        who.emplace_back(i, true);
                    }
                    if (p.downUntil <= now) {
                        fds.push_back({p.server, POLLIN, 0});
                        who.emplace_back(i, false);
                    }
                }
            }
            // Polls without the lock, so pause() need not wait for it. The 10 ms limit also bounds
            // how long an expired pause goes unnoticed.
            if (::poll(fds.data(), fds.size(), 10) <= 0) {
                continue;
            }
            std::lock_guard l(m_lock);
            if (fds[0].revents & POLLIN) {
                // May grow m_pairs and move its elements, which is why who holds indices and not
                // pointers.
                accept();
            }
            for (std::size_t k = 1; k < fds.size(); ++k) {
                if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                Pair &p = m_pairs[who[k - 1].first];
                // The pair's other side may have ended earlier in this same loop, leaving both
                // descriptors at -1.
                if (p.done) {
                    continue;
                }
                const bool fromClient = who[k - 1].second;
                if (!pump(fromClient ? p.client : p.server, fromClient ? p.server : p.client)) {
                    closePair(p); // one side ended: so does the other, as over a real path
                }
            }
        }
    }

    // Called by run() with m_lock held, so it must not take the lock itself.
    void accept()
    {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(m_serverPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // With no server to reach, the client is closed at once and is not counted in m_seen.
        if (::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        ++m_seen;
        m_pairs.push_back(Pair{client, server, {}, {}, false});
    }

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_seen{0};
    std::mutex m_lock;
    // Guarded by m_lock while the thread runs. Ended pairs stay, marked done, so an index keeps
    // naming the same pair.
    std::vector<Pair> m_pairs;
    std::thread m_thread;
};

} // namespace roomtest
