#include "IrcMessage.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

inline bool validVerb(std::string_view verb)
{
    // Nearly every line a chat client reads.
    if (verb.size() == 7 && std::memcmp(verb.data(), "PRIVMSG", 7) == 0) {
        return true;
    }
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

namespace {

// The line without its line break, and the message emptied.
const char *beginLine(std::string_view line, IrcMessage &m, const char *&end)
{
    std::size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
        --n;
    }
    end = line.data() + n;
    m.tagCount = 0;
    m.hasSource = false;
    m.source = {};
    m.verb = {};
    m.paramCount = 0;
    m.hasTrailing = false;
    return line.data();
}

// The tag section from just after '@'; on success `p` is left on the space
// that ends it.
ParseError scanTagsScalar(const char *&p, const char *end, IrcMessage &m)
{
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
    return ParseError::None;
}

ParseError parseParams(const char *p, const char *end, IrcMessage &m);

// Source, verb and parameters, from the first byte after the tags and their
// spaces (p < end).
ParseError parseAfterTags(const char *p, const char *const end, IrcMessage &m)
{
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
    return parseParams(verbEnd, end, m);
}

// The parameters from just after the verb (or a parameter already taken).
ParseError parseParams(const char *p, const char *const end, IrcMessage &m)
{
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

#if defined(__SSE2__)

// Sixteen bytes at a time, as bit masks (lowest bit first): the bytes that
// cannot be part of a tag key (so every byte that ends a key, or spoils it,
// is among them), the bytes that end an entry (';' or ' '), and the spaces.
inline std::uint32_t maskOf(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

struct Masks16 {
    std::uint32_t notKey;
    std::uint32_t entryEnd;
    std::uint32_t space;
};

inline Masks16 classify16(const char *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Bytes from 0x80 up are negative in the signed compares and so fall in
    // none of the ranges.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    // '-', '.', '/' and the digits are the one run 0x2D..0x39.
    const __m128i run = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('-' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i plus = _mm_cmpeq_epi8(v, _mm_set1_epi8('+'));
    const __m128i key = _mm_or_si128(_mm_or_si128(letter, run), plus);
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), space);
    return {~maskOf(key) & 0xFFFFu, maskOf(ends), maskOf(space)};
}

// Longer tag sections are left to the byte-by-byte scan (Twitch's are a few
// hundred bytes).
constexpr std::size_t kVectorWords = 64;

// The tag section from just after '@'. It is classified first, 64 bytes per
// word of masks, up to the first space; then every entry (the bytes up to
// its ';') is split at its first non-key byte, which must be its '=' or its
// end. Entries do not depend on one another, so the walk has no long chain.
// Returns the space that ends the section, or nullptr for any line it does
// not settle (an error of any kind, no space at all, a very long section):
// the byte-by-byte scan then decides, error included.
const char *scanTagsVector(const char *p, const char *const end, IrcMessage &m)
{
    std::uint64_t notKey[kVectorWords];
    std::uint64_t entryEnd[kVectorWords];
    // The last partial block is read from a copy padded with spaces, so no
    // load runs past the line; stopping on a pad space means the line has none.
    alignas(16) char tail[64];
    const std::size_t size = static_cast<std::size_t>(end - p);
    std::size_t words = 0;
    std::size_t sectionEnd = 0; // offset of the first space
    for (;;) {
        if (words == kVectorWords) {
            return nullptr;
        }
        const std::size_t at = words * 64;
        const char *bytes = p + at;
        if (size - at < 64) {
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, bytes, size - at);
            bytes = tail;
        }
        const Masks16 a = classify16(bytes);
        const Masks16 b = classify16(bytes + 16);
        const Masks16 c = classify16(bytes + 32);
        const Masks16 d = classify16(bytes + 48);
        notKey[words] = a.notKey | (std::uint64_t{b.notKey} << 16)
            | (std::uint64_t{c.notKey} << 32) | (std::uint64_t{d.notKey} << 48);
        entryEnd[words] = a.entryEnd | (std::uint64_t{b.entryEnd} << 16)
            | (std::uint64_t{c.entryEnd} << 32) | (std::uint64_t{d.entryEnd} << 48);
        const std::uint64_t space = a.space | (std::uint64_t{b.space} << 16)
            | (std::uint64_t{c.space} << 32) | (std::uint64_t{d.space} << 48);
        ++words;
        if (space != 0) {
            sectionEnd = at + static_cast<std::size_t>(__builtin_ctzll(space));
            break;
        }
    }
    if (sectionEnd >= size) {
        return nullptr; // the padding: no space on the line
    }

    IrcTag *const slots = m.tagSlots.data();
    std::size_t count = 0;
    std::size_t start = 0; // offset of the current entry
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t ends = entryEnd[w];
        while (ends != 0) {
            const std::size_t stop = w * 64 + static_cast<std::size_t>(__builtin_ctzll(ends));
            ends &= ends - 1;
            // The first non-key byte from the entry's start; the entry's own
            // end is one, so the search stops there at the latest.
            std::size_t k = start;
            std::uint64_t rest = notKey[k / 64] >> (k % 64);
            while (rest == 0) {
                k = (k / 64 + 1) * 64;
                rest = notKey[k / 64];
            }
            k += static_cast<std::size_t>(__builtin_ctzll(rest));
            if (k < stop) {
                if (p[k] != '=' || k == start) {
                    return nullptr; // a bad key byte, or a value without a key
                }
                if (count == IrcMessage::kMaxTags) {
                    return nullptr;
                }
                slots[count++] = IrcTag{view(p + start, p + k), view(p + k + 1, p + stop)};
            } else if (stop != start) {
                if (count == IrcMessage::kMaxTags) {
                    return nullptr;
                }
                slots[count++] = IrcTag{view(p + start, p + stop), view(p + stop, p + stop)};
            }
            if (stop == sectionEnd) {
                m.tagCount = static_cast<std::uint8_t>(count);
                return p + stop;
            }
            start = stop + 1;
        }
    }
    return nullptr; // unreachable: the section's space ends an entry
}

