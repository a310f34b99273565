/*
 * Checks how card decks are loaded, put in order, dealt and remembered between sessions, running
 * the real GameFileLoader on a test device whose card files are written during the test. A typical
 * test writes a card file, loads the category, deals, and then reads back the deck, the used pile,
 * the remembered hashes or the stored text. The file has to exist and any stored memory has to be
 * set before the load, because the load reads both. Some tests build their own TestDevice on the
 * same folder to start from a clean history.
 */
#include "CardFiles.h"

#include "FileLoader/GameFileLoader.h"
#include "Language/LanguagesMng.h"

#include "TestDevice.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using engine::LogLevel;
using testing_support::TestDevice;

namespace {

QStringList repeat(const QString &key, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) {
        out.append(key);
    }
    return out;
}

// The merge exactly as the rule states it: one insertion at a time.
QStringList naiveMerge(QStringList order, const QString &key, int n, int k)
{
    if (order.isEmpty()) {
        return repeat(key, n);
    }
    for (int j = 0; j < n; ++j) {
        // Entry j aims at 1 + j * k in the list as it stands after the earlier insertions. Six A
        // and three B with k = 2 use positions 1, 3 and 5 and give A B A B A B A A A.
        qsizetype pos = 1 + static_cast<qsizetype>(j) * k;
        if (pos >= order.size()) {
            // Past the end the key goes just before the last entry, so the old last entry stays
            // last. With A A and four B the targets 1, 3, 5, 7 become 1, 2, 3, 4, which gives A B
            // B B B A. A one-entry list clamps to 0, so the key lands in front.
            pos = order.size() - 1;
        }
        order.insert(pos, key);
    }
    return order;
}

} // namespace

// Fixture with one loader on one device. The game name TG is both the card folder and the prefix
// of the stored memory, so category A reads TG/A_PRT.json and remembers under TG_A_hashes.
class DecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev->resources().prependPackagedRoot(folder.path());
        game.gameName = QStringLiteral("TG");
        game.recordName = QStringLiteral("TestGame");
    }

    GameFileLoader &loader() { return dev->service<GameFileLoader>(); }

    CategoryData category(const QString &key, int cards)
    {
        folder.writeCards(game.gameName, key, numberedTexts(key, cards));
        return makeCategory(key);
    }

    QString stored(const QString &key)
    {
        // Saving first makes the stored text current without running a frame, so a test about when
        // saving happens can't use this helper.
        loader().SaveAllCardHashes();
        return dev->store().getString(GameFileLoader::hashesKey(game.gameName, key));
    }

    // The folder is declared before the device because the device's initialiser calls
    // folder.path(), and members are built in order of declaration and destroyed in reverse.
    ResourceFolder folder;
    TestDevice dev{QStringLiteral("decks"), 77, folder.path() + QStringLiteral("/data")};
    GameData game;
};

// ---- Category order ------------------------------------------------------

