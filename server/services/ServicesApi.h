#pragma once

#include "ConfigFile.h"
#include "ServiceStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace services {

// One HTTP request as the services see it, whatever server carried it.
struct ApiRequest {
    std::string method;        // "GET", "POST", ...
    std::string target;        // path and query, "/services/v1/push/messages?after=3"
    std::string authorization; // the Authorization header, "Bearer ..."
    std::string body;
};

struct ApiResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

// An events request checked and ready to store: what is stored, and the
// events refused with their reasons.
struct PreparedEvents {
    BatchInput batch;
    nlohmann::json rejected = nlohmann::json::array();
};

struct ApiLimits {
    std::size_t maxBodyBytes = 256 * 1024;
    std::size_t maxEventsPerBatch = 200;
    std::size_t maxEventBytes = 4096; // one event's parameters, as JSON
    std::size_t maxMessageBytes = 4096;
    int messagesPerPoll = 50;
};

// The services' HTTP endpoints, under /services/v1/:
//
//   POST signin                  a new anonymous device: {"device", "token"}
//   POST events                  a batch {"batch": id, "events": [...]}, stored once per id
//   GET  config                  the remote values {"values": {...}, "version"}
//   POST push/register           a push registration {"registration", "cursor"}
//   GET  push/messages?after=N   messages newer than N (registration credential)
//   POST operator/push           {"title", "body", "device"?} -> {"id"}
//   GET  operator/report?since=7d
//
// Device endpoints take "Authorization: Bearer <token>" from sign-in; the
// operator endpoints take the operator credential of the server's settings
// and are off (404) when none is set. Errors are JSON {"error": text} with a
// 4xx status; the bodies never echo a credential.
class ServicesApi {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds since the epoch
    using LogSink = std::function<void(const std::string &)>;

    static constexpr const char *kPrefix = "/services/v1/";

    ServicesApi(ServiceStore &store, ConfigFile &config, std::string operatorKey, ApiLimits limits = {},
                Clock clock = {}, LogSink log = {});

    ApiResponse handle(const ApiRequest &request);

    // The events endpoint in two steps, so a server can store the batches of
    // many requests in one transaction: check the request (an answer when it
    // is refused), then answer for what the store did with it.
    static bool isEvents(const ApiRequest &request);
    std::variant<ApiResponse, PreparedEvents> prepareEvents(const ApiRequest &request);
    static ApiResponse eventsAnswer(const PreparedEvents &prepared, const BatchResult &result);
    const ApiLimits &limits() const { return m_limits; }

private:
    ApiResponse signIn();
    ApiResponse config();
    ApiResponse registerPush(const std::string &device);
    ApiResponse pushMessages(const std::string &device, const std::string &query);
    ApiResponse operatorPush(const std::string &body);
    ApiResponse operatorReport(const std::string &query);
    std::optional<std::string> deviceOf(const ApiRequest &request);
    bool isOperator(const ApiRequest &request) const;
    std::int64_t now() const;
    void log(const std::string &line) const;

    ServiceStore &m_store;
    ConfigFile &m_config;
    std::string m_operatorKey;
    ApiLimits m_limits;
    Clock m_clock;
    LogSink m_log;
};

// "7d", "24h", "90m" as milliseconds; nullopt for anything else.
std::optional<std::int64_t> parseDuration(const std::string &text);
// The value of one query parameter ("" when absent).
std::string queryValue(const std::string &query, const std::string &name);

} // namespace services
