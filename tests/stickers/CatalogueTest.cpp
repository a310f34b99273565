// The sticker catalogue: its file format, the older CSV list, the category
// operations and the random pick; and the packaged catalogue itself.
#include "../cards/QtPrint.h"
#include "Data/GIFSManager.h"
#include "Data/SimpleCardsData.h"
#include "Stickers/StickerStore.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

namespace {

using testing_support::TestDevice;

// A size of 0 is also what fromJson leaves in an entry without a "size" member, so gif("a.gif",
// {}) equals the entry read from {"url":"a.gif"}.
GIFData gif(const QString &url, QStringList categories, float size = 0.0f)
{
    return GIFData{url, std::move(categories), size};
}

// gtest builds a new fixture object for each test, so a catalogue set in one test does not reach
// the next. Members go in reverse order: the device is destroyed before the temporary folder is
// removed.
class StickerCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // mgr without checking it for null.
        ASSERT_TRUE(tmp.isValid());
        dev = std::make_unique<TestDevice>("stickers", 11);
        // The manager belongs to the device. mgr is a borrowed pointer, good for as long as dev
        // keeps this device.
        mgr = &(*dev)->service<GIFSManager>();
    }
    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
    // WriteOnly empties an existing file, so a loop can reuse one name for each case. The bytes
    // reach the disk when f closes at the end of the function, before the manager opens the file.
    // A failed ASSERT leaves just this helper; the calling test goes on.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList errors() const { return (*dev)->log().texts(engine::LogLevel::Error); }

    QTemporaryDir tmp;
    std::unique_ptr<TestDevice> dev;
    GIFSManager *mgr = nullptr;
};

