/*
 * Turns a parsed PRIVMSG into a chat record in two stages. The first picks out sender, channel,
 * text and wanted tags as views, without allocating; the second copies them into owned strings and
 * decodes the tags. The badge and emote parsers then split those two tag values on request. Views,
 * badges and emote ranges point into the text they were made from, which must outlive them.
 */
#include "ChatMessage.h"

#include <array>
#include <charconv>
#include <cstring>

namespace engine::twitch {

namespace {

inline bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked that `key` holds at least n bytes, as memcmp does not stop at the
// end of a view.
inline bool same(const char *key, const char *literal, std::size_t n)
{
    return std::memcmp(key, literal, n) == 0;
}

// Accepts only a complete decimal number that fits 32 bits; a sign, a space or an overflow fails.
// "12x" fails as well, yet has already written 12 to `out`, so the result must be dropped on
// false.
bool parseNumber(std::string_view s, std::uint32_t &out)
{
    if (s.empty()) {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && ptr == s.data() + s.size();
}

// The values index the slot array in toChatMessageView(); kIgnored takes writes that are not read
// back.
enum Slot : std::uint8_t { kIgnored, kDisplayName, kColor, kChannelId, kUserId, kBadges, kEmotes, kSlotCount };

// The slot a tag key fills. Most keys are told apart by their length alone
// (Twitch sends about twenty, and only five lengths matter), so a key costs
// one predictable branch and at most two fixed-size compares, which read
// nothing past the key.
inline Slot slotOf(std::string_view key)
{
    const char *k = key.data();
    switch (key.size()) {
    case 5:
        return same(k, "color", 5) ? kColor : kIgnored;
    case 6:
        return same(k, "badges", 6) ? kBadges : same(k, "emotes", 6) ? kEmotes : kIgnored;
    case 7:
        return same(k, "room-id", 7) ? kChannelId : same(k, "user-id", 7) ? kUserId : kIgnored;
    case 12:
        return same(k, "display-name", 12) ? kDisplayName : kIgnored;
    default:
        return kIgnored;
    }
}

} // namespace

const char *describe(RecordError error)
{
    switch (error) {
    case RecordError::None:
        return "no error";
    case RecordError::NotPrivmsg:
        return "not a PRIVMSG";
    case RecordError::NoSender:
        return "PRIVMSG without a sender";
    case RecordError::NoChannel:
        return "PRIVMSG without a channel";
    case RecordError::NoText:
        return "PRIVMSG without a text";
    }
    return "unknown error";
}

bool isHexColor(std::string_view v)
{
    // The length test comes first and keeps the indexing within the view. Both letter cases pass;
    // toChatMessage() raises them later.
    return v.size() == 7 && v[0] == '#' && isHex(v[1]) && isHex(v[2]) && isHex(v[3]) && isHex(v[4]) && isHex(v[5]) &&
           isHex(v[6]);
}

// All checks come before the first write, so on an error `out` keeps its earlier contents.
RecordError toChatMessageView(const IrcMessage &m, ChatMessageView &out)
{
    if (m.verb.size() != 7 || !same(m.verb.data(), "PRIVMSG", 7)) {
        return RecordError::NotPrivmsg;
    }
    if (!m.hasSource || m.source.nick.empty()) {
        return RecordError::NoSender;
    }
    const std::string_view target = m.param(0);
    // A lone "#" is rejected too, so the channel name is not empty once the '#' is cut off.
    if (target.size() < 2 || target[0] != '#') {
        return RecordError::NoChannel;
    }
    // Counts parameters and not characters: "PRIVMSG #c :" passes with an empty text.
    if (m.paramCount < 2) {
        return RecordError::NoText;
    }
    out.login = m.source.nick;
    out.channel = target.substr(1);
    out.text = m.paramSlots[1];

    // One pass over the tags into fixed slots; anything unwanted lands in
    // the ignored slot. A repeated key overwrites, so its last value wins.
    // The slots hold tag numbers plus one (0: absent): a few bytes cleared
    // with one store, where views would be a block the compiler clears with
    // a slow string store.
    static_assert(kSlotCount <= 8 && IrcMessage::kMaxTags < 255);
    std::array<std::uint8_t, 8> slots{};
    const IrcTag *const tags = m.tagSlots.data();
    for (std::size_t i = 0; i < m.tagCount; ++i) {
        slots[slotOf(tags[i].key)] = static_cast<std::uint8_t>(i + 1);
    }
    // Slot 0 means absent, so the index is one less than the stored number. For
    // color=#FF0000;badges=;color= the colour slot ends at 3 and reads tags[2], the empty last
    // value, and the chatter has no colour.
    const auto value = [&](Slot s) { return slots[s] ? tags[slots[s] - 1].rawValue : std::string_view{}; };
    out.displayName = value(kDisplayName);
    const std::string_view color = value(kColor);
    out.color = isHexColor(color) ? color : std::string_view{};
    out.channelId = value(kChannelId);
    out.userId = value(kUserId);
    out.badges = value(kBadges);
    out.emotes = value(kEmotes);
    return RecordError::None;
}

ChatMessage toChatMessage(const ChatMessageView &v)
{
    ChatMessage m;
    m.login = v.login;
    m.channel = v.channel;
    m.text = v.text;
    // Only tag values carry escapes: a name sent as A\sB becomes "A B". Login, channel and text
    // are copied as they are, since decoding them would alter backslashes the chatter typed.
    appendUnescapedTagValue(v.displayName, m.displayName);
    m.color = v.color;
    // Upper case gives each colour one spelling, so "#ff7f50" and "#FF7F50" compare equal.
    for (char &c : m.color) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    appendUnescapedTagValue(v.channelId, m.channelId);
    appendUnescapedTagValue(v.userId, m.userId);
    appendUnescapedTagValue(v.badges, m.badges);
    appendUnescapedTagValue(v.emotes, m.emotes);
    return m;
}

std::vector<Badge> parseBadges(std::string_view badges)
{
    std::vector<Badge> out;
    while (!badges.empty()) {
        const std::size_t comma = badges.find(',');
        // Without a comma, find() gives npos and substr() takes all that is left.
        const std::string_view item = badges.substr(0, comma);
        const std::size_t slash = item.find('/');
        // "subscriber/12" gives name "subscriber" and version "12"; "vip" gives an empty version,
        // and "/1" has no name and is dropped below.
        Badge b{item.substr(0, slash), slash == std::string_view::npos ? std::string_view{} : item.substr(slash + 1)};
        if (!b.name.empty()) {
            out.push_back(b);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        badges.remove_prefix(comma + 1);
    }
    return out;
}

// Splits on '/' into emotes, then each emote's part on ',' into ranges. "25:0-4,12-16/1902:6-10"
// gives {25, 0, 4}, {25, 12, 16} and {1902, 6, 10}.
std::vector<EmoteRange> parseEmotes(std::string_view emotes)
{
    std::vector<EmoteRange> out;
    while (!emotes.empty()) {
        const std::size_t slash = emotes.find('/');
        const std::string_view group = emotes.substr(0, slash);
        const std::size_t colon = group.find(':');
        // A group without a colon or with nothing before it is skipped whole; later groups are
        // still read.
        if (colon != std::string_view::npos && colon > 0) {
            const std::string_view id = group.substr(0, colon);
            std::string_view ranges = group.substr(colon + 1);
            while (!ranges.empty()) {
                const std::size_t comma = ranges.find(',');
                const std::string_view r = ranges.substr(0, comma);
                const std::size_t dash = r.find('-');
                // Built anew for each range, so a half-parsed one such as "5-" leaves nothing
                // behind. "9-3" parses but fails the order test.
                EmoteRange e{id, 0, 0};
                if (dash != std::string_view::npos && parseNumber(r.substr(0, dash), e.first) &&
                    parseNumber(r.substr(dash + 1), e.last) && e.first <= e.last) {
                    out.push_back(e);
                }
                if (comma == std::string_view::npos) {
                    break;
                }
                ranges.remove_prefix(comma + 1);
            }
        }
        if (slash == std::string_view::npos) {
            break;
        }
        // After a trailing '/' nothing remains and the loop ends.
        emotes.remove_prefix(slash + 1);
    }
    return out;
}

} // namespace engine::twitch
