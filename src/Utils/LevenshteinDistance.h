#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Edit distance between two texts: insertions, deletions and substitutions
// of UTF-16 code units, each costing 1, case-sensitive. A null text counts as
// an empty one.
class LevenshteinDistance {
public:
    static int Compute(QStringView s, QStringView t);
    static int Compute(const QString &s, const QString &t) { return Compute(QStringView(s), QStringView(t)); }
    // The last row of the table: entry j is the distance from s to the first
    // j code units of t (|t| + 1 entries).
    static std::vector<int> LastRow(QStringView s, QStringView t);

    // The distance when it is at most `limit`, otherwise limit + 1. Costs
    // O((2 * limit + 1) * |s|) at worst and stops as soon as every entry of a
    // row is over the limit, so far-apart texts are rejected early.
    static int ComputeBounded(QStringView s, QStringView t, int limit);
};
