#pragma once

// The chat message record handed to the game, and its extraction from a
// parsed PRIVMSG line.

#include "IrcMessage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::twitch {

// One chat message, owning its texts (UTF-8) so it can cross threads.
struct ChatMessage {
    std::string login;       // the chatter's login name (lower case)
    std::string channel;     // without the leading '#'
    std::string text;        // the message as typed
    std::string displayName; // "display-name"
    std::string color;       // "#RRGGBB" in upper case, or empty when the chatter chose none
    std::string channelId;   // "room-id"
    std::string userId;      // "user-id"
    std::string badges;      // "badges", e.g. "broadcaster/1,subscriber/12"
    std::string emotes;      // "emotes", e.g. "25:0-4,12-16/1902:6-10"

    bool operator==(const ChatMessage &) const = default;
};

// The same record as views into the line; tag values are still escaped.
// Filled without allocating, for the hot path.
struct ChatMessageView {
    std::string_view login;
    std::string_view channel;
    std::string_view text;
    std::string_view displayName;
    std::string_view color; // already checked: "#" and six hex digits, or empty
    std::string_view channelId;
    std::string_view userId;
    std::string_view badges;
    std::string_view emotes;
};

enum class RecordError : std::uint8_t {
    None,
    NotPrivmsg,
    NoSender,
    NoChannel,
    NoText,
};

const char *describe(RecordError error);

// Fills `out` from a parsed line. Only a PRIVMSG to a channel with a sender
// and a text is a chat message.
RecordError toChatMessageView(const IrcMessage &message, ChatMessageView &out);
// Decodes the escaped tag values and normalises the colour.
ChatMessage toChatMessage(const ChatMessageView &view);

// The colour tag as "#RRGGBB" views it: anything else reads as no colour.
bool isHexColor(std::string_view value);

struct Badge {
    std::string_view name;
    std::string_view version;
    bool operator==(const Badge &) const = default;
};
// "name/version" pairs separated by commas; entries without a name are skipped.
std::vector<Badge> parseBadges(std::string_view badges);

struct EmoteRange {
    std::string_view id;
    std::uint32_t first = 0; // character positions in the text, both inclusive
    std::uint32_t last = 0;
    bool operator==(const EmoteRange &) const = default;
};
// "id:first-last,first-last/id:first-last". Malformed ranges are skipped.
std::vector<EmoteRange> parseEmotes(std::string_view emotes);

} // namespace engine::twitch
