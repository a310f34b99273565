#pragma once

// IRCv3 line parsing for the chat client. Plain C++ with no Qt so the tool,
// the fuzzer and the benchmark build it on their own.
//
// The parser never allocates: every field of an IrcMessage is a view into the
// caller's line, which must outlive the message. Tag values stay escaped in
// the message; unescapeTagValue() decodes them on demand into a caller buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine::twitch {

enum class ParseError : std::uint8_t {
    None,
    EmptyLine,
    TagsWithoutCommand,
    EmptyTagKey,
    BadTagKey,
    TooManyTags,
    EmptySource,
    SourceWithoutCommand,
    BadVerb,
};

// A short English text for logs and the command-line tool.
const char *describe(ParseError error);

struct IrcTag {
    std::string_view key;
    // Escaped as it stands on the line; empty for "key" and "key=" alike.
    std::string_view rawValue;
};

// The prefix ":nick!user@host". A server source such as ":tmi.twitch.tv"
// fills only nick. An absent part is an empty view.
struct IrcSource {
    std::string_view nick;
    std::string_view user;
    std::string_view host;
};

struct IrcMessage {
    // Twitch sends about twenty tags at most (USERNOTICE); a line with more
    // than this is refused rather than silently truncated.
    static constexpr std::size_t kMaxTags = 64;
    // The classic IRC limit: the fifteenth parameter takes the rest of the line.
    static constexpr std::size_t kMaxParams = 15;

    std::array<IrcTag, kMaxTags> tagSlots;
    std::uint8_t tagCount = 0;
    bool hasSource = false;
    IrcSource source;
    std::string_view verb;
    std::array<std::string_view, kMaxParams> paramSlots;
    std::uint8_t paramCount = 0;
    // The last parameter was written with a leading ':' (it may be empty or
    // hold spaces).
    bool hasTrailing = false;

    std::span<const IrcTag> tags() const { return {tagSlots.data(), tagCount}; }
    std::span<const std::string_view> params() const { return {paramSlots.data(), paramCount}; }
    // Empty when the parameter does not exist.
    std::string_view param(std::size_t index) const
    {
        return index < paramCount ? paramSlots[index] : std::string_view{};
    }
    // The escaped value of a tag; a key given more than once yields its last
    // value. nullopt when the tag is absent.
    std::optional<std::string_view> tag(std::string_view key) const;
    // True when no later tag repeats this slot's key (the slot whose value
    // counts when the line names a key twice).
    bool isLastOfKey(std::size_t slot) const;
};

// Parses one line (a trailing "\r\n", "\n" or "\r" is ignored). On error the
// message content is unspecified. Never throws.
ParseError parseIrcLine(std::string_view line, IrcMessage &out);
// The same parse, byte by byte: what parseIrcLine() must agree with on every
// input (it is the one parseIrcLine() uses where no vector unit is built in,
// and for any line the vector path does not settle by itself).
ParseError parseIrcLineScalar(std::string_view line, IrcMessage &out);

// The ways the parser can run. parseIrcLine() takes the widest one the
// processor has; every one gives the same result on every input.
enum class ParserPath : std::uint8_t {
    Scalar, // byte by byte (parseIrcLineScalar)
    Sse2,   // 16-byte blocks
    Avx2,   // 32-byte blocks for the tags, chosen when the processor has AVX2
};
const char *describe(ParserPath path);
// The paths this build and this processor can run, narrowest first.
std::span<const ParserPath> availableParserPaths();
// Parses on the given path; a path not available here parses byte by byte.
ParseError parseIrcLineOn(ParserPath path, std::string_view line, IrcMessage &out);

// Decodes a tag value: "\:" ';', "\s" space, "\\" backslash, "\r" CR, "\n" LF,
// a backslash before any other character is dropped and so is a trailing
// one. `out` needs room for raw.size() characters; returns the length written.
std::size_t unescapeTagValue(std::string_view raw, char *out);
std::string unescapeTagValue(std::string_view raw);
// Appends the decoded value to `out`.
void appendUnescapedTagValue(std::string_view raw, std::string &out);

} // namespace engine::twitch
