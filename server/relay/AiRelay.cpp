/*
 * Forwards chat-completion requests from HTTP clients to one configured upstream, adding the
 * relay's own key if there is one. AiRelay::handle settles refusals on the caller's thread: wrong
 * path, no upstream, rate limit, bad body. What passes is rebuilt by sanitizeRequest and given to
 * a Call, which resolves, connects, does the TLS handshake if needed, writes and reads on the
 * relay's io thread. Each step starts the next from its completion handler, and finish or fail
 * turns the result into one HttpResponse. Upstream error bodies are not passed on; the client gets
 * the relay's own wording.
 */
#include "AiRelay.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace airelay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

// A bucket holds one minute's worth of requests and refills evenly: 30 per minute gives a capacity
// of 30 and 0.5 tokens a second. Raising values below 1 to 1 keeps m_perSecond above zero for the
// division in take.
RateLimiter::RateLimiter(int requestsPerMinute, std::size_t maxClients)
    : m_capacity(std::max(1, requestsPerMinute)), m_perSecond(std::max(1, requestsPerMinute) / 60.0),
      m_maxClients(std::max<std::size_t>(1, maxClients))
{
}

// Returns 0 and uses up a token if the request may go ahead, otherwise the seconds until a whole
// token is there. A refused request costs no token, so asking again does not lengthen the wait.
double RateLimiter::take(const std::string &client, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto it = m_buckets.find(client);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_maxClients) {
            // The client seen longest ago gives up its place. m_maxClients is at least 1, so the
            // table has an entry here and min_element cannot return end(). The scan is linear and
            // runs for each new client while the table is full.
            auto oldest = std::min_element(m_buckets.begin(), m_buckets.end(),
                                           [](const auto &a, const auto &b) { return a.second.last < b.second.last; });
            m_buckets.erase(oldest);
        }
        // A new client starts with a full bucket and may send its whole minute's allowance at
        // once.
        it = m_buckets.emplace(client, Bucket{m_capacity, now}).first;
    }
    Bucket &b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.last).count();
    // The refill is worked out on demand from the time since the last call. The clamp at zero
    // matters because now is read before the lock is taken: two threads may get here in the other
    // order, and a negative elapsed would take tokens away.
    b.tokens = std::min(m_capacity, b.tokens + std::max(0.0, elapsed) * m_perSecond);
    b.last = now;
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return 0.0;
    }
    // With 0.25 tokens left and 0.5 a second, the wait is 0.75 / 0.5 = 1.5 seconds.
    return (1.0 - b.tokens) / m_perSecond;
}

