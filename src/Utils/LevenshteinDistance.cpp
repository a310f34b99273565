#include "Utils/LevenshteinDistance.h"

#include <algorithm>
#include <vector>

int LevenshteinDistance::Compute(QStringView s, QStringView t)
{
    const qsizetype n = s.size();
    const qsizetype m = t.size();
    if (n == 0) return static_cast<int>(m);
    if (m == 0) return static_cast<int>(n);
    return LastRow(s, t)[static_cast<std::size_t>(m)];
}

std::vector<int> LevenshteinDistance::LastRow(QStringView s, QStringView t)
{
    const qsizetype n = s.size();
    const qsizetype m = t.size();
    // Two rows of the (n+1) x (m+1) table give the same values as the full
    // table; only the last row is kept.
    std::vector<int> prev(static_cast<std::size_t>(m) + 1);
    std::vector<int> cur(static_cast<std::size_t>(m) + 1);
    for (qsizetype j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = static_cast<int>(i);
        const QChar si = s[i - 1];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = si == t[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
        }
        std::swap(prev, cur);
    }
    return prev;
}

int LevenshteinDistance::ComputeBounded(QStringView s, QStringView t, int limit)
{
    if (limit < 0) return 0 == s.compare(t) ? 0 : limit + 1;
    const qsizetype n = s.size();
    const qsizetype m = t.size();
    const int over = limit + 1;
    const qsizetype diff = n > m ? n - m : m - n;
    if (diff > limit) return over;
    if (n == 0) return static_cast<int>(m);
    if (m == 0) return static_cast<int>(n);

    // Ukkonen's band: an entry (i, j) with |i - j| > limit is already over the
    // limit, so only the diagonal band of width 2 * limit + 1 is computed;
    // entries outside it count as `over`. Values are capped at `over`, which
    // keeps the result exact up to the limit.
    thread_local std::vector<int> prevBuf;
    thread_local std::vector<int> curBuf;
    prevBuf.assign(static_cast<std::size_t>(m) + 1, over);
    curBuf.assign(static_cast<std::size_t>(m) + 1, over);
    int *prev = prevBuf.data();
    int *cur = curBuf.data();
    for (qsizetype j = 0; j <= std::min<qsizetype>(m, limit); ++j) prev[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        const qsizetype lo = std::max<qsizetype>(1, i - limit);
        const qsizetype hi = std::min<qsizetype>(m, i + limit);
        // Left edge of the band: column 0 inside it holds i, outside it over.
        cur[lo - 1] = (lo == 1 && i <= limit) ? static_cast<int>(i) : over;
        int rowMin = cur[lo - 1];
        const QChar si = s[i - 1];
        for (qsizetype j = lo; j <= hi; ++j) {
            const int cost = si == t[j - 1] ? 0 : 1;
            int v = prev[j - 1] + cost;
            v = std::min(v, prev[j] + 1);
            v = std::min(v, cur[j - 1] + 1);
            v = std::min(v, over);
            cur[j] = v;
            rowMin = std::min(rowMin, v);
        }
        // The entry just right of the band is read by the next row as
        // prev[j]; it must count as over.
        if (hi < m) cur[hi + 1] = over;
        if (rowMin >= over) return over;
        std::swap(prev, cur);
    }
    return std::min(prev[m], over);
}