TEST_F(DecksTest, WorkedOrdersBeforeThePerturbation)
{
    // With a swap chance of zero the perturbation changes nothing, so the exact order after
    // merging can be compared.
    loader().setSwapChance(0.0f);
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C");
    struct Case {
        const char *name;
        QList<std::pair<QString, int>> cats;
        QStringList expected;
    };
    // The second category is merged with k = 2 and the third with k = 3. In the three-category
    // case A and B first give A B A B A B A A A; C then goes in at 1, 4 and 7, counted in the list
    // as it grows.
    const Case cases[] = {
        {"A6 B3", {{A, 6}, {B, 3}}, {A, B, A, B, A, B, A, A, A}},
        {"A2 B4 surplus before the last A", {{A, 2}, {B, 4}}, {A, B, B, B, B, A}},
        {"third category every third place", {{A, 6}, {B, 3}, {C, 3}}, {A, C, B, A, C, B, A, C, B, A, A, A}},
        {"single category", {{A, 3}}, {A, A, A}},
        {"one card each", {{A, 1}, {B, 1}}, {B, A}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Decks still loaded from the previous case would make the loader skip A and B, since a
        // loaded category adds no entries.
        loader().ClearFilesData();
        QList<CategoryData> cats;
        for (const auto &[key, n] : c.cats) {
            cats.append(category(key, n));
        }
        EXPECT_EQ(loader().LoadCardCategories(game, cats), c.expected);
    }
}

TEST_F(DecksTest, MergeMatchesOneInsertionAtATime)
{
    // The ranges cover runs that fit between the old entries and runs that overflow them: with 3
    // old entries and k = 2, two new ones land unclamped, while the third and later ones are
    // clamped. The old list is never empty here.
    for (int oldLen = 1; oldLen <= 12; ++oldLen) {
        for (int n = 0; n <= 14; ++n) {
            for (int k = 2; k <= 5; ++k) {
                QStringList order;
                for (int i = 0; i < oldLen; ++i) {
                    order.append(QStringLiteral("o%1").arg(i));
                }
                const QStringList expected = naiveMerge(order, QStringLiteral("x"), n, k);
                GameFileLoader::mergeRun(order, QStringLiteral("x"), n, k);
                ASSERT_EQ(order, expected) << "old " << oldLen << " n " << n << " k " << k;
            }
        }
    }
}

TEST_F(DecksTest, AICategoryHasAHundredEntriesAndNoDeck)
{
    loader().setSwapChance(0.0f);
    // No card file is written for ai, and the flag makes the loader accept that: it adds a hundred
    // entries, opens no deck and logs no failed load.
    const CategoryData ai = makeCategory(QStringLiteral("ai"), true);
    const CategoryData b = category(QStringLiteral("B"), 5);
    const QStringList order = loader().LoadCardCategories(game, {ai, b});
    ASSERT_EQ(order.size(), 105);
    EXPECT_EQ(order.count(QStringLiteral("ai")), 100);
    // B is second, so k = 2 puts its five cards at 1, 3, 5, 7 and 9. Indexes 0 to 10 then hold six
    // ai and five B, and the remaining 94 of the 105 entries are ai.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(order[1 + 2 * i], QStringLiteral("B")) << i;
    }
    EXPECT_EQ(order.mid(0, 1), QStringList{QStringLiteral("ai")});
    EXPECT_EQ(order.mid(11), repeat(QStringLiteral("ai"), 94));
    EXPECT_FALSE(loader().isLoaded(QStringLiteral("ai")));
    EXPECT_TRUE(loader().isLoaded(QStringLiteral("B")));
    EXPECT_FALSE(dev->log().containsPrefix(LogLevel::Warning, QStringLiteral("faild to load file TG/ai")));
}

TEST_F(DecksTest, MissingFileIsLeftOutButStillCounted)
{
    loader().setSwapChance(0.0f);
    const CategoryData a = category(QStringLiteral("A"), 6);
    const CategoryData missing = makeCategory(QStringLiteral("missing"));
    const CategoryData c = category(QStringLiteral("C"), 3);
    const QStringList order = loader().LoadCardCategories(game, {a, missing, c});
    const QString A = QStringLiteral("A"), C = QStringLiteral("C");
    // The missing category adds no entries but still takes second place, so C is merged with k = 3
    // at 1, 4 and 7. With k = 2 the result would begin A C A C.
    EXPECT_EQ(order, (QStringList{A, C, A, A, C, A, A, C, A}));
    EXPECT_TRUE(dev->log().contains(LogLevel::Warning, QStringLiteral("faild to load file TG/missing_PRT")));
    // A failed load still leaves an entry with an empty deck, so the category counts as loaded and
    // later deals report no cards instead of an unknown category.
    EXPECT_TRUE(loader().isLoaded(QStringLiteral("missing")));
    EXPECT_TRUE(loader().loadedCards(QStringLiteral("missing")).isEmpty());

    // An unreadable file is the same as a missing one.
    folder.write(QStringLiteral("TG/broken_PRT.json"), "{\"cards\": [");
    EXPECT_TRUE(loader().LoadCardCategories(game, makeCategory(QStringLiteral("broken"))).isEmpty());
    EXPECT_TRUE(dev->log().contains(LogLevel::Warning, QStringLiteral("faild to load file TG/broken_PRT")));
}

