#include "IrcMessage.h"

#include <cstring>

namespace engine::twitch {

namespace {

// Characters allowed in a tag key: letters, digits, '-', plus '/' and '.' of
// vendor prefixes ("example.com/key") and the '+' of client-only tags.
constexpr std::array<bool, 256> makeKeyTable()
{
    std::array<bool, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) {
        t[c] = true;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        t[c] = true;
    }
    t['-'] = t['/'] = t['.'] = t['+'] = true;
    return t;
}
constexpr std::array<bool, 256> kKeyChar = makeKeyTable();

// Bytes that end a tag value.
constexpr std::array<bool, 256> makeValueEndTable()
{
    std::array<bool, 256> t{};
    t[';'] = t[' '] = true;
    return t;
}
constexpr std::array<bool, 256> kValueEnd = makeValueEndTable();

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

inline const char *findSpace(const char *p, const char *end)
{
    const void *hit = std::memchr(p, ' ', static_cast<std::size_t>(end - p));
    return hit ? static_cast<const char *>(hit) : end;
}

inline const char *skipSpaces(const char *p, const char *end)
{
    while (p < end && *p == ' ') {
        ++p;
    }
    return p;
}

inline std::string_view view(const char *b, const char *e)
{
    return {b, static_cast<std::size_t>(e - b)};
}

bool validVerb(std::string_view verb)
{
    bool digits = true;
    bool letters = true;
    for (char c : verb) {
        digits = digits && c >= '0' && c <= '9';
        letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    }
    return letters || (digits && verb.size() == 3);
}

void splitSource(std::string_view s, IrcSource &out)
{
    const std::size_t at = s.find('@');
    const std::string_view beforeHost = at == std::string_view::npos ? s : s.substr(0, at);
    const std::size_t bang = beforeHost.find('!');
    if (bang == std::string_view::npos) {
        out.nick = beforeHost;
        out.user = {};
    } else {
        out.nick = beforeHost.substr(0, bang);
        out.user = beforeHost.substr(bang + 1);
    }
    out.host = at == std::string_view::npos ? std::string_view{} : s.substr(at + 1);
}

} // namespace

const char *describe(ParseError error)
{
    switch (error) {
    case ParseError::None:
        return "no error";
    case ParseError::EmptyLine:
        return "empty line";
    case ParseError::TagsWithoutCommand:
        return "tags without a command";
    case ParseError::EmptyTagKey:
        return "tag value without a key";
    case ParseError::BadTagKey:
        return "invalid character in a tag key";
    case ParseError::TooManyTags:
        return "too many tags";
    case ParseError::EmptySource:
        return "empty source";
    case ParseError::SourceWithoutCommand:
        return "source without a command";
    case ParseError::BadVerb:
        return "invalid command";
    }
    return "unknown error";
}

std::optional<std::string_view> IrcMessage::tag(std::string_view key) const
{
    for (std::size_t i = tagCount; i-- > 0;) {
        if (tagSlots[i].key == key) {
            return tagSlots[i].rawValue;
        }
    }
    return std::nullopt;
}

bool IrcMessage::isLastOfKey(std::size_t slot) const
{
    for (std::size_t i = slot + 1; i < tagCount; ++i) {
        if (tagSlots[i].key == tagSlots[slot].key) {
            return false;
        }
    }
    return slot < tagCount;
}

