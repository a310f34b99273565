/*
 * Turns one raw chat line into the text of one JSON object. lineToJson() has the line parsed, then
 * walks the message and writes tags, source, verb and params in that fixed order. Text taken from
 * the line goes through appendJsonString(), which escapes it and uses utf8Length() to decide which
 * bytes may be copied as they are. The helpers append to the caller's string and keep no state
 * between calls.
 */
#include "JsonLine.h"

#include "IrcMessage.h"

#include <cstdint>

namespace chatparse {

namespace {

// Length of the valid UTF-8 sequence at s[0], or 0 when it is not one.
std::size_t utf8Length(std::string_view s)
{
    // Goes through unsigned char because plain char may be signed, which would break the
    // comparisons below. The text must not be empty, as b(0) is read straight away.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before the loop could read past it.
    if (s.size() < n) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. It rejects overlong forms: C0 AF
    // decodes to 0x2F, which is below 0x80. Surrogates and values above 0x10FFFF are not valid
    // UTF-8 either.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// The name is written without escaping, so it must be a plain literal, as at the calls below.
void appendSourcePart(std::string &out, const char *name, std::string_view part)
{
    out += '"';
    out += name;
    out += "\":";
    if (part.empty()) {
        out += "null";
    } else {
        appendJsonString(out, part);
    }
}

} // namespace

void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text);
            if (n == 0) {
                out += "\\ufffd";
                // Only one byte is dropped, so reading picks up again at the next one: E2 followed
                // by A gives one replacement character and then the A.
                text.remove_prefix(1);
            } else {
                out.append(text.substr(0, n));
                text.remove_prefix(n);
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        text.remove_prefix(1);
    }
    out += '"';
}

std::string lineToJson(std::string_view line)
{
    using namespace engine::twitch;
    IrcMessage m;
    std::string out;
    const ParseError error = parseIrcLine(line, m);
    if (error != ParseError::None) {
        out = "{\"error\":";
        appendJsonString(out, describe(error));
        out += '}';
        return out;
    }
    out = "{\"tags\":{";
    bool first = true;
    for (std::size_t i = 0; i < m.tagCount; ++i) {
        const std::string_view key = m.tagSlots[i].key;
        bool seenBefore = false;
        // For a=1;b=2;a=3 the first a is written with the value 3, then b, and the second a is
        // skipped, since a JSON object should not repeat a key.
        for (std::size_t j = 0; j < i && !seenBefore; ++j) {
            seenBefore = m.tagSlots[j].key == key;
        }
        if (seenBefore) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        appendJsonString(out, key);
        out += ':';
        // The lookup can be dereferenced because the key was just read from the message's own
        // tags.
        appendJsonString(out, unescapeTagValue(*m.tag(key)));
    }
    out += "},\"source\":";
    if (m.hasSource) {
        out += '{';
        appendSourcePart(out, "nick", m.source.nick);
        out += ',';
        appendSourcePart(out, "user", m.source.user);
        out += ',';
        appendSourcePart(out, "host", m.source.host);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"verb\":";
    appendJsonString(out, m.verb);
    out += ",\"params\":[";
    for (std::size_t i = 0; i < m.paramCount; ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonString(out, m.paramSlots[i]);
    }
    out += "]}";
    return out;
}

} // namespace chatparse
