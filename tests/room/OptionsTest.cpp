/*
 * Feeds parseOptions one environment and one command line per table row, then checks either the
 * options it filled in or the text of its error. Variables are looked up in the row's own map
 * instead of the process environment, so a row states its whole input. The rows cover defaults,
 * the command line winning over the environment, limits, static folders, the rule about plain
 * transport, and the cluster settings. A new case needs only a new row, with a check if it should
 * parse or a piece of the error if it should not.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using roomservice::ServerOptions;

// One row of the table. The ok field decides which of the last two fields counts: rows that parse
// give a check and an empty errorPart, refused rows give a null check and the text to look for.
struct OptionsCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *label;
    // Keyed by the full variable name. A name left out counts as unset, which differs from one set
    // to an empty text.
    std::map<std::string, std::string> env;
    // The arguments without the program name, which the test puts in front. An option and its
    // value are two entries unless joined by an equals sign.
    std::vector<const char *> args;
    bool ok;
    // Runs only after a successful parse, so its expectations can rely on a filled-in
    // ServerOptions.
    std::function<void(const ServerOptions &)> check;
    // A fragment is enough, so the rest of the message can be reworded without touching the row.
    const char *errorPart;
};

class RoomServerOptions : public ::testing::TestWithParam<OptionsCase> {};

// Builds an argument list the way main would receive it, parses it with the row's variables, and
// hands the result to the row's check or searches the error for the expected fragment.
TEST_P(RoomServerOptions, Parse)
{
    const auto &c = GetParam();
    // The program name takes the first place, as in main. Unlike main's array this one has no null
    // pointer after the last argument, so the count passed along is what bounds it.
    std::vector<const char *> argv{"roomserver"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ServerOptions o;
    std::string error;
    const bool ok = roomservice::parseOptions(
        static_cast<int>(argv.size()), argv.data(),
        [&](const char *name) -> const char * {
            // Answers like getenv: null for an unset name, otherwise a pointer into the row's map,
            // which stays valid because the row outlives the call.
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        },
        o, error);
    // Must stop the test on a mismatch. If a row meant to be refused were parsed, going on would
    // call its empty check, and an empty std::function throws. The error is printed to show why a
    // good row was refused.
    ASSERT_EQ(ok, c.ok) << error;
    if (ok) {
        c.check(o);
    } else {
        // An empty fragment is found at position 0 of any text, so a refused row has to name a
        // real piece of its message to prove anything.
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// Each row runs as a test of its own, named like Table/RoomServerOptions.Parse/bad_port; the
// lambda at the end supplies the label, where GoogleTest would otherwise use a number.
INSTANTIATE_TEST_SUITE_P(Table, RoomServerOptions,
                         ::testing::Values(
                             OptionsCase{"defaults_loopback",
                                         {},
                                         {"--app", "a"},
                                         true,
                                         [](const ServerOptions &o) {
                                             // The row gives no listen address, so this is the
                                             // default. It is a loopback address, which is why the
                                             // row parses with neither TLS nor leave for plain
                                             // transport.
                                             EXPECT_EQ(o.listen, "127.0.0.1");
                                             EXPECT_EQ(o.applications, std::vector<std::string>{"a"});
                                         },
                                         ""},
                             OptionsCase{
                                 "environment",
                                 {{"ROOMSERVER_APPS", "a,b"}, {"ROOMSERVER_PORT", "7000"}, {"ROOMSERVER_THREADS", "4"}},
                                 {},
                                 true,
                                 [](const ServerOptions &o) {
                                     // One variable carries several ids: "a,b" is split at the
                                     // comma, and the order is kept.
                                     EXPECT_EQ(o.applications, (std::vector<std::string>{"a", "b"}));
                                     EXPECT_EQ(o.port, 7000);
                                     EXPECT_EQ(o.threads, 4);
                                 },
                                 ""},
                             OptionsCase{
                                 "command_line_wins",
                                 {{"ROOMSERVER_APPS", "a"}, {"ROOMSERVER_PORT", "7000"}},
                                 {"--port=7001", "--app", "c", "--app", "d", "--listen", "0.0.0.0", "--allow-plain"},
                                 true,
                                 [](const ServerOptions &o) {
                                     // The ids on the command line replace the list from the
                                     // environment instead of adding to it, so "a" is gone. Among
                                     // themselves, repeated --app options add up, in the order
                                     // given.
                                     EXPECT_EQ(o.applications, (std::vector<std::string>{"c", "d"}));
                                     // Beats the 7000 from the environment, and shows that the
                                     // --port=7001 form works as well as a separate value.
                                     EXPECT_EQ(o.port, 7001);
                                     // This address is accepted without TLS only because the row
                                     // also passes --allow-plain; a later row gives the same
                                     // address without it and is refused.
                                     EXPECT_EQ(o.listen, "0.0.0.0");
                                 },
                                 ""},
                             OptionsCase{"limits",
                                         {},
                                         {"--app", "a", "--rate-burst", "1000", "--max-message-bytes", "4096"},
                                         true,
                                         [](const ServerOptions &o) {
                                             // Limits given as options land in the nested limits
                                             // struct, not beside the listen settings.
                                             EXPECT_EQ(o.limits.rateBurst, 1000);
                                             EXPECT_EQ(o.limits.maxMessageBytes, 4096u);
                                         },
                                         ""},
                             OptionsCase{
                                 "admission_and_abuse_limits",
                                 {{"ROOMSERVER_MAX_CONNECTIONS", "500"}, {"ROOMSERVER_MAX_PLAYER_TTL_MS", "60000"}},
                                 {"--app", "a", "--connection-reserve", "8", "--message-timeout-ms", "2500",
                                  "--memory-budget-bytes", "67108864", "--max-idle-rooms-per-address", "4",
                                  "--create-burst-per-address", "100", "--failed-joins-per-second-per-address", "0.5"},
                                 true,
                                 [](const ServerOptions &o) {
                                     // This value and the next come from the environment, the
                                     // others from the command line, so the row also shows that
                                     // the two sources combine when they set different options.
                                     EXPECT_EQ(o.maxConnections, 500u);
                                     EXPECT_EQ(o.limits.maxPlayerTtlMs, 60000u);
                                     EXPECT_EQ(o.connectionReserve, 8u);
                                     EXPECT_EQ(o.messageTimeoutMs, 2500);
                                     // The same number as in the arguments: 64 * 1048576 =
                                     // 67108864 bytes. The next row passes 1000 bytes and is
                                     // refused, so the option has a lower bound.
                                     EXPECT_EQ(o.memoryBudgetBytes, 64u << 20);
                                     // The option says idle where the field says inactive:
                                     // --max-idle-rooms-per-address is the one that ends up here.
                                     EXPECT_EQ(o.limits.maxInactiveRoomsPerAddress, 4u);
                                     EXPECT_EQ(o.limits.createBurstPerAddress, 100);
                                     // A rate below one per second has to survive parsing; read as
                                     // a whole number it would become 0. Comparing exactly works
                                     // because 0.5 has an exact binary form.
                                     EXPECT_EQ(o.limits.failedJoinsPerSecondPerAddress, 0.5);
                                 },
                                 ""},
                             OptionsCase{"budget_too_small",
                                         {},
                                         {"--app", "a", "--memory-budget-bytes", "1000"},
                                         false,
                                         nullptr,
                                         "bad value for --memory-budget-bytes"},
                             OptionsCase{"static_folders",
                                         {{"ROOMSERVER_STATIC", "/stickers=/tmp"}},
                                         {"--app", "a", "--static", "/watch=.", "--static-max-age", "0"},
                                         true,
                                         [](const ServerOptions &o) {
                                             // Folders from both sources are kept, unlike
                                             // application ids, where the command line replaces
                                             // the environment. The check has to stop here on a
                                             // wrong size, since the lines below index into the
                                             // list.
                                             ASSERT_EQ(o.staticMounts.size(), 2u);
                                             // The folder from the environment comes first, the
                                             // one from the command line after it.
                                             EXPECT_EQ(o.staticMounts[0].prefix, "/stickers");
                                             EXPECT_EQ(o.staticMounts[1].prefix, "/watch");
                                             // "/watch=." is cut at the equals sign into prefix
                                             // and folder. The folders in this row must exist
                                             // where the test runs, /tmp included, because a
                                             // missing one is refused, as the next row shows.
                                             EXPECT_EQ(o.staticMounts[1].directory, ".");
                                             // Zero is a valid age and not taken for a missing
                                             // value.
                                             EXPECT_EQ(o.staticOptions.maxAgeSeconds, 0);
                                         },
                                         ""},
                             OptionsCase{"static_no_folder",
                                         {},
                                         {"--app", "a", "--static", "/watch=/no/such/folder"},
                                         false,
                                         nullptr,
                                         "no such folder"},
                             OptionsCase{"static_no_prefix",
                                         {},
                                         {"--app", "a", "--static", "watch"},
                                         false,
                                         nullptr,
                                         "/PREFIX=DIR"},
                             OptionsCase{"no_application", {}, {}, false, nullptr, "no application id"},
                             OptionsCase{"bad_port",
                                         {},
                                         {"--app", "a", "--port", "70000"},
                                         false,
                                         nullptr,
                                         "bad value for --port"},
                             OptionsCase{"bad_env_port",
                                         {{"ROOMSERVER_PORT", "x"}},
                                         {"--app", "a"},
                                         false,
                                         nullptr,
                                         "ROOMSERVER_PORT"},
                             OptionsCase{"unknown",
                                         {},
                                         {"--app", "a", "--colour", "red"},
                                         false,
                                         nullptr,
                                         "unknown option --colour"},
                             OptionsCase{"missing_value", {}, {"--app"}, false, nullptr, "missing value"},
                             // Plain transport only on loopback unless allowed; TLS settings in pairs.
                             OptionsCase{"plain_on_a_public_address_refused",
                                         {},
                                         {"--app", "a", "--listen", "0.0.0.0"},
                                         false,
                                         nullptr,
                                         "refusing plain ws:// on 0.0.0.0"},
                             OptionsCase{"plain_on_a_lan_address_refused_from_env",
                                         {{"ROOMSERVER_LISTEN", "192.168.1.5"}},
                                         {"--app", "a"},
                                         false,
                                         nullptr,
                                         "--allow-plain"},
                             OptionsCase{"plain_on_ipv6_loopback",
                                         {},
                                         {"--app", "a", "--listen", "::1"},
                                         true,
                                         [](const ServerOptions &o) { EXPECT_FALSE(o.tlsEnabled()); },
                                         ""},
                             OptionsCase{"plain_allowed_from_env",
                                         {{"ROOMSERVER_ALLOW_PLAIN", "1"}, {"ROOMSERVER_LISTEN", "0.0.0.0"}},
                                         {"--app", "a"},
                                         true,
                                         [](const ServerOptions &o) { EXPECT_TRUE(o.allowPlain); },
                                         ""},
                             OptionsCase{"plain_switch_turned_off_again",
                                         {{"ROOMSERVER_ALLOW_PLAIN", "1"}},
                                         {"--app", "a", "--listen", "0.0.0.0", "--allow-plain=no"},
                                         false,
                                         nullptr,
                                         "refusing plain"},
                             OptionsCase{"bad_plain_switch",
                                         {},
                                         {"--app", "a", "--allow-plain=maybe"},
                                         false,
                                         nullptr,
                                         "--allow-plain"},
                             OptionsCase{"tls_on_a_public_address",
                                         {{"ROOMSERVER_TLS_KEY", "/etc/key.pem"}},
                                         {"--app", "a", "--listen", "0.0.0.0", "--tls-cert", "/etc/chain.pem"},
                                         true,
                                         [](const ServerOptions &o) {
                                             // The certificate comes from the command line and the
                                             // key from the environment. The pair counts as
                                             // complete across the two sources; a key alone is
                                             // refused in the next row.
                                             EXPECT_TRUE(o.tlsEnabled());
                                             EXPECT_EQ(o.tlsCertFile, "/etc/chain.pem");
                                             EXPECT_EQ(o.tlsKeyFile, "/etc/key.pem");
                                             // Plain transport was not allowed here, so it is TLS
                                             // that lets the public address through.
                                             EXPECT_FALSE(o.allowPlain);
                                         },
                                         ""},
                             OptionsCase{"tls_key_without_certificate",
                                         {},
                                         {"--app", "a", "--tls-key", "/etc/key.pem"},
                                         false,
                                         nullptr,
                                         "--tls-cert and --tls-key go together"},
                             OptionsCase{"cluster_off_by_default",
                                         {},
                                         {"--app", "a"},
                                         true,
                                         [](const ServerOptions &o) {
                                             // With no Redis address given the setting stays
                                             // empty, while the other cluster settings still have
                                             // their defaults.
                                             EXPECT_TRUE(o.cluster.redis.empty());
                                             EXPECT_EQ(o.cluster.presenceTtlMs, 3000);
                                             // The colon is part of the prefix itself, so a custom
                                             // prefix has to bring its own separator, as "party:"
                                             // and "other:" do in the next row.
                                             EXPECT_EQ(o.cluster.redisPrefix, "roomserver:");
                                         },
                                         ""},
                             OptionsCase{"cluster_from_environment_and_command_line",
                                         {{"ROOMSERVER_REDIS", "unix:/run/redis.sock"},
                                          {"ROOMSERVER_SERVER_ID", "env-id"},
                                          {"ROOMSERVER_PUBLIC_URL", "ws://10.0.0.1:7350/"},
                                          {"ROOMSERVER_PRESENCE_TTL_MS", "6000"},
                                          {"ROOMSERVER_REDIS_TIMEOUT_MS", "250"},
                                          {"ROOMSERVER_REDIS_PREFIX", "party:"}},
                                         {"--app", "a", "--server-id", "cli-id", "--redis-prefix=other:"},
                                         true,
                                         [](const ServerOptions &o) {
                                             // The unix: scheme stays in the stored text; parsing
                                             // the options does not strip it.
                                             EXPECT_EQ(o.cluster.redis, "unix:/run/redis.sock");
                                             EXPECT_EQ(o.cluster.serverId, "cli-id") << "the command line wins";
                                             EXPECT_EQ(o.cluster.publicUrl, "ws://10.0.0.1:7350/");
                                             // Replaces the default of 3000. The last row sets the
                                             // same variable to 10 and is refused, with the
                                             // variable's name in the error.
                                             EXPECT_EQ(o.cluster.presenceTtlMs, 6000);
                                             EXPECT_EQ(o.cluster.redisTimeoutMs, 250);
                                             // Three values compete: the default "roomserver:",
                                             // "party:" from the environment and "other:" from the
                                             // command line, which wins.
                                             EXPECT_EQ(o.cluster.redisPrefix, "other:");
                                         },
                                         ""},
                             OptionsCase{"cluster_password_file_missing",
                                         {},
                                         {"--app", "a", "--redis-password-file", "/no/such/file"},
                                         false,
                                         nullptr,
                                         "bad value for --redis-password-file"},
                             OptionsCase{"cluster_bad_public_url",
                                         {},
                                         {"--app", "a", "--public-url", "http://x/"},
                                         false,
                                         nullptr,
                                         "bad value for --public-url"},
                             OptionsCase{"cluster_server_id_with_space",
                                         {},
                                         {"--app", "a", "--server-id", "a b"},
                                         false,
                                         nullptr,
                                         "bad value for --server-id"},
                             OptionsCase{"cluster_ttl_too_short",
                                         {{"ROOMSERVER_PRESENCE_TTL_MS", "10"}},
                                         {"--app", "a"},
                                         false,
                                         nullptr,
                                         "ROOMSERVER_PRESENCE_TTL_MS"}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
