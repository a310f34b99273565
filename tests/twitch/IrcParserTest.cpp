/*
 * Tests the parser in the order in which a line passes through it. parseIrcLine() splits a line
 * into an IrcMessage whose tag values are still escaped, toChatMessageView() picks the chat fields
 * out of it, and toChatMessage() makes the decoded record from those. Each step reports an error
 * of its own, so a line can be valid for the parser and still not be a chat message. The
 * table-driven tests run one body per case, and several others reuse one message object to show
 * that nothing is carried over between lines.
 */
#include "ChatMessage.h"
#include "IrcMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace engine::twitch;

namespace {

// ---- tag value escapes ------------------------------------------------------

struct UnescapeCase {
    // Becomes the last part of the generated test's name, so it must be unique in its list and
    // made of letters, digits or underscores.
    const char *name;
    std::string raw;
    std::string decoded;
};

class Unescape : public ::testing::TestWithParam<UnescapeCase> {};

// Runs each case through the form that returns a string, the form that writes to a buffer, and the
// buffer form with input and output in the same memory.
TEST_P(Unescape, DecodesIntoBufferAndString)
{
    const UnescapeCase &c = GetParam();
    EXPECT_EQ(unescapeTagValue(c.raw), c.decoded);

    // The buffer form writes no more than the raw length and nothing past it.
    std::string buffer(c.raw.size() + 4, '#');
    const std::size_t n = unescapeTagValue(c.raw, buffer.data());
    EXPECT_EQ(buffer.substr(0, n), c.decoded);
    // Starts at the raw length and not at n, because the bytes between the two are left open by
    // this check.
    EXPECT_EQ(buffer.substr(c.raw.size()), "####");

    // Decoding in place over the raw text is allowed (the output never runs ahead).
    std::string inPlace = c.raw;
    // Works because an escape is two bytes and yields one, so the write position cannot pass the
    // read position. The string is then cut to the returned length.
    inPlace.resize(unescapeTagValue(inPlace, inPlace.data()));
    EXPECT_EQ(inPlace, c.decoded);
}

// A backslash before a character with no special meaning is dropped and the character stays; one
// at the very end is dropped too. Decoding is a single pass: raw \\s becomes a backslash followed
// by s and is not read again as an escaped space.
INSTANTIATE_TEST_SUITE_P(
    TagValues, Unescape,
    ::testing::Values(UnescapeCase{"Plain", "hello", "hello"}, UnescapeCase{"Empty", "", ""},
                      UnescapeCase{"Semicolon", "a\\:b", "a;b"}, UnescapeCase{"Space", "a\\sb", "a b"},
                      UnescapeCase{"Backslash", "a\\\\b", "a\\b"}, UnescapeCase{"CarriageReturn", "a\\rb", "a\rb"},
                      UnescapeCase{"LineFeed", "a\\nb", "a\nb"}, UnescapeCase{"LoneBackslashDropped", "a\\bc", "abc"},
                      UnescapeCase{"LoneBackslashBeforeDigit", "\\1\\2", "12"},
                      UnescapeCase{"TrailingBackslashDropped", "abc\\", "abc"}, UnescapeCase{"OnlyBackslash", "\\", ""},
                      UnescapeCase{"EscapedBackslashThenTrailing", "\\\\\\", "\\"},
                      UnescapeCase{"DoubleEscapeIsNotReDecoded", "\\\\s", "\\s"},
                      UnescapeCase{"AllInARow", "\\:\\s\\\\\\r\\n", "; \\\r\n"},
                      UnescapeCase{"SystemMsg", "ronni\\shas\\ssubscribed\\sfor\\s6\\smonths!",
                                   "ronni has subscribed for 6 months!"},
                      UnescapeCase{"Utf8Untouched", "ol\xc3\xa1\\s\xe2\x9c\x93", "ol\xc3\xa1 \xe2\x9c\x93"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- splitting well-formed lines --------------------------------------------

struct SplitCase {
    const char *name;
    std::string line;
    std::map<std::string, std::string> tags; // decoded, repeated keys resolved
    // Tells a line without a source apart from one whose source has empty parts, since both leave
    // user and host empty.
    bool hasSource;
    std::string nick, user, host;
    std::string verb;
    std::vector<std::string> params;
    // True when the last parameter was introduced by a colon. The parameter text alone cannot show
    // this, as the colon is not part of it.
    bool trailing;
};

// Turns the tag slots into a map of decoded values. The slots keep repeated keys, so for
// k=first;o=1;k=second;k=third slots 0 and 2 are passed over and k gets its value from slot 3.
std::map<std::string, std::string> decodedTags(const IrcMessage &m)
{
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < m.tagCount; ++i) {
        if (m.isLastOfKey(i)) {
            // Slots hold the value as it was sent, so it is decoded here before it is compared.
            out[std::string(m.tagSlots[i].key)] = unescapeTagValue(m.tagSlots[i].rawValue);
        }
    }
    return out;
}

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, Atoms)
{
    const SplitCase &c = GetParam();
    IrcMessage m;
    // Stops the case on a parse error, because the fields checked below only describe a line that
    // parsed.
    ASSERT_EQ(parseIrcLine(c.line, m), ParseError::None) << c.line;
    EXPECT_EQ(decodedTags(m), c.tags);
    EXPECT_EQ(m.hasSource, c.hasSource);
    EXPECT_EQ(m.source.nick, c.nick);
    EXPECT_EQ(m.source.user, c.user);
    EXPECT_EQ(m.source.host, c.host);
    EXPECT_EQ(m.verb, c.verb);
    // Copied into strings so that the list can be compared with the expected one by value.
    std::vector<std::string> params(m.params().begin(), m.params().end());
    EXPECT_EQ(params, c.params);
    EXPECT_EQ(m.hasTrailing, c.trailing);
}

using Tags = std::map<std::string, std::string>;
using Params = std::vector<std::string>;

// Covers the line shape part by part: line endings, source forms, parameters and tags. At most 15
// parameters are made, so the last one takes the rest with its spaces, "15 16", and without a
// colon that does not count as trailing. Runs of spaces separate like one space outside the
// trailing part and are kept inside it. Only the first = in a tag splits it, so a=b=c:d has the
// value b=c:d.
INSTANTIATE_TEST_SUITE_P(
    Lines, Split,
    ::testing::Values(
        SplitCase{"BareVerb", "PING", {}, false, "", "", "", "PING", {}, false},
        SplitCase{"PingTrailing", "PING :tmi.twitch.tv\r\n", {}, false, "", "", "", "PING", {"tmi.twitch.tv"}, true},
        SplitCase{"LineFeedOnly", "PING :x\n", {}, false, "", "", "", "PING", {"x"}, true},
        SplitCase{"ServerSource",
                  ":tmi.twitch.tv 001 justinfan1 :Welcome, GLHF!",
                  {},
                  true,
                  "tmi.twitch.tv",
                  "",
                  "",
                  "001",
                  {"justinfan1", "Welcome, GLHF!"},
                  true},
        SplitCase{"FullSource",
                  ":ronni!ronni@ronni.tmi.twitch.tv JOIN #dallas",
                  {},
                  true,
                  "ronni",
                  "ronni",
                  "ronni.tmi.twitch.tv",
                  "JOIN",
                  {"#dallas"},
                  false},
        SplitCase{"NickAtHost", ":nick@host CMD", {}, true, "nick", "", "host", "CMD", {}, false},
        SplitCase{"NickBangUser", ":nick!user CMD", {}, true, "nick", "user", "", "CMD", {}, false},
        SplitCase{"MiddleAndTrailing", "CMD a b :c d e", {}, false, "", "", "", "CMD", {"a", "b", "c d e"}, true},
        SplitCase{"EmptyTrailing", "PRIVMSG #c :", {}, false, "", "", "", "PRIVMSG", {"#c", ""}, true},
        SplitCase{"TrailingWithColons", "CMD ::-) :x", {}, false, "", "", "", "CMD", {":-) :x"}, true},
        SplitCase{"ColonInsideMiddle", "CMD a:b", {}, false, "", "", "", "CMD", {"a:b"}, false},
        SplitCase{"RepeatedSpaces", ":src  JOIN   #chan  ", {}, true, "src", "", "", "JOIN", {"#chan"}, false},
        SplitCase{"TrailingSpaceKeptInTrailing", "CMD :a b ", {}, false, "", "", "", "CMD", {"a b "}, true},
        SplitCase{"FifteenthTakesRest",
                  "CMD 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
                  {},
                  false,
                  "",
                  "",
                  "",
                  "CMD",
                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15 16"},
                  false},
        SplitCase{"TagsAndValues",
                  "@a=1;b=two;c= CMD",
                  Tags{{"a", "1"}, {"b", "two"}, {"c", ""}},
                  false,
                  "",
                  "",
                  "",
                  "CMD",
                  {},
                  false},
        SplitCase{
            "TagWithoutValue", "@flag;x=y CMD", Tags{{"flag", ""}, {"x", "y"}}, false, "", "", "", "CMD", {}, false},
        SplitCase{"EscapedValues",
                  "@a=b\\\\and\\nk;c=72\\s45;d=gh\\\\\\\\\\n foo",
                  Tags{{"a", "b\\and\nk"}, {"c", "72 45"}, {"d", "gh\\\\\n"}},
                  false,
                  "",
                  "",
                  "",
                  "foo",
                  {},
                  false},
        SplitCase{"RepeatedKeyLastWins",
                  "@k=first;o=1;k=second;k=third CMD",
                  Tags{{"k", "third"}, {"o", "1"}},
                  false,
                  "",
                  "",
                  "",
                  "CMD",
                  {},
                  false},
        SplitCase{"EmptyEntriesSkipped",
                  "@;a=1;;b=2; CMD",
                  Tags{{"a", "1"}, {"b", "2"}},
                  false,
                  "",
                  "",
                  "",
                  "CMD",
                  {},
                  false},
        SplitCase{"VendorAndClientKeys",
                  "@+example.com/foo=bar;draft/x=1 CMD",
                  Tags{{"+example.com/foo", "bar"}, {"draft/x", "1"}},
                  false,
                  "",
                  "",
                  "",
                  "CMD",
                  {},
                  false},
        SplitCase{"ValueWithEqualsAndColon", "@a=b=c:d CMD", Tags{{"a", "b=c:d"}}, false, "", "", "", "CMD", {}, false},
        SplitCase{"TagsSourceVerbParams",
                  "@badges=;color=#1E90FF :a!a@a.tmi.twitch.tv PRIVMSG #c :#euja",
                  Tags{{"badges", ""}, {"color", "#1E90FF"}},
                  true,
                  "a",
                  "a",
                  "a.tmi.twitch.tv",
                  "PRIVMSG",
                  {"#c", "#euja"},
                  true},
        SplitCase{"LowerCaseVerb", "privmsg #c :x", {}, false, "", "", "", "privmsg", {"#c", "x"}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IrcTagLookup, LastValueWinsAndAbsentIsNullopt)
{
    IrcMessage m;
    // Fills three slots: a=1, b without a value, and a=2. Both entries for a are kept, and the
    // lookup has to choose slot 2.
    ASSERT_EQ(parseIrcLine("@a=1;b;a=2 CMD", m), ParseError::None);
    EXPECT_EQ(m.tag("a"), std::optional<std::string_view>("2"));
    // A key that is present without a value gives an empty string, which callers can tell from the
    // nullopt of an absent key.
    EXPECT_EQ(m.tag("b"), std::optional<std::string_view>(""));
    EXPECT_EQ(m.tag("c"), std::nullopt);
    EXPECT_FALSE(m.isLastOfKey(0));
    EXPECT_TRUE(m.isLastOfKey(2));
}

TEST(IrcParser, ReusedMessageForgetsThePreviousLine)
{
    IrcMessage m;
    ASSERT_EQ(parseIrcLine("@a=1;b=2 :x!y@z CMD p :q", m), ParseError::None);
    // The second line has no tags, source or parameters, so a field the parser failed to reset
    // would still show the first line's content.
    ASSERT_EQ(parseIrcLine("PING", m), ParseError::None);
    EXPECT_EQ(m.tagCount, 0);
    EXPECT_FALSE(m.hasSource);
    EXPECT_TRUE(m.source.nick.empty());
    EXPECT_EQ(m.paramCount, 0);
    EXPECT_FALSE(m.hasTrailing);
}

// A line over the tag limit is refused as a whole, so a caller is not given a message with some
// tags silently left out.
TEST(IrcParser, TooManyTagsIsAnErrorNotATruncation)
{
    std::string line = "@";
    for (std::size_t i = 0; i < IrcMessage::kMaxTags; ++i) {
        // Each tag ends with a semicolon, also the last one. An empty entry makes no tag, so the
        // line holds exactly kMaxTags, and appending extra=1 puts it one over.
        line += "k" + std::to_string(i) + "=v;";
    }
    IrcMessage m;
    ASSERT_EQ(parseIrcLine(line + " CMD", m), ParseError::None);
    EXPECT_EQ(m.tagCount, IrcMessage::kMaxTags);
    EXPECT_EQ(parseIrcLine(line + "extra=1 CMD", m), ParseError::TooManyTags);
}

TEST(IrcParser, TagKeyCharactersAreCheckedForEveryByte)
{
    // The expected rule written out separately from the parser: ASCII letters and digits plus - /
    // . and +. Bytes from 128 up are not allowed in a key.
    const auto allowed = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == '.' || c == '+';
    };
    // Counts in an int, because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (c == ';' || c == '=' || c == ' ' || c == '\r' || c == '\n') {
            continue; // these end the key, the tag or the line
        }
        const ParseError expected = allowed(static_cast<unsigned char>(b)) ? ParseError::None : ParseError::BadTagKey;
        IrcMessage m;
        // A key read word by word (room after it) and one at the very end of a short line.
        const std::string longLine = std::string("@long-key-") + c + "xyz=1;b=2 COMMAND";
        const std::string shortLine = std::string("@") + c + " C";
        EXPECT_EQ(parseIrcLine(longLine, m), expected) << "byte " << b;
        EXPECT_EQ(parseIrcLine(shortLine, m), expected) << "byte " << b;
    }
}

// ---- malformed lines --------------------------------------------------------

struct BadCase {
    const char *name;
    std::string line;
    ParseError error;
};

class Malformed : public ::testing::TestWithParam<BadCase> {};

// Besides the error code, each error needs a description that differs from the one for success.
TEST_P(Malformed, ReportsTheError)
{
    IrcMessage m;
    EXPECT_EQ(parseIrcLine(GetParam().line, m), GetParam().error) << GetParam().line;
    EXPECT_STRNE(describe(GetParam().error), describe(ParseError::None));
}

// A verb is either letters only or exactly three digits, so 01, 0001 and PR1VMSG are all refused.
// Where tags and a source are both present but no command follows, the error names the source.
// BinaryVerb passes its length of 6, since a plain literal would end at the zero byte and test
// only "CM".
INSTANTIATE_TEST_SUITE_P(Lines, Malformed,
                         ::testing::Values(BadCase{"Empty", "", ParseError::EmptyLine},
                                           BadCase{"OnlyCrLf", "\r\n", ParseError::EmptyLine},
                                           BadCase{"OnlySpaces", "   ", ParseError::EmptyLine},
                                           BadCase{"TagsOnly", "@a=b", ParseError::TagsWithoutCommand},
                                           BadCase{"TagsThenSpaces", "@a=b   ", ParseError::TagsWithoutCommand},
                                           BadCase{"AtSignOnly", "@", ParseError::TagsWithoutCommand},
                                           BadCase{"ValueWithoutKey", "@=v CMD", ParseError::EmptyTagKey},
                                           BadCase{"ValueWithoutKeyLater", "@a=1;=v CMD", ParseError::EmptyTagKey},
                                           BadCase{"BadKeyCharacter", "@a!b=1 CMD", ParseError::BadTagKey},
                                           BadCase{"KeyWithColon", "@a:b CMD", ParseError::BadTagKey},
                                           BadCase{"EmptySource", ": CMD", ParseError::EmptySource},
                                           BadCase{"ColonOnly", ":", ParseError::EmptySource},
                                           BadCase{"SourceOnly", ":nick!u@h", ParseError::SourceWithoutCommand},
                                           BadCase{"SourceThenSpaces", ":nick   ", ParseError::SourceWithoutCommand},
                                           BadCase{"TagsAndSourceOnly", "@a=1 :nick", ParseError::SourceWithoutCommand},
                                           BadCase{"VerbWithDigitsAndLetters", "PR1VMSG #c", ParseError::BadVerb},
                                           BadCase{"FourDigitVerb", "0001 x", ParseError::BadVerb},
                                           BadCase{"TwoDigitVerb", "01 x", ParseError::BadVerb},
                                           BadCase{"VerbWithPunctuation", ":s PRIV-MSG #c", ParseError::BadVerb},
                                           BadCase{"TrailingInsteadOfVerb", ":s :text", ParseError::BadVerb},
                                           BadCase{"BinaryVerb", std::string("CM\0D x", 6), ParseError::BadVerb}),
                         [](const auto &info) { return std::string(info.param.name); });

// Parses good and bad lines in turn with one message object, as a reader of a stream would, to
// show that a failed parse leaves nothing that disturbs the next.
TEST(IrcParser, ABadLineDoesNotSpoilTheNext)
{
    const std::vector<std::string> stream = {"@a=1", "PING :one", ": X", "PING :two"};
    std::vector<std::string> payloads;
    int errors = 0;
    IrcMessage m;
    for (const std::string &line : stream) {
        if (parseIrcLine(line, m) == ParseError::None) {
            // The payload is copied into a string here, before the next pass parses another line
            // into the same message.
            payloads.emplace_back(m.param(0));
        } else {
            ++errors;
        }
    }
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(payloads, (std::vector<std::string>{"one", "two"}));
}

// ---- chat message record ----------------------------------------------------

const std::string kPrivmsg = "@badge-info=subscriber/8;badges=subscriber/6,premium/1;client-nonce=abc;color=#ff4500;"
                             "display-name=Ronni\\sX;emotes=25:0-4,12-16/1902:6-10;first-msg=0;flags=;"
                             "id=b34ccfc7-4977-403a-8a94-33c6bac34fb8;mod=0;returning-chatter=0;room-id=1337;"
                             "subscriber=1;tmi-sent-ts=1507246572675;turbo=0;user-id=1987654;user-type= "
                             ":ronni!ronni@ronni.tmi.twitch.tv PRIVMSG #dallas :Kappa Keepo Kappa\r\n";

// Follows one full line through all three steps, including tags that the record does not use.
TEST(ChatRecord, PrivmsgBecomesTheRecord)
{
    IrcMessage m;
    ASSERT_EQ(parseIrcLine(kPrivmsg, m), ParseError::None);
    ChatMessageView v;
    ASSERT_EQ(toChatMessageView(m, v), RecordError::None);
    // The view still has the colour as it was sent, in lower case. The upper-case form appears
    // only after toChatMessage(), which also turns \s in the display name into a space.
    EXPECT_EQ(v.color, "#ff4500");

    const ChatMessage c = toChatMessage(v);
    EXPECT_EQ(c.login, "ronni");
    EXPECT_EQ(c.channel, "dallas");
    EXPECT_EQ(c.text, "Kappa Keepo Kappa");
    EXPECT_EQ(c.displayName, "Ronni X");
    EXPECT_EQ(c.color, "#FF4500");
    EXPECT_EQ(c.channelId, "1337");
    EXPECT_EQ(c.userId, "1987654");
    EXPECT_EQ(c.badges, "subscriber/6,premium/1");
    EXPECT_EQ(c.emotes, "25:0-4,12-16/1902:6-10");
}

TEST(ChatRecord, TextIsKeptAsTyped)
{
    // Case, inner and outer spaces, a leading colon and UTF-8 all survive.
    const std::vector<std::string> texts = {"#EuJa", " #euja ", "::)", "a  b", "ol\xc3\xa1", ""};
    for (const std::string &text : texts) {
        // The colon added here is the marker that gets removed. The text "::)" therefore goes out
        // with three colons and comes back with two, and an empty text still counts as a text.
        const std::string line = ":x!x@x.tmi.twitch.tv PRIVMSG #c :" + text;
        IrcMessage m;
        ChatMessageView v;
        ASSERT_EQ(parseIrcLine(line, m), ParseError::None);
        ASSERT_EQ(toChatMessageView(m, v), RecordError::None);
        EXPECT_EQ(toChatMessage(v).text, text);
    }
}

// Absent tags leave their fields empty and are no error, so a line without any tags still becomes
// a message.
TEST(ChatRecord, MissingTagsGiveEmptyFieldsAndRepeatedTagsLastWins)
{
    IrcMessage m;
    ChatMessageView v;
    ASSERT_EQ(parseIrcLine(":bob!bob@bob PRIVMSG #c hello", m), ParseError::None);
    ASSERT_EQ(toChatMessageView(m, v), RecordError::None);
    ChatMessage c = toChatMessage(v);
    EXPECT_EQ(c.text, "hello");
    EXPECT_TRUE(c.displayName.empty() && c.color.empty() && c.userId.empty());

    // Reuses both m and v, and interleaves the repeated keys, so the last value has to be found
    // for each key on its own.
    ASSERT_EQ(parseIrcLine("@user-id=1;display-name=A;user-id=2;display-name=B :bob PRIVMSG #c :x", m),
              ParseError::None);
    ASSERT_EQ(toChatMessageView(m, v), RecordError::None);
    c = toChatMessage(v);
    EXPECT_EQ(c.userId, "2");
    EXPECT_EQ(c.displayName, "B");
}

// A key must match in full length and in case: user-ix, user-idd, user-idx, user and USER-ID are
// all different from user-id and leave the field alone.
TEST(ChatRecord, TagsCloseToTheCommandAreStillRecognised)
{
    // Short lines, where a key sits within a few bytes of the command, and
    // keys that share a length or first letter with a record key.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"@user-id=7 :b PRIVMSG #c :x", "7"},
        {"@u=1;user-id=8 :b PRIVMSG #c :x", "8"},
        {"@user-ix=1;user-id=9;user-idx=2;user=3 :b PRIVMSG #c :x", "9"},
        {"@user-idd=1 :b PRIVMSG #c :x", ""},
        {"@USER-ID=1 :b PRIVMSG #c :x", ""},
    };
    for (const auto &[line, userId] : lines) {
        IrcMessage m;
        ChatMessageView v;
        ASSERT_EQ(parseIrcLine(line, m), ParseError::None) << line;
        ASSERT_EQ(toChatMessageView(m, v), RecordError::None) << line;
        EXPECT_EQ(v.userId, userId) << line;
        // The other record fields must stay empty too, so a near match cannot end up in the wrong
        // one.
        EXPECT_TRUE(v.displayName.empty() && v.badges.empty() && v.channelId.empty()) << line;
    }
}

