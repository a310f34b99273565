/*
 * Covers the plain values that the game passes around, then the session options that hold them.
 * The first tests work on values alone: colours become "#RRGGBB" text, a card record goes to JSON
 * and back, and categories are compared field by field. The options tests share a fixture that
 * gives every test its own device, and take GameOptionsData from it as a service. There
 * selectCategory() follows setCurrentGame() and works by key, while addSelectedCategory() takes a
 * whole category value and is also used with no game chosen.
 */
#include "CardFiles.h"

#include "Data/ColorText.h"
#include "Data/GameOptionsData.h"
#include "Data/SimpleCardInGameData.h"

#include "TestDevice.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testing_support::TestDevice;

// ---- Colour as text -------------------------------------------------------

struct ColorCase {
    // Channels are fractions where 1.0 stands for byte 255; values outside 0 to 1 are allowed as
    // input.
    double r, g, b;
    const char *text;
};

class ColorTextTest : public ::testing::TestWithParam<ColorCase> {};

// Runs once per ColorCase. In the first one 0.2 * 255 = 51, which is hex 33.
TEST_P(ColorTextTest, ChannelsRoundClampAndFormat)
{
    const ColorCase c = GetParam();
    EXPECT_EQ(colorToText(c.r, c.g, c.b), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorTextTest,
                         ::testing::Values(ColorCase{1.0, 0.0, 0.2, "#FF0033"}, ColorCase{0.0, 0.0, 0.0, "#000000"},
                                           ColorCase{1.0, 1.0, 1.0, "#FFFFFF"},
                                           // Out of range clamps.
                                           ColorCase{-0.5, 1.7, 2.0, "#00FFFF"},
                                           // Nearest, not truncated (254.7 -> FF, 0.26 -> 00).
                                           ColorCase{0.999, 0.001, 10.4 / 255.0, "#FF000A"},
                                           // Hex digits are upper case.
                                           ColorCase{171.0 / 255.0, 205.0 / 255.0, 239.0 / 255.0, "#ABCDEF"}));

TEST(ColorText, HalfwayGoesToEven)
{
    // Components whose product with 255 is exactly k + 0.5.
    struct Half {
        int k;
        int expected;
    };
    // An exact half goes to the even neighbour: 1.5 becomes 2, but 2.5 becomes 2 as well. Rounding
    // halves up would give 3 for k = 2, and truncating would give 1 for k = 1, so the table tells
    // the three rules apart.
    const Half cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {126, 126}, {127, 128}, {253, 254}};
    for (const Half h : cases) {
        const double c = (h.k + 0.5) / 255.0;
        // Dividing by 255 and multiplying back in doubles need not return the same number. A value
        // of k that misses the exact half would not test the tie rule, so it stops the test here.
        ASSERT_EQ(c * 255.0, h.k + 0.5) << "not an exact halfway case: " << h.k;
        EXPECT_EQ(colorChannelByte(c), h.expected) << h.k;
    }
}

TEST(ColorText, HalfwayThroughAQColorGoesToEvenToo)
{
    // QColor keeps 16 bits per channel, so k + 0.5 arrives a hair off the half
    // (2.5 / 255 once came out "#030000").
    struct Half {
        int k;
        const char *text;
    };
    const Half cases[] = {{2, "#020000"}, {3, "#040000"}, {126, "#7E0000"}, {127, "#800000"}, {253, "#FE0000"}};
    for (const Half h : cases) {
        // A byte step is 257 steps of the 16-bit scale, so 2.5 falls at 642.5 and has to be stored
        // as 642 or 643. Read back, that is about 2.498 or 2.502, and plain rounding of the latter
        // gives 3. The conversion therefore has to treat a value this close to the half as a tie.
        EXPECT_EQ(colorToText(QColor::fromRgbF(static_cast<float>((h.k + 0.5) / 255.0), 0.0f, 0.0f)),
                  QString::fromLatin1(h.text))
            << h.k;
    }
    // Colours of whole bytes are untouched by the half rule.
    for (int k = 0; k < 256; ++k) {
        // Both overloads must agree on every byte value. Red rises while green falls, and blue
        // takes k / 2 in whole numbers, so the channels differ and a swapped pair would show.
        EXPECT_EQ(colorToText(QColor(k, 255 - k, k / 2)), colorToText(k / 255.0, (255 - k) / 255.0, (k / 2) / 255.0))
            << k;
    }
}

