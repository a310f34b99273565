/*
 * Turns HTTP-style requests into status, content type and body, with ServiceStore and ConfigFile
 * behind it. handle() strips the path prefix, picks the endpoint by path and method, and checks
 * the credential that endpoint asks for: the operator key, a device token or a push registration.
 * A client first signs in for a device token, which it then uses to send events, read the config
 * and register for push; polling for messages needs the separate registration credential. Event
 * batches pass through prepareEvents(), which validates without storing, and eventsAnswer(), which
 * words the result after the store has run.
 */
#include "ServicesApi.h"

#include "Secrets.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace services {

using nlohmann::json;

namespace {

// dump() throws on text that is not valid UTF-8; inside handle()'s try block that ends as a 503.
ApiResponse jsonResponse(int status, const json &body)
{
    return {status, "application/json", body.dump()};
}

ApiResponse error(int status, const std::string &text)
{
    return jsonResponse(status, json{{"error", text}});
}

// Accepts 1 to maxLength characters from a fixed ASCII set, whatever the locale. Event names,
// parameter names, batch ids and target device ids all have to pass it.
bool isName(const std::string &s, std::size_t maxLength)
{
    if (s.empty() || s.size() > maxLength) {
        return false;
    }
    for (const char c : s) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Returns an empty string for a missing header, another scheme or "Bearer " with nothing after it,
// so callers have one value for "no credential". The scheme is matched case-sensitively.
std::string bearer(const std::string &authorization)
{
    static const std::string scheme = "Bearer ";
    if (authorization.size() <= scheme.size() || authorization.compare(0, scheme.size(), scheme) != 0) {
        return {};
    }
    return authorization.substr(scheme.size());
}

// Checks one event of a batch; on success fills `out` with what is stored.
std::string checkEvent(const json &e, const ApiLimits &limits, std::int64_t nowMs, StoredEvent &out)
{
    if (!e.is_object()) {
        return "an event is a JSON object";
    }
    const auto name = e.find("event");
    if (name == e.end() || !name->is_string() || !isName(name->get<std::string>(), 64)) {
        return "\"event\" must be a name of letters, digits, '_' or '-' (at most 64)";
    }
    // `out` is filled while the checks go on, so it is incomplete after a refusal; prepareEvents()
    // keeps it only when the returned reason is empty.
    out.name = name->get<std::string>();
    out.timeMs = nowMs;
    if (const auto t = e.find("time"); t != e.end()) {
        if (!t->is_number_integer()) {
            return "\"time\" must be milliseconds since the epoch";
        }
        // Times from a badly set clock count as the moment of arrival.
        const std::int64_t ms = t->get<std::int64_t>();
        constexpr std::int64_t day = 24LL * 3600 * 1000;
        // Both bounds are exclusive: a time 399 days old or 23 hours ahead is kept, while one 400
        // days old or a full day ahead leaves timeMs at nowMs. The event itself is still accepted.
        if (ms > nowMs - 400 * day && ms < nowMs + day) {
            out.timeMs = ms;
        }
    }
    const auto params = e.find("params");
    if (params == e.end() || !params->is_array()) {
        return "\"params\" must be an array";
    }
    if (params->size() > 32) {
        return "more than 32 parameters";
    }
    for (const json &p : *params) {
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string() ||
            !isName(p["name"].get<std::string>(), 64) || !p.contains("type") || !p["type"].is_string() ||
            !p.contains("value")) {
            return "a parameter is {\"name\", \"type\", \"value\"}";
        }
        const std::string type = p["type"].get<std::string>();
        const json &v = p["value"];
        // "real" also takes whole numbers such as 3, but "int" refuses 3.0, because the parser
        // holds that as a floating-point value.
        const bool ok = (type == "text" && v.is_string()) || (type == "int" && v.is_number_integer()) ||
                        (type == "real" && v.is_number());
        if (!ok) {
            return "parameter \"" + p["name"].get<std::string>() + "\" does not hold a " + type;
        }
    }
    out.paramsJson = params->dump();
    // The limit is measured on the compact text that gets stored, so spaces and line breaks
    // between tokens in the client's JSON do not count.
    if (out.paramsJson.size() > limits.maxEventBytes) {
        return "parameters over " + std::to_string(limits.maxEventBytes) + " bytes";
    }
    return {};
}

} // namespace