struct ColorCase {
    std::string raw;
    std::string record;
};

TEST(ChatRecord, ColourIsHexRgbOrNothing)
{
    // Only # followed by six hex digits is kept, in upper case. Raw #00ff0\s decodes to seven
    // characters, the right length, but the last one is a space and so the colour is dropped.
    const std::vector<ColorCase> cases = {
        {"#1E90FF", "#1E90FF"}, {"#abcdef", "#ABCDEF"}, {"", ""},    {"#12345", ""},   {"#1234567", ""},
        {"1E90FF0", ""},        {"#GG0000", ""},        {"red", ""}, {"#00ff0\\s", ""}};
    for (const ColorCase &c : cases) {
        IrcMessage m;
        ChatMessageView v;
        const std::string line = "@color=" + c.raw + " :bob PRIVMSG #c :x";
        // An unusable colour fails neither the parse nor the record; the message is kept with an
        // empty colour.
        ASSERT_EQ(parseIrcLine(line, m), ParseError::None) << line;
        ASSERT_EQ(toChatMessageView(m, v), RecordError::None);
        EXPECT_EQ(toChatMessage(v).color, c.record) << c.raw;
    }
}

TEST(ChatRecord, OnlyChannelPrivmsgsAreChatMessages)
{
    // Where several things are wrong, the earliest check decides: the verb, then the sender, then
    // the channel, then the text. A bare ":bob PRIVMSG" lacks both channel and text and is
    // reported as NoChannel. A lone # is no channel name either.
    const std::vector<std::pair<std::string, RecordError>> cases = {
        {":tmi.twitch.tv PING :x", RecordError::NotPrivmsg},
        {":bob!bob@bob JOIN #c", RecordError::NotPrivmsg},
        {"@msg-id=sub :tmi.twitch.tv USERNOTICE #c :hi", RecordError::NotPrivmsg},
        {"PRIVMSG #c :no sender", RecordError::NoSender},
        {":bob PRIVMSG justinfan1 :whisper-like", RecordError::NoChannel},
        {":bob PRIVMSG # :lonely hash", RecordError::NoChannel},
        {":bob PRIVMSG", RecordError::NoChannel},
        {":bob PRIVMSG #c", RecordError::NoText},
        {":bob!bob@bob PRIVMSG #c :ok", RecordError::None},
    };
    for (const auto &[line, expected] : cases) {
        IrcMessage m;
        ChatMessageView v;
        // Each of these lines is valid for the parser, so the refusal below comes from the record
        // step alone.
        ASSERT_EQ(parseIrcLine(line, m), ParseError::None) << line;
        EXPECT_EQ(toChatMessageView(m, v), expected) << line;
    }
}

