/*
 * Exercises the card manager service on a device object, with files in a temporary directory. Each
 * fixture test gets its own directory, device and manager; only the application object is shared
 * by the whole process. Tests put data in through the manager or a file, run an operation, and
 * compare the resulting data and, where it matters, the returned error and the device log. Failed
 * loads are held against a copy of the data taken beforehand, so a half-finished load shows up.
 */
#include "Data/SimpleCardsManager.h"
#include "QtPrint.h"
#include "engine/core/Device.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Qt allows one application object per process, so it is built on the first call and handed out
// again later. QGuiApplication keeps references to argc and argv, which therefore have to be
// static. The object is not deleted.
QGuiApplication &app()
{
    static int argc = 1;
    static char name[] = "cards_manager_tests";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *instance = [] {
        // Qt reads the platform name while the application is being constructed, so the variable
        // must be set before the next line. With offscreen the tests need no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

// Leaves gifCategories empty; tests that need them set them afterwards or build the SimpleCard
// directly.
SimpleCard card(const QString &text, QStringList subCategories = {})
{
    return SimpleCard{text, {}, std::move(subCategories)};
}

class CardsManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(tmp.isValid());
        engine::DeviceOptions options;
        options.name = QStringLiteral("cards");
        options.persistent = false;
        options.echoLog = false;
        device = std::make_unique<engine::Device>(options);
        // Borrowed from the device, so it may be used only while the device lives.
        mgr = &device->service<SimpleCardsManager>();
    }

    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
    // Must return void, because ASSERT_TRUE returns from the function it stands in. The file is
    // flushed and closed when f goes out of scope, so a load right after the call sees the full
    // content. Directories are not created here.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, which then fails the comparison with the
    // expected bytes.
    QByteArray readFile(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the complete data, not just the texts: the sub-category list and the categories of
    // earlier cards are gone afterwards.
    void setTexts(const QStringList &texts)
    {
        SimpleCardsData d;
        for (const QString &t : texts) d.cards.append(card(t));
        mgr->setCardsData(d);
    }
    engine::Log &log() { return device->log(); }

    // Members are destroyed in reverse order, so the device goes before the directory its files
    // are in.
    QTemporaryDir tmp;
    std::unique_ptr<engine::Device> device;
    SimpleCardsManager *mgr = nullptr;
};

TEST_F(CardsManager, IsOneServicePerDeviceAndStartsEmpty)
{
    // Asking the device again must give the same object, not a second manager with its own data.
    EXPECT_EQ(&device->service<SimpleCardsManager>(), mgr);
    EXPECT_EQ(mgr->cardsData(), SimpleCardsData{});
}

TEST_F(CardsManager, SaveAndLoadCardFile)
{
    SimpleCardsData d;
    d.cards.append({QStringLiteral("Eu nunca fui à praia."), {QStringLiteral("beach")}, {QStringLiteral("verão")}});
    d.subCategories = {QStringLiteral("verão")};
    mgr->setCardsData(d);
    ASSERT_TRUE(mgr->SaveData(path(QStringLiteral("cards.json"))));
    EXPECT_TRUE(log().contains(engine::LogLevel::Info, QStringLiteral("Saving Simple Card Data")));
    EXPECT_EQ(readFile(QStringLiteral("cards.json")), d.toJson());

    // Emptied first, so the data compared below can only have come from the file.
    mgr->setCardsData({});
    ASSERT_TRUE(mgr->LoadData(path(QStringLiteral("cards.json"))));
    EXPECT_TRUE(log().contains(engine::LogLevel::Info, QStringLiteral("Loading Simple Card Data")));
    EXPECT_EQ(mgr->cardsData(), d);
}

TEST_F(CardsManager, UnreadableFilesLeaveTheDatabaseAsItWas)
{
    // The database has to hold something, or a failed load that clears it would go unnoticed.
    setTexts({QStringLiteral("Eu nunca menti."), QStringLiteral("Eu nunca chorei.")});
    const SimpleCardsData before = mgr->cardsData();
    writeFile(QStringLiteral("broken.json"), "{\"cards\":[{\"text\":");
    writeFile(QStringLiteral("list.txt"), "a,b\n");

    // Puts calls to different loaders behind one signature, so a single loop can make the same
    // checks on each: false returned, reason given, error logged, data unchanged.
    struct Attempt {
        const char *what;
        std::function<bool(QString *)> run;
        const char *reasonPart;
    };
    const QString missing = path(QStringLiteral("missing.json"));
    // Each entry reaches a different stage. The missing files fail on reading, broken.json can be
    // read but stops in the middle of a value, and list.txt exists, so its extension is the reason
    // for the failure.
    const std::vector<Attempt> attempts{
        {"missing card file", [&](QString *e) { return mgr->LoadData(missing, e); }, "cannot read"},
        {"broken card file", [&](QString *e) { return mgr->LoadData(path(QStringLiteral("broken.json")), e); },
         "not a card file"},
        {"missing spell-check file", [&](QString *e) { return mgr->LoadSpellCheckData(missing, e); }, "cannot read"},
        {"missing csv", [&](QString *e) { return mgr->LoadOldData(path(QStringLiteral("none.csv")), e); },
         "cannot read"},
        {"unknown extension", [&](QString *e) { return mgr->LoadOldData(path(QStringLiteral("list.txt")), e); },
         "Delimiter estimation failed. Unknown Extension: .txt"},
    };
    for (const Attempt &a : attempts) {
        // Without this, an error logged by an earlier attempt could satisfy the log check of a
        // later one.
        log().clear();
        QString error;
        EXPECT_FALSE(a.run(&error)) << a.what;
        EXPECT_TRUE(error.contains(QLatin1String(a.reasonPart))) << a.what << ": " << error.toStdString();
        EXPECT_TRUE(log().contains(engine::LogLevel::Error, error)) << a.what;
        EXPECT_EQ(mgr->cardsData(), before) << a.what;
    }
    EXPECT_EQ(mgr->ResourcesLoadAndReturnData(QStringLiteral("NoSuchGame/none_PRT")), std::nullopt);
}

TEST_F(CardsManager, ResourcesLoadAndReturnDataDoesNotTouchTheDatabase)
{
    SimpleCardsData packaged;
    packaged.cards.append(card(QStringLiteral("Quem é mais provável de dormir no cinema?")));
    // Needed because opening a file for writing does not create its parent directories.
    QDir(tmp.path()).mkpath(QStringLiteral("pkg/MLT"));
    writeFile(QStringLiteral("pkg/MLT/sleepy_PRT.json"), packaged.toJson());
    writeFile(QStringLiteral("pkg/MLT/bad_PRT.json"), "[1,2]");
    // Packaged names are looked up below this root and carry no extension: MLT/sleepy_PRT finds
    // pkg/MLT/sleepy_PRT.json.
    device->resources().prependPackagedRoot(path(QStringLiteral("pkg")));
    setTexts({QStringLiteral("outro")});
    const SimpleCardsData before = mgr->cardsData();

    EXPECT_EQ(mgr->ResourcesLoadAndReturnData(QStringLiteral("MLT/sleepy_PRT")), packaged);
    // The file is valid JSON but holds an array, so it is found and still yields no data.
    EXPECT_EQ(mgr->ResourcesLoadAndReturnData(QStringLiteral("MLT/bad_PRT")), std::nullopt);
    EXPECT_EQ(mgr->cardsData(), before);
}

TEST_F(CardsManager, DuplicateCheckLogsOnlyWhenSomethingIsFound)
{
    setTexts({QStringLiteral("Eu nunca dancei na chuva."), QStringLiteral("Quem mais ri à toa?")});
    EXPECT_TRUE(mgr->CheckForDuplicates().isEmpty());
    mgr->setCardsData({});
    EXPECT_TRUE(mgr->CheckForDuplicates().isEmpty());
    // Covers both checks above, the one with two unlike cards and the one with no cards at all:
    // neither may write a log line.
    EXPECT_TRUE(log().lines().empty());

    setTexts({QStringLiteral("Eu nunca dancei na chuva."), QStringLiteral("Eu nunca dancei na chuva!"),
              QStringLiteral("Eu nunca dancei na chuva.")});
    const SimpleCardsData before = mgr->cardsData();
    const QStringList report = mgr->CheckForDuplicates();
    // The second text differs from the first in its last character, a distance of 1, and is
    // reported as too close. The third equals the first and gives only the Identical line; it is
    // not also compared with the second. In each pair the later text comes first.
    const QStringList expected{QStringLiteral("Too Close? - Eu nunca dancei na chuva! // Eu nunca dancei na chuva."),
                               QStringLiteral("Identical: Eu nunca dancei na chuva.")};
    EXPECT_EQ(report, expected);
    // The log gets the heading and then one Error entry per report line, in report order.
    EXPECT_EQ(log().texts(engine::LogLevel::Error), QStringList{QStringLiteral("Duplicates found!")} + expected);
    EXPECT_EQ(mgr->cardsData(), before);
}

TEST_F(CardsManager, MakeAllStartWithUpperCase)
{
    // Only the first character counts. A digit or a space there leaves the text alone, so "
    // espaço" is not changed at its first letter, an accented letter is raised like a plain one,
    // and an empty text stays empty.
    setTexts({QStringLiteral("eu nunca"), QStringLiteral("1 vez"), QStringLiteral("Já"), QString(),
              QStringLiteral("ótimo dia"), QStringLiteral(" espaço")});
    mgr->MakeAllStartWithUpperCase();
    EXPECT_EQ(mgr->GetAllCardsTexts(),
              (QStringList{QStringLiteral("Eu nunca"), QStringLiteral("1 vez"), QStringLiteral("Já"), QString(),
                           QStringLiteral("Ótimo dia"), QStringLiteral(" espaço")}));
}

// With useDot true a missing end mark is added; with false a single final dot is taken away.
struct DotCase {
    bool useDot;
    const char *before;
    const char *after;
};

class MakeAllEndWithDot : public CardsManager, public ::testing::WithParamInterface<DotCase> {};

TEST_P(MakeAllEndWithDot, FixesTheLastCharacter)
{
    const DotCase &c = GetParam();
    // The literals hold accented letters, so they are decoded as UTF-8 on both sides of the
    // comparison.
    setTexts({QString::fromUtf8(c.before)});
    mgr->MakeAllEndWithDot(c.useDot);
    EXPECT_EQ(mgr->GetAllCardsTexts().first(), QString::fromUtf8(c.after));
}

// Three dots are an ellipsis and stay in both modes, while two dots lose one: "Ah.." becomes
// "Ah.". A comma is not an end mark, so "fim," becomes "fim,.". An empty text gains a dot in the
// first mode and stays empty in the second.
INSTANTIATE_TEST_SUITE_P(Cases, MakeAllEndWithDot,
                         ::testing::Values(DotCase{true, "Eu nunca", "Eu nunca."},
                                           DotCase{true, "Eu nunca.", "Eu nunca."}, DotCase{true, "Sério!", "Sério!"},
                                           DotCase{true, "Quem?", "Quem?"}, DotCase{true, "", "."},
                                           DotCase{true, "Ah...", "Ah..."}, DotCase{true, "fim,", "fim,."},
                                           DotCase{false, "Eu nunca.", "Eu nunca"}, DotCase{false, "Ah..", "Ah."},
                                           DotCase{false, "Ah...", "Ah..."}, DotCase{false, "Quem?", "Quem?"},
                                           DotCase{false, "", ""}, DotCase{false, ".", ""}));

TEST_F(CardsManager, SpellCheckRoundTripIgnoresBlankLines)
{
    const QStringList texts{QStringLiteral("Eu nunca comi sushi."), QStringLiteral("Quem é mais provável de casar?"),
                            QStringLiteral("Eu já fui à Bahia.")};
    setTexts(texts);
    // The spell-check file carries texts only, so a category on one card shows whether loading
    // leaves the other members alone.
    mgr->cardsData().cards[1].gifCategories = {QStringLiteral("wedding")};
    const SimpleCardsData before = mgr->cardsData();
    ASSERT_TRUE(mgr->SaveSpellCheckData(path(QStringLiteral("spell.txt"))));
    EXPECT_TRUE(log().contains(engine::LogLevel::Info, QStringLiteral("Saving Spell Check Data")));
    // One line per card in card order, with a line break after the last one too. The order is what
    // ties a line to its card when the file is read back.
    EXPECT_EQ(readFile(QStringLiteral("spell.txt")), texts.join(QLatin1Char('\n')).toUtf8() + "\n");

    ASSERT_TRUE(mgr->LoadSpellCheckData(path(QStringLiteral("spell.txt"))));
    EXPECT_TRUE(log().contains(engine::LogLevel::Info, QStringLiteral("Loading Spell Check Card Data")));
    EXPECT_EQ(mgr->cardsData(), before);

    // Fixed texts with Windows line ends and blank lines anywhere; lines past
    // the last card are ignored, and nothing but the texts changes.
    writeFile(QStringLiteral("fixed.txt"),
              "\r\n\nEu nunca comi sushi!\r\n\r\n\nQuem é mais provável de se casar?\n\n\rEu já fui à Bahia.\nsobra\n");
    // The stray carriage return before the third text must not end up in it; that card is expected
    // to stay exactly as it was. The fourth text, "sobra", has no card to go to.
    ASSERT_TRUE(mgr->LoadSpellCheckData(path(QStringLiteral("fixed.txt"))));
    SimpleCardsData expected = before;
    expected.cards[0].text = QStringLiteral("Eu nunca comi sushi!");
    expected.cards[1].text = QStringLiteral("Quem é mais provável de se casar?");
    EXPECT_EQ(mgr->cardsData(), expected);
    // Surplus lines are no failure; this message is for too few lines.
    EXPECT_FALSE(log().contains(engine::LogLevel::Error, QStringLiteral("Not all cards had ther spell checked!")));
}

TEST_F(CardsManager, ShortSpellCheckFileChangesTheFirstCardsAndSaysSo)
{
    setTexts({QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")});
    writeFile(QStringLiteral("short.txt"), "UM\n\nDOIS\n");
    QString error;
    // Two filled lines meet three cards. The blank line uses up no card, so "DOIS" goes to the
    // second one and "três" keeps its text. The call returns false although the first two cards
    // have changed, unlike loads of unreadable files, which change nothing.
    EXPECT_FALSE(mgr->LoadSpellCheckData(path(QStringLiteral("short.txt")), &error));
    EXPECT_EQ(error, QStringLiteral("Not all cards had ther spell checked!"));
    EXPECT_TRUE(log().contains(engine::LogLevel::Error, QStringLiteral("Not all cards had ther spell checked!")));
    EXPECT_EQ(mgr->GetAllCardsTexts(),
              (QStringList{QStringLiteral("UM"), QStringLiteral("DOIS"), QStringLiteral("três")}));
}

// The extension in name takes part in the test, since it selects the delimiter.
struct CsvCase {
    const char *name;
    QByteArray content;
    std::vector<SimpleCard> cards;
};

class OldCsv : public CardsManager, public ::testing::WithParamInterface<CsvCase> {};

TEST_P(OldCsv, CellsBecomeCards)
{
    const CsvCase &c = GetParam();
    setTexts({QStringLiteral("replaced")});
    // Loading a table replaces the old sub-categories as well as the cards, so the expected data
    // has none.
    mgr->cardsData().subCategories = {QStringLiteral("old")};
    writeFile(QString::fromUtf8(c.name), c.content);
    QString error;
    ASSERT_TRUE(mgr->LoadOldData(path(QString::fromUtf8(c.name)), &error)) << error.toStdString();
    EXPECT_TRUE(log().contains(engine::LogLevel::Info, QStringLiteral("Loading Old Gif Data")));
    SimpleCardsData expected;
    expected.cards = QList<SimpleCard>(c.cards.begin(), c.cards.end());
    EXPECT_EQ(mgr->cardsData(), expected);
}

// A cell splits at ~ into the text and its GIF categories, which are trimmed and lowercased; empty
// and one-letter pieces are dropped. So "Já fui~ab~~c" keeps only ab, and "  Praia Top ~x" gives
// just "praia top". "B~party" makes no card, since its text is one character long, and its
// category goes with it. The capital letters in quoted.CSV show that the extension is matched
// without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldCsv,
    ::testing::Values(
        // Text, a capitalised category with spaces, a one-letter piece.
        CsvCase{"one.csv",
                "Eu nunca surfei~  Praia Top ~x\n",
                {SimpleCard{QStringLiteral("Eu nunca surfei"), {QStringLiteral("praia top")}, {}}}},
        // One-character texts and empty cells give no card; every other cell
        // is a card, row by row and cell by cell.
        CsvCase{"cells.csv",
                "a,,Eu nunca cantei~Music\nB~party,Quem mais ri?,~festa\n\nJá fui~ab~~c\n",
                {SimpleCard{QStringLiteral("Eu nunca cantei"), {QStringLiteral("music")}, {}},
                 SimpleCard{QStringLiteral("Quem mais ri?"), {}, {}},
                 SimpleCard{QStringLiteral("Já fui"), {QStringLiteral("ab")}, {}}}},
        // Quoted cells keep delimiters, quotes and line breaks; the text is
        // kept exactly as it stands, spaces included.
        CsvCase{"quoted.CSV",
                "\"Eu nunca, jamais\",\"Ele disse \"\"oi\"\"~Fala\"\n\"duas\nlinhas\", com espaço \n",
                {SimpleCard{QStringLiteral("Eu nunca, jamais"), {}, {}},
                 SimpleCard{QStringLiteral("Ele disse \"oi\""), {QStringLiteral("fala")}, {}},
                 SimpleCard{QStringLiteral("duas\nlinhas"), {}, {}},
                 SimpleCard{QStringLiteral(" com espaço "), {}, {}}}},
        // Tab-separated: commas are part of the text; a byte order mark is not.
        CsvCase{"list.tsv",
                "\xEF\xBB\xBFSim, eu já\tQuem, afinal?~Drama\r\n",
                {SimpleCard{QStringLiteral("Sim, eu já"), {}, {}},
                 SimpleCard{QStringLiteral("Quem, afinal?"), {QStringLiteral("drama")}, {}}}}));

TEST_F(CardsManager, MalformedCsvIsRejected)
{
    setTexts({QStringLiteral("kept")});
    // The opening quote has no partner, so the cell runs on to the end of the file.
    writeFile(QStringLiteral("bad.csv"), "\"never closed,abc\n");
    QString error;
    EXPECT_FALSE(mgr->LoadOldData(path(QStringLiteral("bad.csv")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("not valid CSV"))) << error.toStdString();
    EXPECT_EQ(mgr->GetAllCardsTexts(), QStringList{QStringLiteral("kept")});
}

TEST_F(CardsManager, MalformedCsvNamesTheLine)
{
    const struct {
        const char *content;
        const char *where;
    } cases[] = {
        {"ok,one\nfine,two\n\"a\"b,three\n", "at line 3: "},
        {"\"a\"b,c\nnext\n", "at line 1: "},
        {"first\n\"second\nthird,x\n", "at line 4 (end of file): "},
    };
    for (const auto &c : cases) {
        // Opening with WriteOnly truncates, so nothing of the previous case remains in the file.
        writeFile(QStringLiteral("bad.csv"), c.content);
        QString error;
        EXPECT_FALSE(mgr->LoadOldData(path(QStringLiteral("bad.csv")), &error)) << c.content;
        EXPECT_TRUE(error.contains(QLatin1String(c.where))) << c.content << " -> " << error.toStdString();
    }
}

TEST_F(CardsManager, SubCategoryNames)
{
    EXPECT_TRUE(mgr->AddNewCategory(QStringLiteral("verão")));
    // Names are compared with case, so this is a second category and not a duplicate.
    EXPECT_TRUE(mgr->AddNewCategory(QStringLiteral("Verão")));
    EXPECT_FALSE(mgr->AddNewCategory(QStringLiteral("verão")));
    EXPECT_EQ(mgr->cardsData().subCategories, (QStringList{QStringLiteral("verão"), QStringLiteral("Verão")}));
    EXPECT_TRUE(mgr->CategoryExists(QStringLiteral("Verão")));
    EXPECT_FALSE(mgr->CategoryExists(QStringLiteral("inverno")));

    mgr->AddCard(card(QStringLiteral("x"), {QStringLiteral("verão")}));
    EXPECT_FALSE(mgr->RemoveCategory(QStringLiteral("inverno")));
    EXPECT_TRUE(mgr->RemoveCategory(QStringLiteral("verão")));
    EXPECT_FALSE(mgr->CategoryExists(QStringLiteral("verão")));
    EXPECT_EQ(mgr->cardsData().subCategories, QStringList{QStringLiteral("Verão")});
    // Cards keep names that were removed from the list.
    EXPECT_EQ(mgr->cardsData().cards[0].subCategories, QStringList{QStringLiteral("verão")});
}

TEST_F(CardsManager, FindCardsWitCategory)
{
    // Cards a and c share the lowercase name and only c has the capitalised one; b and d have no
    // sub-category.
    const SimpleCard a = card(QStringLiteral("a"), {QStringLiteral("festa")});
    const SimpleCard b = card(QStringLiteral("b"));
    const SimpleCard c = card(QStringLiteral("c"), {QStringLiteral("Festa"), QStringLiteral("festa")});
    const SimpleCard d = card(QStringLiteral("d"));
    for (const SimpleCard &x : {a, b, c, d}) mgr->AddCard(x);
    EXPECT_EQ(mgr->FindCardsWitCategory(QStringLiteral("festa")), (QList<SimpleCard>{a, c}));
    EXPECT_EQ(mgr->FindCardsWitCategory(QStringLiteral("Festa")), QList<SimpleCard>{c});
    // A null or empty name does not search for an empty category; it selects the cards without
    // any, in database order.
    EXPECT_EQ(mgr->FindCardsWitCategory(QString()), (QList<SimpleCard>{b, d}));
    EXPECT_EQ(mgr->FindCardsWitCategory(QStringLiteral("")), (QList<SimpleCard>{b, d}));
    EXPECT_TRUE(mgr->FindCardsWitCategory(QStringLiteral("praia")).isEmpty());
}

TEST_F(CardsManager, AddAndRemoveCards)
{
    setTexts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    // Removal by value takes out the first equal card only, so the second "a" survives.
    EXPECT_TRUE(mgr->RemoveCard(card(QStringLiteral("a"))));
    EXPECT_EQ(mgr->GetAllCardsTexts(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_FALSE(mgr->RemoveCard(card(QStringLiteral("z"))));
    // Two cards are left, so index 2 is just past the end and is refused. The cast selects the
    // overload that takes an index.
    EXPECT_FALSE(mgr->RemoveCard(qsizetype(2)));
    EXPECT_TRUE(mgr->RemoveCard(qsizetype(1)));
    EXPECT_EQ(mgr->GetAllCardsTexts(), QStringList{QStringLiteral("b")});
}

} // namespace
