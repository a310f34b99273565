#include "IrcMessage.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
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

inline unsigned char uc(char c)
{
    return static_cast<unsigned char>(c);
}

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

inline std::uint32_t maskOf(__m128i v)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}

inline std::size_t lowBit(std::uint64_t mask)
{
    return static_cast<std::size_t>(std::countr_zero(mask));
}

// 64 bytes of the tag section as bit masks, lowest bit first.
struct TagWord {
    std::uint64_t notKey;   // bytes that cannot be part of a key: every byte that ends one is here
    std::uint64_t entryEnd; // ';' and ' '
    std::uint64_t equals;   // '='
    std::uint64_t space;
};

inline std::uint64_t join(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return a | (std::uint64_t{b} << 16) | (std::uint64_t{c} << 32) | (std::uint64_t{d} << 48);
}

struct Masks16 {
    std::uint32_t notKey;
    std::uint32_t entryEnd;
    std::uint32_t equals;
    std::uint32_t space;
};

inline Masks16 classify16(const char *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Bytes from 0x80 up are negative in the signed compares and so fall in
    // none of the ranges.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    // '-', '.', '/' and the digits are the one run 0x2D..0x39.
    const __m128i run =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('-' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i plus = _mm_cmpeq_epi8(v, _mm_set1_epi8('+'));
    const __m128i key = _mm_or_si128(_mm_or_si128(letter, run), plus);
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), space);
    const __m128i equals = _mm_cmpeq_epi8(v, _mm_set1_epi8('='));
    return {~maskOf(key) & 0xFFFFu, maskOf(ends), maskOf(equals), maskOf(space)};
}

inline TagWord classifySse2(const char *bytes)
{
    const Masks16 a = classify16(bytes);
    const Masks16 b = classify16(bytes + 16);
    const Masks16 c = classify16(bytes + 32);
    const Masks16 d = classify16(bytes + 48);
    return {join(a.notKey, b.notKey, c.notKey, d.notKey), join(a.entryEnd, b.entryEnd, c.entryEnd, d.entryEnd),
            join(a.equals, b.equals, c.equals, d.equals), join(a.space, b.space, c.space, d.space)};
}

// Longer tag sections are left to the byte-by-byte scan (Twitch's are a few
// hundred bytes).
constexpr std::size_t kVectorWords = 64;

// The tag section, 64 bytes at a time, split into entries: each entry's key
// ends at its first non-key byte (its "key stop") and the entry at its ';'
// or the section's space.
//
// The key stops come from one addition per word: adding a bit at every
// entry start to the key-byte mask carries through the run of key bytes and
// lands on the first byte after it. Every entry has exactly one key stop, at
// or before its end, so the stops and the ends pair off in order. A stop
// that is not '=' or the entry's end is a bad key byte; a stop on a '=' at
// the entry's start is a value without a key. Either leaves the line to the
// byte-by-byte scan, as does a line with more entries than tag slots.
struct TagWalk {
    const char *p;
    IrcTag *slots;
    std::size_t count = 0;
    std::size_t start = 0;      // offset of the current entry
    std::size_t pendingKey = 0; // a key stop whose entry ends in a later word
    bool pending = false;
    std::uint64_t startBit = 1; // the section starts an entry
    std::uint64_t carry = 0;
    std::uint64_t bad = 0;
    bool overflow = false;
    std::size_t sectionEnd = 0;
};