ParseError parseIrcLine(std::string_view line, IrcMessage &m)
{
    std::size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
        --n;
    }
    const char *p = line.data();
    const char *const end = p + n;

    m.tagCount = 0;
    m.hasSource = false;
    m.source = {};
    m.verb = {};
    m.paramCount = 0;
    m.hasTrailing = false;

    p = skipSpaces(p, end);
    if (p == end) {
        return ParseError::EmptyLine;
    }

    if (*p == '@') {
        ++p;
        // The space that ends the section stops both loops below, so they
        // need no bounds checks.
        const char *sectionEnd = findSpace(p, end);
        if (sectionEnd == end) {
            return ParseError::TagsWithoutCommand;
        }
        std::size_t count = 0;
        IrcTag *const slots = m.tagSlots.data();
        for (;;) {
            const char *key = p;
            while (kKeyChar[uc(*p)]) {
                ++p;
            }
            const char *keyEnd = p;
            const char *value = p;
            if (*p == '=') {
                value = ++p;
                while (!kValueEnd[uc(*p)]) {
                    ++p;
                }
            } else if (*p != ';' && *p != ' ') {
                return ParseError::BadTagKey;
            }
            if (keyEnd != key) {
                if (count == IrcMessage::kMaxTags) {
                    return ParseError::TooManyTags;
                }
                slots[count++] = IrcTag{view(key, keyEnd), view(value, p)};
            } else if (value != keyEnd) {
                return ParseError::EmptyTagKey;
            }
            // An empty entry (";;" or a trailing ';') carries nothing and is skipped.
            if (*p == ' ') {
                break;
            }
            ++p;
        }
        m.tagCount = static_cast<std::uint8_t>(count);
        p = skipSpaces(p, end);
        if (p == end) {
            return ParseError::TagsWithoutCommand;
        }
    }

    if (*p == ':') {
        const char *s = ++p;
        const char *sp = findSpace(p, end);
        if (sp == s) {
            return ParseError::EmptySource;
        }
        m.hasSource = true;
        splitSource(view(s, sp), m.source);
        p = skipSpaces(sp, end);
        if (p == end) {
            return ParseError::SourceWithoutCommand;
        }
    }

    const char *verbEnd = findSpace(p, end);
    m.verb = view(p, verbEnd);
    if (!validVerb(m.verb)) {
        return ParseError::BadVerb;
    }
    p = verbEnd;

    for (;;) {
        p = skipSpaces(p, end);
        if (p == end) {
            break;
        }
        if (*p == ':') {
            m.paramSlots[m.paramCount++] = view(p + 1, end);
            m.hasTrailing = true;
            break;
        }
        if (m.paramCount == IrcMessage::kMaxParams - 1) {
            m.paramSlots[m.paramCount++] = view(p, end);
            break;
        }
        const char *sp = findSpace(p, end);
        m.paramSlots[m.paramCount++] = view(p, sp);
        p = sp;
    }
    return ParseError::None;
}

std::size_t unescapeTagValue(std::string_view raw, char *out)
{
    const char *p = raw.data();
    const char *const end = p + raw.size();
    char *o = out;
    while (p < end) {
        const void *hit = std::memchr(p, '\\', static_cast<std::size_t>(end - p));
        const char *bs = hit ? static_cast<const char *>(hit) : end;
        const std::size_t plain = static_cast<std::size_t>(bs - p);
        if (plain > 0) {
            std::memmove(o, p, plain);
            o += plain;
        }
        if (bs == end) {
            break;
        }
        if (bs + 1 == end) {
            break; // a trailing backslash means nothing
        }
        switch (bs[1]) {
        case ':':
            *o++ = ';';
            break;
        case 's':
            *o++ = ' ';
            break;
        case 'r':
            *o++ = '\r';
            break;
        case 'n':
            *o++ = '\n';
            break;
        default:
            // "\\" gives a backslash; any other escaped character stands for itself.
            *o++ = bs[1];
            break;
        }
        p = bs + 2;
    }
    return static_cast<std::size_t>(o - out);
}

void appendUnescapedTagValue(std::string_view raw, std::string &out)
{
    const std::size_t old = out.size();
    out.resize(old + raw.size());
    out.resize(old + unescapeTagValue(raw, out.data() + old));
}

std::string unescapeTagValue(std::string_view raw)
{
    std::string out;
    appendUnescapedTagValue(raw, out);
    return out;
}

} // namespace engine::twitch
