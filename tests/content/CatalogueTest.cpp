/*
 * Checks the game catalogue in two ways: the packaged one is loaded and held to content rules, and
 * hand-written files are fed to the parser and loader to pin down what they accept. parseGame()
 * turns one file's bytes into a game or an error text, while load() reads the list, gathers the
 * games that parse and reports the rest both in its result and in the device's log. Tests that
 * supply their own files fill a ResourceFolder and change the packaged roots before they call
 * load().
 */
#include "CardFiles.h"

#include "Data/GameCatalogue.h"
#include "Data/GameOptionsData.h"
#include "Data/SimpleCardsData.h"
#include "FileLoader/GameFileLoader.h"

#include "TestDevice.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testing_support::TestDevice;

namespace {

// Both values go in through a single arg() call, so a "%2" inside the record name would not be
// expanded again, and "{0}" is left alone because arg() looks only for percent markers. The three
// categories differ on purpose: the first sets the descriptive fields and leaves out isFamilySafe,
// the other two leave out nearly everything, which lets one document cover both authored values
// and defaults.
QByteArray validGame(const QString &record, const QString &gameName)
{
    return QStringLiteral(R"({"recordName":"%1","active":true,"gameName":"%2","gameScene":"MLT",
        "nameTextId":"N","descriptionTextId":"D","gameIcon":"Icons/X/game","gameColor":"#102030",
        "descriptionStartText":"start {0}","descriptionRefineText":"refine","questionStartText":"q",
        "questionRemoveText":"Quem ","AIAdjectives":["a","b"],"temperature":0.75,
        "categories":[{"categoryName":"c1","nameTextId":"C1","smallDescriptionTextId":"S1",
          "fullDescriptionTextId":"F1","cardsNumber":"40+","color":"#FF003380","icon":"Icons/X/c1",
          "is18plus":true,"isAICategory":false},
          {"categoryName":"ai","isAICategory":true},
          {"categoryName":"kids","isFamilySafe":true}]})")
        .arg(record, gameName)
        .toUtf8();
}

// WCAG contrast ratio of white text on an opaque colour.
double contrastWithWhite(const QColor &c)
{
    // Undoes the sRGB encoding, which is linear near black and a power curve above it. Luminance
    // has to be summed from linear light, not from the stored channel values.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so a grey's luminance equals its linear channel value: 0x76 is
    // 0.463 encoded and about 0.181 linear.
    const double l = 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    // White has luminance 1, hence 1.05 on top. The 0.05 below keeps black finite: 1.05 / 0.05 =
    // 21.
    return 1.05 / (l + 0.05);
}

// Hue distance in degrees on the colour wheel, 0 to 180.
int hueGap(const QColor &a, const QColor &b)
{
    // hsvHue() is -1 for a colour without hue, so a grey measures as one degree from pure red.
    const int d = std::abs(a.hsvHue() - b.hsvHue());
    // Takes the shorter way round the wheel: hues 350 and 10 differ by 340, and 360 - 340 gives
    // 20.
    return std::min(d, 360 - d);
}

} // namespace

TEST(Catalogue, ContrastAndHueHelpersMatchKnownValues)
{
    EXPECT_NEAR(contrastWithWhite(QColor(Qt::black)), 21.0, 1e-9);
    EXPECT_NEAR(contrastWithWhite(QColor(Qt::white)), 1.0, 1e-9);
    // The usual reference grey sits right at the 4.5 threshold.
    EXPECT_NEAR(contrastWithWhite(QColor(0x76, 0x76, 0x76)), 4.54, 0.01);
    EXPECT_EQ(hueGap(QColor(255, 0, 0), QColor(0, 0, 255)), 120);
    EXPECT_EQ(hueGap(QColor::fromHsv(350, 255, 255), QColor::fromHsv(10, 255, 255)), 20);
}