TEST(ChatRecord, BadgesSplitIntoNameAndVersion)
{
    EXPECT_EQ(parseBadges("broadcaster/1,subscriber/12,glhf-pledge/1"),
              (std::vector<Badge>{{"broadcaster", "1"}, {"subscriber", "12"}, {"glhf-pledge", "1"}}));
    // A badge without a slash is kept, with an empty version.
    EXPECT_EQ(parseBadges("vip"), (std::vector<Badge>{{"vip", ""}}));
    // Empty entries and one with no name before the slash are skipped, which leaves only
    // moderator/1.
    EXPECT_EQ(parseBadges(",/2,moderator/1,"), (std::vector<Badge>{{"moderator", "1"}}));
    EXPECT_TRUE(parseBadges("").empty());
}

TEST(ChatRecord, EmoteRangesAreParsedAndBadOnesSkipped)
{
    // A slash separates emotes, the colon ends the id and commas separate ranges. Emote 25 with
    // two ranges therefore gives two entries that share the id, in the order in which they were
    // sent.
    EXPECT_EQ(parseEmotes("25:0-4,12-16/1902:6-10"),
              (std::vector<EmoteRange>{{"25", 0, 4}, {"25", 12, 16}, {"1902", 6, 10}}));
    // The id is kept as text, since it need not be a number.
    EXPECT_EQ(parseEmotes("emotesv2_abc:3-9"), (std::vector<EmoteRange>{{"emotesv2_abc", 3, 9}}));
    // Reversed, non-numeric, negative, half and id-less ranges carry nothing.
    EXPECT_EQ(parseEmotes("1:5-2,x-3,-1-4,7-,9/:1-2/2:1-1"), (std::vector<EmoteRange>{{"2", 1, 1}}));
    EXPECT_TRUE(parseEmotes("").empty());
}

} // namespace