TEST_F(DecksTest, ReloadingALoadedCategoryAddsNothing)
{
    const CategoryData a = category(QStringLiteral("A"), 8);
    ASSERT_EQ(loader().LoadCardCategories(game, a).size(), 8);
    loader().GetRandomCard(game, QStringLiteral("A"));
    const auto deck = loader().loadedCards(QStringLiteral("A"));
    const auto used = loader().usedCards(QStringLiteral("A"));
    EXPECT_TRUE(loader().LoadCardCategories(game, a).isEmpty());
    EXPECT_TRUE(loader().LoadCardCategories(game, {a, a}).isEmpty());
    EXPECT_EQ(loader().loadedCards(QStringLiteral("A")), deck);
    EXPECT_EQ(loader().usedCards(QStringLiteral("A")), used);

    // A new game starts from fresh decks.
    loader().ClearFilesData();
    // Clearing drops the deck and the used pile but keeps the hash from the deal above, so a card
    // seen in the last game is still held back in the next.
    EXPECT_FALSE(loader().isLoaded(QStringLiteral("A")));
    EXPECT_EQ(loader().questionHashes(QStringLiteral("A")).size(), 1) << "the memory outlives the decks";
    EXPECT_EQ(loader().LoadCardCategories(game, a).size(), 8);
}

TEST_F(DecksTest, PerturbationOnlySwapsForwardWithinTheAllowedDistance)
{
    int swaps = 0, visits = 0, farSwaps = 0;
    for (int k : {1, 2, 3, 4, 6, 9}) {
        // The reach is one place up to k = 3 and k - 2 after that, so 4, 6 and 9 allow 2, 4 and 7
        // places.
        const int maxD = k <= 3 ? 1 : k - 2;
        for (std::uint64_t seed = 1; seed <= 60; ++seed) {
            dev->random().seed(seed * 7919 + static_cast<std::uint64_t>(k));
            QStringList input;
            for (int i = 0; i < 40; ++i) {
                input.append(QString::number(i));
            }
            QStringList out = input;
            loader().perturbOrder(out, k);

            QStringList sortedIn = input, sortedOut = out;
            std::sort(sortedIn.begin(), sortedIn.end());
            std::sort(sortedOut.begin(), sortedOut.end());
            ASSERT_EQ(sortedOut, sortedIn) << "same entries, k " << k;

            // Replay: after position i is visited it never changes again, so
            // its final entry must sit at i or at most maxD places after it.
            QStringList cur = input;
            // Entries are distinct, so a difference at i proves a swap there and indexOf finds its
            // partner. For 0 1 2 turned into 1 2 0, i = 0 swaps with 1 and gives 1 0 2, then i = 1
            // swaps with 2: two swaps of distance 1.
            for (qsizetype i = 0; i < cur.size(); ++i) {
                ++visits;
                if (cur[i] == out[i]) {
                    continue;
                }
                const qsizetype j = cur.indexOf(out[i], i + 1);
                ASSERT_GT(j, i);
                ASSERT_LE(j - i, maxD) << "k " << k << " seed " << seed << " at " << i;
                cur.swapItemsAt(i, j);
                ++swaps;
                farSwaps += j - i > 1 ? 1 : 0;
            }
            ASSERT_EQ(cur, out);
        }
    }
    // About 30% of the visits swap (a little less near the ends).
    EXPECT_GT(swaps, visits * 22 / 100);
    // There are 6 * 60 * 40 = 14400 visits, so the accepted band is 3169 to 5183 swaps, with 30%
    // at 4320. The last position has no partner ahead of it, which pulls the rate down a little.
    EXPECT_LT(swaps, visits * 36 / 100);
    EXPECT_GT(farSwaps, 0) << "with k > 4 distances beyond 1 occur";
}

TEST_F(DecksTest, ShuffleIsAPermutationThatVaries)
{
    std::vector<SimpleCardInGameData> cards;
    for (const QString &t : numberedTexts(QStringLiteral("s"), 30)) {
        cards.push_back(SimpleCardInGameData{t, {}, {}, {}, false});
    }
    QSet<QString> firsts;
    for (int round = 0; round < 20; ++round) {
        std::vector<SimpleCardInGameData> copy = cards;
        loader().shuffle(copy);
        ASSERT_EQ(copy.size(), cards.size());
        QSet<QString> seen;
        for (const auto &c : copy) {
            seen.insert(c.text);
        }
        EXPECT_EQ(seen.size(), 30);
        firsts.insert(copy.front().text);
    }
    // A fair shuffle of 30 cards shows about 15 different first cards in 20 rounds, so more than 5
    // is a loose bound that a stuck shuffle fails.
    EXPECT_GT(firsts.size(), 5);
}

