#include "Utils/NearDuplicates.h"

#include "Utils/LevenshteinDistance.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

// Segment i of an even split of a piece of length len into `parts` pieces:
// the first pieces are one shorter when len does not divide evenly.
struct Segment {
    qsizetype start;
    qsizetype length;
};

Segment segmentOf(qsizetype len, int parts, int i)
{
    const qsizetype base = len / parts;
    const qsizetype longer = len % parts; // the last `longer` pieces get one more
    const qsizetype shorter = parts - longer;
    if (i < shorter) return {i * base, base};
    return {shorter * base + (i - shorter) * (base + 1), base + 1};
}

// Polynomial hashes of every prefix, so any substring's hash costs O(1).
class SubstringHash {
public:
    explicit SubstringHash(QStringView text)
    {
        m_prefix.resize(static_cast<std::size_t>(text.size()) + 1);
        m_prefix[0] = 0;
        for (qsizetype i = 0; i < text.size(); ++i) m_prefix[i + 1] = m_prefix[i] * kBase + text[i].unicode() + 1;
        if (powers().size() <= static_cast<std::size_t>(text.size())) {
            std::vector<std::uint64_t> &p = powers();
            while (p.size() <= static_cast<std::size_t>(text.size())) p.push_back(p.back() * kBase);
        }
    }

    std::uint64_t of(qsizetype pos, qsizetype len) const
    {
        return m_prefix[pos + len] - m_prefix[pos] * powers()[static_cast<std::size_t>(len)];
    }

private:
    static constexpr std::uint64_t kBase = 0x100000001B3ULL;
    static std::vector<std::uint64_t> &powers()
    {
        thread_local std::vector<std::uint64_t> p{1};
        return p;
    }
    std::vector<std::uint64_t> m_prefix;
};

// Key of (text length, opening class, segment number, segment content).
// Collisions only add candidates, which the distance check then rejects.
std::uint64_t segmentKey(qsizetype len, int openingClass, int i, std::uint64_t contentHash)
{
    std::uint64_t h = contentHash ^ 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<std::uint64_t>(len) << 40) ^ (static_cast<std::uint64_t>(openingClass) << 32) ^
         (static_cast<std::uint64_t>(i) << 24);
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    return h;
}

// Counts of code units in 64 bins. Each edit changes the counts by at most
// two in total, so a pair whose counts differ by more than 2k in total is
// more than k edits apart: a cheap test before the distance itself.
constexpr int kBins = 64;
using Histogram = std::array<std::uint8_t, kBins>;

Histogram histogramOf(QStringView text)
{
    Histogram h{};
    for (const QChar c : text) {
        const unsigned bin = (static_cast<std::uint32_t>(c.unicode()) * 2654435761u) >> 26;
        if (h[bin] < 255) // saturating keeps the bound: it only shrinks differences
            ++h[bin];
    }
    return h;
}

