/*
 * Builds a checked ServerOptions from environment variables and then command-line arguments. Both
 * sources go through apply(), which picks a field by option name and has the value parsed and
 * range-checked, so a setting obeys the same limits wherever it came from. parseOptions() fills a
 * local copy in that order, later values overwriting earlier ones, then checks the combination
 * with checkTransport() and hands the copy over if nothing failed. Errors travel back as text for
 * the operator, naming the option and, for environment values, the variable.
 */
#include "Options.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>
#include <filesystem>
#include <sstream>

namespace roomservice {

namespace {

// Parses a whole number that must fill the entire text and lie within the two bounds, both
// included. from_chars skips no blanks and takes no plus sign, so " 80" and "+80" fail. out keeps
// its old value on failure.
template <typename T>
bool number(std::string_view text, T &out, T minValue, T maxValue)
{
    T v{};
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // A value too big for T comes back as an error instead of wrapping: "70000" for a 16-bit port
    // is refused, not stored as 4464. The ptr test catches trailing text, as in "80x", where
    // parsing stops at the x.
    if (ec != std::errc{} || ptr != end || v < minValue || v > maxValue) {
        return false;
    }
    out = v;
    return true;
}

// Parses a positive floating-point number. std::stod throws when there is no number or it is out
// of range, and the catch turns that into a plain false, so bad operator input does not escape as
// an exception.
bool decimal(std::string_view text, double &out)
{
    try {
        std::size_t used = 0;
        const double v = std::stod(std::string(text), &used);
        // Written as !(v > 0) rather than v <= 0 because NaN compares false both ways, and this
        // form rejects it along with zero and negatives. The used count refuses trailing text such
        // as "5x".
        if (used != text.size() || !(v > 0)) {
            return false;
        }
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Appends the non-empty parts of a comma-separated list to out without clearing it, so repeated
// calls accumulate. "a,,b" adds a and b; "," adds nothing.
void splitApps(std::string_view text, std::vector<std::string> &out)
{
    std::size_t start = 0;
    // start may equal the size after a trailing comma. substr is still valid there and gives an
    // empty part, which is skipped before the loop breaks.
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

// "/prefix=DIR": a URL prefix and an existing folder.
bool staticMount(std::string_view value, std::vector<StaticMount> &out, std::string &why)
{
    // Splits at the first '=', so the folder may contain one itself: "/files=/srv/a=b" gives the
    // prefix "/files" and the folder "/srv/a=b". The npos test comes before value[0], which
    // guarantees the text is not empty when it is indexed.
    const auto eq = value.find('=');
    if (eq == std::string_view::npos || eq == 0 || value[0] != '/' || eq + 1 == value.size()) {
        why = "expected /PREFIX=DIR";
        return false;
    }
    StaticMount m{std::string(value.substr(0, eq)), std::string(value.substr(eq + 1))};
    if (m.prefix.find("..") != std::string::npos || m.prefix.find('?') != std::string::npos) {
        why = "bad URL prefix";
        return false;
    }
    // The error_code overload makes a missing or unreadable path come back as false, where the
    // other overload would throw.
    std::error_code ec;
    if (!std::filesystem::is_directory(m.directory, ec)) {
        why = "no such folder";
        return false;
    }
    out.push_back(std::move(m));
    return true;
}

// --- TLS and the plain-transport rule -------------------------------------

// Options that are switches: given alone on the command line they mean "on".
bool isSwitch(const std::string &name)
{
    // A name listed here does not consume the argument after it. Otherwise "--allow-plain --port
    // 80" would take "--port" as the switch's value.
    return name == "allow-plain";
}

// Accepts these spellings in lower case; anything else, "TRUE" included, returns false and leaves
// out as it was.
bool flag(std::string_view text, bool &out)
{
    if (text == "1" || text == "true" || text == "yes" || text == "on") {
        out = true;
    } else if (text == "0" || text == "false" || text == "no" || text == "off") {
        out = false;
    } else {
        return false;
    }
    return true;
}

// True when name is a TLS option (ok tells whether its value was good).
bool applyTls(const std::string &name, std::string_view value, ServerOptions &o, bool &ok)
{
    // The return value and ok answer different questions: false means the name belongs to someone
    // else and apply() should try further, while a known name with a bad value returns true with
    // ok false. The files themselves are not opened here; that happens when the server starts.
    if (name == "tls-cert") {
        o.tlsCertFile = std::string(value);
        ok = !value.empty();
    } else if (name == "tls-key") {
        o.tlsKeyFile = std::string(value);
        ok = !value.empty();
    } else if (name == "allow-plain") {
        ok = flag(value, o.allowPlain);
    } else {
        return false;
    }
    return true;
}

// The cluster's settings. False when name is not one of them.
bool applyCluster(const std::string &name, std::string_view value, ClusterOptions &c, bool &ok)
{
    // ok must be true on entry, because redis and redis-prefix take whatever text they are given
    // and leave it alone. An empty redis value is accepted and keeps the cluster off.
    if (name == "redis") {
        c.redis = std::string(value);
    } else if (name == "server-id") {
        c.serverId = std::string(value);
        // 1 to 128 bytes with no blank, tab or line break.
        ok = !value.empty() && value.size() <= 128 && value.find_first_of(" \t\r\n") == std::string_view::npos;
    } else if (name == "public-url") {
        c.publicUrl = std::string(value);
        // rfind with position 0 can match at the very start and nowhere else, which makes it a
        // prefix test. The scheme is checked; the host and path after it are not.
        ok = value.rfind("ws://", 0) == 0 || value.rfind("wss://", 0) == 0;
    } else if (name == "presence-ttl-ms") {
        ok = number(value, c.presenceTtlMs, 300, 600000);
    } else if (name == "redis-timeout-ms") {
        ok = number(value, c.redisTimeoutMs, 10, 60000);
    } else if (name == "redis-prefix") {
        c.redisPrefix = std::string(value);
    } else if (name == "redis-password-file") {
        c.redisPasswordFile = std::string(value);
        std::error_code ec;
        // Tests that the file exists and is a regular one, without reading it, so a wrong path is
        // reported together with the other option errors.
        ok = std::filesystem::is_regular_file(c.redisPasswordFile, ec);
    } else {
        return false;
    }
    return true;
}

// Maps variables to option names rather than to fields, so environment values pass through apply()
// and its checks like command-line ones.
constexpr struct {
    const char *env;
    const char *option;
} kTlsEnv[] = {
    {"ROOMSERVER_TLS_CERT", "tls-cert"},
    {"ROOMSERVER_TLS_KEY", "tls-key"},
    {"ROOMSERVER_ALLOW_PLAIN", "allow-plain"},
};

// ---------------------------------------------------------------------------

constexpr struct {
    const char *env;
    const char *option;
} kClusterEnv[] = {
    {"ROOMSERVER_REDIS", "redis"},
    {"ROOMSERVER_SERVER_ID", "server-id"},
    {"ROOMSERVER_PUBLIC_URL", "public-url"},
    {"ROOMSERVER_PRESENCE_TTL_MS", "presence-ttl-ms"},
    {"ROOMSERVER_REDIS_TIMEOUT_MS", "redis-timeout-ms"},
    {"ROOMSERVER_REDIS_PREFIX", "redis-prefix"},
    {"ROOMSERVER_REDIS_PASSWORD_FILE", "redis-password-file"},
};

// One setting, by its option name without the dashes.
bool apply(const std::string &name, std::string_view value, ServerOptions &o, std::string &error)
{
    // Starts true because some branches, such as app, have no way to fail and do not touch it. A
    // failing call may already have stored the bad value in o; parseOptions() passes a local copy
    // and discards it then.
    bool ok = true;
    if (applyTls(name, value, o, ok)) {
        // handled above
    } else if (name == "listen") {
        o.listen = std::string(value);
        ok = !value.empty();
    } else if (name == "port") {
        // The type is spelled out because the bounds are int literals while the field is 16 bits
        // wide, and deduction would find two different types for T. Zero is allowed and asks for a
        // free port.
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
        // 256 bytes up to 16u << 20, which is 16777216 bytes or 16 MiB.
        ok = number<std::size_t>(value, o.limits.maxMessageBytes, 256, 16u << 20);
    } else if (name == "max-rooms") {
        ok = number<std::size_t>(value, o.limits.maxRooms, 1, 10000000);
    } else if (name == "max-queued-bytes") {
        ok = number<std::size_t>(value, o.maxQueuedBytes, 4096, 1u << 30);
    } else if (name == "max-connections") {
        ok = number<std::size_t>(value, o.maxConnections, 0, 10000000);
    } else if (name == "connection-reserve") {
        ok = number<std::size_t>(value, o.connectionReserve, 0, 10000);
    } else if (name == "message-timeout-ms") {
        ok = number(value, o.messageTimeoutMs, 100, 600000);
    } else if (name == "memory-budget-bytes") {
        // From 1 MiB to 1 TiB. The upper bound is shifted as a std::size_t because 1 << 40 does
        // not fit an int.
        ok = number<std::size_t>(value, o.memoryBudgetBytes, 1u << 20, std::size_t{1} << 40);
    } else if (name == "max-player-ttl-ms") {
        // The bound is one day, 86400000 ms, which fits the 32-bit type.
        ok = number<std::uint32_t>(value, o.limits.maxPlayerTtlMs, 0, 24u * 3600 * 1000);
    } else if (name == "max-idle-rooms-per-address") {
        ok = number<std::size_t>(value, o.limits.maxInactiveRoomsPerAddress, 1, 1000000);
    } else if (name == "create-burst-per-address") {
        ok = decimal(value, o.limits.createBurstPerAddress);
    } else if (name == "creates-per-second-per-address") {
        ok = decimal(value, o.limits.createsPerSecondPerAddress);
    } else if (name == "failed-join-burst-per-address") {
        ok = decimal(value, o.limits.failedJoinBurstPerAddress);
    } else if (name == "failed-joins-per-second-per-address") {
        ok = decimal(value, o.limits.failedJoinsPerSecondPerAddress);
    } else if (name == "static") {
        std::string why;
        std::size_t start = 0;
        // Takes several mounts separated by commas, so a folder name cannot contain a comma. The
        // loop ends at the first bad mount, leaving its reason in why. Unlike the application
        // list, an empty part is an error: "/a=DIR," fails on the part after the comma.
        while (ok && start <= value.size()) {
            std::size_t comma = value.find(',', start);
            // The last part runs to the end of the text; start then becomes size + 1 and ends the
            // loop.
            if (comma == std::string_view::npos) {
                comma = value.size();
            }
            ok = staticMount(value.substr(start, comma - start), o.staticMounts, why);
            start = comma + 1;
        }
        // Reported here rather than at the common check below, so that the message can carry the
        // reason.
        if (!ok) {
            error = "bad value for --static: '" + std::string(value) + "' (" + why + ")";
            return false;
        }
    } else if (name == "static-max-bytes") {
        ok = number<std::size_t>(value, o.staticOptions.maxFileBytes, 1, std::size_t{1} << 30);
    } else if (name == "static-max-age") {
        // At most 31536000 seconds, a year of 365 days.
        ok = number(value, o.staticOptions.maxAgeSeconds, 0, 365 * 24 * 3600);
    } else if (applyCluster(name, value, o.cluster, ok)) {
        // one of the cluster's
    } else {
        error = "unknown option --" + name;
        return false;
    }
    if (!ok) {
        // SettingsFile::annotate() searches messages for "--name" followed by the value in single
        // quotes to find the line that set it. Changing this wording can break that lookup.
        error = "bad value for --" + name + ": '" + std::string(value) + "'";
    }
    return ok;
}

// One variable and the option it stands for, named without the dashes as apply() expects.
struct EnvName {
    const char *env;
    const char *option;
};
// Options missing from the tables, such as max-queued-bytes, cannot be set through the
// environment. A new variable needs a row here and a mention in usage().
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
    {"ROOMSERVER_STATIC", "static"},
    {"ROOMSERVER_MAX_CONNECTIONS", "max-connections"},
    {"ROOMSERVER_MEMORY_BUDGET_BYTES", "memory-budget-bytes"},
    {"ROOMSERVER_MAX_PLAYER_TTL_MS", "max-player-ttl-ms"},
};

} // namespace

// Kept apart from usage(), which appends it, so it can also be printed alone.
std::string clusterUsage()
{
    return "Several servers behind one address (a room directory in Redis):\n"
           "  [--redis HOST:PORT|unix:/PATH] [--server-id ID] [--public-url ws://HOST:PORT/]\n"
           "  [--presence-ttl-ms N] [--redis-timeout-ms N] [--redis-prefix TEXT] [--redis-password-file FILE]\n"
           "Environment: ROOMSERVER_REDIS, ROOMSERVER_SERVER_ID, ROOMSERVER_PUBLIC_URL,\n"
           "ROOMSERVER_PRESENCE_TTL_MS, ROOMSERVER_REDIS_TIMEOUT_MS, ROOMSERVER_REDIS_PREFIX,\n"
           "ROOMSERVER_REDIS_PASSWORD_FILE.\n"
           "Without --redis the server's room names are its own.\n";
}

// Written by hand: nothing ties this text to the names in apply() or the variable tables, so a
// change there has to be repeated here.
std::string usage()
{
    return "usage: roomserver [--listen ADDR] [--port N] --app ID[,ID...] [--threads N]\n"
           "                  [--idle-timeout-ms N] [--rate-burst N] [--rate-per-second N]\n"
           "                  [--max-message-bytes N] [--max-rooms N] [--max-queued-bytes N]\n"
           "                  [--max-connections N] [--connection-reserve N] [--message-timeout-ms N]\n"
           "                  [--memory-budget-bytes N] [--max-player-ttl-ms N] [--max-idle-rooms-per-address N]\n"
           "                  [--create-burst-per-address N] [--creates-per-second-per-address N]\n"
           "                  [--failed-join-burst-per-address N] [--failed-joins-per-second-per-address N]\n"
           "                  [--static /PREFIX=DIR[,...]] [--static-max-bytes N] [--static-max-age SECONDS]\n"
           "Environment: ROOMSERVER_LISTEN, ROOMSERVER_PORT, ROOMSERVER_APPS (comma separated),\n"
           "ROOMSERVER_THREADS, ROOMSERVER_IDLE_TIMEOUT_MS, ROOMSERVER_RATE_BURST,\n"
           "ROOMSERVER_RATE_PER_SECOND, ROOMSERVER_MAX_MESSAGE_BYTES, ROOMSERVER_MAX_ROOMS,\n"
           "ROOMSERVER_STATIC, ROOMSERVER_MAX_CONNECTIONS, ROOMSERVER_MEMORY_BUDGET_BYTES,\n"
           "ROOMSERVER_MAX_PLAYER_TTL_MS.\n"
           "--max-connections 0 (the default) takes what the descriptor limit allows less the reserve.\n"
           "--static serves the files of DIR under the URL prefix (GET and HEAD, ETag, Cache-Control);\n"
           "it may be given several times.\n"
           "Options given on the command line win over the environment. --port 0 picks a free port;\n"
           "the chosen one is printed on stdout.\n"
           "TLS: [--tls-cert CHAIN.pem --tls-key KEY.pem] [--allow-plain]\n"
           "(ROOMSERVER_TLS_CERT, ROOMSERVER_TLS_KEY, ROOMSERVER_ALLOW_PLAIN=1). With a certificate the port\n"
           "speaks https:// and wss:// only, and SIGHUP reloads both files without dropping anyone. Without\n"
           "one it speaks plain http:// and ws://, on a loopback address only unless --allow-plain is given.\n" +
           clusterUsage();
}

// Works on a local o, so out stays untouched on every false return, the "help" case included.
bool parseOptions(int argc, const char *const *argv, const EnvLookup &env, ServerOptions &out, std::string &error)
{
    ServerOptions o;
    for (const auto &e : kTlsEnv) {
        // An empty lookup function means no environment at all. A variable set to the empty string
        // counts as unset, so it keeps the default instead of failing a check.
        if (const char *v = env ? env(e.env) : nullptr; v && *v) {
            if (!apply(e.option, v, o, error)) {
                error += " (from " + std::string(e.env) + ")";
                return false;
            }
        }
    }
    for (const auto &e : kEnv) {
        if (const char *v = env ? env(e.env) : nullptr; v && *v) {
            if (!apply(e.option, v, o, error)) {
                error += " (from " + std::string(e.env) + ")";
                return false;
            }
        }
    }
    for (const auto &e : kClusterEnv) {
        if (const char *v = env ? env(e.env) : nullptr; v && *v) {
            if (!apply(e.option, v, o, error)) {
                error += " (from " + std::string(e.env) + ")";
                return false;
            }
        }
    }
    bool appsFromCommandLine = false;
    // Starts at 1 because argv[0] is the program's name.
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
        // Splits at the first '=', so "--static=/p=DIR" gives the name "static" and the value
        // "/p=DIR". The value is copied out before the name is cut short, since both come from the
        // same string.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (isSwitch(name)) {
            // A bare switch means on; turning it off takes the joined form, "--allow-plain=0".
            value = "1";
        } else if (i + 1 < argc) {
            // Takes the next argument whatever it looks like, even one that starts with dashes,
            // and steps over it.
            value = argv[++i];
        } else {
            error = "missing value for --" + name;
            return false;
        }
        // Cleared at the first --app alone, so "--app a --app b" ends with both a and b while the
        // list from ROOMSERVER_APPS is gone.
        if (name == "app" && !appsFromCommandLine) {
            o.applications.clear(); // the command line replaces the environment's list
            appsFromCommandLine = true;
        }
        if (!apply(name, value, o, error)) {
            return false;
        }
    }
    // Tests the list rather than whether the option was given, so a value like "," ends here too.
    if (o.applications.empty()) {
        error = "no application id given (--app or ROOMSERVER_APPS)";
        return false;
    }
    // Has to wait until both sources are merged: the certificate may come from the environment and
    // its key from the command line. The assignment also clears error on success.
    if (error = checkTransport(o); !error.empty()) {
        return false;
    }
    out = std::move(o);
    return true;
}

std::string checkTransport(const ServerOptions &o)
{
    // The two differ when exactly one of the files is set.
    if (o.tlsCertFile.empty() != o.tlsKeyFile.empty()) {
        return "--tls-cert and --tls-key go together (ROOMSERVER_TLS_CERT, ROOMSERVER_TLS_KEY)";
    }
    if (o.tlsEnabled() || o.allowPlain) {
        return {};
    }
    boost::system::error_code ec;
    // make_address reads numeric addresses and looks up no names. The error_code form reports a
    // failure in ec instead of throwing.
    const auto address = boost::asio::ip::make_address(o.listen, ec);
    if (ec || address.is_loopback()) {
        return {}; // a bad address is the listener's to report
    }
    return "refusing plain ws:// on " + o.listen +
           ", which is not a loopback address: give a certificate (--tls-cert and --tls-key) or, on a trusted "
           "network, --allow-plain";
}

} // namespace roomservice