// ---- Dealing and the memory ---------------------------------------------

TEST_F(DecksTest, DealtCardCarriesItsCategory)
{
    CategoryData a = category(QStringLiteral("A"), 3);
    // The fourth value is alpha. The dealt card carries the colour as #rrggbb, so 0x10 leaves no
    // trace in the expected text.
    a.color = QColor(0x12, 0x34, 0x56, 0x10);
    loader().LoadCardCategories(game, a);
    const SimpleCardInGameData card = loader().GetRandomCard(game, QStringLiteral("A"));
    EXPECT_TRUE(numberedTexts(QStringLiteral("A"), 3).contains(card.text));
    EXPECT_EQ(card.categoryName, QStringLiteral("A"));
    EXPECT_EQ(card.category, QStringLiteral("A_NAME"));
    EXPECT_EQ(card.categoryColor, QStringLiteral("#123456"));
    EXPECT_FALSE(card.isAIQuestion);
}

TEST_F(DecksTest, UnknownCategoryLogsAndGivesTheEmptyCard)
{
    const SimpleCardInGameData card = loader().GetRandomCard(game, QStringLiteral("nowhere"));
    EXPECT_EQ(card, SimpleCardInGameData{});
    // Comparing QStrings treats null and empty as equal, so the comparison above can't show that
    // the text is null.
    EXPECT_TRUE(card.text.isNull());
    EXPECT_TRUE(dev->log().contains(LogLevel::Error, QStringLiteral("Category nowhere not found")));
}

TEST_F(DecksTest, CategoryWithoutCardsGivesTheEmptyCardAndKeepsItsMemory)
{
    // Memory is put in the store before the load. One category has no file and the other a file
    // without cards; neither may be handled like an exhausted deck, which restarts the memory and
    // would lose these numbers.
    dev->store().setString(GameFileLoader::hashesKey(game.gameName, QStringLiteral("missing")), QStringLiteral("5,6,"));
    dev->store().setString(GameFileLoader::hashesKey(game.gameName, QStringLiteral("none")), QStringLiteral("7,"));
    folder.writeCards(game.gameName, QStringLiteral("none"), {});
    loader().LoadCardCategories(game, {makeCategory(QStringLiteral("missing")), makeCategory(QStringLiteral("none"))});
    for (const QString &key : {QStringLiteral("missing"), QStringLiteral("none")}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(loader().GetRandomCard(game, key), SimpleCardInGameData{}) << key.toStdString();
        }
        EXPECT_TRUE(dev->log().contains(LogLevel::Warning, QStringLiteral("Category %1 has no cards").arg(key)));
    }
    EXPECT_EQ(stored(QStringLiteral("missing")), QStringLiteral("5,6,"));
    EXPECT_EQ(stored(QStringLiteral("none")), QStringLiteral("7,"));
}

