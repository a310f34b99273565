// The vector parser against the byte-by-byte one: on every line they must
// give the same error and, when the line parses, the very same views.

#include "ChatMessage.h"
#include "IrcMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace engine::twitch;

namespace {

std::vector<std::string> corpusLines()
{
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/tests/twitch/data/chat_corpus.txt", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// Same position and length: both parsers must point into the same bytes.
::testing::AssertionResult sameView(const char *what, std::string_view a, std::string_view b)
{
    if (a.data() == b.data() && a.size() == b.size()) {
        return ::testing::AssertionSuccess();
    }
    if (a.empty() && b.empty()) {
        return ::testing::AssertionSuccess(); // where an empty view points is not part of the result
    }
    return ::testing::AssertionFailure() << what << ": \"" << a << "\" vs \"" << b << "\"";
}

// The chat record against the plain tag lookup (last value wins), field by
// field: the record's key matching must find exactly what a search finds.
::testing::AssertionResult sameRecord(const IrcMessage &m)
{
    ChatMessageView v;
    if (toChatMessageView(m, v) != RecordError::None) {
        return ::testing::AssertionSuccess();
    }
    const auto tag = [&](std::string_view key) { return m.tag(key).value_or(std::string_view{}); };
    const std::string_view color = tag("color");
    const std::pair<const char *, std::pair<std::string_view, std::string_view>> fields[] = {
        {"display-name", {v.displayName, tag("display-name")}},
        {"color", {v.color, isHexColor(color) ? color : std::string_view{}}},
        {"room-id", {v.channelId, tag("room-id")}},
        {"user-id", {v.userId, tag("user-id")}},
        {"badges", {v.badges, tag("badges")}},
        {"emotes", {v.emotes, tag("emotes")}},
    };
    for (const auto &[name, pair] : fields) {
        if (auto r = sameView(name, pair.first, pair.second); !r) {
            return r;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameParseOn(ParserPath path, std::string_view line)
{
    IrcMessage fast;
    IrcMessage plain;
    const ParseError fe = parseIrcLineOn(path, line, fast);
    const ParseError pe = parseIrcLineScalar(line, plain);
    const auto fail = [&] { return ::testing::AssertionFailure() << describe(path) << ", line \"" << line << "\": "; };
    if (fe != pe) {
        return fail() << describe(fe) << " vs " << describe(pe);
    }
    if (fe != ParseError::None) {
        return ::testing::AssertionSuccess();
    }
    if (fast.tagCount != plain.tagCount) {
        return fail() << int(fast.tagCount) << " tags vs " << int(plain.tagCount);
    }
    for (std::size_t i = 0; i < fast.tagCount; ++i) {
        for (const auto &r : {sameView("tag key", fast.tagSlots[i].key, plain.tagSlots[i].key),
                              sameView("tag value", fast.tagSlots[i].rawValue, plain.tagSlots[i].rawValue)}) {
            if (!r) {
                return fail() << r.message();
            }
        }
    }
    if (fast.hasSource != plain.hasSource || fast.hasTrailing != plain.hasTrailing ||
        fast.paramCount != plain.paramCount) {
        return fail() << "source/trailing/parameter count differ";
    }
    std::vector<::testing::AssertionResult> checks{
        sameView("nick", fast.source.nick, plain.source.nick), sameView("user", fast.source.user, plain.source.user),
        sameView("host", fast.source.host, plain.source.host), sameView("verb", fast.verb, plain.verb)};
    for (std::size_t i = 0; i < fast.paramCount; ++i) {
        checks.push_back(sameView("param", fast.paramSlots[i], plain.paramSlots[i]));
    }
    for (const auto &r : checks) {
        if (!r) {
            return fail() << r.message();
        }
    }
    if (const auto r = sameRecord(fast); !r) {
        return fail() << r.message();
    }
    return ::testing::AssertionSuccess();
}

// Every path this processor runs (the one parseIrcLine() takes among them)
// against the byte-by-byte parser.
::testing::AssertionResult sameParse(std::string_view line)
{
    for (const ParserPath path : availableParserPaths()) {
        if (auto r = sameParseOn(path, line); !r) {
            return r;
        }
    }
    IrcMessage best;
    IrcMessage plain;
    if (parseIrcLine(line, best) != parseIrcLineScalar(line, plain) || best.tagCount != plain.tagCount ||
        best.paramCount != plain.paramCount) {
        return ::testing::AssertionFailure() << "parseIrcLine, line \"" << line << "\"";
    }
    return ::testing::AssertionSuccess();
}

// Each line in a buffer of exactly its size, so a read past it is not
// hidden by the bytes of the next line (and trips the sanitizers).
::testing::AssertionResult sameParseAlone(const std::string &line)
{
    const std::vector<char> own(line.begin(), line.end());
    return sameParse(std::string_view(own.data(), own.size()));
}

TEST(ParserAgreement, ScalarAndSse2PathsAreAlwaysThere)
{
    const std::span<const ParserPath> paths = availableParserPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), ParserPath::Scalar);
#if defined(__SSE2__)
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[1], ParserPath::Sse2);
#endif
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    EXPECT_EQ(paths.back() == ParserPath::Avx2, avx2);
#endif
}

TEST(ParserAgreement, EveryCorpusLine)
{
    const std::vector<std::string> lines = corpusLines();
    ASSERT_GT(lines.size(), 5000u);
    std::size_t parsed = 0;
    for (const std::string &line : lines) {
        ASSERT_TRUE(sameParseAlone(line));
        IrcMessage m;
        parsed += parseIrcLine(line, m) == ParseError::None;
    }
    EXPECT_EQ(parsed, lines.size()); // the corpus is all well-formed
}

// Corpus lines with bytes changed, inserted, removed and cut, biased to the
// bytes the parser treats specially.
TEST(ParserAgreement, GarbledCorpusLines)
{
    const std::vector<std::string> lines = corpusLines();
    ASSERT_FALSE(lines.empty());
    std::mt19937 rng(12345);
    const std::string special = " ;=@:!\\#+-./,_\r\n\x80\xff\t";
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto someByte = [&]() -> char {
        return pick(3) == 0 ? static_cast<char>(pick(256)) : special[pick(special.size())];
    };
    for (int round = 0; round < 60000; ++round) {
        std::string line = lines[pick(lines.size())];
        const std::size_t edits = 1 + pick(4);
        for (std::size_t e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = pick(line.size());
            switch (pick(5)) {
            case 0:
                line[at] = someByte();
                break;
            case 1:
                line.insert(at, 1, someByte());
                break;
            case 2:
                line.erase(at, 1 + pick(8));
                break;
            case 3:
                line.resize(at); // cut anywhere, also inside the tags
                break;
            default:
                line.insert(at, std::string(1 + pick(70), someByte())); // runs across blocks
                break;
            }
        }
        ASSERT_TRUE(sameParseAlone(line));
    }
}

// Short lines drawn from the bytes that matter, at every length around the
// block sizes.
TEST(ParserAgreement, RandomLines)
{
    std::mt19937 rng(777);
    const std::string alphabet = "@@::  ;;==!!\\ab=Z09-./+,#\x01\xc3";
    for (int round = 0; round < 60000; ++round) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
        std::string line;
        if (round % 2 == 0) {
            line = "@";
        }
        for (std::size_t i = 0; i < length; ++i) {
            line += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        }
        ASSERT_TRUE(sameParseAlone(line));
    }
}

// Lines built to sit on the edges: tag sections ending at every offset
// around 16/64-byte blocks, key-only and empty entries, the tag limit, a
// section longer than any fixed buffer, long sources and many parameters.
TEST(ParserAgreement, ShapedLines)
{
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < 300; ++n) {
        lines.push_back("@k=" + std::string(n, 'v') + " :n!u@h PRIVMSG #c :hi");
        lines.push_back("@" + std::string(n, 'k') + " PING");
        lines.push_back("@" + std::string(n, 'k') + "=x;y :" + std::string(n, 'n') + "!u@h V a b");
        lines.push_back("@a=1;;b;" + std::string(n, ';') + "c= CMD " + std::string(n, ' ') + "x");
        lines.push_back(":" + std::string(n, 'n') + " 001 " + std::string(n % 70, 'p') + " q :t");
        lines.push_back("@x=" + std::string(n, '=') + "; :src" + std::string(n, ' '));
        lines.push_back("@a=b" + std::string(n, ' '));
    }
    for (std::size_t tags : {63u, 64u, 65u, 200u}) {
        std::string line = "@";
        for (std::size_t i = 0; i < tags; ++i) {
            line += "t" + std::to_string(i) + "=v;";
        }
        lines.push_back(line + " :n!u@h PRIVMSG #c :x");
        lines.push_back(line); // and without a command
    }
    lines.push_back("@big=" + std::string(10000, 'x') + " :n PRIVMSG #c :x");
    lines.push_back("@big=" + std::string(10000, 'x') + ";k\x01=1 :n PRIVMSG #c :x");
    std::string many = ":n CMD";
    for (int i = 0; i < 20; ++i) {
        many += " p" + std::to_string(i);
    }
    lines.push_back(many);
    lines.push_back(many + " :trailing");
    lines.push_back(":n!u!v@h@i CMD a");
    lines.push_back(":n@h!u CMD a");
    lines.push_back(":!@ CMD a");
    for (const std::string &line : lines) {
        ASSERT_TRUE(sameParseAlone(line));
        ASSERT_TRUE(sameParseAlone(line + "\r\n"));
    }
}

} // namespace