// Source, verb and parameters as parseAfterTags() splits them, from masks
// of the 64 bytes at `p` (spaces, '!', '@'). Anything reaching past that
// window (a long source, many parameters) goes to parseAfterTags() itself.
ParseError parseAfterTagsVector(const char *p, const char *const end, IrcMessage &m)
{
    const std::size_t size = static_cast<std::size_t>(end - p);
    alignas(16) char tail[64];
    const char *bytes = p;
    if (size < 64) {
        // Padded with spaces: past the line every byte reads as a separator,
        // and positions from `size` on are checked against it.
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, p, size);
        bytes = tail;
    }
    std::uint64_t space = 0;
    std::uint64_t bang = 0;
    std::uint64_t atSign = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * i));
        space |= std::uint64_t{maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))} << (16 * i);
        bang |= std::uint64_t{maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('!')))} << (16 * i);
        atSign |= std::uint64_t{maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')))} << (16 * i);
    }
    // Bits from `from` on.
    const auto from = [](std::uint64_t mask, std::size_t i) {
        return i < 64 ? mask & (~0ULL << i) : 0;
    };
    const std::size_t window = size < 64 ? size : 64;
    std::size_t i = 0;
    if (p[0] == ':') {
        const std::uint64_t sp = from(space, 1);
        if (sp == 0) {
            return parseAfterTags(p, end, m);
        }
        const std::size_t spAt = static_cast<std::size_t>(__builtin_ctzll(sp));
        if (spAt >= window) {
            return parseAfterTags(p, end, m);
        }
        if (spAt == 1) {
            return ParseError::EmptySource;
        }
        const std::uint64_t inSource = (1ULL << spAt) - 1;
        const std::uint64_t at = atSign & inSource;
        const std::size_t atAt = at ? static_cast<std::size_t>(__builtin_ctzll(at)) : spAt;
        const std::uint64_t bg = bang & ((1ULL << atAt) - 1);
        const std::size_t bangAt = bg ? static_cast<std::size_t>(__builtin_ctzll(bg)) : atAt;
        m.hasSource = true;
        m.source.nick = view(p + 1, p + bangAt);
        m.source.user = bg ? view(p + bangAt + 1, p + atAt) : std::string_view{};
        m.source.host = at ? view(p + atAt + 1, p + spAt) : std::string_view{};
        // The spaces after the source.
        const std::uint64_t word = from(~space, spAt);
        i = word ? static_cast<std::size_t>(__builtin_ctzll(word)) : 64;
        if (i >= window) {
            // Only spaces to the line's end, or a run of them past the window.
            return window < 64 ? ParseError::SourceWithoutCommand : parseAfterTags(p, end, m);
        }
    }

    const std::uint64_t verbSp = from(space, i);
    const std::size_t verbEnd = verbSp ? static_cast<std::size_t>(__builtin_ctzll(verbSp)) : 64;
    if (verbEnd >= window && window == 64) {
        return parseAfterTags(p, end, m);
    }
    const std::size_t verbStop = verbEnd < size ? verbEnd : size;
    m.verb = view(p + i, p + verbStop);
    if (!validVerb(m.verb)) {
        return ParseError::BadVerb;
    }
    i = verbStop;

    // Parameters while they end inside the window; the rest as usual.
    for (;;) {
        const std::uint64_t word = from(~space, i);
        const std::size_t q = word ? static_cast<std::size_t>(__builtin_ctzll(word)) : 64;
        if (q >= window) {
            if (window < 64) {
                return ParseError::None; // only spaces up to the line's end
            }
            break;
        }
        if (p[q] == ':') {
            m.paramSlots[m.paramCount++] = view(p + q + 1, end);
            m.hasTrailing = true;
            return ParseError::None;
        }
        if (m.paramCount == IrcMessage::kMaxParams - 1) {
            m.paramSlots[m.paramCount++] = view(p + q, end);
            return ParseError::None;
        }
        const std::uint64_t sp = from(space, q);
        const std::size_t stop = sp ? static_cast<std::size_t>(__builtin_ctzll(sp)) : 64;
        if (stop >= window) {
            if (window < 64) {
                m.paramSlots[m.paramCount++] = view(p + q, end);
                return ParseError::None;
            }
            i = q;
            break;
        }
        m.paramSlots[m.paramCount++] = view(p + q, p + stop);
        i = stop;
    }
    return parseParams(p + i, end, m);
}

