#include "Options.h"

#include <charconv>
#include <sstream>

namespace roomservice {

namespace {

template <typename T>
bool number(std::string_view text, T &out, T minValue, T maxValue)
{
    T v{};
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc{} || ptr != end || v < minValue || v > maxValue) {
        return false;
    }
    out = v;
    return true;
}

bool decimal(std::string_view text, double &out)
{
    try {
        std::size_t used = 0;
        const double v = std::stod(std::string(text), &used);
        if (used != text.size() || !(v > 0)) {
            return false;
        }
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

void splitApps(std::string_view text, std::vector<std::string> &out)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (!part.empty()) {
            out.emplace_back(part);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
}

// One setting, by its option name without the dashes.
bool apply(const std::string &name, std::string_view value, ServerOptions &o, std::string &error)
{
    bool ok = true;
    if (name == "listen") {
        o.listen = std::string(value);
        ok = !value.empty();
    } else if (name == "port") {
        ok = number<std::uint16_t>(value, o.port, 0, 65535);
    } else if (name == "app") {
        splitApps(value, o.applications);
    } else if (name == "threads") {
        ok = number(value, o.threads, 1, 256);
    } else if (name == "idle-timeout-ms") {
        ok = number(value, o.idleTimeoutMs, 200, 600000);
    } else if (name == "rate-burst") {
        ok = decimal(value, o.limits.rateBurst);
    } else if (name == "rate-per-second") {
        ok = decimal(value, o.limits.ratePerSecond);
    } else if (name == "max-message-bytes") {
        ok = number<std::size_t>(value, o.limits.maxMessageBytes, 256, 16u << 20);
    } else if (name == "max-rooms") {
        ok = number<std::size_t>(value, o.limits.maxRooms, 1, 10000000);
    } else if (name == "max-queued-bytes") {
        ok = number<std::size_t>(value, o.maxQueuedBytes, 4096, 1u << 30);
    } else {
        error = "unknown option --" + name;
        return false;
    }
    if (!ok) {
        error = "bad value for --" + name + ": '" + std::string(value) + "'";
    }
    return ok;
}

struct EnvName {
    const char *env;
    const char *option;
};
constexpr EnvName kEnv[] = {
    {"ROOMSERVER_LISTEN", "listen"},
    {"ROOMSERVER_PORT", "port"},
    {"ROOMSERVER_APPS", "app"},
    {"ROOMSERVER_THREADS", "threads"},
    {"ROOMSERVER_IDLE_TIMEOUT_MS", "idle-timeout-ms"},
    {"ROOMSERVER_RATE_BURST", "rate-burst"},
    {"ROOMSERVER_RATE_PER_SECOND", "rate-per-second"},
    {"ROOMSERVER_MAX_MESSAGE_BYTES", "max-message-bytes"},
    {"ROOMSERVER_MAX_ROOMS", "max-rooms"},
};

} // namespace

std::string usage()
{
    return "usage: roomserver [--listen ADDR] [--port N] --app ID[,ID...] [--threads N]\n"
           "                  [--idle-timeout-ms N] [--rate-burst N] [--rate-per-second N]\n"
           "                  [--max-message-bytes N] [--max-rooms N] [--max-queued-bytes N]\n"
           "Environment: ROOMSERVER_LISTEN, ROOMSERVER_PORT, ROOMSERVER_APPS (comma separated),\n"
           "ROOMSERVER_THREADS, ROOMSERVER_IDLE_TIMEOUT_MS, ROOMSERVER_RATE_BURST,\n"
           "ROOMSERVER_RATE_PER_SECOND, ROOMSERVER_MAX_MESSAGE_BYTES, ROOMSERVER_MAX_ROOMS.\n"
           "Options given on the command line win over the environment. --port 0 picks a free port;\n"
           "the chosen one is printed on stdout.\n";
}

bool parseOptions(int argc, const char *const *argv, const EnvLookup &env, ServerOptions &out, std::string &error)
{
    ServerOptions o;
    for (const auto &e : kEnv) {
        if (const char *v = env ? env(e.env) : nullptr; v && *v) {
            if (!apply(e.option, v, o, error)) {
                error += " (from " + std::string(e.env) + ")";
                return false;
            }
        }
    }
    bool appsFromCommandLine = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            error = "help";
            return false;
        }
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
        std::string name = arg.substr(2);
        std::string value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "missing value for --" + name;
            return false;
        }
        if (name == "app" && !appsFromCommandLine) {
            o.applications.clear(); // the command line replaces the environment's list
            appsFromCommandLine = true;
        }
        if (!apply(name, value, o, error)) {
            return false;
        }
    }
    if (o.applications.empty()) {
        error = "no application id given (--app or ROOMSERVER_APPS)";
        return false;
    }
    out = std::move(o);
    return true;
}

} // namespace roomservice