// Feeds the word at byte offset `at`; true once it held the section's space
// (or the walk gave up).
[[gnu::always_inline]] inline bool feedTagWord(TagWalk &w, const TagWord &t, std::size_t at)
{
    std::uint64_t ends = t.entryEnd;
    std::uint64_t inSection = ~0ULL;
    const bool last = t.space != 0;
    if (last) {
        inSection = t.space ^ (t.space - 1); // up to and with the first space
        ends &= inSection;
        w.sectionEnd = at + lowBit(t.space);
    }
    const std::uint64_t starts = (ends << 1) | w.startBit;
    w.startBit = ends >> 63;
    std::uint64_t sum = 0;
    const bool c1 = __builtin_add_overflow(~t.notKey, starts, &sum);
    const bool c2 = __builtin_add_overflow(sum, w.carry, &sum);
    w.carry = static_cast<std::uint64_t>(c1 | c2);
    std::uint64_t stops = sum & t.notKey & inSection;
    w.bad |= (stops & ~(ends | t.equals)) | (stops & starts & t.equals);

    const char *const p = w.p;
    while (ends != 0) {
        const std::size_t stop = at + lowBit(ends);
        ends &= ends - 1;
        const std::size_t fresh = at + lowBit(stops);
        const std::size_t k = w.pending ? w.pendingKey : fresh;
        stops = w.pending ? stops : stops & (stops - 1);
        w.pending = false;
        if (w.count == IrcMessage::kMaxTags) {
            w.overflow = true;
            return true;
        }
        const std::size_t value = k + (k < stop); // past the '=' when there is one
        w.slots[w.count] = IrcTag{view(p + w.start, p + k), view(p + value, p + stop)};
        w.count += stop != w.start; // an empty entry (";;", a trailing ';') carries nothing
        w.start = stop + 1;
    }
    if (stops != 0) {
        w.pendingKey = at + lowBit(stops);
        w.pending = true;
    }
    return last;
}

// The end of the walk; nullptr when the byte-by-byte scan must decide.
[[gnu::always_inline]] inline const char *finishTags(const TagWalk &w, std::size_t size, IrcMessage &m)
{
    if (w.overflow || w.bad != 0 || w.sectionEnd >= size) {
        return nullptr; // too many entries, a bad entry, or no space on the line (the padding's)
    }
    m.tagCount = static_cast<std::uint8_t>(w.count);
    return w.p + w.sectionEnd;
}

// The tag section from just after '@'. Returns the space that ends it, or
// nullptr for any line it does not settle (an error of any kind, no space
// at all, a very long section): the byte-by-byte scan then decides, error
// included.
const char *scanTagsSse2(const char *p, const char *const end, IrcMessage &m)
{
    TagWalk w{p, m.tagSlots.data()};
    // The last partial word is read from a copy padded with spaces, so no
    // load runs past the line; stopping on a pad space means the line has none.
    alignas(16) char tail[64];
    const std::size_t size = static_cast<std::size_t>(end - p);
    for (std::size_t word = 0;; ++word) {
        if (word == kVectorWords) {
            return nullptr;
        }
        const std::size_t at = word * 64;
        const char *bytes = p + at;
        if (size - at < 64) {
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, bytes, size - at);
            bytes = tail;
        }
        if (feedTagWord(w, classifySse2(bytes), at)) {
            break;
        }
    }
    return finishTags(w, size, m);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TWITCH_HAVE_AVX2_PATH 1

// The same classification 32 bytes at a time. Key bytes are told apart by
// two nibble lookups: each nibble table marks the groups a nibble can
// belong to, and a byte is a key byte when its two nibbles share a group.
//   group 1: 0x2B 0x2D-0x2F ('+', '-', '.', '/')
//   group 2: 0x30-0x39 (digits)
//   group 4: 0x41-0x4F, 0x61-0x6F (letters A-O, a-o)
//   group 8: 0x50-0x5A, 0x70-0x7A (letters P-Z, p-z)
[[gnu::target("avx2,bmi")]] inline std::uint64_t bitsOf(__m256i v, int shift)
{
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(v))} << shift;
}

// One half of a word; the masks stay in registers (gathered through memory
// they would stall on store forwarding).
[[gnu::target("avx2,bmi")]] inline void classify32(const char *at, TagWord &out, int shift)
{
    const __m256i lowGroups = _mm256_setr_epi8(10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 12, 5, 4, 5, 5, 5, //
                                               10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 12, 5, 4, 5, 5, 5);
    const __m256i highGroups = _mm256_setr_epi8(0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, //
                                                0, 0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    const __m256i low = _mm256_and_si256(v, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i groups = _mm256_and_si256(_mm256_shuffle_epi8(lowGroups, low), _mm256_shuffle_epi8(highGroups, high));
    const __m256i sp = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
    out.notKey |= bitsOf(_mm256_cmpeq_epi8(groups, _mm256_setzero_si256()), shift);
    out.entryEnd |= bitsOf(_mm256_or_si256(sp, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(';'))), shift);
    out.equals |= bitsOf(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('=')), shift);
    out.space |= bitsOf(sp, shift);
}

[[gnu::target("avx2,bmi")]] inline TagWord classifyAvx2(const char *bytes)
{
    TagWord t{0, 0, 0, 0};
    classify32(bytes, t, 0);
    classify32(bytes + 32, t, 32);
    return t;
}