int histogramDistance(const Histogram &a, const Histogram &b)
{
    int sum = 0;
    for (int i = 0; i < kBins; ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

// Card files share openings ("Eu nunca ", "Quem é mais provável de "): a
// segment inside one matches nearly every text of the same length. So a text
// that starts with a popular opening (a prefix ending at a word boundary
// that many texts share) is split into segments only after it; the
// pigeonhole holds for any k + 1 disjoint pieces. Class 0 is "no opening".
struct Openings {
    QStringList prefixes{QString()}; // by class
    std::vector<int> classOf;        // by text
};

Openings popularOpenings(const QStringList &texts, int parts)
{
    constexpr qsizetype kMaxOpening = 40;
    constexpr int kMaxClasses = 4;
    const qsizetype threshold = std::max<qsizetype>(16, texts.size() / 20);
    auto eachOpening = [&](QStringView t, auto &&fn) {
        const qsizetype limit = std::min(kMaxOpening, t.size() - 2 * parts);
        for (qsizetype p = 1; p <= limit; ++p) {
            if (t[p - 1] == QLatin1Char(' ')) fn(t.first(p));
        }
    };
    QHash<QStringView, int> counts;
    for (const QString &text : texts) eachOpening(QStringView(text), [&](QStringView p) { ++counts[p]; });
    // Each text votes for its longest frequent opening; the most voted become
    // the classes.
    QHash<QStringView, int> votes;
    for (const QString &text : texts) {
        QStringView best;
        eachOpening(QStringView(text), [&](QStringView p) {
            if (counts.value(p) >= threshold) best = p;
        });
        if (!best.isEmpty()) ++votes[best];
    }
    std::vector<std::pair<int, QStringView>> ranked;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        if (it.value() >= threshold) ranked.emplace_back(it.value(), it.key());
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    Openings out;
    for (std::size_t r = 0; r < ranked.size() && r < static_cast<std::size_t>(kMaxClasses); ++r)
        out.prefixes.append(ranked[r].second.toString());
    out.classOf.assign(static_cast<std::size_t>(texts.size()), 0);
    for (qsizetype n = 0; n < texts.size(); ++n) {
        qsizetype bestLength = 0;
        for (int c = 1; c < out.prefixes.size(); ++c) {
            const QString &p = out.prefixes[c];
            if (p.size() > bestLength && texts[n].startsWith(p) && texts[n].size() - p.size() >= 2 * parts) {
                bestLength = p.size();
                out.classOf[static_cast<std::size_t>(n)] = c;
            }
        }
    }
    return out;
}

// Least edits turning `prefix` into some prefix of `text`: a lower bound of
// the distance between text and any text that starts with `prefix`.
int prefixDistance(QStringView prefix, QStringView text, int limit)
{
    const qsizetype m = std::min<qsizetype>(text.size(), prefix.size() + limit);
    const std::vector<int> row = LevenshteinDistance::LastRow(prefix, text.left(m));
    return *std::min_element(row.begin(), row.end());
}

} // namespace

QStringList NearDuplicates::Report(const QStringList &texts, int maxDistance)
{
    QStringList report;
    Report(
        texts, [&](const QString &line) { report.append(line); }, maxDistance);
    return report;
}

void NearDuplicates::Report(const QStringList &texts, const std::function<void(const QString &)> &sink, int maxDistance)
{
    if (texts.isEmpty()) return;
    const int k = std::max(0, maxDistance);
    const int parts = k + 1;

    const Openings openings = popularOpenings(texts, parts);
    std::vector<QStringView> seen; // distinct texts in first-seen order
    seen.reserve(static_cast<std::size_t>(texts.size()));
    std::vector<Histogram> histograms;
    histograms.reserve(static_cast<std::size_t>(texts.size()));
    QHash<QStringView, int> exact;
    exact.reserve(texts.size());
    std::unordered_map<std::uint64_t, std::vector<int>> index;
    index.reserve(static_cast<std::size_t>(texts.size()) * static_cast<std::size_t>(parts));
    // Most probes find nothing; a small bit table of the keys present answers
    // those from cache instead of from the map's nodes.
    std::size_t filterBits = 1u << 16;
    while (filterBits < static_cast<std::size_t>(texts.size()) * static_cast<std::size_t>(parts) * 16u &&
           filterBits < (1u << 26))
        filterBits <<= 1;
    std::vector<std::uint64_t> filter(filterBits / 64, 0);
    const std::size_t filterMask = filterBits - 1;
    auto mayHold = [&](std::uint64_t key) {
        const std::size_t bit = static_cast<std::size_t>(key >> 7) & filterMask;
        return (filter[bit >> 6] >> (bit & 63)) & 1u;
    };
    // Opening classes present per text length, so queries try only those.
    std::vector<std::vector<int>> classesByLength;
    std::vector<std::uint32_t> stamp(static_cast<std::size_t>(texts.size()), 0);
    std::uint32_t round = 0;
    std::vector<int> candidates;
    std::vector<int> close;
    std::vector<char> classAllowed(static_cast<std::size_t>(openings.prefixes.size()), 0);

    for (qsizetype n = 0; n < texts.size(); ++n) {
        const QString &text = texts[n];
        const QStringView t(text);
        if (exact.contains(t)) {
            sink(QStringLiteral("Identical: ") + text);
            continue;
        }
        const qsizetype m = t.size();
        const SubstringHash hash(t);
        ++round;
        candidates.clear();
        classAllowed[0] = 1;
        for (qsizetype c = 1; c < openings.prefixes.size(); ++c)
            classAllowed[c] = prefixDistance(openings.prefixes[c], t, k) <= k ? 1 : 0;

        const qsizetype lmin = std::max<qsizetype>(0, m - k);
        const qsizetype lmax = std::min<qsizetype>(m + k, static_cast<qsizetype>(classesByLength.size()) - 1);
        for (qsizetype len = lmin; len <= lmax; ++len) {
            const qsizetype delta = m - len; // |t| - |s|
            for (const int cls : classesByLength[static_cast<std::size_t>(len)]) {
                if (!classAllowed[cls]) continue;
                const qsizetype skip = openings.prefixes[cls].size();
                for (int i = 0; i < parts; ++i) {
                    const Segment seg = segmentOf(len - skip, parts, i);
                    // If segment i is the first one an alignment leaves
                    // untouched, the i segments before it hold at least i
                    // edits; it then starts `shift` later in t, with |shift|
                    // edits before it and |delta - shift| after it.
                    for (qsizetype shift = -k; shift <= k; ++shift) {
                        const qsizetype after = std::abs(delta - shift);
                        if (after > k - i || std::abs(shift) + after > k) continue;
                        const qsizetype pos = skip + seg.start + shift;
                        if (pos < 0 || pos + seg.length > m) continue;
                        const std::uint64_t key = segmentKey(len, cls, i, hash.of(pos, seg.length));
                        if (!mayHold(key)) continue;
                        const auto it = index.find(key);
                        if (it == index.end()) continue;
                        for (const int id : it->second) {
                            if (stamp[static_cast<std::size_t>(id)] != round) {
                                stamp[static_cast<std::size_t>(id)] = round;
                                candidates.push_back(id);
                            }
                        }
                    }
                }
            }
        }

        close.clear();
        const Histogram th = histogramOf(t);
        for (const int id : candidates) {
            if (histogramDistance(histograms[static_cast<std::size_t>(id)], th) > 2 * k) continue;
            if (LevenshteinDistance::ComputeBounded(seen[static_cast<std::size_t>(id)], t, k) <= k) close.push_back(id);
        }
        std::sort(close.begin(), close.end());
        for (const int id : close) {
            sink(QStringLiteral("Too Close? - ") + text + QStringLiteral(" // ") +
                 seen[static_cast<std::size_t>(id)].toString());
        }

        const int id = static_cast<int>(seen.size());
        seen.push_back(t);
        histograms.push_back(th);
        exact.insert(t, id);
        const int cls = openings.classOf[static_cast<std::size_t>(n)];
        const qsizetype skip = openings.prefixes[cls].size();
        if (classesByLength.size() <= static_cast<std::size_t>(m))
            classesByLength.resize(static_cast<std::size_t>(m) + 1);
        std::vector<int> &inUse = classesByLength[static_cast<std::size_t>(m)];
        if (std::find(inUse.begin(), inUse.end(), cls) == inUse.end()) inUse.push_back(cls);
        for (int i = 0; i < parts; ++i) {
            const Segment seg = segmentOf(m - skip, parts, i);
            const std::uint64_t key = segmentKey(m, cls, i, hash.of(skip + seg.start, seg.length));
            index[key].push_back(id);
            const std::size_t bit = static_cast<std::size_t>(key >> 7) & filterMask;
            filter[bit >> 6] |= std::uint64_t(1) << (bit & 63);
        }
    }
}