TEST_F(StickerCatalogue, JsonIsCompactInFieldOrderAndReadsBack)
{
    AllGIFS all;
    all.caregoryList = {QStringLiteral("laugh"), QStringLiteral("cry")};
    // The first size checks number formatting: 0.052f widened to double is about 0.0520000011, but
    // the file must hold the short form 0.052. The second entry covers quotes inside a string, an
    // empty category list and a zero size, which is still written out.
    all.gifsList = {gif(QStringLiteral("laugh/a.gif"), {QStringLiteral("laugh")}, 0.052f),
                    gif(QStringLiteral("https://x.example/b \"q\".gif"), {}, 0.0f)};
    EXPECT_EQ(all.toJson(),
              QByteArray(R"({"caregoryList":["laugh","cry"],"gifsList":[{"url":"laugh/a.gif","categories":["laugh"],)"
                         R"("size":0.052},{"url":"https://x.example/b \"q\".gif","categories":[],"size":0}]})"));
    const auto back = AllGIFS::fromJson(all.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all);
}

TEST_F(StickerCatalogue, AbsentMembersKeepDefaultsUnknownOnesAreIgnored)
{
    // Unknown members sit at the root ("x", "version") and inside an entry ("extra"). The empty
    // object {} is not skipped: it becomes a second, default-valued entry, hence the size of 2.
    const auto read = AllGIFS::fromJson(R"({"x":1,"gifsList":[{"url":"a.gif","extra":[1]},{}],"version":2})");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->caregoryList.isEmpty());
    ASSERT_EQ(read->gifsList.size(), 2);
    EXPECT_EQ(read->gifsList[0], gif(QStringLiteral("a.gif"), {}));
    EXPECT_EQ(read->gifsList[1], GIFData{});
}

TEST_F(StickerCatalogue, BadFilesGiveAReasonAndKeepTheCatalogue)
{
    struct Case {
        const char *json;
        const char *reason;
    };
    // The cases go from text that does not parse, through a wrong root, to wrong types one and two
    // levels down. In the last one the array itself is right and its element is wrong.
    const Case cases[] = {
        {"{", "garbled"},
        {"[]", "root is not an object"},
        {R"({"caregoryList":"laugh"})", "\"caregoryList\" is not an array"},
        {R"({"gifsList":[{"size":"big"}]})", "\"size\" is not a number"},
        {R"({"gifsList":[{"categories":[1]}]})", "not a text"},
    };
    // The catalogue starts non-empty so that a load which clears it before finding the error would
    // be noticed.
    mgr->setAllGifs(AllGIFS{{QStringLiteral("keep")}, {gif(QStringLiteral("k.gif"), {QStringLiteral("keep")})}});
    // This must be a copy. A reference to the manager's catalogue would change along with it, and
    // the comparison in the loop would hold whatever the load did.
    const AllGIFS before = mgr->current();
    for (const Case &c : cases) {
        writeFile(QStringLiteral("bad.json"), c.json);
        QString why;
        EXPECT_FALSE(mgr->LoadGIFSData(path(QStringLiteral("bad.json")), &why)) << c.json;
        EXPECT_FALSE(why.isEmpty()) << c.json;
        // "garbled" is a marker for this test, not an expected text: for JSON that does not parse,
        // the reason just has to be non-empty. The std::string makes this a comparison of
        // characters instead of pointers.
        if (std::string(c.reason) != "garbled") {
            EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        }
        EXPECT_EQ(mgr->current(), before) << c.json;
    }
}

TEST_F(StickerCatalogue, SaveAndLoadRoundTripLowerCasesNames)
{
    // Capitals appear in the category list and inside entries, once as "Party" and once as
    // "PARTY"; each must come back as "party". The names are looked at after both saving and
    // loading, so the test does not fix which of the two steps changes them.
    mgr->setAllGifs(AllGIFS{{QStringLiteral("Party"), QStringLiteral("cry")},
                            {gif(QStringLiteral("p.gif"), {QStringLiteral("Party")}, 0.1f),
                             gif(QStringLiteral("c.gif"), {QStringLiteral("cry"), QStringLiteral("PARTY")}, 1.5f)}});
    ASSERT_TRUE(mgr->SaveGIFSData(path(QStringLiteral("s.json"))));
    EXPECT_TRUE((*dev)->log().contains(engine::LogLevel::Info, QStringLiteral("Saving Gif Data")));
    // Emptying the catalogue proves that what is compared below came from the file. The checks
    // then read current(), because allGifs() fills an empty catalogue with the packaged one.
    mgr->setAllGifs({});
    ASSERT_TRUE(mgr->LoadGIFSData(path(QStringLiteral("s.json"))));
    EXPECT_TRUE((*dev)->log().contains(engine::LogLevel::Info, QStringLiteral("Loading Gif Data")));
    const AllGIFS &back = mgr->current();
    EXPECT_EQ(back.caregoryList, (QStringList{QStringLiteral("party"), QStringLiteral("cry")}));
    ASSERT_EQ(back.gifsList.size(), 2);
    EXPECT_EQ(back.gifsList[0], gif(QStringLiteral("p.gif"), {QStringLiteral("party")}, 0.1f));
    EXPECT_EQ(back.gifsList[1], gif(QStringLiteral("c.gif"), {QStringLiteral("cry"), QStringLiteral("party")}, 1.5f));
    // No file there: nothing changes.
    EXPECT_TRUE(mgr->LoadGIFSData(path(QStringLiteral("missing.json"))));
    // A missing file counts as success: the load returns true and the two stickers stay. The
    // return value alone therefore does not tell a caller that something was read.
    EXPECT_EQ(mgr->current().gifsList.size(), 2);
}

TEST_F(StickerCatalogue, PackagedResourceKeepsNamesAsStoredAndStandsInForAnEmptyCatalogue)
{
    QTemporaryDir root;
    QFile f(root.path() + QStringLiteral("/Mine.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"caregoryList":["Party"],"gifsList":[{"url":"a.gif","categories":["Party"]}]})");
    // QFile buffers its writes, so the file has to be closed before the resource lookup reads it.
    f.close();
    (*dev)->resources().prependPackagedRoot(root.path());
    // The name is passed without ".json". Unlike a load through LoadGIFSData, "Party" keeps its
    // capital here.
    ASSERT_TRUE(mgr->ResourcesLoadGIFSData(QStringLiteral("Mine")));
    EXPECT_EQ(mgr->current().caregoryList, QStringList{QStringLiteral("Party")});

    // The last sticker removed: the next read brings the packaged one back.
    ASSERT_TRUE(mgr->RemoveGIF(0));
    // The order of these reads matters. current() shows the catalogue as it is, while allGifs() on
    // the next line reloads the packaged one when no sticker is left. Swapped, this check would
    // find a filled list.
    EXPECT_TRUE(mgr->current().gifsList.isEmpty());
    EXPECT_GE(mgr->allGifs().gifsList.size(), 50);
    // Ten categories instead of the single "Party": the reload replaced the category list as well
    // as the stickers.
    EXPECT_EQ(mgr->current().caregoryList.size(), 10);
}

TEST_F(StickerCatalogue, CsvImportTable)
{
    struct Case {
        const char *name;
        QByteArray csv;
        // urls[i] and categories[i] describe the same expected entry, so both lists need the same
        // length in each case.
        QStringList urls;
        QList<QStringList> categories;
        QStringList caregoryList;
    };
    const QString a = QStringLiteral("https://a.example/1.gif");
    // The first case traced: the line splits at its commas into the address, " Party ", "x" and an
    // empty column. The second column is trimmed and lower-cased to "party", the one-letter and
    // the empty one are dropped. The newline at the end opens an empty second line, which still
    // gives an entry, with an empty url and no categories.
    const Case cases[] = {
        {"capitalised word with a space, one letter, empty column",
         "https://a.example/1.gif, Party ,x,\n",
         {a, QString()},
         {{QStringLiteral("party")}, {}},
         {QStringLiteral("party")}},
        {"doubled quote keeps one quote",
         "\"say \"\"hi\"\"\",laugh",
         {QStringLiteral("say \"hi\"")},
         {{QStringLiteral("laugh")}},
         {QStringLiteral("laugh")}},
        {"quotes do not protect commas",
         "\"uu,vv\",cry",
         {QStringLiteral("uu")},
         {{QStringLiteral("vv"), QStringLiteral("cry")}},
         {QStringLiteral("vv"), QStringLiteral("cry")}},
        {"a vertical bar becomes a quote",
         "a|b,wow",
         {QStringLiteral("a\"b")},
         {{QStringLiteral("wow")}},
         {QStringLiteral("wow")}},
        {"carriage returns stay, repeats listed twice, names once",
         "u1,fire,FIRE\r\nu2,fire",
         {QStringLiteral("u1"), QStringLiteral("u2")},
         {{QStringLiteral("fire"), QStringLiteral("fire")}, {QStringLiteral("fire")}},
         {QStringLiteral("fire")}},
    };
    for (const Case &c : cases) {
        writeFile(QStringLiteral("old.csv"), c.csv);
        // The leftover "old" entry shows that an import replaces the catalogue: if it were
        // appended to, the count below would be one too high.
        mgr->setAllGifs(AllGIFS{{QStringLiteral("old")}, {gif(QStringLiteral("old.gif"), {QStringLiteral("old")})}});
        ASSERT_TRUE(mgr->LoadOldData(path(QStringLiteral("old.csv")))) << c.name;
        const AllGIFS &got = mgr->current();
        // This has to be an ASSERT, since the loop below indexes the result by the expected
        // length.
        ASSERT_EQ(got.gifsList.size(), c.urls.size()) << c.name;
        for (qsizetype i = 0; i < c.urls.size(); ++i) {
            EXPECT_EQ(got.gifsList[i].url, c.urls[i]) << c.name;
            EXPECT_EQ(got.gifsList[i].categories, c.categories[i]) << c.name;
            EXPECT_EQ(got.gifsList[i].size, 0.0f) << c.name;
        }
        EXPECT_EQ(got.caregoryList, c.caregoryList) << c.name;
    }
    EXPECT_TRUE((*dev)->log().contains(engine::LogLevel::Info, QStringLiteral("Loading Old Gif Data")));
    // A carriage return left at the end of a category is white space and trimmed.
    writeFile(QStringLiteral("crlf.csv"), "u1,cry\r\nu2,cry\r\n");
    ASSERT_TRUE(mgr->LoadOldData(path(QStringLiteral("crlf.csv"))));
    EXPECT_EQ(mgr->current().caregoryList, QStringList{QStringLiteral("cry")});
    // The text ends with a line break, so it splits into "u1,cry", "u2,cry" and an empty line.
    // That last one is the entry at index 2.
    EXPECT_EQ(mgr->current().gifsList[2].url, QString());
}

TEST_F(StickerCatalogue, CategoryOperations)
{
    mgr->setAllGifs(AllGIFS{{QStringLiteral("used"), QStringLiteral("free")},
                            {gif(QStringLiteral("a.gif"), {QStringLiteral("used")})}});
    EXPECT_FALSE(mgr->AddNewCategory(QStringLiteral("used")));
    // The name is kept as typed and compared with case, so "New" exists afterwards and "new" does
    // not.
    EXPECT_TRUE(mgr->AddNewCategory(QStringLiteral("New")));
    EXPECT_TRUE(mgr->CategoryExists(QStringLiteral("New")));
    EXPECT_FALSE(mgr->CategoryExists(QStringLiteral("new")));

    // A category that a sticker still carries cannot be removed. For a name that is not listed,
    // the call further down returns true: the result means that the name is absent afterwards, not
    // that something was deleted.
    EXPECT_FALSE(mgr->RemoveCategory(QStringLiteral("used")));
    EXPECT_TRUE(mgr->CategoryExists(QStringLiteral("used")));
    EXPECT_TRUE(mgr->RemoveCategory(QStringLiteral("free")));
    EXPECT_FALSE(mgr->CategoryExists(QStringLiteral("free")));
    EXPECT_TRUE(mgr->RemoveCategory(QStringLiteral("never-there")));

    EXPECT_TRUE(mgr->CategoryHasGIFS(QStringLiteral("used")));
    EXPECT_FALSE(mgr->CategoryHasGIFS(QStringLiteral("New")));
    // The repeated category is deliberate. Counted per match, "used" would give 3 (one from a.gif,
    // two from b.gif); the lookup must give 2.
    const GIFData b = gif(QStringLiteral("b.gif"), {QStringLiteral("used"), QStringLiteral("used")});
    mgr->AddGIF(b);
    // Each sticker once, in catalogue order.
    EXPECT_EQ(mgr->GetAllStickerFromCategory(QStringLiteral("used")).size(), 2);
    // This overload removes by value, so the second call finds no equal sticker and returns false.
    EXPECT_TRUE(mgr->RemoveGIF(b));
    EXPECT_FALSE(mgr->RemoveGIF(b));
    EXPECT_EQ(mgr->GetAllStickerFromCategory(QStringLiteral("used")).size(), 1);

    (*dev)->log().clear();
    mgr->DebugAllCategories();
    const QStringList info = (*dev)->log().texts(engine::LogLevel::Info);
    // One sticker and two categories remain here, and the log holds "1" followed by the two names
    // in list order.
    EXPECT_EQ(info, (QStringList{QStringLiteral("1"), QStringLiteral("used"), QStringLiteral("New")}));
}

TEST_F(StickerCatalogue, RandomPick)
{
    mgr->setAllGifs(AllGIFS{{QStringLiteral("laugh"), QStringLiteral("cry"), QStringLiteral("Party")},
                            {gif(QStringLiteral("both.gif"), {QStringLiteral("laugh"), QStringLiteral("cry")}),
                             gif(QStringLiteral("laugh.gif"), {QStringLiteral("laugh")}),
                             gif(QStringLiteral("party.gif"), {QStringLiteral("Party")})}});
    // Nothing listed: one error line per name, as asked, and no address.
    (*dev)->log().clear();
    EXPECT_EQ(mgr->GetRandomGIFFromCategory(QStringList{QStringLiteral("Nope"), QStringLiteral("none")}), QString());
    // The names are logged in the spelling of the caller, although the search itself uses lower
    // case.
    EXPECT_EQ(errors(), (QStringList{QStringLiteral("Nope"), QStringLiteral("none")}));

    // A name asked with capitals finds the lower-case stickers; the exact
    // lookup of that name finds none.
    EXPECT_EQ(mgr->GetRandomGIFFromCategory(QStringLiteral("CRY")), QStringLiteral("both.gif"));
    EXPECT_TRUE(mgr->GetAllStickerFromCategory(QStringLiteral("CRY")).isEmpty());
    // A name stored with capitals is found by the pick (which asks in lower case).
    EXPECT_EQ(mgr->GetRandomGIFFromCategory(QStringLiteral("party")), QStringLiteral("party.gif"));

    // A sticker in both requested categories is in the pool twice.
    int both = 0;
    // The pool for both names is both.gif, laugh.gif, both.gif, so an even pick gives both.gif
    // with a chance of 2/3. Over 6000 picks the standard deviation of the share is about 0.006, so
    // the tolerance of 0.03 is nearly five of them. A pool without repeats would give 1/2 and fail
    // clearly.
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        const QString url = mgr->GetRandomGIFFromCategory(QStringList{QStringLiteral("laugh"), QStringLiteral("cry")});
        ASSERT_TRUE(url == QLatin1String("both.gif") || url == QLatin1String("laugh.gif"));
        both += url == QLatin1String("both.gif");
    }
    EXPECT_NEAR(static_cast<double>(both) / n, 2.0 / 3.0, 0.03);

    // A filter keeps only what it accepts; nothing accepted is an empty pick.
    const auto onlyLaugh = [](const QString &u) { return u == QLatin1String("laugh.gif"); };
    EXPECT_EQ(mgr->GetRandomGIFFromCategory(QStringList{QStringLiteral("laugh")}, onlyLaugh),
              QStringLiteral("laugh.gif"));
    // "cry" holds just both.gif, which the filter turns down, so the pool ends up empty.
    EXPECT_EQ(mgr->GetRandomGIFFromCategory(QStringList{QStringLiteral("cry")}, onlyLaugh), QString());
}

// The shipped stickers: every entry is a file of the app, a GIF within the
// download limits, its stored size right, in the ten categories the cards use.
TEST_F(StickerCatalogue, PackagedStickersAreShippedSmallAndLoop)
{
    // No catalogue was set in this test, so allGifs() supplies the packaged one.
    const AllGIFS &all = mgr->allGifs();
    const QStringList expected = {"laugh", "cringe", "shock", "fire",  "awkward",
                                  "wow",   "cry",    "love",  "party", "drink"};
    EXPECT_EQ(all.caregoryList, expected);
    EXPECT_GE(all.gifsList.size(), 60);
    const StickerStore &store = (*dev)->service<StickerStore>();
    QSet<QString> urls;
    for (const GIFData &g : all.gifsList) {
        // The check has to come before the insert, otherwise each address would be found as its
        // own duplicate.
        EXPECT_FALSE(urls.contains(g.url)) << g.url.toStdString();
        urls.insert(g.url);
        const auto bytes = (*dev)->resources().load(QStringLiteral("Stickers/") + g.url);
        ASSERT_TRUE(bytes) << g.url.toStdString();
        EXPECT_LT(bytes->size(), 160 * 1024) << g.url.toStdString();
        EXPECT_EQ(store.validate(*bytes), QString()) << g.url.toStdString();
        // The stored size is in units of 1048576 bytes, rounded to three decimals. A file of 54526
        // bytes gives 0.05200005, times 1000 is 52.00005, rounded 52, stored as 0.052. A sticker
        // file that changes size may need its catalogue entry updated.
        EXPECT_FLOAT_EQ(g.size, std::round(bytes->size() / 1048576.0 * 1000.0) / 1000.0) << g.url.toStdString();
        for (const QString &c : g.categories) EXPECT_TRUE(all.caregoryList.contains(c)) << c.toStdString();
        QImageReader reader(QStringLiteral(":/packaged/Stickers/") + g.url);
        EXPECT_EQ(reader.loopCount(), -1) << g.url.toStdString(); // loops forever
        EXPECT_GE(reader.imageCount(), 8) << g.url.toStdString();
    }
    for (const QString &c : expected) EXPECT_GE(mgr->GetAllStickerFromCategory(c).size(), 6) << c.toStdString();
}

// The content team tags cards with sticker categories; each tag must have
// stickers to show.
TEST_F(StickerCatalogue, EveryCardTagHasStickers)
{
    int cards = 0;
    for (const char *game : {"NHIE", "MLT"}) {
        const QDir dir(QStringLiteral(":/packaged/") + QLatin1String(game));
        for (const QString &name : dir.entryList({QStringLiteral("*.json")})) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const auto data = SimpleCardsData::fromJson(f.readAll());
            ASSERT_TRUE(data) << name.toStdString();
            for (const SimpleCard &card : data->cards) {
                ++cards;
                for (const QString &tag : card.gifCategories) {
                    // This lookup is case-sensitive, so a tag must be spelled exactly as in the
                    // catalogue.
                    EXPECT_FALSE(mgr->GetAllStickerFromCategory(tag).isEmpty())
                        << name.toStdString() << ": " << tag.toStdString();
                }
            }
        }
    }
    // Guards against an empty pass: if the folders were missing or had no JSON files, the loops
    // would not run and nothing above could fail.
    EXPECT_GT(cards, 100);
}

} // namespace