[[gnu::target("avx2,bmi")]] const char *scanTagsAvx2(const char *p, const char *const end, IrcMessage &m)
{
    TagWalk w{p, m.tagSlots.data()};
    alignas(32) char tail[64];
    const std::size_t size = static_cast<std::size_t>(end - p);
    for (std::size_t word = 0;; ++word) {
        if (word == kVectorWords) {
            return nullptr;
        }
        const std::size_t at = word * 64;
        const char *bytes = p + at;
        if (size - at < 64) {
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, bytes, size - at);
            bytes = tail;
        }
        if (feedTagWord(w, classifyAvx2(bytes), at)) {
            break;
        }
    }
    return finishTags(w, size, m);
}

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
#endif

// Source, verb and parameters as parseAfterTags() splits them, from masks
// of the first 128 bytes at `p` (spaces, '!', '@'): enough for a Twitch
// source, the verb and the channel. Anything reaching past that window (a
// long source, many parameters) goes to the plain scan.
constexpr std::size_t kWindow = 128;

// The first set bit at or after `i`, or kWindow.
inline std::size_t firstFrom(const std::uint64_t (&mask)[2], std::size_t i)
{
    if (i < 64) {
        const std::uint64_t a = mask[0] & (~0ULL << i);
        if (a != 0) {
            return lowBit(a);
        }
        i = 64;
    }
    if (i < kWindow) {
        const std::uint64_t b = mask[1] & (~0ULL << (i - 64));
        if (b != 0) {
            return 64 + lowBit(b);
        }
    }
    return kWindow;
}

// Masks of two 64-bit words, lowest bit first.
struct Mask128 {
    std::uint64_t w[2];
};

inline Mask128 shiftDown(Mask128 m, unsigned n) // 0 < n < 128
{
    if (n >= 64) {
        return {{m.w[1] >> (n - 64), 0}};
    }
    return {{(m.w[0] >> n) | (m.w[1] << (64 - n)), m.w[1] >> n}};
}

struct WindowMasks {
    Mask128 space;
    Mask128 bang;
    Mask128 atSign;
};

inline std::uint64_t windowWord(const char *bytes, char c)
{
    const __m128i k = _mm_set1_epi8(c);
    const auto bits = [&](int i) {
        return maskOf(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * i)), k));
    };
    return join(bits(0), bits(1), bits(2), bits(3));
}

inline WindowMasks windowMasks(const char *bytes)
{
    return {{{windowWord(bytes, ' '), windowWord(bytes + 64, ' ')}},
            {{windowWord(bytes, '!'), windowWord(bytes + 64, '!')}},
            {{windowWord(bytes, '@'), windowWord(bytes + 64, '@')}}};
}

