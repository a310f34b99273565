/*
 * Gathers the relay's settings from the environment and the command line into AiRelayOptions.
 * extractAiRelayOptions first loads the environment values as text, lets matching arguments
 * overwrite them, and keeps every other argument for the caller. Only after that, and only if an
 * upstream was given, are the texts checked and converted with readKeyFile and toInt, so a setting
 * left empty keeps the default from the struct.
 */
#include "AiRelayOptions.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace airelay {

namespace {

bool readKeyFile(const std::string &path, std::string &key, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the AI relay key file " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    key = ss.str();
    // An editor or echo usually ends the file with a newline, which must not become part of the
    // key.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) {
        key.pop_back();
    }
    return true;
}

// out is written only on success, so a caller's default survives a bad value.
bool toInt(const std::string &text, int lo, int hi, int &out)
{
    try {
        std::size_t used = 0;
        const int v = std::stoi(text, &used);
        // stoi stops at the first non-digit, so "20x" gives used 2 against size 3 and is refused.
        // Empty or overflowing text throws and ends in the catch.
        if (used != text.size() || v < lo || v > hi) {
            return false;
        }
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool extractAiRelayOptions(std::vector<std::string> &args, const EnvLookup &env, AiRelayOptions &out,
                           std::string &error)
{
    auto fromEnv = [&](const char *name) -> std::string {
        const char *v = env ? env(name) : nullptr;
        return v ? std::string(v) : std::string();
    };
    std::string upstream = fromEnv("ROOMSERVER_AI_UPSTREAM");
    std::string keyFile = fromEnv("ROOMSERVER_AI_KEY_FILE");
    std::string key = fromEnv("ROOMSERVER_AI_KEY");
    std::string model = fromEnv("ROOMSERVER_AI_MODEL");
    std::string maxTokens = fromEnv("ROOMSERVER_AI_MAX_TOKENS");
    std::string rate = fromEnv("ROOMSERVER_AI_RATE");
    std::string timeout = fromEnv("ROOMSERVER_AI_TIMEOUT");

    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // "--name value" or "--name=value".
        std::string a = args[i];
        std::optional<std::string> given;
        // Splits at the first '=' only, so a value may itself contain '='.
        if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            given = a.substr(eq + 1);
            a.resize(eq);
        }
        std::string *into = a == "--ai-relay"              ? &upstream
                            : a == "--ai-relay-key-file"   ? &keyFile
                            : a == "--ai-relay-model"      ? &model
                            : a == "--ai-relay-max-tokens" ? &maxTokens
                            : a == "--ai-relay-rate"       ? &rate
                            : a == "--ai-relay-timeout"    ? &timeout
                                                           : nullptr;
        // Checked after the split, so "--ai-relay-key=..." is refused as well.
        if (a == "--ai-relay-key") {
            error = "--ai-relay-key is not taken: give the key in a file (--ai-relay-key-file) or ROOMSERVER_AI_KEY";
            return false;
        }
        if (!into) {
            // Passes on the untouched argument, since a may have lost its "=value" part.
            rest.push_back(args[i]);
            continue;
        }
        if (given) {
            *into = *given;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        *into = args[++i];
    }
    args = rest;

    out = AiRelayOptions{};
    // With the relay off the remaining settings are not checked. "--ai-relay=" gives an empty
    // value and so turns off an upstream set in the environment.
    if (upstream.empty()) {
        return true;
    }
    if (upstream.rfind("http://", 0) != 0 && upstream.rfind("https://", 0) != 0) {
        error = "--ai-relay takes an http:// or https:// address";
        return false;
    }
    out.upstream = upstream;
    // A key file replaces the key taken from ROOMSERVER_AI_KEY.
    if (!keyFile.empty() && !readKeyFile(keyFile, key, error)) {
        return false;
    }
    out.key = key;
    out.model = model;
    if (!maxTokens.empty() && !toInt(maxTokens, 1, 100000, out.maxTokens)) {
        error = "--ai-relay-max-tokens takes a number from 1 to 100000";
        return false;
    }
    if (!rate.empty() && !toInt(rate, 1, 100000, out.requestsPerMinute)) {
        error = "--ai-relay-rate takes a number from 1 to 100000";
        return false;
    }
    int seconds = 0;
    if (!timeout.empty()) {
        if (!toInt(timeout, 1, 600, seconds)) {
            error = "--ai-relay-timeout takes seconds from 1 to 600";
            return false;
        }
        out.timeoutMs = seconds * 1000;
    }
    return true;
}

// The defaults quoted here repeat the initial values in AiRelayOptions (30 is timeoutMs 30000) and
// must change with them.
std::string aiRelayUsage()
{
    return "AI relay (POST /v1/chat/completions forwarded with the server's key):\n"
           "  --ai-relay URL             upstream base address (ROOMSERVER_AI_UPSTREAM)\n"
           "  --ai-relay-key-file FILE   upstream key (ROOMSERVER_AI_KEY_FILE, or ROOMSERVER_AI_KEY)\n"
           "  --ai-relay-model NAME      model sent upstream (ROOMSERVER_AI_MODEL)\n"
           "  --ai-relay-max-tokens N    largest max_tokens forwarded, default 1000\n"
           "  --ai-relay-rate N          requests per client address per minute, default 20\n"
           "  --ai-relay-timeout S       time limit of one upstream call, default 30\n";
}

} // namespace airelay
