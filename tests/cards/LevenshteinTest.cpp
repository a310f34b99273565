/*
 * Checks the edit distance in its full and its bounded form against a plain full-table reference.
 * Fixed pairs with known distances come first and test the reference as well; random pairs then
 * rely on it for the expected value. The bounded form must return the exact distance up to its
 * limit and limit + 1 for anything above.
 */
#include "QtPrint.h"
#include "Reference.h"
#include "Utils/LevenshteinDistance.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct DistanceCase {
    QString s;
    QString t;
    int expected;
};

class LevenshteinCases : public ::testing::TestWithParam<DistanceCase> {};

// The full form is run in both directions because the distance is symmetric. With limit 4, a pair
// at distance 5 must come back as 5, the value that stands for too far.
TEST_P(LevenshteinCases, MatchesDefinitionBothWays)
{
    const DistanceCase &c = GetParam();
    EXPECT_EQ(LevenshteinDistance::Compute(c.s, c.t), c.expected);
    EXPECT_EQ(LevenshteinDistance::Compute(c.t, c.s), c.expected);
    EXPECT_EQ(reference::fullTableDistance(c.s, c.t), c.expected);
    const int bounded = LevenshteinDistance::ComputeBounded(c.s, c.t, 4);
    EXPECT_EQ(bounded, std::min(c.expected, 5));
}

// Null and empty strings count as equal. Exchanging neighbours is not an edit of its own: the four
// swaps from abcdefgh to badcfehg cost 5 single edits, not 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevenshteinCases,
    ::testing::Values(DistanceCase{QString(), QString(), 0}, DistanceCase{QString(), QStringLiteral(""), 0},
                      DistanceCase{QString(), QStringLiteral("abc"), 3},
                      DistanceCase{QStringLiteral(""), QStringLiteral("festa"), 5},
                      DistanceCase{QStringLiteral("kitten"), QStringLiteral("sitting"), 3},
                      DistanceCase{QStringLiteral("Festa"), QStringLiteral("festa"), 1},
                      DistanceCase{QStringLiteral("FESTA"), QStringLiteral("festa"), 5},
                      DistanceCase{QStringLiteral("ação"), QStringLiteral("acao"), 2},
                      // One emoji is two UTF-16 code units.
                      DistanceCase{QStringLiteral("a\U0001F600b"), QStringLiteral("ab"), 2},
                      DistanceCase{QStringLiteral("abcdef"), QStringLiteral("abcdef"), 0},
                      DistanceCase{QStringLiteral("abcdefgh"), QStringLiteral("badcfehg"), 5},
                      DistanceCase{QStringLiteral("Eu nunca dancei."), QStringLiteral("Eu nunca cantei!"), 3}));

TEST(LevenshteinDistance, FastFormsEqualFullTableOnRandomPairs)
{
    std::mt19937 rng(7);
    const QString alphabet = QStringLiteral("abcAB ã");
    // Takes the engine by reference, so the texts and the edits below draw from one sequence.
    auto randomText = [&](int len) {
        QString s;
        for (int i = 0; i < len; ++i)
            s += alphabet[std::uniform_int_distribution<int>(0, static_cast<int>(alphabet.size()) - 1)(rng)];
        return s;
    };
    int withinLimit = 0;
    for (int n = 0; n < 3000; ++n) {
        const QString s = randomText(std::uniform_int_distribution<int>(0, 14)(rng));
        QString t = s;
        // Mostly near variants so the limit boundary is exercised.
        const int edits = std::uniform_int_distribution<int>(0, 7)(rng);
        // Edits can undo each other or put back the same letter, so their number is only an upper
        // bound and the true distance is computed afterwards.
        for (int e = 0; e < edits; ++e) {
            const int pos =
                t.isEmpty() ? 0 : std::uniform_int_distribution<int>(0, static_cast<int>(t.size()) - 1)(rng);
            const int op = std::uniform_int_distribution<int>(0, 2)(rng);
            // An empty text has nothing to remove or replace, so it gets an insertion at position
            // 0 whatever op says. The 6 here and below is the last index of the seven-character
            // alphabet.
            if (op == 0 || t.isEmpty())
                t.insert(pos, alphabet[std::uniform_int_distribution<int>(0, 6)(rng)]);
            else if (op == 1)
                t.remove(pos, 1);
            else
                t[pos] = alphabet[std::uniform_int_distribution<int>(0, 6)(rng)];
        }
        const int expected = reference::fullTableDistance(s, t);
        ASSERT_EQ(LevenshteinDistance::Compute(s, t), expected) << s.toStdString() << " / " << t.toStdString();
        // A pair at distance 6 must give 1, 2, 5 and 6 for these limits. Limit 0 amounts to a test
        // for equality.
        for (const int limit : {0, 1, 4, 6}) {
            ASSERT_EQ(LevenshteinDistance::ComputeBounded(s, t, limit), std::min(expected, limit + 1))
                << s.toStdString() << " / " << t.toStdString() << " limit " << limit;
        }
        if (expected <= 4) ++withinLimit;
    }
    // The sample must cover both sides of the limit to mean anything.
    EXPECT_GT(withinLimit, 500);
    // Of 3000 pairs, more than 500 must lie within four edits and more than 200 beyond.
    EXPECT_LT(withinLimit, 2800);
}

} // namespace
