// libFuzzer target: any bytes, split into lines as the client does, must
// parse or fail cleanly, and whatever parses must hold together.

#include "ChatMessage.h"
#include "IrcMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace engine::twitch;

namespace {

// Calls abort() instead of using assert, so a broken rule still ends the run in a build with
// NDEBUG, and libFuzzer reports it as a crash with the input that caused it.
void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool inside(std::string_view part, std::string_view whole)
{
    // An empty part passes wherever it points, since a default-made view has a null pointer and
    // would fail the range test.
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool sameView(std::string_view a, std::string_view b)
{
    // Compares addresses and lengths, not text: a view of equal text found elsewhere in the line
    // does not match. Two empty views match whatever their pointers are.
    return (a.empty() && b.empty()) || (a.data() == b.data() && a.size() == b.size());
}

void checkSame(const IrcMessage &plain, const IrcMessage &m, ParseError error)
{
    // After a failure only the error code has to agree; what a parser left half-filled in the
    // message is not compared.
    if (error != ParseError::None) {
        return;
    }
    // The counts come first because the loops below use m's counts to index plain's slots as well.
    require(plain.tagCount == m.tagCount && plain.paramCount == m.paramCount);
    require(plain.hasSource == m.hasSource && plain.hasTrailing == m.hasTrailing);
    for (std::size_t i = 0; i < m.tagCount; ++i) {
        require(sameView(plain.tagSlots[i].key, m.tagSlots[i].key));
        require(sameView(plain.tagSlots[i].rawValue, m.tagSlots[i].rawValue));
    }
    require(sameView(plain.source.nick, m.source.nick) && sameView(plain.source.user, m.source.user) &&
            sameView(plain.source.host, m.source.host) && sameView(plain.verb, m.verb));
    for (std::size_t i = 0; i < m.paramCount; ++i) {
        require(sameView(plain.paramSlots[i], m.paramSlots[i]));
    }
}

// The byte-by-byte parser must agree with the one in use, and with every
// other path this processor runs, on every input.
void checkAgreement(std::string_view line, ParseError error, const IrcMessage &m)
{
    IrcMessage plain;
    require(parseIrcLineScalar(line, plain) == error);
    checkSame(plain, m, error);
    for (const ParserPath path : availableParserPaths()) {
        // A fresh message for each path, so a field that one parser forgets to set cannot pass on
        // what an earlier one left there.
        IrcMessage other;
        const ParseError e = parseIrcLineOn(path, line, other);
        require(e == error);
        checkSame(plain, other, e);
    }
}

// The record's fields are what the plain tag lookup finds.
void checkRecord(const IrcMessage &m, const ChatMessageView &view)
{
    // A missing tag and a tag with an empty value both become an empty view, so the record is not
    // asked to tell them apart.
    const auto tag = [&](std::string_view key) { return m.tag(key).value_or(std::string_view{}); };
    const std::string_view color = tag("color");
    require(sameView(view.displayName, tag("display-name")));
    // A colour that is not valid hex must come out empty in the record, not be passed on as it was
    // sent.
    require(sameView(view.color, isHexColor(color) ? color : std::string_view{}));
    require(sameView(view.channelId, tag("room-id")) && sameView(view.userId, tag("user-id")));
    require(sameView(view.badges, tag("badges")) && sameView(view.emotes, tag("emotes")));
}

void checkLine(std::string_view line)
{
    IrcMessage m;
    const ParseError error = parseIrcLine(line, m);
    // Holds for whichever code came back, success included, so it stands before the early return.
    require(describe(error) != nullptr);
    checkAgreement(line, error, m);
    if (error != ParseError::None) {
        return;
    }
    require(m.tagCount <= IrcMessage::kMaxTags);
    require(m.paramCount <= IrcMessage::kMaxParams);
    require(!m.verb.empty() && inside(m.verb, line));
    require(inside(m.source.nick, line) && inside(m.source.user, line) && inside(m.source.host, line));

    std::vector<char> buffer;
    for (const IrcTag &t : m.tags()) {
        require(!t.key.empty() && inside(t.key, line) && inside(t.rawValue, line));
        require(t.rawValue.find(';') == std::string_view::npos);
        require(t.rawValue.find(' ') == std::string_view::npos);
        require(t.key.find_first_of("=; ") == std::string_view::npos);
        // One byte more than the raw value, all set to a marker: a 5-byte value gets 6 bytes, and
        // buffer[5] must still be the marker afterwards. The extra byte also keeps the buffer from
        // being empty when the value is.
        buffer.assign(t.rawValue.size() + 1, '\x7f');
        const std::size_t n = unescapeTagValue(t.rawValue, buffer.data());
        require(n <= t.rawValue.size());
        require(buffer[t.rawValue.size()] == '\x7f'); // nothing written past the value
        require(unescapeTagValue(t.rawValue) == std::string_view(buffer.data(), n));
        // Asks only that the key is found, not that its value is this one, because a line can
        // repeat a key.
        require(m.tag(t.key).has_value());
    }
    for (const std::string_view p : m.params()) {
        require(inside(p, line));
    }
    // Written as i + 1 < count so that the loop does not run when there are no parameters; count -
    // 1 could wrap round to a huge number.
    for (std::size_t i = 0; i + 1 < m.paramCount; ++i) {
        // Only the last parameter may hold a space.
        require(m.paramSlots[i].find(' ') == std::string_view::npos);
    }

    ChatMessageView view;
    if (toChatMessageView(m, view) == RecordError::None) {
        require(view.color.empty() || isHexColor(view.color));
        checkRecord(m, view);
        const ChatMessage record = toChatMessage(view);
        require(record.login == view.login && record.text == view.text);
        for (const Badge &b : parseBadges(record.badges)) {
            require(!b.name.empty());
        }
        for (const EmoteRange &e : parseEmotes(record.emotes)) {
            require(!e.id.empty() && e.first <= e.last);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy of exactly `size` bytes, so reading past the input is caught.
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string_view all(bytes);
    // The whole input is also tried as a single line, so the parser meets newline bytes that
    // splitting would have removed.
    checkLine(all);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t nl = all.find('\n', start);
        const std::size_t stop = nl == std::string_view::npos ? all.size() : nl;
        // Each line in its own allocation: out-of-bounds reads past the line end trip ASan.
        const std::string line(all.substr(start, stop - start));
        checkLine(line);
        // Steps over the newline. "a\n\nb" gives "a", an empty line and "b"; "a\n" gives only "a",
        // as start then equals the size.
        start = stop + 1;
    }
    return 0;
}
