#pragma once

// A key-holding relay for chat-completion requests on the room server: the
// app points its AI address at the server, the server forwards each request
// to the configured upstream with its own key, so a shipped app holds none.
// Each client address has a request rate limit, max_tokens is capped, only
// the members the game uses are forwarded, and upstream errors reach the
// client without the upstream's own words (which may quote the key).

#include "AiRelayOptions.h"
#include "HttpRoutes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace airelay {

// Token buckets per client: requestsPerMinute requests at once, refilled
// evenly over the minute. At most maxClients are remembered; the least
// recently seen goes first.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(int requestsPerMinute, std::size_t maxClients = 10000);
    // 0 when the request may go, else the seconds until it may.
    double take(const std::string &client, Clock::time_point now);

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    std::mutex m_mutex;
    double m_capacity;
    double m_perSecond;
    std::size_t m_maxClients;
    std::unordered_map<std::string, Bucket> m_buckets;
};

struct Upstream {
    bool tls = false;
    std::string host;
    std::string port;
    std::string basePath; // without a trailing '/'
};
std::optional<Upstream> parseUpstream(const std::string &url);

// The body forwarded for a client's body: model (the relay's when set),
// messages (roles system/user/assistant, text contents), temperature
// (0..2, optional) and max_tokens (at most the cap; the cap when absent).
// False with a reason for the client on anything else.
bool sanitizeRequest(const std::string &body, const AiRelayOptions &options, std::string &out, std::string &error);

class AiRelay {
public:
    using LogLine = std::function<void(const std::string &)>;
    AiRelay(AiRelayOptions options, LogLine log = {});
    ~AiRelay();
    AiRelay(const AiRelay &) = delete;
    AiRelay &operator=(const AiRelay &) = delete;

    // POST /v1/chat/completions.
    void addTo(roomservice::HttpRoutes &routes);

    std::uint64_t forwarded() const { return m_forwarded; }
    std::uint64_t limited() const { return m_limited; }

private:
    struct Impl;
    void handle(const roomservice::HttpRequest &request, roomservice::HttpResponder respond);

    AiRelayOptions m_options;
    LogLine m_log;
    RateLimiter m_limiter;
    std::unique_ptr<Impl> m_impl;
    std::atomic<std::uint64_t> m_forwarded{0};
    std::atomic<std::uint64_t> m_limited{0};
};

} // namespace airelay
