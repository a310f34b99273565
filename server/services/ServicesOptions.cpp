/*
 * Collects the services' settings from the environment and the command line, and carries out the
 * report and push commands straight on the database. Environment values come first, command-line
 * options override them, and a key file, if named, is then read and the credential checked. The
 * command runner sends its own arguments through the same extraction, reads what is left as
 * command options and only then opens the store.
 */
#include "ServicesOptions.h"

#include "ServiceStore.h"
#include "ServicesApi.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>

namespace services {

namespace {

bool readKeyFile(const std::string &path, std::string &key, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the operator key file " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    key = text.str();
    // Text files usually end in a newline that is not part of the credential, so "abc\r\n" becomes
    // "abc". Only the end is trimmed; a space inside is left for checkKey to refuse.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) {
        key.pop_back();
    }
    return true;
}

bool checkKey(const std::string &key, std::string &error)
{
    // Empty passes, because it means the operator endpoints are off. Otherwise 15 characters are
    // refused and 16 accepted.
    if (!key.empty() && key.size() < 16) {
        error = "the operator credential must be at least 16 characters";
        return false;
    }
    for (const char c : key) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
        // and be refused as a control character.
        if (static_cast<unsigned char>(c) <= ' ') {
            error = "the operator credential must not hold spaces or control characters";
            return false;
        }
    }
    return true;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// args and out are assigned only at the end, so a false result leaves both as the caller passed
// them.
bool extractServicesOptions(std::vector<std::string> &args, const EnvLookup &env, ServicesOptions &out,
                            std::string &error)
{
    ServicesOptions o;
    auto fromEnv = [&env](const char *name) -> std::string {
        // An empty env function and an unset variable both read as an empty string.
        const char *v = env ? env(name) : nullptr;
        return v ? std::string(v) : std::string();
    };
    o.databasePath = fromEnv("ROOMSERVER_SERVICES_DB");
    o.remoteConfigPath = fromEnv("ROOMSERVER_REMOTE_CONFIG");
    o.operatorKey = fromEnv("ROOMSERVER_OPERATOR_KEY");
    std::string keyFile = fromEnv("ROOMSERVER_OPERATOR_KEY_FILE");

    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so "--services-db=a=b.db" gives the value "a=b.db".
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        std::string *target = nullptr;
        if (name == "--services-db") {
            target = &o.databasePath;
        } else if (name == "--remote-config") {
            target = &o.remoteConfigPath;
        } else if (name == "--operator-key-file") {
            target = &keyFile;
        }
        if (!target) {
            // Passed on in its original form, with any "=value" still attached, for the next
            // parser to read.
            rest.push_back(args[i]);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "missing value for " + name;
                return false;
            }
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps it out of rest.
            value = args[++i];
        }
        *target = value;
    }
    // Done after the loop, so a key file named in either source replaces the value of
    // ROOMSERVER_OPERATOR_KEY.
    if (!keyFile.empty() && !readKeyFile(keyFile, o.operatorKey, error)) {
        return false;
    }
    if (!checkKey(o.operatorKey, error)) {
        return false;
    }
    args = std::move(rest);
    out = std::move(o);
    return true;
}

std::string servicesUsage()
{
    return "Services (analytics, remote config, push; off without a database):\n"
           "  --services-db FILE  --remote-config FILE  --operator-key-file FILE\n"
           "Environment: ROOMSERVER_SERVICES_DB, ROOMSERVER_REMOTE_CONFIG, ROOMSERVER_OPERATOR_KEY_FILE,\n"
           "ROOMSERVER_OPERATOR_KEY. The operator endpoints stay off without a credential.\n"
           "Commands on the database:\n"
           "  roomserver report --services-db FILE [--since 7d]\n"
           "  roomserver push --services-db FILE --title TEXT [--body TEXT] [--device ID]\n";
}

bool isServicesCommand(const std::string &arg)
{
    return arg == "report" || arg == "push";
}

// Exit code 2 stands for bad arguments, 1 for a database that cannot be opened and 0 for success.
int runServicesCommand(const std::vector<std::string> &args, const EnvLookup &env, std::ostream &out, std::ostream &err)
{
    if (args.empty() || !isServicesCommand(args[0])) {
        err << servicesUsage();
        return 2;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    ServicesOptions options;
    std::string error;
    if (!extractServicesOptions(rest, env, options, error)) {
        err << "roomserver: " << error << "\n";
        return 2;
    }
    std::string since = "7d", title, body, device;
    // The services' own options are already gone from rest. What remains must be pairs of name and
    // value: "--since=7d" is not split here and is refused.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string &name = rest[i];
        std::string *target = name == "--since"    ? &since
                              : name == "--title"  ? &title
                              : name == "--body"   ? &body
                              : name == "--device" ? &device
                                                   : nullptr;
        if (!target || i + 1 >= rest.size()) {
            err << "roomserver: unexpected argument '" << name << "'\n" << servicesUsage();
            return 2;
        }
        *target = rest[++i];
    }
    if (!options.enabled()) {
        err << "roomserver: no database given (--services-db or ROOMSERVER_SERVICES_DB)\n";
        return 2;
    }
    auto store = ServiceStore::open(options.databasePath, error);
    if (!store) {
        err << "roomserver: " << error << "\n";
        return 1;
    }
    if (args[0] == "report") {
        const auto span = parseDuration(since);
        if (!span) {
            err << "roomserver: --since takes a span like 7d, 24h or 90m\n";
            return 2;
        }
        // The report starts at the current time minus the span; 7d is 7 * 86,400,000 = 604,800,000
        // ms.
        out << formatReport(store->report(nowMs() - *span));
        return 0;
    }
    if (title.empty() && body.empty()) {
        err << "roomserver: a message needs --title or --body\n";
        return 2;
    }
    // Without --device the target is nullopt, which addresses every registered device.
    const std::int64_t id = store->addPushMessage(
        "console", title, body, device.empty() ? std::nullopt : std::optional<std::string>(device), nowMs());
    out << "push message " << id << " queued for " << (device.empty() ? "every registered device" : device) << "\n";
    return 0;
}

} // namespace services
