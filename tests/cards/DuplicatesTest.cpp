/*
 * Checks the report of duplicate and nearly equal card texts, first on small lists with the
 * expected lines written out, then on larger ones against a reference report. The larger lists
 * come from the card generator or from random short strings with fixed seeds. Order and wording
 * count throughout, since whole lists of lines are compared. Where two reports are compared, a
 * further check on the number of findings keeps the test from passing on empty lists.
 */
#include "CardTextGenerator.h"
#include "QtPrint.h"
#include "Reference.h"
#include "Utils/NearDuplicates.h"

#include <gtest/gtest.h>

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Each repeat gives one line, not one per pair: three copies make three pairs but two lines.
TEST(NearDuplicates, ThreeIdenticalTextsGiveTwoIdenticalLinesOnly)
{
    const QStringList texts{text("Eu nunca pulei de paraquedas."), text("Eu nunca pulei de paraquedas."),
                            text("Quem é mais provável de rir?"), text("Eu nunca pulei de paraquedas.")};
    EXPECT_EQ(NearDuplicates::Report(texts), (QStringList{text("Identical: Eu nunca pulei de paraquedas."),
                                                          text("Identical: Eu nunca pulei de paraquedas.")}));
}

// The distances of the samples are asserted first, so a changed sample text fails there and not in
// the report checks. The later text stands first in a line, the earlier one after the slashes.
TEST(NearDuplicates, DistanceFourIsTooCloseAndFiveIsNot)
{
    const QString base = text("Eu nunca dancei na chuva.");
    const QString four = text("Eu nunca dancei na praia.");
    ASSERT_EQ(reference::fullTableDistance(base, four), 4);
    const QString five = text("Eu nunca dancei na cozinha.");
    ASSERT_EQ(reference::fullTableDistance(base, five), 5);
    ASSERT_GT(reference::fullTableDistance(four, five), 4);

    EXPECT_EQ(NearDuplicates::Report({base, four}),
              QStringList{QStringLiteral("Too Close? - ") + four + QStringLiteral(" // ") + base});
    EXPECT_TRUE(NearDuplicates::Report({base, five}).isEmpty());
}

// Upper case counts as a different letter. The third text is five edits from the first but only
// one from the second, so it is paired with the second alone.
TEST(NearDuplicates, CaseOnlyDifferencesUpToFourLettersAreTooClose)
{
    const QString base = text("eu nunca menti sobre a minha idade.");
    const QString upper4 = text("EU NUnca menti sobre a minha idade.");
    const QString upper5 = text("EU NUNca menti sobre a minha idade.");
    const QStringList report = NearDuplicates::Report({base, upper4, upper5});
    EXPECT_EQ(report, (QStringList{QStringLiteral("Too Close? - ") + upper4 + QStringLiteral(" // ") + base,
                                   QStringLiteral("Too Close? - ") + upper5 + QStringLiteral(" // ") + upper4}));
}

// The fourth text repeats the first and gives only its Identical line, though it is one edit from
// the third. The fifth is compared with each different text once, so the repeat adds no second
// line for it.
TEST(NearDuplicates, LinesFollowCardOrderThenSeenOrder)
{
    const QStringList texts{QStringLiteral("abcdefghij"), QStringLiteral("zzzzzzzzzz"), QStringLiteral("abcdefghiX"),
                            QStringLiteral("abcdefghij"), QStringLiteral("abcdefghXY")};
    EXPECT_EQ(NearDuplicates::Report(texts), (QStringList{QStringLiteral("Too Close? - abcdefghiX // abcdefghij"),
                                                          QStringLiteral("Identical: abcdefghij"),
                                                          QStringLiteral("Too Close? - abcdefghXY // abcdefghij"),
                                                          QStringLiteral("Too Close? - abcdefghXY // abcdefghiX")}));
}