TEST(ColorText, QColorFormDropsAlpha)
{
    // A fully transparent colour gives the same text as an opaque one; the channels are not
    // multiplied by alpha.
    EXPECT_EQ(colorToText(QColor::fromRgbF(1.0f, 0.0f, 0.2f, 1.0f)), QStringLiteral("#FF0033"));
    EXPECT_EQ(colorToText(QColor::fromRgbF(1.0f, 0.0f, 0.2f, 0.0f)), QStringLiteral("#FF0033"));
    // 18, 52 and 86 are hex 12, 34 and 56; the alpha of 120 leaves no trace.
    EXPECT_EQ(colorToText(QColor(18, 52, 86, 120)), QStringLiteral("#123456"));
    // A colour authored in another model is converted, not misread.
    EXPECT_EQ(colorToText(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
}

// ---- The card record ------------------------------------------------------

TEST(CardRecord, JsonHasFiveMembersInOrderWithoutWhitespace)
{
    SimpleCardInGameData card;
    card.text = QStringLiteral("Eu nunca disse \"nunca\"\n\\ á");
    card.categoryName = QStringLiteral("friends");
    card.category = QStringLiteral("NHIE_CAT_FRIENDS_NAME");
    card.categoryColor = QStringLiteral("#FF0033");
    card.isAIQuestion = true;
    // Compares bytes, so member order and spacing count. Writing through a QJsonObject would sort
    // the keys and put "category" first.
    EXPECT_EQ(card.toJson(),
              QByteArray("{\"text\":\"Eu nunca disse \\\"nunca\\\"\\n\\\\ \xc3\xa1\",\"categoryName\":\"friends\","
                         "\"category\":\"NHIE_CAT_FRIENDS_NAME\",\"categoryColor\":\"#FF0033\","
                         "\"isAIQuestion\":true}"));

    // Unset strings are still written, as "", so a default record has all five members.
    EXPECT_EQ(
        SimpleCardInGameData{}.toJson(),
        QByteArray(
            "{\"text\":\"\",\"categoryName\":\"\",\"category\":\"\",\"categoryColor\":\"\",\"isAIQuestion\":false}"));
}

TEST(CardRecord, RoundTripGivesAnEqualRecord)
{
    // Covers a tab and a control character, a character outside the 16-bit range, a slash, and a
    // null string.
    const QString texts[] = {QStringLiteral("Quem é mais provável de dormir no cinema?"),
                             QStringLiteral("tab\there \u0001 ctrl"), QStringLiteral("emoji \U0001F600 and / slash"),
                             QString()};
    for (const QString &t : texts) {
        for (const bool ai : {false, true}) {
            SimpleCardInGameData card{t, QStringLiteral("party"), QStringLiteral("MLT_CAT_PARTY_NAME"),
                                      QStringLiteral("#A21CAF"), ai};
            QString error;
            const auto back = SimpleCardInGameData::fromJson(card.toJson(), &error);
            ASSERT_TRUE(back.has_value()) << error.toStdString();
            EXPECT_EQ(*back, card);
            // QString treats null and empty as equal, so the last text passes even though it is
            // written as "".
            EXPECT_EQ(back->text, t);
        }
    }
    const auto empty = SimpleCardInGameData::fromJson(SimpleCardInGameData{}.toJson());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(*empty, SimpleCardInGameData{});
}

TEST(CardRecord, ReadingIgnoresUnknownMembersAndRejectsBadOnes)
{
    const auto lenient = SimpleCardInGameData::fromJson(R"({"isAIQuestion":true,"extra":[1,2],"text":"x"})");
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(lenient->text, QStringLiteral("x"));
    EXPECT_TRUE(lenient->isAIQuestion);
    // A member absent from the JSON leaves the field null, unlike the catalogue's
    // questionRemoveText, which comes back empty but not null.
    EXPECT_TRUE(lenient->categoryName.isNull());

    // Bad syntax, a root that is not an object, and a known member of the wrong type all refuse
    // the whole record; no half-filled card is returned.
    const QByteArray bad[] = {"", "not json", "[1,2]", R"({"text":5})", R"({"isAIQuestion":"yes"})", R"({"text":"a",)"};
    for (const QByteArray &b : bad) {
        QString error;
        EXPECT_FALSE(SimpleCardInGameData::fromJson(b, &error).has_value()) << b.constData();
        EXPECT_FALSE(error.isEmpty()) << b.constData();
    }
}

// ---- Categories and the session options -----------------------------------

TEST(CategoryValue, EqualityIsFieldWise)
{
    const CategoryData a = makeCategory(QStringLiteral("love"));
    CategoryData b = a;
    EXPECT_EQ(a, b);
    // Each entry moves one field away from the value makeCategory() gave it. A field added to
    // CategoryData needs an entry here, or an equality that ignores it would go unnoticed.
    const std::function<void(CategoryData &)> changes[] = {
        [](CategoryData &c) { c.categoryName += QLatin1Char('x'); },
        [](CategoryData &c) { c.nameTextId += QLatin1Char('x'); },
        [](CategoryData &c) { c.smallDescriptionTextId = QStringLiteral("s"); },
        [](CategoryData &c) { c.fullDescriptionTextId = QStringLiteral("f"); },
        [](CategoryData &c) { c.cardsNumber = QStringLiteral("11"); },
        [](CategoryData &c) { c.color = QColor(1, 2, 3); },
        [](CategoryData &c) { c.icon = QStringLiteral("Icons/x"); },
        [](CategoryData &c) { c.is18plus = true; },
        [](CategoryData &c) { c.isAICategory = true; },
        [](CategoryData &c) { c.isFamilySafe = true; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // Starts again from the untouched value, so the inequality comes from this one field.
        CategoryData c = a;
        changes[i](c);
        EXPECT_NE(c, a) << "field " << i;
    }
}

class OptionsTest : public ::testing::Test {
protected:
    // Declared before the reference below, because members are initialised in declaration order
    // and the options come from this device.
    TestDevice dev{QStringLiteral("options")};
    GameOptionsData &options = dev->service<GameOptionsData>();
};

TEST_F(OptionsTest, OneInstancePerDeviceFilledFromTheCatalogue)
{
    EXPECT_EQ(&dev->service<GameOptionsData>(), &options);
    EXPECT_EQ(options.games().size(), 2);
    EXPECT_EQ(options.currentGame(), nullptr);
    EXPECT_TRUE(options.selectedCategories().isEmpty());
    EXPECT_FALSE(options.singlePlayer());
    EXPECT_TRUE(options.aiCategoryName().isEmpty());

    TestDevice other(QStringLiteral("other"));
    GameOptionsData &theirs = other->service<GameOptionsData>();
    EXPECT_NE(&theirs, &options);
    // Written on one device and read on the other, which shows that the state is kept per device
    // and not globally.
    options.setTwitchChannelName(QStringLiteral("mine"));
    EXPECT_TRUE(theirs.twitchChannelName().isEmpty());
}

TEST_F(OptionsTest, TheMenusAccentFollowsTheChosenGame)
{
    using Accent = GameOptionsData::Accent;
    EXPECT_EQ(options.currentGameAccent(), Accent::Neutral);
    int changes = 0;
    // The counter must end at 2: one signal for each of the two switches.
    QObject::connect(&options, &GameOptionsData::currentGameChanged, &options, [&] { ++changes; });
    ASSERT_TRUE(options.setCurrentGame(QStringLiteral("NHIEGame")));
    EXPECT_EQ(options.currentGameAccent(), Accent::Warm);
    ASSERT_TRUE(options.setCurrentGame(QStringLiteral("MLTGame")));
    EXPECT_EQ(options.currentGameAccent(), Accent::Cool);
    EXPECT_EQ(changes, 2);
}

TEST_F(OptionsTest, SelectedCategoriesJson)
{
    EXPECT_EQ(options.GetSelectedCategoriesJSON(), QStringLiteral("[]"));
    ASSERT_TRUE(options.setCurrentGame(options.games().first().recordName));
    const GameData &game = *options.currentGame();
    ASSERT_GE(game.categories.size(), 2);
    const QString second = game.categories[1].categoryName;
    const QString first = game.categories[0].categoryName;
    ASSERT_TRUE(options.selectCategory(second));
    ASSERT_TRUE(options.selectCategory(first));
    // Keys come out in the order they were selected, not in catalogue order, which is why the
    // second category was chosen first.
    EXPECT_EQ(options.GetSelectedCategoriesJSON(), QStringLiteral("[\"%1\",\"%2\"]").arg(second, first));

    // Keys needing escapes stay valid JSON.
    CategoryData odd = makeCategory(QStringLiteral("a\"b\\c"));
    options.addSelectedCategory(odd);
    // Parsed back instead of compared as text, so the check does not depend on how the quote and
    // backslash are escaped.
    const QJsonDocument doc = QJsonDocument::fromJson(options.GetSelectedCategoriesJSON().toUtf8());
    ASSERT_TRUE(doc.isArray());
    EXPECT_EQ(doc.array().last().toString(), odd.categoryName);
    EXPECT_FALSE(options.GetSelectedCategoriesJSON().contains(QLatin1Char(' ')));
}

TEST_F(OptionsTest, SelectionHoldsCopiesAndRemovesTheFirstEqualEntry)
{
    ASSERT_TRUE(options.setCurrentGame(options.games().first().recordName));
    const CategoryData cat = options.currentGame()->categories.first();
    options.addSelectedCategory(cat);
    options.addSelectedCategory(makeCategory(QStringLiteral("other")));
    // The same category may be selected twice. The list is now cat, other, cat, and one removal
    // leaves other, cat.
    options.addSelectedCategory(cat);
    ASSERT_EQ(options.selectedCount(), 3);

    EXPECT_TRUE(options.removeSelectedCategory(cat));
    ASSERT_EQ(options.selectedCount(), 2);
    EXPECT_EQ(options.selectedCategories()[0].categoryName, QStringLiteral("other"));
    EXPECT_EQ(options.selectedCategories()[1], cat);

    CategoryData changed = cat;
    // Same key but another card count: removal compares the whole value, so the key alone does not
    // match.
    changed.cardsNumber = QStringLiteral("999");
    EXPECT_FALSE(options.removeSelectedCategory(changed)) << "only an equal entry is removed";
    EXPECT_EQ(options.selectedCount(), 2);

    EXPECT_FALSE(options.setCurrentGame(QStringLiteral("no such record")));
    EXPECT_NE(options.currentGame(), nullptr) << "a failed choice keeps the current game";
}

TEST_F(OptionsTest, TheFirstFlaggedSelectionIsTheAICategory)
{
    EXPECT_EQ(options.selectedAICategory(), nullptr);
    options.addSelectedCategory(makeCategory(QStringLiteral("plain")));
    options.addSelectedCategory(makeCategory(QStringLiteral("ai1"), true));
    options.addSelectedCategory(makeCategory(QStringLiteral("ai2"), true));
    // With two flagged entries the earlier selection wins; with none, as at the start, the result
    // is null.
    ASSERT_NE(options.selectedAICategory(), nullptr);
    EXPECT_EQ(options.selectedAICategory()->categoryName, QStringLiteral("ai1"));
}

TEST_F(OptionsTest, QmlSeesTheSameInstance)
{
    // The bindings read the options by their QML name, and the test then compares them with the
    // C++ instance.
    QObject *probe = dev.create(R"(
        import QtQuick
        import Game
        Item {
            property int games: GameOptionsData.gameCount
            property string firstRecord: GameOptionsData.games[0].recordName
            property string firstCategory: GameOptionsData.games[0].categories[0].categoryName
            property color firstColor: GameOptionsData.games[0].categories[0].color
            property string json: GameOptionsData.GetSelectedCategoriesJSON()
            function pick(record, category) {
                GameOptionsData.setCurrentGame(record)
                return GameOptionsData.selectCategory(category)
            }
        }
    )");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->property("games").toInt(), 2);
    EXPECT_EQ(probe->property("firstRecord").toString(), options.games().first().recordName);
    EXPECT_EQ(probe->property("firstCategory").toString(), options.games().first().categories.first().categoryName);
    EXPECT_EQ(probe->property("firstColor").value<QColor>(), options.games().first().categories.first().color);
    EXPECT_EQ(probe->property("json").toString(), QStringLiteral("[]"));
    const GameData &g = options.games().last();
    QVariant ok;
    // Functions written in QML take and return QVariant, so the arguments have to be wrapped that
    // way for the call to be found.
    ASSERT_TRUE(QMetaObject::invokeMethod(probe, "pick", Q_RETURN_ARG(QVariant, ok), Q_ARG(QVariant, g.recordName),
                                          Q_ARG(QVariant, g.categories.first().categoryName)));
    EXPECT_TRUE(ok.toBool());
    ASSERT_NE(options.currentGame(), nullptr);
    // pick() returns only the result of selectCategory(), so the change of game is checked
    // separately.
    EXPECT_EQ(options.currentGame()->recordName, g.recordName);
    EXPECT_EQ(options.selectedCount(), 1);
}