TEST_F(DecksTest, FullPassThenReshuffleRestartsTheMemory)
{
    const int n = 7;
    loader().LoadCardCategories(game, category(QStringLiteral("A"), n));
    QStringList dealt;
    for (int i = 0; i < n; ++i) {
        dealt.append(loader().GetRandomCard(game, QStringLiteral("A")).text);
    }
    QStringList all = numberedTexts(QStringLiteral("A"), n);
    QStringList sorted = dealt;
    std::sort(sorted.begin(), sorted.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sorted, all) << "every card once before any repeats";
    EXPECT_EQ(stored(QStringLiteral("A")).count(QLatin1Char(',')), n);
    EXPECT_TRUE(loader().loadedCards(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(loader().usedCards(QStringLiteral("A")).size(), n);

    // The deck is empty here, so this deal takes the used pile back, shuffles and forgets the
    // seven hashes. What remains is one remembered card, one used and six in the deck.
    const SimpleCardInGameData next = loader().GetRandomCard(game, QStringLiteral("A"));
    EXPECT_TRUE(all.contains(next.text));
    EXPECT_EQ(stored(QStringLiteral("A")),
              QString::number(GameFileLoader::GatCardTextHash(next.text)) + QLatin1Char(','));
    EXPECT_EQ(loader().questionHashes(QStringLiteral("A")), QList<qint64>{GameFileLoader::GatCardTextHash(next.text)});
    EXPECT_EQ(loader().loadedCards(QStringLiteral("A")).size(), n - 1);
    EXPECT_EQ(loader().usedCards(QStringLiteral("A")).size(), 1);
}

TEST_F(DecksTest, RememberedCardIsNotDealtBeforeTheDeckRunsOut)
{
    const int n = 5;
    const QStringList texts = numberedTexts(QStringLiteral("A"), n);
    folder.writeCards(game.gameName, QStringLiteral("A"), texts);
    for (int target = 0; target < n; ++target) {
        SCOPED_TRACE(target);
        TestDevice d(QStringLiteral("remembered"), 100 + static_cast<std::uint64_t>(target));
        d->resources().prependPackagedRoot(folder.path());
        const QString remembered = texts[target];
        d->store().setString(QStringLiteral("TG_A_hashes"),
                             QString::number(GameFileLoader::GatCardTextHash(remembered)) + QLatin1Char(','));
        GameFileLoader &l = d->service<GameFileLoader>();
        l.LoadCardCategories(game, makeCategory(QStringLiteral("A")));

        QSet<QString> dealt;
        for (int i = 0; i < n - 1; ++i) {
            const QString t = l.GetRandomCard(game, QStringLiteral("A")).text;
            EXPECT_NE(t, remembered);
            dealt.insert(t);
        }
        EXPECT_EQ(dealt.size(), n - 1);
        // Either skipped onto the used pile or still the last card of the deck.
        const QList<SimpleCardInGameData> used = l.usedCards(QStringLiteral("A"));
        const QList<SimpleCardInGameData> deck = l.loadedCards(QStringLiteral("A"));
        const bool onUsed = std::any_of(used.begin(), used.end(), [&](const auto &c) { return c.text == remembered; });
        // Four of five cards were dealt. If the remembered one came up along the way it was passed
        // over onto the used pile, so the deck is empty and the pile holds 5; if not, it is the
        // single card left.
        EXPECT_TRUE(onUsed ? deck.isEmpty() && used.size() == n : deck.size() == 1 && deck.front().text == remembered);

        // Exhausted: after the reshuffle it comes back within one pass.
        bool cameBack = false;
        // The first of these deals finds no new card and reshuffles, so the five deals make one
        // whole pass. The call stands to the left of || so that it runs even once cameBack is
        // true.
        for (int i = 0; i < n; ++i) {
            cameBack = l.GetRandomCard(game, QStringLiteral("A")).text == remembered || cameBack;
        }
        EXPECT_TRUE(cameBack);
    }
}

TEST_F(DecksTest, PeekGivesTheNextDealWithoutTakingOrRememberingIt)
{
    const int n = 5;
    const QStringList texts = numberedTexts(QStringLiteral("A"), n);
    folder.writeCards(game.gameName, QStringLiteral("A"), texts);
    struct Case {
        const char *label;
        int remembered; // index of a card in the stored memory, or -1
    };
    for (const Case c : {Case{"fresh memory", -1}, Case{"first card remembered", 0}, Case{"last card remembered", 4}}) {
        SCOPED_TRACE(c.label);
        TestDevice d(QStringLiteral("peek"), 300 + static_cast<std::uint64_t>(c.remembered + 1));
        d->resources().prependPackagedRoot(folder.path());
        if (c.remembered >= 0) {
            d->store().setString(QStringLiteral("TG_A_hashes"),
                                 QString::number(GameFileLoader::GatCardTextHash(texts[c.remembered])) +
                                     QLatin1Char(','));
        }
        GameFileLoader &l = d->service<GameFileLoader>();
        EXPECT_FALSE(l.PeekRandomCard(QStringLiteral("A")).has_value()) << "not loaded";
        l.LoadCardCategories(game, makeCategory(QStringLiteral("A")));
        // Two passes, so the reshuffle between them is crossed.
        int peeked = 0;
        for (int i = 0; i < 2 * n; ++i) {
            SCOPED_TRACE(i);
            const auto deck = l.loadedCards(QStringLiteral("A"));
            const auto used = l.usedCards(QStringLiteral("A"));
            const auto memory = l.questionHashes(QStringLiteral("A"));
            const auto peek = l.PeekRandomCard(QStringLiteral("A"));
            EXPECT_EQ(l.PeekRandomCard(QStringLiteral("A")), peek) << "a second look gives the same";
            EXPECT_EQ(l.loadedCards(QStringLiteral("A")), deck);
            EXPECT_EQ(l.usedCards(QStringLiteral("A")), used);
            EXPECT_EQ(l.questionHashes(QStringLiteral("A")), memory);
            // Unknown only when no card left in the deck is new: the deal
            // reshuffles first.
            const bool newCardLeft = std::any_of(deck.begin(), deck.end(), [&](const SimpleCardInGameData &card) {
                return !memory.contains(GameFileLoader::GatCardTextHash(card.text));
            });
            EXPECT_EQ(peek.has_value(), newCardLeft);
            const SimpleCardInGameData dealt = l.GetRandomCard(game, QStringLiteral("A"));
            if (peek) {
                ++peeked;
                EXPECT_EQ(*peek, dealt);
                EXPECT_FALSE(memory.contains(GameFileLoader::GatCardTextHash(peek->text)));
            }
            // The card dealt is remembered once, when dealt.
            EXPECT_EQ(l.questionHashes(QStringLiteral("A")).count(GameFileLoader::GatCardTextHash(dealt.text)), 1);
        }
        // All but the first deal after each reshuffle were known ahead.
        EXPECT_GE(peeked, 2 * n - 2);
    }
}

TEST_F(DecksTest, StoredMemoryTextAndRoundTrip)
{
    loader().LoadCardCategories(game, category(QStringLiteral("A"), 3));
    QList<qint64> hashes;
    for (int i = 0; i < 3; ++i) {
        hashes.append(GameFileLoader::GatCardTextHash(loader().GetRandomCard(game, QStringLiteral("A")).text));
    }
    const QString expected = QStringLiteral("%1,%2,%3,").arg(hashes[0]).arg(hashes[1]).arg(hashes[2]);
    EXPECT_EQ(stored(QStringLiteral("A")), expected);

    // A normal quit without another frame keeps it.
    dev.restart();
    EXPECT_EQ(dev->store().getString(QStringLiteral("TG_A_hashes")), expected);
    dev->resources().prependPackagedRoot(folder.path());
    loader().LoadCardCategories(game, makeCategory(QStringLiteral("A")));
    EXPECT_EQ(loader().questionHashes(QStringLiteral("A")), hashes);
    // Clearing keeps the memory, so the next load reads from the store the same three hashes it
    // already holds and must add none of them again.
    loader().ClearFilesData();
    loader().LoadCardCategories(game, makeCategory(QStringLiteral("A")));
    EXPECT_EQ(loader().questionHashes(QStringLiteral("A")), hashes) << "no duplicates on a second load";
    EXPECT_EQ(stored(QStringLiteral("A")), expected);
}

TEST_F(DecksTest, MemoryReachesTheStoreAtTheEndOfTheFrame)
{
    loader().LoadCardCategories(game, category(QStringLiteral("A"), 4));
    const QString key = GameFileLoader::hashesKey(game.gameName, QStringLiteral("A"));
    const QString text = loader().GetRandomCard(game, QStringLiteral("A")).text;
    // The store is read directly after this frame, since stored() would save by itself and hide
    // whether the frame did.
    dev->step();
    EXPECT_EQ(dev->store().getString(key), QString::number(GameFileLoader::GatCardTextHash(text)) + QLatin1Char(','));
}

// The hash is the first eight bytes of the MD5 digest read as a little-endian signed number. The
// digest of the letter a starts 0c c1 75 b9 c0 f1 b6 a8, which reads as 0xa8b6f1c0b975c10c; its
// top bit is set, so the value is negative, -6289574019528802036. Stored memories hold these
// numbers, so another byte order or text encoding would make saved histories stop matching.
TEST(CardHash, FirstEightBytesOfMd5LittleEndian)
{
    struct Case {
        QString text;
        qint64 hash;
    };
    // Reference values from an independent MD5.
    const Case cases[] = {
        {QStringLiteral(""), 338333539836370388LL},
        {QStringLiteral("a"), -6289574019528802036LL},
        {QStringLiteral("abc"), -5742139842178842224LL},
        {QStringLiteral("Eu nunca menti."), 9136625471922730672LL},
        {QStringLiteral("Quem é mais provável de dormir no cinema?"), -2870395091556375464LL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GameFileLoader::GatCardTextHash(c.text), c.hash) << c.text.toStdString();
    }
    EXPECT_EQ(GameFileLoader::hashesToText({-5, 0, 7}), QStringLiteral("-5,0,7,"));
    EXPECT_EQ(GameFileLoader::hashesToText({}), QString());
    EXPECT_EQ(GameFileLoader::hashesKey(QStringLiteral("NHIE"), QStringLiteral("love")),
              QStringLiteral("NHIE_love_hashes"));
}

TEST_F(DecksTest, MalformedStoredMemoryIsSkippedPieceByPiece)
{
    struct Case {
        const char *value;
        QList<qint64> hashes;
        bool warns;
    };
    // Pieces are split at commas, trimmed and read as decimal 64-bit integers. Blank pieces and
    // repeats are dropped without a warning, so 4,4,,5 gives 4 and 5. A piece that isn't such a
    // number is dropped with one and the rest is kept: the 20-digit number is out of range and
    // leaves 8. Semicolons don't split, so 1;2;3 is a single bad piece.
    const Case cases[] = {
        {"1,2,3,", {1, 2, 3}, false},
        {"-9223372036854775808,9223372036854775807,",
         {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()},
         false},
        {"4,4,,5", {4, 5}, false},
        {" 6 , 7,", {6, 7}, false},
        {"abc", {}, true},
        {"1,x,2,", {1, 2}, true},
        {"1;2;3", {}, true},
        {"99999999999999999999,8,", {8}, true},
        {"1.5,0x10,9,", {9}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        TestDevice d(QStringLiteral("malformed"));
        d->resources().prependPackagedRoot(folder.path());
        folder.writeCards(game.gameName, QStringLiteral("A"), numberedTexts(QStringLiteral("A"), 3));
        d->store().setString(QStringLiteral("TG_A_hashes"), QString::fromLatin1(c.value));
        GameFileLoader &l = d->service<GameFileLoader>();
        EXPECT_EQ(l.LoadCardCategories(game, makeCategory(QStringLiteral("A"))).size(), 3);
        EXPECT_EQ(l.questionHashes(QStringLiteral("A")), c.hashes);
        EXPECT_EQ(d->log().containsPrefix(LogLevel::Warning, QStringLiteral("Stored memory TG_A_hashes")), c.warns);
        // The game goes on, and the next save writes the proper form.
        const QString text = l.GetRandomCard(game, QStringLiteral("A")).text;
        EXPECT_FALSE(text.isEmpty());
        // For the value 1,x,2, the next save writes 1,2, and then the new card's hash with a
        // comma, so the bad piece is gone from the store.
        QList<qint64> after = c.hashes;
        after.append(GameFileLoader::GatCardTextHash(text));
        l.SaveAllCardHashes();
        EXPECT_EQ(d->store().getString(QStringLiteral("TG_A_hashes")), GameFileLoader::hashesToText(after));
    }
}

TEST_F(DecksTest, SameCategoryKeyInTwoGamesJoinsTheMemory)
{
    GameData other = game;
    other.gameName = QStringLiteral("OG");
    folder.writeCards(other.gameName, QStringLiteral("A"), numberedTexts(QStringLiteral("OA"), 3));
    folder.writeCards(game.gameName, QStringLiteral("A"), numberedTexts(QStringLiteral("A"), 3));
    // The loader holds memory by category key alone, while the store keys it by game and category.
    // Loading A of TG gives 1 and 2; loading A of OG then offers 2 and 3, of which just 3 is new.
    dev->store().setString(QStringLiteral("TG_A_hashes"), QStringLiteral("1,2,"));
    dev->store().setString(QStringLiteral("OG_A_hashes"), QStringLiteral("2,3,"));
    loader().LoadCardCategories(game, makeCategory(QStringLiteral("A")));
    loader().ClearFilesData();
    loader().LoadCardCategories(other, makeCategory(QStringLiteral("A")));
    EXPECT_EQ(loader().questionHashes(QStringLiteral("A")), (QList<qint64>{1, 2, 3}));
    const QString text = loader().GetRandomCard(other, QStringLiteral("A")).text;
    // Saving goes to the game whose A is loaded now, so TG keeps 1,2, and the joined list with the
    // new hash ends up under OG.
    EXPECT_EQ(stored(QStringLiteral("A")), QStringLiteral("1,2,"));
    loader().SaveAllCardHashes();
    EXPECT_EQ(dev->store().getString(QStringLiteral("OG_A_hashes")),
              QStringLiteral("1,2,3,%1,").arg(GameFileLoader::GatCardTextHash(text)));
}

TEST_F(DecksTest, DebugHashesWritesOneBlockPerCategory)
{
    dev->store().setString(QStringLiteral("TG_B_hashes"), QStringLiteral("-3,4,"));
    folder.writeCards(game.gameName, QStringLiteral("B"), {QStringLiteral("b")});
    loader().LoadCardCategories(game, {makeCategory(QStringLiteral("B")), makeCategory(QStringLiteral("E"))});
    loader().DebugHashes();
    EXPECT_TRUE(dev->log().contains(LogLevel::Info, QStringLiteral("Category B has 2 hashes:-3, 4, \n\n")));
    EXPECT_FALSE(dev->log().containsPrefix(LogLevel::Info, QStringLiteral("Category E"))) << "no memory, no block";
}

TEST_F(DecksTest, CardFilesOfTheCurrentLanguage)
{
    folder.writeCards(game.gameName, QStringLiteral("L"), {QStringLiteral("pt")}, QStringLiteral("PRT"));
    folder.writeCards(game.gameName, QStringLiteral("L"), {QStringLiteral("en")}, QStringLiteral("ENG"));
    const CategoryData l = makeCategory(QStringLiteral("L"));
    struct Case {
        const char *setting;  // stored "LANGUAGE", or null for none
        const char *provided; // provider's answer, or null for no provider
        const char *text;
    };
    // The provider's answer comes first, then the stored LANGUAGE, then PRT. In the third case the
    // two disagree and the provider wins.
    const Case cases[] = {
        {nullptr, nullptr, "pt"},
        {"ENG", nullptr, "en"},
        {"ENG", "PRT", "pt"},
        {nullptr, "ENG", "en"},
    };
    for (const Case &c : cases) {
        loader().ClearFilesData();
        if (c.setting) {
            dev->store().setString(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.setting));
        } else {
            // The store is shared by the cases, so the ENG of an earlier case has to be removed.
            dev->store().deleteKey(QStringLiteral("LANGUAGE"));
        }
        if (c.provided) {
            const QString code = QString::fromLatin1(c.provided);
            loader().setLanguageProvider([code] { return code; });
        } else {
            loader().setLanguageProvider({});
        }
        loader().LoadCardCategories(game, l);
        EXPECT_EQ(loader().loadedCards(QStringLiteral("L")).value(0).text, QString::fromLatin1(c.text));
    }
}

TEST_F(DecksTest, CardFilesFollowTheLanguageManager)
{
    folder.writeCards(game.gameName, QStringLiteral("L"), {QStringLiteral("pt")}, QStringLiteral("PRT"));
    folder.writeCards(game.gameName, QStringLiteral("L"), {QStringLiteral("en")}, QStringLiteral("ENG"));
    LanguagesMng &languages = dev->service<LanguagesMng>();
    ASSERT_TRUE(languages.LoadLanguage(QStringLiteral("ENG")));
    // The stored setting says PRT while the manager has loaded ENG. No provider is set here, so
    // English cards show that the loader takes its language from the manager.
    dev->store().setString(QStringLiteral("LANGUAGE"), QStringLiteral("PRT"));
    loader().LoadCardCategories(game, makeCategory(QStringLiteral("L")));
    EXPECT_EQ(loader().loadedCards(QStringLiteral("L")).value(0).text, QStringLiteral("en"));
}
