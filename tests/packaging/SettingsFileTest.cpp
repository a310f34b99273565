// The room server's settings file: its lines read as command-line options by
// every option parser of the server, under the command line and over the
// environment.

#include "SettingsFile.h"
#include "AiRelayOptions.h"
#include "Options.h"
#include "ServicesOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

namespace {

using roomservice::SettingsEntry;

struct Env {
    std::map<std::string, std::string> vars;
    roomservice::EnvLookup lookup() const
    {
        return [this](const char *name) -> const char * {
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

// A settings file of its own for each test, removed when the test is done;
// it reads as its path.
struct SettingsOnDisk : std::string {
    explicit SettingsOnDisk(const std::string &text)
    {
        static int count = 0;
        // GoogleTest returns null here when no test is running, so one of these can only be built
        // inside a test body, not as a global or in a parameter table.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named by process too: other builds' test runs share the folder.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()) +
                           "_" + std::to_string(++count) + ".conf";
        // Parameterized tests have slashes in their suite and test names, which would be taken for
        // folders that do not exist. Table/SettingsExpansion, for example, becomes
        // Table_SettingsExpansion.
        for (char &c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        assign(::testing::TempDir() + name);
        // Binary mode writes the line endings exactly as given. The stream is a temporary, so it
        // is flushed and closed at the end of this statement, before any parser opens the file.
        std::ofstream(*this, std::ios::binary | std::ios::trunc) << text;
    }
    ~SettingsOnDisk()
    {
        // The overload that takes an error code reports a failed removal there instead of
        // throwing, which a destructor must not do.
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(static_cast<const std::string &>(*this)), ec);
    }
    // A copy would remove the same file a second time, or while the original still needs it.
    // Converting to a plain string is still allowed and copies only the path.
    SettingsOnDisk(const SettingsOnDisk &) = delete;
    SettingsOnDisk &operator=(const SettingsOnDisk &) = delete;
};

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique in its table and use only
    // letters, digits and underscores.
    const char *label;
    const char *text;
    // Each entry is a name, a value and a line number counted from 1. A name without an equals
    // sign has no value at all (nullopt), while a name followed by a bare equals sign has an empty
    // one.
    std::vector<SettingsEntry> expected;
};

class SettingsText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SettingsText, Reads)
{
    std::vector<SettingsEntry> entries;
    std::string error;
    ASSERT_TRUE(roomservice::parseSettingsText(GetParam().text, "f.conf", entries, error)) << error;
    // Stops the test on a size mismatch, because the loop below indexes both lists by the same
    // count.
    ASSERT_EQ(entries.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, GetParam().expected[i].name) << i;
        EXPECT_EQ(entries[i].value, GetParam().expected[i].value) << i;
        EXPECT_EQ(entries[i].line, GetParam().expected[i].line) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsText,
    ::testing::Values(
        ParseCase{"name_value", "port = 7350\n", {{"port", "7350", 1}}},
        ParseCase{"no_spaces_no_final_newline", "port=7350", {{"port", "7350", 1}}},
        ParseCase{"comments_blanks_and_crlf",
                  "# a comment\r\n\r\n   # indented comment\r\n  listen =  0.0.0.0  \r\n",
                  {{"listen", "0.0.0.0", 4}}},
        ParseCase{"repeated_names_kept_in_order",
                  "static = /a=/x\nstatic = /b=/y\n",
                  {{"static", "/a=/x", 1}, {"static", "/b=/y", 2}}},
        ParseCase{"flag_and_empty_value", "verbose\nname =\n", {{"verbose", std::nullopt, 1}, {"name", "", 2}}},
        ParseCase{"quotes_keep_spaces_and_hashes", "title = \"  a # b \"\n", {{"title", "  a # b ", 1}}},
        ParseCase{"value_keeps_equals_signs", "static = /watch=/usr/share/w\n", {{"static", "/watch=/usr/share/w", 1}}},
        ParseCase{"empty_file", "", {}}),
    [](const auto &info) { return std::string(info.param.label); });

struct BadCase {
    const char *label;
    const char *text;
    const char *errorPart;
};

class SettingsTextErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(SettingsTextErrors, NameTheFileAndLine)
{
    // The list starts with one entry so that the test can tell untouched from emptied. In the
    // upper_case case the first line is valid, so a parser that added entries as it went would
    // leave two here.
    std::vector<SettingsEntry> entries{{"kept", "1", 1}};
    std::string error;
    EXPECT_FALSE(roomservice::parseSettingsText(GetParam().text, "f.conf", entries, error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    // Nothing of a bad file is taken.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "kept");
}

// The expected part is only a fragment of the message, enough to fix the line and the kind of
// error. The no_name case shows that blank lines count: the bad line is the third. A config line
// is refused, so one settings file cannot pull in another.
INSTANTIATE_TEST_SUITE_P(Table, SettingsTextErrors,
                         ::testing::Values(BadCase{"upper_case", "port = 1\nPort = 2\n", "f.conf line 2: expected"},
                                           BadCase{"dashes_kept", "--port = 1\n", "f.conf line 1: expected"},
                                           BadCase{"no_name", "port = 1\n\n = 3\n", "f.conf line 3: expected"},
                                           BadCase{"space_in_name", "max rooms = 3\n", "line 1: expected"},
                                           BadCase{"unterminated_quote", "title = \"abc\n", "line 1: unterminated"},
                                           BadCase{"nested_file", "config = other.conf\n", "line 1: a settings"}),
                         [](const auto &info) { return std::string(info.param.label); });

struct ExpandCase {
    const char *label;
    const char *fileText;
    std::vector<std::string> args; // "{file}" stands for the file's path
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
};

class SettingsExpansion : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(SettingsExpansion, PutsTheFileBeforeTheCommandLine)
{
    const auto &c = GetParam();
    const SettingsOnDisk path(c.fileText);
    // The case is shared and const, so the path is filled into copies of its environment and
    // arguments. The path is not known until the file has been written, which is why the tables
    // hold a placeholder.
    Env env{c.env};
    for (auto &[name, value] : env.vars) {
        if (value == "{file}") {
            value = path;
        }
    }
    std::vector<std::string> args = c.args;
    for (auto &a : args) {
        if (a == "{file}") {
            a = path;
        } else if (a == "--config={file}") {
            a = "--config=" + path;
        }
    }
    roomservice::SettingsFile file;
    std::string error;
    ASSERT_TRUE(roomservice::expandSettingsFile(args, env.lookup(), file, error)) << error;
    EXPECT_EQ(args, c.expected);
    // Where the expected arguments equal the given ones, as in no_file, no settings file was used
    // and the path must stay empty. In the other cases the expansion changes the list, so the path
    // must be that of the file on disk.
    EXPECT_EQ(file.path, c.expected == c.args ? std::string() : std::string(path));
}

// File options go to the front as single --name=value arguments, and the --config option itself
// disappears. A name also given on the command line drops all of its file lines: with port and
// threads in the file and --port 9 as an argument, only --threads=4 is added. For a repeatable
// name such as static this means replacing, not adding: both file mounts go and /c=/z alone
// remains.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsExpansion,
    ::testing::Values(
        ExpandCase{"no_file", "port = 1\n", {"--port", "5"}, {}, {"--port", "5"}},
        ExpandCase{"file_options_first",
                   "port = 1\nlisten = 0.0.0.0\n",
                   {"--config", "{file}", "--app", "a"},
                   {},
                   {"--port=1", "--listen=0.0.0.0", "--app", "a"}},
        ExpandCase{"command_line_option_drops_the_file_one",
                   "port = 1\nthreads = 4\n",
                   {"--port", "9", "--config", "{file}"},
                   {},
                   {"--threads=4", "--port", "9"}},
        ExpandCase{"equals_form_counts_too", "port = 1\n", {"--config={file}", "--port=9"}, {}, {"--port=9"}},
        ExpandCase{"repeatable_replaced_as_a_whole",
                   "static = /a=/x\nstatic = /b=/y\napp = p\n",
                   {"--config", "{file}", "--static", "/c=/z"},
                   {},
                   {"--app=p", "--static", "/c=/z"}},
        ExpandCase{"flags_and_unknown_names_pass_through",
                   "some-flag\nnew-option = v\nempty =\n",
                   {"--config", "{file}"},
                   {},
                   {"--some-flag", "--new-option=v", "--empty="}},
        ExpandCase{
            "value_looking_like_an_option_stays_a_value", "title = --x\n", {"--config", "{file}"}, {}, {"--title=--x"}},
        ExpandCase{"from_the_environment",
                   "port = 1\n",
                   {"--app", "a"},
                   {{"ROOMSERVER_CONFIG", "{file}"}},
                   {"--port=1", "--app", "a"}},
        ExpandCase{"command_line_file_over_the_environment_one",
                   "port = 1\n",
                   {"--config", "{file}"},
                   {{"ROOMSERVER_CONFIG", "/nonexistent/other.conf"}},
                   {"--port=1"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SettingsExpansion, BadInputIsRefusedWithTheReason)
{
    const SettingsOnDisk bad("port = 1\nPORT = 2\n");
    // Putting the bad file's object in the list copies just its path as a plain string; the file
    // itself stays until the object above goes out of scope.
    const struct {
        std::vector<std::string> args;
        const char *errorPart;
    } cases[] = {
        {{"--config"}, "missing value for --config"},
        {{"--config="}, "--config takes a file"},
        {{"--config", "/nonexistent/roomserver.conf"}, "cannot read the settings file /nonexistent/roomserver.conf"},
        {{"--config", bad}, "line 2: expected"},
    };
    for (const auto &c : cases) {
        // The case's arguments are appended last, so a lone --config really is the final argument
        // and has nothing after it to take as its value.
        std::vector<std::string> args{"--port", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto before = args;
        roomservice::SettingsFile file;
        std::string error;
        EXPECT_FALSE(roomservice::expandSettingsFile(args, Env{}.lookup(), file, error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(args, before) << "arguments left as they were";
    }
}

// The order main() reads them in: the file, then each part's options.
struct Parsed {
    // Stays false unless the last parser succeeds, so an early return needs to set only the error.
    bool ok = false;
    std::string error;
    roomservice::ServerOptions room;
    services::ServicesOptions services;
    airelay::AiRelayOptions relay;
};

// The arguments are taken by value because the steps work on the list in place, and each call must
// start from its own. The file has to be expanded first: only then do its lines stand in the list
// as options for the later parsers to find.
Parsed parseAll(std::vector<std::string> args, const Env &env)
{
    Parsed p;
    roomservice::SettingsFile file;
    // The chain stops at the first failure, so the error is the one from the step that failed and
    // no later step can overwrite it.
    if (!roomservice::expandSettingsFile(args, env.lookup(), file, p.error) ||
        !services::extractServicesOptions(args, env.lookup(), p.services, p.error) ||
        !airelay::extractAiRelayOptions(args, env.lookup(), p.relay, p.error)) {
        // Adds the settings file and line to an error about an option that came from the file.
        p.error = file.annotate(p.error);
        return p;
    }
    // The parser expects a main-style list, so a program name fills the first place. The pointers
    // borrow from the strings in args, which must not change until the call below returns.
    std::vector<const char *> argv{"roomserver"};
    for (const auto &a : args) {
        argv.push_back(a.c_str());
    }
    p.ok = roomservice::parseOptions(static_cast<int>(argv.size()), argv.data(), env.lookup(), p.room, p.error);
    p.error = file.annotate(p.error);
    return p;
}

TEST(SettingsFileOptions, EveryPartOfTheServerReadsTheFile)
{
    const std::string dir = ::testing::TempDir();
    // One file holds options for all three parsers: app, port and static for the room, services-db
    // for the services, and the two ai-relay lines for the relay.
    const SettingsOnDisk path("# the server\n"
                              "app = partycards\n"
                              "port = 7100\n"
                              "static = /watch=" +
                              dir +
                              "\n"
                              "services-db = /var/lib/x/services.db\n"
                              "ai-relay = https://upstream.invalid/v1\n"
                              "ai-relay-rate = 7\n");
    const Parsed p = parseAll({"--config", path}, Env{});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.room.applications, std::vector<std::string>{"partycards"});
    EXPECT_EQ(p.room.port, 7100);
    ASSERT_EQ(p.room.staticMounts.size(), 1u);
    EXPECT_EQ(p.room.staticMounts[0].prefix, "/watch");
    EXPECT_EQ(p.services.databasePath, "/var/lib/x/services.db");
    EXPECT_EQ(p.relay.upstream, "https://upstream.invalid/v1");
    EXPECT_EQ(p.relay.requestsPerMinute, 7);
}

TEST(SettingsFileOptions, CommandLineOverFileOverEnvironment)
{
    // Every source gives a different value for the same setting, so each result shows where it
    // came from. In the third case the port is 7100 from the file, while the app and database come
    // from the arguments. The last case names no file, so the port falls back to 7000 from the
    // environment.
    const SettingsOnDisk path("port = 7100\napp = fromfile\nservices-db = /file.db\n");
    const Env env{{{"ROOMSERVER_PORT", "7000"},
                   {"ROOMSERVER_APPS", "fromenv"},
                   {"ROOMSERVER_THREADS", "3"},
                   {"ROOMSERVER_SERVICES_DB", "/env.db"}}};
    const struct {
        std::vector<std::string> args;
        int port;
        const char *app;
        const char *db;
    } cases[] = {
        {{"--config", path}, 7100, "fromfile", "/file.db"},
        {{"--config", path, "--port", "7200"}, 7200, "fromfile", "/file.db"},
        {{"--app", "fromargs", "--config", path, "--services-db", "/args.db"}, 7100, "fromargs", "/args.db"},
        {{"--app", "fromargs"}, 7000, "fromargs", "/env.db"},
    };
    for (const auto &c : cases) {
        const Parsed p = parseAll(c.args, env);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.room.port, c.port);
        EXPECT_EQ(p.room.applications, std::vector<std::string>{c.app});
        EXPECT_EQ(p.services.databasePath, c.db);
        EXPECT_EQ(p.room.threads, 3) << "what neither names still comes from the environment";
    }
}

TEST(SettingsFileOptions, SwitchesTakeALineAloneOrAValue)
{
    const struct {
        const char *line;
        bool on;
    } cases[] = {{"allow-plain\n", true}, {"allow-plain = yes\n", true}, {"allow-plain = no\n", false}};
    for (const auto &c : cases) {
        // The port line follows the switch on purpose. A bare switch must not take the next option
        // as its value, and reading 7300 shows that it did not.
        const SettingsOnDisk path(std::string("app = a\nlisten = 127.0.0.1\n") + c.line + "port = 7300\n");
        const Parsed p = parseAll({"--config", path}, Env{});
        ASSERT_TRUE(p.ok) << c.line << p.error;
        EXPECT_EQ(p.room.allowPlain, c.on) << c.line;
        EXPECT_EQ(p.room.port, 7300) << "the line after the switch is read as its own";
    }
}

TEST(SettingsFileOptions, AnOptionErrorFromTheFileNamesItsLine)
{
    const SettingsOnDisk path("app = a\n\nport = 99999\n");
    Parsed p = parseAll({"--config", path}, Env{});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("bad value for --port"), std::string::npos) << p.error;
    EXPECT_NE(p.error.find("(set in " + path + " line 3)"), std::string::npos) << p.error;

    // Given on the command line instead, the same error points at no file.
    p = parseAll({"--config", path, "--port", "99999"}, Env{});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("bad value for --port"), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find("set in"), std::string::npos) << p.error;

    // On several lines: the one with the value the error quotes, else all.
    const SettingsOnDisk twice("app = a\nport = 7350\nthreads = 2\nport = 99999\nthreads = 0\n");
    p = parseAll({"--config", twice}, Env{});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("bad value for --port: '99999' (set in " + twice + " line 4)"), std::string::npos)
        << p.error;
    // The second services-db has no value, and the error quotes none either, so there is nothing
    // to choose a line by and both are listed.
    const SettingsOnDisk stray("app = a\nservices-db = /a.db\nservices-db\n");
    p = parseAll({"--config", stray}, Env{});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("missing value for --services-db (set in " + stray + " lines 2, 3)"), std::string::npos)
        << p.error;

    const SettingsOnDisk unknown("app = a\nno-such-option = 1\n");
    p = parseAll({"--config", unknown}, Env{});
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("unknown option --no-such-option (set in " + unknown + " line 2)"), std::string::npos)
        << p.error;
}

} // namespace
