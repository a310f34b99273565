// The services' settings of roomserver: taken out of the command line,
// read from the environment, the operator credential checked.

#include "ServicesOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace services;

namespace {

// Runs extractServicesOptions and runServicesCommand on argument lists built in the tests and
// checks the result, the options left behind and the error text. Env stands in for the process
// environment: lookup() wraps its map as a function that returns null for a name not set. That
// function keeps a pointer to the Env and hands out pointers into its strings, so the Env must
// outlive it and stay unchanged meanwhile. The key files and the database are written to the
// temporary directory under names with the process id, so that parallel runs do not meet, and are
// removed at the end.
struct Env {
    std::map<std::string, std::string> vars;
    EnvLookup lookup() const
    {
        return [this](const char *name) -> const char * {
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

} // namespace

TEST(ServicesOptions, AreTakenOutOfTheCommandLineAndTheRestIsLeft)
{
    std::vector<std::string> args{"--port", "0", "--services-db", "/tmp/s.db", "--app", "x", "--remote-config=/tmp/rc"};
    ServicesOptions o;
    std::string error;
    // The lookup is empty here, so the values must come from args, which the call edits in place.
    // Both spellings are taken out, "--services-db /tmp/s.db" as two items and
    // "--remote-config=/tmp/rc" as one; the rest keeps its order.
    ASSERT_TRUE(extractServicesOptions(args, {}, o, error)) << error;
    EXPECT_EQ(o.databasePath, "/tmp/s.db");
    EXPECT_EQ(o.remoteConfigPath, "/tmp/rc");
    EXPECT_TRUE(o.operatorKey.empty()) << "no built-in credential";
    EXPECT_EQ(args, (std::vector<std::string>{"--port", "0", "--app", "x"}));

    Env env{{{"ROOMSERVER_SERVICES_DB", "/env.db"}}};
    std::vector<std::string> none;
    // o still holds /tmp/s.db from the first call, so /env.db below also shows that the old value
    // is replaced.
    ASSERT_TRUE(extractServicesOptions(none, env.lookup(), o, error));
    EXPECT_EQ(o.databasePath, "/env.db");
    EXPECT_TRUE(o.enabled());
}

TEST(ServicesOptions, OperatorCredentialComesFromAFileOrTheEnvironmentAndMustBeLongEnough)
{
    const auto dir = std::filesystem::temp_directory_path() / ("services_options_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.key").string();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is read. The newline must not become part of the key.
    std::ofstream(good) << "0123456789abcdef0123\n";
    const std::string shortKey = (dir / "short.key").string();
    std::ofstream(shortKey) << "abc\n";

    struct Case {
        std::vector<std::string> args;
        Env env;
        bool ok;
        std::string key;
    };
    // Accepted keys have 20 and 19 characters, the refused short one has 3. The last row gives the
    // option without its value.
    const std::vector<Case> cases{
        {{"--operator-key-file", good}, {}, true, "0123456789abcdef0123"},
        {{}, {{{"ROOMSERVER_OPERATOR_KEY", "fromtheenvironment1"}}}, true, "fromtheenvironment1"},
        {{}, {{{"ROOMSERVER_OPERATOR_KEY_FILE", good}}}, true, "0123456789abcdef0123"},
        {{"--operator-key-file", shortKey}, {}, false, ""},
        {{}, {{{"ROOMSERVER_OPERATOR_KEY", "has a space in it!"}}}, false, ""},
        {{"--operator-key-file", (dir / "missing.key").string()}, {}, false, ""},
        {{"--operator-key-file"}, {}, false, ""},
    };
    for (const Case &c : cases) {
        // The call removes items from its list and c is const, so it works on a copy.
        std::vector<std::string> args = c.args;
        ServicesOptions o;
        std::string error;
        const bool ok = extractServicesOptions(args, c.env.lookup(), o, error);
        EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "env" : c.args.back()) << ": " << error;
        if (ok) {
            EXPECT_EQ(o.operatorKey, c.key);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ServicesOptions, CommandsNeedADatabaseAndCheckTheirArguments)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::string db =
        (std::filesystem::temp_directory_path() / ("services_cmd_" + std::to_string(::getpid()) + ".db")).string();
    // The rows share one database and their order matters: the push that succeeds must get number
    // 1, so the refused ones before it may not use up a number. Code 2 marks a wrong call.
    const std::vector<Case> cases{
        {{"report"}, 2, "no database"},
        {{"report", "--services-db", db, "--since", "soon"}, 2, "--since"},
        {{"push", "--services-db", db}, 2, "--title or --body"},
        {{"push", "--services-db", db, "--colour", "red"}, 2, "unexpected argument"},
        {{"push", "--services-db", db, "--title", "Hi"}, 0, "push message 1 queued for every registered device"},
        {{"report", "--services-db", db}, 0, "Games finished"},
    };
    for (const Case &c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runServicesCommand(c.args, {}, out, err), c.code) << c.args.back();
        // Both streams are joined, so a row need not say which one carries its text.
        EXPECT_NE((out.str() + err.str()).find(c.says), std::string::npos) << out.str() << err.str();
    }
    // SQLite can leave -wal and -shm files beside the database; remove() just returns false for a
    // file that is not there.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(db + suffix);
    }
}
