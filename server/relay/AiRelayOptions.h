#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace airelay {

// The AI relay's settings of roomserver. Off unless an upstream is given.
//
//   --ai-relay URL                ROOMSERVER_AI_UPSTREAM   upstream base, e.g. https://api.openai.com/v1
//   --ai-relay-key-file FILE      ROOMSERVER_AI_KEY_FILE   the upstream key, or
//                                 ROOMSERVER_AI_KEY        the key itself (never on the command line)
//   --ai-relay-model NAME         ROOMSERVER_AI_MODEL      model sent upstream (default: the client's)
//   --ai-relay-max-tokens N       ROOMSERVER_AI_MAX_TOKENS largest max_tokens forwarded (1000)
//   --ai-relay-rate N             ROOMSERVER_AI_RATE       requests per client address per minute (20)
//   --ai-relay-timeout S          ROOMSERVER_AI_TIMEOUT    time limit of one upstream call (30)
struct AiRelayOptions {
    std::string upstream;
    std::string key;
    std::string model;
    int maxTokens = 1000;
    int requestsPerMinute = 20;
    int timeoutMs = 30000;
    std::size_t maxRequestBytes = 64 * 1024;
    std::size_t maxReplyBytes = 512 * 1024;
    std::size_t maxMessages = 64;
    // Extra CA file trusted for an https upstream (tests); the system store otherwise.
    std::string caFile;
    bool enabled() const { return !upstream.empty(); }
};

using EnvLookup = std::function<const char *(const char *)>;

// Takes the relay's options out of args and reads the environment (the
// command line wins). False with a message on bad input.
bool extractAiRelayOptions(std::vector<std::string> &args, const EnvLookup &env, AiRelayOptions &out,
                           std::string &error);
std::string aiRelayUsage();

} // namespace airelay