TEST(Catalogue, PackagedCatalogueHasBothGames)
{
    TestDevice dev(QStringLiteral("catalogue"));
    const GameCatalogue::LoadResult r = GameCatalogue::load(dev->resources(), &dev->log());
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(r.games.size(), 2);

    // Sets drop duplicates, so their final contents show that the two games share neither scene
    // nor record name.
    QSet<Scene> scenes;
    QSet<QString> records;
    for (const GameData &g : r.games) {
        SCOPED_TRACE(g.gameName.toStdString());
        scenes.insert(g.gameScene);
        records.insert(g.recordName);
        // The two names are separate keys: setCurrentGame() looks a game up by recordName, while
        // card files lie in a folder called gameName. Keeping them different means one cannot
        // quietly stand in for the other.
        EXPECT_NE(g.recordName, g.gameName);
        EXPECT_TRUE(g.active);
        EXPECT_TRUE(g.gameColor.isValid());
        EXPECT_TRUE(dev->resources().exists(g.gameIcon)) << g.gameIcon.toStdString();
        EXPECT_TRUE(g.descriptionStartText.contains(QStringLiteral("{0}")));
        EXPECT_FALSE(g.questionRemoveText.isEmpty());
        EXPECT_FALSE(g.AIAdjectives.isEmpty());
        EXPECT_GT(g.temperature, 0.0f);

        int ordinary = 0, adult = 0, ai = 0, familySafe = 0;
        for (const CategoryData &c : g.categories) {
            SCOPED_TRACE(c.categoryName.toStdString());
            EXPECT_TRUE(c.color.isValid());
            // Category buttons and cards print white text on the colour.
            EXPECT_GE(contrastWithWhite(c.color), 4.5) << c.color.name().toStdString();
            // Each category is told apart by its hue within its game.
            for (const CategoryData &other : g.categories) {
                // Compares addresses, not values, so a category skips only itself. A second
                // category of the same colour is still compared and fails with a gap of 0.
                if (&other != &c) {
                    EXPECT_GE(hueGap(c.color, other.color), 15) << other.categoryName.toStdString();
                }
            }
            EXPECT_TRUE(dev->resources().exists(c.icon)) << c.icon.toStdString();
            EXPECT_FALSE(c.nameTextId.isEmpty());
            if (c.isAICategory) {
                ++ai;
                // The AI category still needs a readable colour, an icon and a name, but it leaves
                // before the card file checks and is not counted as ordinary.
                continue;
            }
            ++ordinary;
            adult += c.is18plus ? 1 : 0;
            familySafe += c.isFamilySafe ? 1 : 0;
            EXPECT_FALSE(c.isFamilySafe && c.is18plus);
            // Every ordinary category deals from a card file in both languages.
            for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
                // A new loader for each language, so nothing held from the PRT run can answer for
                // ENG.
                GameFileLoader loader(dev->resources(), dev->store(), dev->random(), dev->log());
                loader.setLanguageProvider([lang] { return lang; });
                const QStringList order = loader.LoadCardCategories(g, c);
                EXPECT_GE(order.size(), 100) << lang.toStdString();
                // Every entry must be this category's own key: the number of matches can equal the
                // size only if no other key is in the list.
                EXPECT_EQ(order.count(c.categoryName), order.size());
            }
        }
        EXPECT_GE(ordinary, 6);
        EXPECT_GE(adult, 1);
        // A mixed group always has something it can pick with confidence.
        EXPECT_GE(familySafe, 1);
        EXPECT_EQ(ai, 1);
    }
    EXPECT_EQ(scenes, (QSet<Scene>{Scene::NHIE, Scene::MLT}));
    EXPECT_EQ(records.size(), 2);
    // The prefix has to match the logged text letter for letter; one that nothing logs would make
    // this check pass without testing anything.
    EXPECT_FALSE(dev->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("faild to load file ")));
}

// A family-safe category is played by mixed groups: none of its cards is
// tagged for drinking stickers.
TEST(Catalogue, FamilySafeCardsHaveNoDrinkingStickers)
{
    TestDevice dev(QStringLiteral("familysafe"));
    const GameCatalogue::LoadResult r = GameCatalogue::load(dev->resources(), &dev->log());
    int files = 0;
    for (const GameData &g : r.games) {
        for (const CategoryData &c : g.categories) {
            if (!c.isFamilySafe) {
                continue;
            }
            for (const char *lang : {"PRT", "ENG"}) {
                // The resource name carries no ".json" here, although the files on disk do.
                const QString name = g.gameName + u'/' + c.categoryName + u'_' + QLatin1String(lang);
                const auto bytes = dev->resources().load(name);
                // ASSERT leaves the test at once, because the next lines dereference the optional.
                ASSERT_TRUE(bytes.has_value()) << name.toStdString();
                const auto data = SimpleCardsData::fromJson(*bytes);
                ASSERT_TRUE(data.has_value()) << name.toStdString();
                ++files;
                for (const SimpleCard &card : data->cards) {
                    EXPECT_FALSE(card.gifCategories.contains(QStringLiteral("drink")))
                        << name.toStdString() << ": " << card.text.toStdString();
                }
            }
        }
    }
    // Guards against a loop that inspected nothing: two games with at least one family-safe
    // category each, in two languages, make 4 files.
    EXPECT_GE(files, 4);
}