// The scheme must be in lower case. After it, host:8443/v1/ gives port 8443 and base path /v1;
// without a port, the scheme decides between 443 and 80.
std::optional<Upstream> parseUpstream(const std::string &url)
{
    Upstream u;
    std::string rest;
    if (url.rfind("https://", 0) == 0) {
        u.tls = true;
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    // Without a slash, find gives npos and substr takes the whole rest as the authority.
    std::string authority = rest.substr(0, slash);
    u.basePath = slash == std::string::npos ? std::string() : rest.substr(slash);
    // Call appends a path that begins with a slash, so one left here would be doubled.
    while (!u.basePath.empty() && u.basePath.back() == '/') {
        u.basePath.pop_back();
    }
    if (authority.find('@') != std::string::npos || authority.empty()) {
        return std::nullopt;
    }
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        u.host = authority.substr(0, colon);
        u.port = authority.substr(colon + 1);
    } else {
        u.host = authority;
        u.port = u.tls ? "443" : "80";
    }
    // A lone trailing colon leaves the port empty and a leading one the host. all_of is true for
    // an empty string, so the port needs its own empty test.
    if (u.host.empty() || u.port.empty() ||
        !std::all_of(u.port.begin(), u.port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return u;
}

// Builds a new request from the fields it knows, so others, such as stream, are dropped. out is
// written only on success and error only on failure.
bool sanitizeRequest(const std::string &body, const AiRelayOptions &options, std::string &out, std::string &error)
{
    // With exceptions turned off, bad JSON comes back as a discarded value. in is const, and
    // operator[] on a const json must not be given a missing key, which is why contains comes
    // first in the tests below.
    const json in = json::parse(body, nullptr, false);
    if (in.is_discarded() || !in.is_object()) {
        error = "the body is not a JSON object";
        return false;
    }
    json fwd = json::object();
    // A configured model wins over the client's, which is then not even looked at.
    if (!options.model.empty()) {
        fwd["model"] = options.model;
    } else if (in.contains("model") && in["model"].is_string() && !in["model"].get<std::string>().empty()) {
        fwd["model"] = in["model"];
    } else {
        error = "model missing";
        return false;
    }
    if (!in.contains("messages") || !in["messages"].is_array() || in["messages"].empty() ||
        in["messages"].size() > options.maxMessages) {
        error = "messages missing, empty or too many";
        return false;
    }
    json messages = json::array();
    for (const json &m : in["messages"]) {
        if (!m.is_object() || !m.contains("role") || !m["role"].is_string() || !m.contains("content") ||
            !m["content"].is_string()) {
            error = "each message needs a role and a text content";
            return false;
        }
        const std::string role = m["role"];
        if (role != "system" && role != "user" && role != "assistant") {
            error = "unknown message role";
            return false;
        }
        messages.push_back({{"role", role}, {"content", m["content"]}});
    }
    fwd["messages"] = std::move(messages);
    if (in.contains("temperature")) {
        if (!in["temperature"].is_number() || in["temperature"].get<double>() < 0.0 ||
            in["temperature"].get<double>() > 2.0) {
            error = "temperature must be a number from 0 to 2";
            return false;
        }
        fwd["temperature"] = in["temperature"];
    }
    int maxTokens = options.maxTokens;
    if (in.contains("max_tokens")) {
        if (!in["max_tokens"].is_number_integer() || in["max_tokens"].get<long long>() <= 0) {
            error = "max_tokens must be a positive integer";
            return false;
        }
        // The minimum is taken as long long, before the cast, so a large number cannot wrap on its
        // way to int. With options.maxTokens at 1000, a client's 5000 becomes 1000 and 200 stays
        // 200; without the field the request gets 1000.
        maxTokens = static_cast<int>(std::min<long long>(in["max_tokens"].get<long long>(), options.maxTokens));
    }
    fwd["max_tokens"] = maxTokens;
    out = fwd.dump();
    return true;
}

namespace {

roomservice::HttpResponse jsonError(int status, const std::string &message, const std::string &type)
{
    roomservice::HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = json{{"error", {{"message", message}, {"type", type}}}}.dump();
    return r;
}

// One upstream call: resolve, connect, (TLS), write, read, answer once.
template <class Stream>
class Call : public std::enable_shared_from_this<Call<Stream>> {
public:
    using Done = std::function<void(roomservice::HttpResponse, const std::string &outcome)>;

    // Only prepares the request. The work begins in start(), because shared_from_this needs an
    // owning shared_ptr, which does not exist yet during construction.
    Call(asio::io_context &io, Stream stream, const Upstream &up, const AiRelayOptions &options, std::string body,
         Done done)
        : m_resolver(io), m_stream(std::move(stream)), m_up(up), m_options(options), m_done(std::move(done))
    {
        m_request.method(http::verb::post);
        m_request.target(up.basePath + "/chat/completions");
        m_request.version(11);
        m_request.set(http::field::host, up.host);
        m_request.set(http::field::content_type, "application/json");
        m_request.set(http::field::accept, "application/json");
        if (!options.key.empty()) {
            m_request.set(http::field::authorization, "Bearer " + options.key);
        }
        m_request.body() = std::move(body);
        // Sets Content-Length from the body, so the body must already be in place.
        m_request.prepare_payload();
        m_parser.body_limit(options.maxReplyBytes);
        // Fixed once for the call, so time used by one step is missing from the next. With a 30 s
        // timeout and 12 s gone before the write, the write gets 18 s.
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    }

    void start()
    {
        // The handlers hold self, which keeps the Call alive once handle has dropped its pointer.
        // A new asynchronous step must capture it too.
        auto self = this->shared_from_this();
        arm();
        m_resolver.async_resolve(m_up.host, m_up.port,
                                 [self](beast::error_code ec, tcp::resolver::results_type results) {
                                     if (ec) {
                                         return self->fail(ec);
                                     }
                                     self->arm();
                                     // Tries the resolved endpoints in turn until one accepts.
                                     beast::get_lowest_layer(self->m_stream)
                                         .async_connect(results, [self](beast::error_code ec2, const auto &) {
                                             if (ec2) {
                                                 return self->fail(ec2);
                                             }
                                             self->afterConnect();
                                         });
                                 });
    }

private:
    // Call it before starting a stream operation, since expires_after applies to the operations
    // started after it. Once the deadline has passed, left is zero instead of negative.
    void arm()
    {
        const auto left =
            std::max(std::chrono::steady_clock::duration::zero(), m_deadline - std::chrono::steady_clock::now());
        beast::get_lowest_layer(m_stream).expires_after(left);
    }

    void afterConnect()
    {
        // The handshake and native_handle exist only on the TLS stream, so a plain if would not
        // compile for tcp_stream.
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            auto self = this->shared_from_this();
            // Names the host in the handshake (SNI), which a server with several certificates
            // needs to pick the right one.
            if (!SSL_set_tlsext_host_name(m_stream.native_handle(), m_up.host.c_str())) {
                return fail(beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            }
            // verify_peer checks the certificate chain, and the callback adds the check that the
            // certificate is for m_up.host. Both must be set before the handshake starts.
            m_stream.set_verify_mode(asio::ssl::verify_peer);
            m_stream.set_verify_callback(asio::ssl::host_name_verification(m_up.host));
            arm();
            m_stream.async_handshake(asio::ssl::stream_base::client, [self](beast::error_code ec) {
                if (ec) {
                    return self->fail(ec);
                }
                self->write();
            });
        } else {
            write();
        }
    }

    void write()
    {
        auto self = this->shared_from_this();
        arm();
        // The request, buffer and parser are members because the asynchronous calls refer to them
        // until their handlers run.
        http::async_write(m_stream, m_request, [self](beast::error_code ec, std::size_t) {
            if (ec) {
                return self->fail(ec);
            }
            self->arm();
            http::async_read(self->m_stream, self->m_buffer, self->m_parser,
                             [self](beast::error_code ec2, std::size_t) {
                                 if (ec2) {
                                     return self->fail(ec2);
                                 }
                                 self->finish();
                             });
        });
    }

    void finish()
    {
        const auto &res = m_parser.get();
        const int status = static_cast<int>(res.result_int());
        // Other success codes are flattened, so a 201 reaches the client as 200 with the body
        // unchanged.
        if (status >= 200 && status < 300) {
            roomservice::HttpResponse r;
            r.status = 200;
            r.contentType = "application/json";
            r.body = res.body();
            return answer(std::move(r), "forwarded");
        }
        if (status == 429) {
            roomservice::HttpResponse r = jsonError(429, "the AI service is busy, try again later", "rate_limit");
            const auto after = res.find(http::field::retry_after);
            if (after != res.end()) {
                r.headers.emplace_back("Retry-After", std::string(after->value()));
            }
            return answer(std::move(r), "upstream 429");
        }
        // It is the relay's key that was refused, not the client's, so the client gets a gateway
        // error instead of a 401 it could do nothing about. The log keeps the real status.
        if (status == 401 || status == 403) {
            return answer(jsonError(502, "the AI service refused the relay", "upstream_error"),
                          "upstream " + std::to_string(status));
        }
        if (status >= 500) {
            return answer(jsonError(502, "the AI service failed", "upstream_error"),
                          "upstream " + std::to_string(status));
        }
        answer(jsonError(status, "the AI service refused the request", "invalid_request_error"),
               "upstream " + std::to_string(status));
    }

    void fail(beast::error_code ec)
    {
        if (ec == beast::error::timeout) {
            return answer(jsonError(504, "the AI service did not answer in time", "timeout"), "upstream timeout");
        }
        if (ec == http::error::body_limit) {
            return answer(jsonError(502, "the AI service's reply is too large", "upstream_error"),
                          "upstream reply too large");
        }
        // The error's own text goes into the outcome, which handle only logs; the client gets the
        // fixed wording.
        answer(jsonError(502, "the AI service cannot be reached", "upstream_error"), "upstream: " + ec.message());
    }

    // m_done is moved out before it is called, so a second call would find it empty and answer
    // nothing.
    void answer(roomservice::HttpResponse r, const std::string &outcome)
    {
        beast::error_code ignored;
        // Errors are ignored because the socket may never have been connected, as after a failed
        // resolve.
        beast::get_lowest_layer(m_stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        if (m_done) {
            auto done = std::move(m_done);
            m_done = nullptr;
            done(std::move(r), outcome);
        }
    }

    tcp::resolver m_resolver;
    Stream m_stream;
    Upstream m_up;
    AiRelayOptions m_options;
    Done m_done;
    http::request<http::string_body> m_request;
    http::response_parser<http::string_body> m_parser;
    beast::flat_buffer m_buffer;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace

struct AiRelay::Impl {
    asio::io_context io;
    // Without this guard, run() would return at once for lack of work, and later calls would never
    // make progress.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ssl::context ssl{asio::ssl::context::tls_client};
    std::optional<Upstream> upstream;
    std::thread thread;
};

// m_limiter reads m_options because options has been moved from by then. Members are initialised
// in the order of their declaration, so m_options must be declared before m_limiter.
AiRelay::AiRelay(AiRelayOptions options, LogLine log)
    : m_options(std::move(options)), m_log(std::move(log)), m_limiter(m_options.requestsPerMinute),
      m_impl(std::make_unique<Impl>())
{
    m_impl->upstream = parseUpstream(m_options.upstream);
    m_impl->ssl.set_default_verify_paths();
    // The CA file adds to the default verify paths; it does not replace them.
    if (!m_options.caFile.empty()) {
        boost::system::error_code ignored;
        m_impl->ssl.load_verify_file(m_options.caFile, ignored);
    }
    // Started last, once the upstream and the TLS context are set up, as no lock covers them.
    m_impl->thread = std::thread([this]() { m_impl->io.run(); });
}

AiRelay::~AiRelay()
{
    m_impl->work.reset();
    // stop() makes run() return without waiting for calls in flight. The join has to finish before
    // the members go away, because handlers on that thread log through this.
    m_impl->io.stop();
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
}

void AiRelay::addTo(roomservice::HttpRoutes &routes)
{
    // The handler captures this, so the relay must outlive its use by the routes.
    routes.addAsync(
        "POST", "/v1/chat/completions",
        [this](const roomservice::HttpRequest &r, roomservice::HttpResponder respond) {
            handle(r, std::move(respond));
        },
        roomservice::HttpRouteOptions{m_options.maxRequestBytes});
}

// Refusals are answered before this returns, forwarded requests later from the io thread. The
// limiter runs before the body is parsed, so a malformed request costs a token too, while a wrong
// path or an unusable upstream does not.
void AiRelay::handle(const roomservice::HttpRequest &request, roomservice::HttpResponder respond)
{
    const auto started = std::chrono::steady_clock::now();
    // done keeps a copy and runs it after handle has returned, so the peer address and start time
    // are captured by value.
    auto log = [this, peer = request.peerAddress, started](int status, const std::string &outcome) {
        if (m_log) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            m_log("ai relay: " + peer + " " + std::to_string(status) + " " + outcome + " (" +
                  std::to_string(ms.count()) + " ms)");
        }
    };
    if (request.path != "/v1/chat/completions") {
        respond(jsonError(404, "no such endpoint", "invalid_request_error"));
        return;
    }
    if (!m_impl->upstream) {
        log(503, "no usable upstream");
        respond(jsonError(503, "the AI relay is not set up", "server_error"));
        return;
    }
    const double wait = m_limiter.take(request.peerAddress, RateLimiter::Clock::now());
    if (wait > 0.0) {
        ++m_limited;
        roomservice::HttpResponse r = jsonError(429, "too many requests from this address", "rate_limit");
        // Rounded up to whole seconds: 1.5 gives 2 and 0.2 gives 1. Rounding down would invite the
        // client back before a token is ready.
        r.headers.emplace_back("Retry-After", std::to_string(static_cast<int>(std::ceil(wait))));
        log(429, "rate limited");
        respond(std::move(r));
        return;
    }
    std::string body;
    std::string error;
    if (!sanitizeRequest(request.body, m_options, body, error)) {
        log(400, error);
        respond(jsonError(400, error, "invalid_request_error"));
        return;
    }
    ++m_forwarded;
    auto done = [respond, log](roomservice::HttpResponse r, const std::string &outcome) {
        log(r.status, outcome);
        respond(std::move(r));
    };
    const Upstream &up = *m_impl->upstream;
    // The two stream types make two different Call classes, hence the two branches. The shared_ptr
    // made here is a temporary; start() passes ownership on to the handlers.
    if (up.tls) {
        beast::ssl_stream<beast::tcp_stream> stream(m_impl->io, m_impl->ssl);
        std::make_shared<Call<beast::ssl_stream<beast::tcp_stream>>>(m_impl->io, std::move(stream), up, m_options,
                                                                     std::move(body), std::move(done))
            ->start();
    } else {
        beast::tcp_stream stream(m_impl->io);
        std::make_shared<Call<beast::tcp_stream>>(m_impl->io, std::move(stream), up, m_options, std::move(body),
                                                  std::move(done))
            ->start();
    }
}

} // namespace airelay