// ServiceStore cannot be copied, so m_store refers to the caller's object, which must outlive this
// one. An empty clock falls back to the system time, an empty log sink drops the lines, and an
// empty operator key turns the operator endpoints off.
ServicesApi::ServicesApi(ServiceStore &store, ConfigFile &config, std::string operatorKey, ApiLimits limits,
                         Clock clock, LogSink log)
    : m_store(store), m_config(config), m_operatorKey(std::move(operatorKey)), m_limits(limits),
      m_clock(std::move(clock)), m_log(std::move(log))
{
}

std::int64_t ServicesApi::now() const
{
    if (m_clock) {
        return m_clock();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void ServicesApi::log(const std::string &line) const
{
    if (m_log) {
        m_log(line);
    }
}

std::optional<std::string> ServicesApi::deviceOf(const ApiRequest &request)
{
    const std::string token = bearer(request.authorization);
    if (token.empty()) {
        return std::nullopt;
    }
    return m_store.deviceForToken(token);
}

bool ServicesApi::isOperator(const ApiRequest &request) const
{
    // The empty-key test has to stay: bearer() gives an empty string when no credential was sent,
    // and that would equal an empty key.
    return !m_operatorKey.empty() && secrets::constantTimeEqual(bearer(request.authorization), m_operatorKey);
}

ApiResponse ServicesApi::handle(const ApiRequest &request)
{
    const std::string prefix = kPrefix;
    if (request.target.compare(0, prefix.size(), prefix) != 0) {
        return error(404, "not found");
    }
    std::string path = request.target.substr(prefix.size());
    std::string query;
    if (const auto q = path.find('?'); q != std::string::npos) {
        // The query is copied before resize() cuts it off the path.
        query = path.substr(q + 1);
        path.resize(q);
    }
    if (request.body.size() > m_limits.maxBodyBytes) {
        return error(413, "body over " + std::to_string(m_limits.maxBodyBytes) + " bytes");
    }
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    try {
        // Operator paths are settled entirely in this block. With a valid key, a wrong method gets
        // 404 here, not the 405 used by the other endpoints.
        if (path.rfind("operator/", 0) == 0) {
            if (m_operatorKey.empty()) {
                return error(404, "operator endpoints are off: no operator credential is configured");
            }
            if (!isOperator(request)) {
                log("services: operator request without a valid credential refused");
                return error(401, "operator credential required");
            }
            if (path == "operator/push" && post) {
                return operatorPush(request.body);
            }
            if (path == "operator/report" && get) {
                return operatorReport(query);
            }
            return error(404, "not found");
        }
        if (path == "signin") {
            return post ? signIn() : error(405, "use POST");
        }
        if (path == "push/messages") {
            if (!get) {
                return error(405, "use GET");
            }
            // The device token from sign-in is not looked up here; this endpoint goes by the
            // credential that registerPush() handed out.
            const auto device = m_store.deviceForRegistration(bearer(request.authorization));
            if (!device) {
                return error(401, "push registration required");
            }
            return pushMessages(*device, query);
        }
        // Unknown paths are answered before the credential is looked up, so they give 404 even to
        // a client that has not signed in. For the known ones the credential comes before the
        // method: a GET on "events" without a token gets 401, not 405.
        const bool known = path == "events" || path == "config" || path == "push/register";
        if (!known) {
            return error(404, "not found");
        }
        const auto device = deviceOf(request);
        if (!device) {
            return error(401, "sign in first");
        }
        if (path == "events") {
            if (!post) {
                return error(405, "use POST");
            }
            auto prepared = prepareEvents(request);
            if (auto *refused = std::get_if<ApiResponse>(&prepared)) {
                return *refused;
            }
            auto &p = std::get<PreparedEvents>(prepared);
            return eventsAnswer(p, m_store.storeBatch(p.batch.device, p.batch.batchId, p.batch.events, now()));
        }
        if (path == "config") {
            return get ? config() : error(405, "use GET");
        }
        return post ? registerPush(*device) : error(405, "use POST");
    } catch (const std::exception &e) {
        // The exception text goes to the log only; the client sees a general message.
        log(std::string("services: request failed: ") + e.what());
        return error(503, "the service could not complete the request");
    }
}

ApiResponse ServicesApi::signIn()
{
    const DeviceIdentity id = m_store.createDevice(now());
    return jsonResponse(200, json{{"device", id.device}, {"token", id.token}});
}

bool ServicesApi::isEvents(const ApiRequest &request)
{
    const std::string target = std::string(kPrefix) + "events";
    // The character after the path must be the end or '?', so "events?x=1" matches and "eventsX"
    // does not. Indexing is in range because the prefix matched and the sizes differ.
    return request.method == "POST" && request.target.compare(0, target.size(), target) == 0 &&
           (request.target.size() == target.size() || request.target[target.size()] == '?');
}

// Returns either a finished refusal or a batch ready to store, and writes nothing itself. It
// checks body size and credential on its own, so it does not depend on handle() having done so.
std::variant<ApiResponse, PreparedEvents> ServicesApi::prepareEvents(const ApiRequest &request)
{
    if (request.body.size() > m_limits.maxBodyBytes) {
        return error(413, "body over " + std::to_string(m_limits.maxBodyBytes) + " bytes");
    }
    const auto device = deviceOf(request);
    if (!device) {
        return error(401, "sign in first");
    }
    // With exceptions switched off, bad syntax yields a discarded value and a 400; a throw would
    // reach handle() and become a 503.
    const json doc = json::parse(request.body, nullptr, false);
    if (doc.is_discarded()) {
        return error(400, "the body is not JSON");
    }
    // contains() must come before each lookup, since operator[] on a const json object with a
    // missing key is undefined behaviour.
    if (!doc.is_object() || !doc.contains("batch") || !doc["batch"].is_string() ||
        !isName(doc["batch"].get<std::string>(), 64)) {
        return error(400, "\"batch\" must be an id of letters, digits, '_' or '-' (at most 64)");
    }
    if (!doc.contains("events") || !doc["events"].is_array()) {
        return error(400, "\"events\" must be an array");
    }
    const json &list = doc["events"];
    if (list.size() > m_limits.maxEventsPerBatch) {
        return error(413, "more than " + std::to_string(m_limits.maxEventsPerBatch) + " events in one batch");
    }
    // Read once, so all events of the batch without a usable time get the same one.
    const std::int64_t nowMs = now();
    PreparedEvents p;
    p.batch.device = *device;
    p.batch.batchId = doc["batch"].get<std::string>();
    p.batch.events.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        StoredEvent e;
        const std::string why = checkEvent(list[i], m_limits, nowMs, e);
        if (why.empty()) {
            p.batch.events.push_back(std::move(e));
        } else {
            // The index is the position in the client's list, not among the accepted events. With
            // three events and the second one bad, two are kept and index 1 is reported.
            p.rejected.push_back(json{{"index", i}, {"error", why}});
        }
    }
    // Nothing reaches the store in this case, so the batch id is not recorded. An empty "events"
    // array is not refused: both lists are empty and the batch goes on.
    if (p.batch.events.empty() && !p.rejected.empty()) {
        return jsonResponse(422, json{{"error", "no event of the batch could be stored"}, {"rejected", p.rejected}});
    }
    return p;
}

ApiResponse ServicesApi::eventsAnswer(const PreparedEvents &prepared, const BatchResult &result)
{
    return jsonResponse(
        200, json{{"stored", result.stored}, {"duplicate", result.duplicate}, {"rejected", prepared.rejected}});
}

ApiResponse ServicesApi::config()
{
    const ConfigFile::Snapshot s = m_config.current();
    // An error in the snapshot is only logged; the client still gets 200 with the snapshot's
    // values and version.
    if (!s.error.empty()) {
        log("services: " + s.error);
    }
    return jsonResponse(200, json{{"values", s.values}, {"version", s.version}});
}

ApiResponse ServicesApi::registerPush(const std::string &device)
{
    const auto r = m_store.registerPush(device, now());
    if (!r) {
        return error(401, "sign in first");
    }
    return jsonResponse(200, json{{"registration", r->token}, {"cursor", r->cursor}});
}

// One poll returns at most messagesPerPoll messages. The client passes the returned cursor as the
// next "after" to continue; with no new messages it gets its own value back. A missing or empty
// "after" counts as 0.
ApiResponse ServicesApi::pushMessages(const std::string &device, const std::string &query)
{
    std::int64_t after = 0;
    const std::string a = queryValue(query, "after");
    if (!a.empty()) {
        try {
            std::size_t used = 0;
            after = std::stoll(a, &used);
            // stoll() stops at the first character it cannot use, so "12x" would pass as 12
            // without comparing `used` to the length. Values out of range throw and get the same
            // 400.
            if (used != a.size() || after < 0) {
                return error(400, "\"after\" must be a message id");
            }
        } catch (const std::exception &) {
            return error(400, "\"after\" must be a message id");
        }
    }
    json list = json::array();
    std::int64_t cursor = after;
    for (const PushMessage &m : m_store.messagesFor(device, after, m_limits.messagesPerPoll)) {
        list.push_back(json{{"id", std::to_string(m.id)},
                            {"sender", m.sender},
                            {"title", m.title},
                            {"body", m.body},
                            {"sent", m.createdMs}});
        // Messages come oldest first, so the last one leaves the highest id here.
        cursor = m.id;
    }
    return jsonResponse(200, json{{"messages", list}, {"cursor", cursor}});
}

ApiResponse ServicesApi::operatorPush(const std::string &body)
{
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return error(400, "the body is not a JSON object");
    }
    // A missing field and one of the wrong type both read as empty, so a numeric "title" is
    // treated as no title.
    const auto text = [&doc](const char *name) {
        return doc.contains(name) && doc[name].is_string() ? doc[name].get<std::string>() : std::string();
    };
    const std::string title = text("title");
    const std::string message = text("body");
    if (title.empty() && message.empty()) {
        return error(400, "a message needs a \"title\" or a \"body\"");
    }
    if (title.size() + message.size() > m_limits.maxMessageBytes) {
        return error(413, "message over " + std::to_string(m_limits.maxMessageBytes) + " bytes");
    }
    std::optional<std::string> target;
    // Only an absent "device" means every registered device. A null or malformed one is refused,
    // so a mistake in the target does not turn into a broadcast.
    if (doc.contains("device")) {
        if (!doc["device"].is_string() || !isName(doc["device"].get<std::string>(), 64)) {
            return error(400, "\"device\" must be a device id");
        }
        target = doc["device"].get<std::string>();
    }
    const std::int64_t id = m_store.addPushMessage("operator", title, message, target, now());
    log("services: push message " + std::to_string(id) + " queued by the operator for " +
        (target ? "device " + *target : std::string("every registered device")));
    return jsonResponse(200, json{{"id", std::to_string(id)}});
}