TEST(Catalogue, GameFileReadsEveryField)
{
    QString error;
    const auto g = GameCatalogue::parseGame(validGame(QStringLiteral("Rec"), QStringLiteral("XG")), &error);
    ASSERT_TRUE(g.has_value()) << error.toStdString();
    EXPECT_EQ(g->recordName, QStringLiteral("Rec"));
    EXPECT_TRUE(g->active);
    EXPECT_EQ(g->gameName, QStringLiteral("XG"));
    EXPECT_EQ(g->gameScene, Scene::MLT);
    EXPECT_EQ(g->gameColor, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(g->descriptionStartText, QStringLiteral("start {0}"));
    EXPECT_EQ(g->AIAdjectives, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FLOAT_EQ(g->temperature, 0.75f);
    // The size has to hold before the indexed reads below.
    ASSERT_EQ(g->categories.size(), 3);
    // This category's colour is written "#FF003380", meaning red FF, green 00, blue 33, alpha 80.
    // Qt's own reading of eight digits puts alpha first and would give red 00, green 33, blue 80.
    const CategoryData &c = g->categories[0];
    EXPECT_EQ(c.cardsNumber, QStringLiteral("40+"));
    // Alpha is written last in the catalogue.
    EXPECT_EQ(c.color, QColor(0xFF, 0x00, 0x33, 0x80));
    EXPECT_TRUE(c.is18plus);
    EXPECT_TRUE(g->categories[1].isAICategory);
    // Family-safe is authored only where it applies; absent reads as false.
    EXPECT_FALSE(c.isFamilySafe);
    EXPECT_FALSE(g->categories[1].isFamilySafe);
    EXPECT_TRUE(g->categories[2].isFamilySafe);
    EXPECT_FALSE(g->categories[2].is18plus);
    // Prompts not authored are empty strings, never null.
    const auto minimal =
        GameCatalogue::parseGame(R"({"recordName":"r","gameName":"g","gameScene":"NHIE","categories":[]})");
    ASSERT_TRUE(minimal.has_value());
    // Null needs its own check, since a null QString also counts as empty and compares equal to
    // "".
    EXPECT_FALSE(minimal->questionRemoveText.isNull());
    EXPECT_TRUE(minimal->questionRemoveText.isEmpty());
}

TEST(Catalogue, BrokenGameFilesAreRejectedWithAReason)
{
    // One row of the table: a label for failure output, the document to parse, and a text the
    // error must contain. The last makes sure the file is refused for the intended reason and not
    // for some other one.
    struct Broken {
        const char *why;
        QByteArray json;
        const char *mentions;
    };
    // Parses the valid game afresh on every call and changes a single top-level member, so edits
    // never add up and each row has one cause of failure. Passing Undefined removes the member
    // instead of setting it.
    auto edit = [](const char *member, QJsonValue value) {
        QJsonObject o = QJsonDocument::fromJson(validGame(QStringLiteral("R"), QStringLiteral("G"))).object();
        if (value.isUndefined()) {
            o.remove(QLatin1String(member));
        } else {
            o.insert(QLatin1String(member), value);
        }
        return QJsonDocument(o).toJson();
    };
    const Broken cases[] = {
        {"not JSON", "{\"recordName\":", "JSON"},
        {"root array", "[]", "object"},
        {"no record name", edit("recordName", QJsonValue::Undefined), "recordName"},
        {"no game name", edit("gameName", QJsonValue::Undefined), "gameName"},
        {"unknown scene", edit("gameScene", QStringLiteral("Lobby")), "gameScene"},
        {"scene None", edit("gameScene", QStringLiteral("None")), "gameScene"},
        {"bad colour", edit("gameColor", QStringLiteral("red")), "gameColor"},
        {"short colour", edit("gameColor", QStringLiteral("#12345")), "gameColor"},
        {"flag as text", edit("active", QStringLiteral("yes")), "active"},
        {"family-safe flag as text",
         edit("categories", QJsonArray{QJsonObject{{"categoryName", "c"}, {"isFamilySafe", "yes"}}}), "isFamilySafe"},
        {"temperature as text", edit("temperature", QStringLiteral("hot")), "temperature"},
        {"adjectives not strings", edit("AIAdjectives", QJsonArray{1, 2}), "AIAdjectives"},
        {"no categories", edit("categories", QJsonValue::Undefined), "categories"},
        {"category not object", edit("categories", QJsonArray{QStringLiteral("c")}), "category 0"},
        {"category without key", edit("categories", QJsonArray{QJsonObject{{"nameTextId", "x"}}}), "categoryName"},
        {"card count as number",
         edit("categories", QJsonArray{QJsonObject{{"categoryName", "c"}, {"cardsNumber", 40}}}), "cardsNumber"},
        {"duplicate category",
         edit("categories", QJsonArray{QJsonObject{{"categoryName", "c"}}, QJsonObject{{"categoryName", "c"}}}),
         "twice"},
    };
    for (const Broken &b : cases) {
        // Declared inside the loop so that one row's message cannot satisfy the next row.
        QString error;
        EXPECT_FALSE(GameCatalogue::parseGame(b.json, &error).has_value()) << b.why;
        EXPECT_TRUE(error.contains(QLatin1String(b.mentions))) << b.why << ": " << error.toStdString();
    }
}

TEST(Catalogue, ABadGameIsSkippedAndTheOthersLoad)
{
    TestDevice dev(QStringLiteral("broken"));
    ResourceFolder folder;
    // Six entries, of which two load. "Bad" is not JSON, "Missing" has no file, "Dup" repeats a
    // record name and 7 is not a name at all, which makes the four errors expected below.
    folder.write(QStringLiteral("Catalogue/games.json"), R"({"games":["One","Bad","Missing","Two","Dup",7]})");
    folder.write(QStringLiteral("Catalogue/One.json"), validGame(QStringLiteral("RecOne"), QStringLiteral("G1")));
    folder.write(QStringLiteral("Catalogue/Bad.json"), "{ this is not json");
    folder.write(QStringLiteral("Catalogue/Two.json"), validGame(QStringLiteral("RecTwo"), QStringLiteral("G2")));
    // Its game name is new, so only the repeated record name "RecOne" can cause the refusal.
    folder.write(QStringLiteral("Catalogue/Dup.json"), validGame(QStringLiteral("RecOne"), QStringLiteral("G3")));
    // Put in front of the device's own roots, so this games.json is found before the packaged one.
    dev->resources().prependPackagedRoot(folder.path());

    const GameCatalogue::LoadResult r = GameCatalogue::load(dev->resources(), &dev->log());
    ASSERT_EQ(r.games.size(), 2);
    // Games keep the order of the list, and a refused entry between them leaves no gap.
    EXPECT_EQ(r.games[0].recordName, QStringLiteral("RecOne"));
    EXPECT_EQ(r.games[1].recordName, QStringLiteral("RecTwo"));
    // Errors follow the list order too. The fourth, for the entry 7, is covered by this count and
    // by the log check in the loop.
    ASSERT_EQ(r.errors.size(), 4) << r.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("Catalogue/Bad")));
    EXPECT_TRUE(r.errors[1].contains(QStringLiteral("Catalogue/Missing")));
    EXPECT_TRUE(r.errors[2].contains(QStringLiteral("RecOne")));
    for (const QString &e : r.errors) {
        EXPECT_TRUE(dev->log().contains(engine::LogLevel::Error, e));
    }
}

