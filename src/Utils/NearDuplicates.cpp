#include "NearDuplicates.h"

#include "LevenshteinDistance.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

// Segment i of an even split of a text of length len into `parts` pieces:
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
    if (i < shorter)
        return {i * base, base};
    return {shorter * base + (i - shorter) * (base + 1), base + 1};
}

// Key of (text length, segment number, segment content). Collisions only add
// candidates, which the distance check then rejects.
std::uint64_t segmentKey(qsizetype len, int i, QStringView seg)
{
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ULL;
    };
    mix(static_cast<std::uint64_t>(len) + 0x9E37ULL);
    mix(static_cast<std::uint64_t>(i) + 0x7F4AULL);
    for (const QChar c : seg)
        mix(c.unicode());
    return h ^ (h >> 29);
}

} // namespace

QStringList NearDuplicates::Report(const QStringList &texts, int maxDistance)
{
    QStringList report;
    if (texts.isEmpty())
        return report;
    const int k = std::max(0, maxDistance);
    const int parts = k + 1;

    std::vector<QStringView> seen; // distinct texts in first-seen order
    seen.reserve(static_cast<std::size_t>(texts.size()));
    QHash<QStringView, int> exact;
    exact.reserve(texts.size());
    std::unordered_map<std::uint64_t, std::vector<int>> index;
    index.reserve(static_cast<std::size_t>(texts.size()) * static_cast<std::size_t>(parts));
    std::vector<int> lengthCount;
    std::vector<std::uint32_t> stamp(static_cast<std::size_t>(texts.size()), 0);
    std::uint32_t round = 0;
    std::vector<int> candidates;
    std::vector<int> close;

    for (const QString &text : texts) {
        const QStringView t(text);
        if (exact.contains(t)) {
            report.append(QStringLiteral("Identical: ") + text);
            continue;
        }
        const qsizetype m = t.size();
        ++round;
        candidates.clear();
        const qsizetype lmin = std::max<qsizetype>(0, m - k);
        const qsizetype lmax = std::min<qsizetype>(m + k, static_cast<qsizetype>(lengthCount.size()) - 1);
        for (qsizetype len = lmin; len <= lmax; ++len) {
            if (lengthCount[static_cast<std::size_t>(len)] == 0)
                continue;
            const qsizetype delta = m - len; // |t| - |s|
            for (int i = 0; i < parts; ++i) {
                const Segment seg = segmentOf(len, parts, i);
                // If segment i is the first one an alignment leaves untouched,
                // the i segments before it hold at least i edits; it then
                // starts `shift` later in t, with |shift| edits before it and
                // |delta - shift| after it.
                for (qsizetype shift = -k; shift <= k; ++shift) {
                    const qsizetype after = std::abs(delta - shift);
                    if (after > k - i || std::abs(shift) + after > k)
                        continue;
                    const qsizetype pos = seg.start + shift;
                    if (pos < 0 || pos + seg.length > m)
                        continue;
                    const auto it = index.find(segmentKey(len, i, t.mid(pos, seg.length)));
                    if (it == index.end())
                        continue;
                    for (const int id : it->second) {
                        if (stamp[static_cast<std::size_t>(id)] != round) {
                            stamp[static_cast<std::size_t>(id)] = round;
                            candidates.push_back(id);
                        }
                    }
                }
            }
        }

        close.clear();
        for (const int id : candidates) {
            if (LevenshteinDistance::ComputeBounded(seen[static_cast<std::size_t>(id)], t, k) <= k)
                close.push_back(id);
        }
        std::sort(close.begin(), close.end());
        for (const int id : close) {
            report.append(QStringLiteral("Too Close? - ") + text + QStringLiteral(" // ")
                          + seen[static_cast<std::size_t>(id)].toString());
        }

        const int id = static_cast<int>(seen.size());
        seen.push_back(t);
        exact.insert(t, id);
        if (lengthCount.size() <= static_cast<std::size_t>(m))
            lengthCount.resize(static_cast<std::size_t>(m) + 1, 0);
        ++lengthCount[static_cast<std::size_t>(m)];
        for (int i = 0; i < parts; ++i) {
            const Segment seg = segmentOf(m, parts, i);
            index[segmentKey(m, i, t.mid(seg.start, seg.length))].push_back(id);
        }
    }
    return report;
}