ApiResponse ServicesApi::operatorReport(const std::string &query)
{
    std::string since = queryValue(query, "since");
    if (since.empty()) {
        since = "7d";
    }
    const auto span = parseDuration(since);
    if (!span) {
        return error(400, "\"since\" must be like 7d, 24h or 90m");
    }
    return {200, "text/plain; charset=utf-8", formatReport(m_store.report(now() - *span))};
}

std::optional<std::int64_t> parseDuration(const std::string &text)
{
    // At most seven digits and a unit, which keeps the products below within 64 bits: 9999999d is
    // about 8.6e14 ms. "90m" gives 90 * 60 * 1000 = 5400000.
    if (text.size() < 2 || text.size() > 8) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        n = n * 10 + (text[i] - '0');
    }
    switch (text.back()) {
    case 'd':
        return n * 24 * 3600 * 1000;
    case 'h':
        return n * 3600 * 1000;
    case 'm':
        return n * 60 * 1000;
    default:
        return std::nullopt;
    }
}

// Returns the first match as it was sent, without decoding percent escapes. A missing name, "name"
// and "name=" all give an empty string, so callers cannot tell them apart.
std::string queryValue(const std::string &query, const std::string &name)
{
    std::size_t pos = 0;
    while (pos <= query.size()) {
        // find() gives npos at the last pair, and min() turns that into the end of the string;
        // `pos` then becomes size + 1 and the loop stops. For "x=1&after=5" the pairs are cut at 0
        // to 3 and 4 to 11.
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string pair = query.substr(pos, end - pos);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        }
        pos = end + 1;
    }
    return {};
}

} // namespace services