#endif

} // namespace

ParseError parseIrcLineScalar(std::string_view line, IrcMessage &m)
{
    const char *end = nullptr;
    const char *p = beginLine(line, m, end);
    p = skipSpaces(p, end);
    if (p == end) {
        return ParseError::EmptyLine;
    }
    if (*p == '@') {
        ++p;
        if (const ParseError e = scanTagsScalar(p, end, m); e != ParseError::None) {
            return e;
        }
        p = skipSpaces(p, end);
        if (p == end) {
            return ParseError::TagsWithoutCommand;
        }
    }
    return parseAfterTags(p, end, m);
}

ParseError parseIrcLine(std::string_view line, IrcMessage &m)
{
#if defined(__SSE2__)
    const char *end = nullptr;
    const char *p = beginLine(line, m, end);
    p = skipSpaces(p, end);
    if (p == end) {
        return ParseError::EmptyLine;
    }
    if (*p == '@') {
        p = scanTagsVector(p + 1, end, m);
        if (p == nullptr) {
            return parseIrcLineScalar(line, m);
        }
        p = skipSpaces(p, end);
        if (p == end) {
            return ParseError::TagsWithoutCommand;
        }
    }
    return parseAfterTagsVector(p, end, m);
#else
    return parseIrcLineScalar(line, m);
#endif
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