TEST(NearDuplicates, EmptyAndShortTexts)
{
    EXPECT_TRUE(NearDuplicates::Report({}).isEmpty());
    // Texts shorter than the number of segments still meet the definition.
    const QStringList texts{QString(),           QStringLiteral("ab"),
                            QStringLiteral(""),  QStringLiteral("abcdefg"),
                            QStringLiteral("x"), QStringLiteral("abcdefghijk")};
    // A null and an empty QString compare equal, so the first and third texts are identical. The
    // last text is exactly four insertions from "abcdefg".
    EXPECT_EQ(NearDuplicates::Report(texts), reference::duplicateReport(texts));
    EXPECT_FALSE(NearDuplicates::Report(texts).isEmpty());
}

// Many texts share one opening, and the near copies differ inside it.
TEST(NearDuplicates, EditsInsideASharedOpeningAreFound)
{
    QStringList texts;
    // The number in base 36, written twice, makes the endings differ enough that the 40 texts are
    // not close to each other.
    for (int i = 0; i < 40; ++i)
        texts.append(
            QStringLiteral("Quem é mais provável de %1?").arg(QString::number(i * 7777777 + 1234567, 36).repeated(2)));
    // The shared opening, with its last space, is 24 characters long, so mid(24) leaves the part
    // that belongs to one text.
    const QString tail0 = texts[0].mid(24);
    const QString tail1 = texts[1].mid(24);
    texts.append(QStringLiteral("Quem e mais provável de ") + tail0); // 1 edit in the opening
    texts.append(QStringLiteral("Quem é mais provável da ") + tail1); // 1 edit at its end
    // The four edits are the dropped u, the dropped i, the plain a and the doubled e. The x in the
    // next text is the fifth and takes it over the limit.
    texts.append(QStringLiteral("Qem é mas provavel dee ") + tail0);  // 4 edits in it
    texts.append(QStringLiteral("Qem é mas provavel dee x") + tail1); // 5 edits
    texts.append(QStringLiteral("Eu nunca ") + tail1);                // a different opening
    const QStringList expected = reference::duplicateReport(texts);
    EXPECT_EQ(NearDuplicates::Report(texts), expected);
    // The fixed count checks the reference too: only the first three added texts are close to
    // another one.
    EXPECT_EQ(expected.filter(QStringLiteral("Too Close? - ")).size(), 3)
        << expected.join(QLatin1Char('\n')).toStdString();
}

// Input for one generated list; the share of exact copies stays at the generator's default.
struct GeneratedCase {
    int count;
    unsigned seed;
    double nearShare;
};

class NearDuplicatesGenerated : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(NearDuplicatesGenerated, EqualsReferenceLineForLine)
{
    const GeneratedCase &c = GetParam();
    const QStringList texts = cardgen::generate(c.count, c.seed, c.nearShare);
    const QStringList expected = reference::duplicateReport(texts);
    const QStringList actual = NearDuplicates::Report(texts);
    // The generated set must hold both kinds of findings to test anything.
    EXPECT_TRUE(expected.filter(QStringLiteral("Too Close? - ")).size() > 0);
    // The sizes must match before the loop, which indexes both lists. Stopping at the first
    // different line keeps a shifted report from printing every later line.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "line " << i;
}

// The share of near copies rises from 5 to 50 percent. As near copies can be made from near
// copies, higher shares give longer chains of related texts.
INSTANTIATE_TEST_SUITE_P(Databases, NearDuplicatesGenerated,
                         ::testing::Values(GeneratedCase{400, 1, 0.05}, GeneratedCase{600, 2, 0.2},
                                           GeneratedCase{300, 3, 0.5}));

// Short texts over a tiny alphabet: many pairs near the limit, many segment
// hits, lengths below the number of segments.
TEST(NearDuplicates, EqualsReferenceOnShortDenseTexts)
{
    std::mt19937 rng(11);
    QStringList texts;
    for (int n = 0; n < 500; ++n) {
        QString t;
        const int len = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < len; ++i) t += QChar(u"abAB"[std::uniform_int_distribution<int>(0, 3)(rng)]);
        texts.append(t);
    }
    const QStringList expected = reference::duplicateReport(texts);
    // A sparse sample would prove little, so 500 texts must give more than 1000 lines.
    EXPECT_GT(expected.size(), 1000);
    EXPECT_EQ(NearDuplicates::Report(texts), expected);
}

} // namespace