// `lineStart` is where the line begins: a window reaching past the line's
// end is read as the 128 bytes that end the line when the line has them.
ParseError parseAfterTagsVector(const char *lineStart, const char *p, const char *const end, IrcMessage &m)
{
    const std::size_t size = static_cast<std::size_t>(end - p);
    // Whether the window holds the rest of the line. If so, past the line
    // every byte reads as a space, and positions from `size` on are checked
    // against it.
    const bool whole = size < kWindow;
    WindowMasks w;
    if (!whole) {
        w = windowMasks(p);
    } else if (end - lineStart >= static_cast<std::ptrdiff_t>(kWindow)) {
        const unsigned shift = static_cast<unsigned>(kWindow - size);
        w = windowMasks(end - kWindow);
        w.space = shiftDown(w.space, shift);
        w.bang = shiftDown(w.bang, shift);
        w.atSign = shiftDown(w.atSign, shift);
        // The bytes past the line read as spaces.
        if (size < 64) {
            w.space.w[0] |= ~0ULL << size;
            w.space.w[1] = ~0ULL;
        } else {
            w.space.w[1] |= ~0ULL << (size - 64);
        }
    } else {
        alignas(16) char tail[kWindow];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, p, size);
        w = windowMasks(tail);
    }
    const std::uint64_t(&space)[2] = w.space.w;
    const std::uint64_t word[2] = {~space[0], ~space[1]}; // not a space
    const std::uint64_t(&bang)[2] = w.bang.w;
    const std::uint64_t(&atSign)[2] = w.atSign.w;
    const std::size_t window = whole ? size : kWindow;
    std::size_t i = 0;
    if (p[0] == ':') {
        const std::size_t spAt = firstFrom(space, 1);
        if (spAt >= window) {
            return parseAfterTags(p, end, m);
        }
        if (spAt == 1) {
            return ParseError::EmptySource;
        }
        std::size_t atAt = firstFrom(atSign, 1);
        const bool hasAt = atAt < spAt;
        atAt = hasAt ? atAt : spAt;
        std::size_t bangAt = firstFrom(bang, 1);
        const bool hasBang = bangAt < atAt;
        bangAt = hasBang ? bangAt : atAt;
        m.hasSource = true;
        m.source.nick = view(p + 1, p + bangAt);
        m.source.user = hasBang ? view(p + bangAt + 1, p + atAt) : std::string_view{};
        m.source.host = hasAt ? view(p + atAt + 1, p + spAt) : std::string_view{};
        // The spaces after the source.
        i = firstFrom(word, spAt);
        if (i >= window) {
            // Only spaces to the line's end, or a run of them past the window.
            return whole ? ParseError::SourceWithoutCommand : parseAfterTags(p, end, m);
        }
    }

    const std::size_t verbEnd = firstFrom(space, i);
    if (verbEnd >= window && !whole) {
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
        const std::size_t q = firstFrom(word, i);
        if (q >= window) {
            if (whole) {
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
        const std::size_t stop = firstFrom(space, q);
        if (stop >= window) {
            if (whole) {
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

namespace {

#if defined(__SSE2__)
using TagScanner = const char *(*)(const char *, const char *, IrcMessage &);

ParseError parseWith(TagScanner scanTags, std::string_view line, IrcMessage &m)
{
    const char *end = nullptr;
    const char *p = beginLine(line, m, end);
    p = skipSpaces(p, end);
    if (p == end) {
        return ParseError::EmptyLine;
    }
    if (*p == '@') {
        p = scanTags(p + 1, end, m);
        if (p == nullptr) {
            return parseIrcLineScalar(line, m);
        }
        p = skipSpaces(p, end);
        if (p == end) {
            return ParseError::TagsWithoutCommand;
        }
    }
    return parseAfterTagsVector(line.data(), p, end, m);
}
#endif

struct Paths {
    std::array<ParserPath, 3> list{};
    std::size_t count = 0;
};

Paths findPaths()
{
    Paths paths;
    paths.list[paths.count++] = ParserPath::Scalar;
#if defined(__SSE2__)
    paths.list[paths.count++] = ParserPath::Sse2;
#if defined(TWITCH_HAVE_AVX2_PATH)
    if (cpuHasAvx2()) {
        paths.list[paths.count++] = ParserPath::Avx2;
    }
#endif
#endif
    return paths;
}

const Paths kPaths = findPaths();
// What parseIrcLine() runs: the widest path this processor has.
const ParserPath kBestPath = kPaths.list[kPaths.count - 1];

} // namespace

const char *describe(ParserPath path)
{
    switch (path) {
    case ParserPath::Scalar:
        return "scalar";
    case ParserPath::Sse2:
        return "sse2";
    case ParserPath::Avx2:
        return "avx2";
    }
    return "unknown";
}

std::span<const ParserPath> availableParserPaths()
{
    return {kPaths.list.data(), kPaths.count};
}

ParseError parseIrcLineOn(ParserPath path, std::string_view line, IrcMessage &m)
{
    switch (path) {
#if defined(__SSE2__)
    case ParserPath::Sse2:
        return parseWith(scanTagsSse2, line, m);
#if defined(TWITCH_HAVE_AVX2_PATH)
    case ParserPath::Avx2:
        if (kBestPath == ParserPath::Avx2) {
            return parseWith(scanTagsAvx2, line, m);
        }
        break;
#endif
#endif
    default:
        break;
    }
    return parseIrcLineScalar(line, m);
}

ParseError parseIrcLine(std::string_view line, IrcMessage &m)
{
#if defined(TWITCH_HAVE_AVX2_PATH)
    if (kBestPath == ParserPath::Avx2) {
        return parseWith(scanTagsAvx2, line, m);
    }
#endif
#if defined(__SSE2__)
    return parseWith(scanTagsSse2, line, m);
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
