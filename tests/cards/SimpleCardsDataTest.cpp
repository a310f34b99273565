/*
 * Checks turning card data into compact JSON and back. One sample with awkward characters goes
 * through toJson and fromJson and must come back equal, while hand-written JSON covers missing
 * members, extra members and malformed input. Reading gives an optional: data on success, or
 * nothing plus a message through the error pointer.
 */
#include "Data/SimpleCardsData.h"
#include "QtPrint.h"

#include <gtest/gtest.h>

namespace {

SimpleCardsData sample()
{
    SimpleCardsData d;
    d.cards.append({QStringLiteral("Eu nunca dancei na chuva."),
                    {QStringLiteral("dance"), QStringLiteral("rain")},
                    {QStringLiteral("verão")}});
    // Quotes, a backslash, a line break and a tab have to be escaped in JSON, so this text fails
    // the round trip if one of the escapes is lost.
    d.cards.append({QStringLiteral("Quem \"mais\" provável\\ de\nrir?\t"), {}, {}});
    d.cards.append({QString(), {}, {QStringLiteral("vazio")}});
    d.subCategories = {QStringLiteral("verão"), QStringLiteral("vazio")};
    return d;
}

TEST(SimpleCardsData, WritesEveryMemberInOrderWithoutIndentation)
{
    SimpleCardsData d;
    d.cards.append({QStringLiteral("Olá"), {QStringLiteral("a")}, {}});
    d.subCategories = {QStringLiteral("x")};
    EXPECT_EQ(d.toJson(), QByteArray("{\"cards\":[{\"text\":\"Olá\",\"gifCategories\":[\"a\"],\"subCategories\":[]}],"
                                     "\"subCategories\":[\"x\"]}"));
    EXPECT_EQ(SimpleCardsData{}.toJson(), QByteArray("{\"cards\":[],\"subCategories\":[]}"));
}

TEST(SimpleCardsData, RoundTripKeepsEverything)
{
    const SimpleCardsData d = sample();
    const QByteArray json = d.toJson();
    QString err;
    const auto back = SimpleCardsData::fromJson(json, &err);
    ASSERT_TRUE(back.has_value()) << err.toStdString();
    EXPECT_EQ(*back, d);
    // QString compares null and empty as equal, so the check above cannot tell them apart; this
    // one asks that the text comes back null.
    EXPECT_TRUE(back->cards[2].text.isNull());
    EXPECT_EQ(back->toJson(), json);
}

TEST(SimpleCardsData, AbsentMembersReadEmptyAndUnknownOnesAreIgnored)
{
    const auto d = SimpleCardsData::fromJson(
        R"({"extra":{"x":1},"cards":[{"text":"A","other":[1,2]},{"gifCategories":["g"]},{}],"version":3})");
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->cards.size(), 3);
    EXPECT_EQ(d->cards[0].text, QStringLiteral("A"));
    EXPECT_TRUE(d->cards[0].gifCategories.isEmpty());
    EXPECT_TRUE(d->cards[0].subCategories.isEmpty());
    EXPECT_TRUE(d->cards[1].text.isNull());
    EXPECT_EQ(d->cards[1].gifCategories, QStringList{QStringLiteral("g")});
    // An empty object still makes a card, with default members, which is why the size is 3.
    EXPECT_EQ(d->cards[2], SimpleCard{});
    EXPECT_TRUE(d->subCategories.isEmpty());

    const auto empty = SimpleCardsData::fromJson("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, SimpleCardsData{});
}

struct BadCase {
    const char *json;
    const char *errorPart;
};

class SimpleCardsDataBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(SimpleCardsDataBad, GivesNoDataAndSaysWhy)
{
    QString err;
    EXPECT_FALSE(SimpleCardsData::fromJson(GetParam().json, &err).has_value());
    // Matching only a part leaves the rest of the message free to change.
    EXPECT_TRUE(err.contains(QLatin1String(GetParam().errorPart))) << err.toStdString();
}

// A top-level array parses and then fails the object check, whereas a bare string is expected to
// fail in the parser itself.
INSTANTIATE_TEST_SUITE_P(Cases, SimpleCardsDataBad,
                         ::testing::Values(BadCase{"", "parse error"}, BadCase{"{\"cards\":[", "parse error"},
                                           BadCase{"[]", "not a JSON object"}, BadCase{"\"text\"", "parse error"},
                                           BadCase{"{\"cards\":{}}", "\"cards\" is not an array"},
                                           BadCase{"{\"cards\":[3]}", "card 0 is not a JSON object"},
                                           BadCase{"{\"cards\":[{\"text\":5}]}", "\"text\" is not a string"},
                                           BadCase{"{\"cards\":[{\"subCategories\":[1]}]}", "not a string"},
                                           BadCase{"{\"subCategories\":\"a\"}", "not an array"}));

} // namespace