TEST(Catalogue, MissingOrBrokenListGivesNoGamesAndAnError)
{
    // An empty file, a root that is an array, and a "games" member that is a string instead of an
    // array.
    const QByteArray lists[] = {"", "[\"NHIE\"]", R"({"games":"NHIE"})"};
    for (const QByteArray &list : lists) {
        // A new device for each list starts with its own log, so an earlier list's error cannot
        // satisfy the log check.
        TestDevice dev(QStringLiteral("nolist"));
        ResourceFolder folder;
        folder.write(QStringLiteral("Catalogue/games.json"), list);
        // Replaces the roots instead of adding to them, so no other packaged list can be picked
        // up.
        dev->resources().setPackagedRoots({folder.path()});
        const GameCatalogue::LoadResult r = GameCatalogue::load(dev->resources(), &dev->log());
        EXPECT_TRUE(r.games.isEmpty()) << list.constData();
        EXPECT_EQ(r.errors.size(), 1) << list.constData();
        EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Error, QStringLiteral("Game catalogue:")));
    }
    TestDevice dev(QStringLiteral("empty"));
    ResourceFolder empty;
    dev->resources().setPackagedRoots({empty.path()});
    // load() also has to work without a log: the pointer may be null.
    EXPECT_TRUE(GameCatalogue::load(dev->resources(), nullptr).games.isEmpty());
    // The session options survive a catalogue that is not there.
    EXPECT_TRUE(dev->service<GameOptionsData>().games().isEmpty());
}
