/*
 * Fills a whole edit-distance table for two strings, and walks a list of texts comparing each one
 * with the distinct texts before it. The report leans on the distance function for near matches,
 * while exact repeats are settled first by equality.
 */
#pragma once

// Plain definitions the fast code is checked against: the full
// (|s|+1) x (|t|+1) edit-distance table and the pair-by-pair duplicate report.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace reference {

inline int fullTableDistance(const QString &s, const QString &t)
{
    const qsizetype n = s.size();
    const qsizetype m = t.size();
    std::vector<std::vector<int>> d(static_cast<std::size_t>(n) + 1, std::vector<int>(static_cast<std::size_t>(m) + 1));
    for (qsizetype i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
        }
    }
    return d[n][m];
}

inline QStringList duplicateReport(const QStringList &texts)
{
    QStringList seen;
    QStringList report;
    for (const QString &text : texts) {
        if (seen.contains(text)) {
            report.append(QStringLiteral("Identical: ") + text);
            continue;
        }
        for (const QString &other : std::as_const(seen)) {
            // The limit is inclusive: texts four edits apart are still reported, so "um" and
            // "dois" count as too close.
            if (fullTableDistance(text, other) <= 4)
                report.append(QStringLiteral("Too Close? - ") + text + QStringLiteral(" // ") + other);
        }
        // An exact repeat never gets here, so later texts meet each distinct one once.
        seen.append(text);
    }
    return report;
}

} // namespace reference
