/*
 * Runs the card tool's validate and duplicates commands on throwaway content trees and compares
 * their report lines and exit codes. A test builds a ContentRoot, which starts out valid, changes
 * some of its files, and passes its root to a command through run, which captures the output as
 * lines. The expected codes are 0 for nothing found, 1 for problems or findings, and 2 for an
 * unreadable file or an unknown command. The last test starts the built program instead of calling
 * the functions.
 */
#include "CardTool.h"
#include "QtPrint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>

namespace {

// The tag depends only on the index, so a shorter file with the same prefix holds the first cards
// of a longer one: 39 cards are the 40 without the last. The prefix goes into the JSON unescaped
// and must hold no quotes or backslashes.
QByteArray cardFile(int count, const QString &prefix)
{
    QByteArray out = "{\"cards\":[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before each card but the first, so a count of 0 still gives a valid empty
        // array.
        if (i > 0) out += ',';
        // Hex digests keep every pair far more than 4 edits apart.
        const QByteArray tag = QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex();
        out += "{\"text\":\"" + prefix.toUtf8() + " " + tag + "\"}";
    }
    return out + "]}";
}

// A small source tree: one game with one ordinary category and the AI slot.
class ContentRoot {
public:
    // The tree must pass validate as it stands, because each failing test makes its own change and
    // expects to see only the lines that change causes.
    ContentRoot()
    {
        write("resources/packaged/Catalogue/games.json", R"({"games":["G"]})");
        // The cardsNumber of category a must equal the 40 cards written to its two files, since
        // validate compares them. The AI category has no card file, and the clean summary does not
        // count it.
        write("resources/packaged/Catalogue/G.json", R"({"recordName":"GGame","active":true,"gameName":"G",
            "gameScene":"NHIE","nameTextId":"G_NAME","descriptionTextId":"G_DESC","gameColor":"#112233",
            "categories":[
              {"categoryName":"a","nameTextId":"A_NAME","smallDescriptionTextId":"A_SMALL","cardsNumber":"40",
               "color":"#445566"},
              {"categoryName":"ai","nameTextId":"AI_NAME","cardsNumber":"∞","color":"#778899","isAICategory":true}]})");
        write("resources/packaged/G/a_PRT.json", cardFile(40, QStringLiteral("Eu nunca")));
        write("resources/packaged/G/a_ENG.json", cardFile(40, QStringLiteral("Never have I")));
        // The comment and the blank line are there to show that validate accepts both between
        // entries.
        const QByteArray table = "// ids\n#G_NAME# Jogo\n#G_DESC# Descrição\n#A_NAME# A\n\n#A_SMALL# a\n#AI_NAME# IA\n";
        write("resources/languages/PRT/catalogue.txt", table);
        // The ENG table is split over two files and PRT is in one, so the clean test also covers
        // merging. The last entry of b.txt has no line end and must still be found.
        write("resources/languages/ENG/a.txt", "#G_NAME# Game\n#G_DESC# About\n");
        write("resources/languages/ENG/b.txt", "#A_NAME# A\n#A_SMALL# a\n#AI_NAME# AI");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString &rel) const { return QDir(m_dir.path()).filePath(rel); }
    // Replaces the whole file and creates its folders first. ASSERT_TRUE needs a function that
    // returns void, which is why nothing is returned; on failure it leaves only this function and
    // the caller goes on.
    void write(const QString &rel, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Replaces every occurrence of from. The check that from is present makes a case fail loudly
    // when the fixture text has changed, where it would otherwise run on an unbroken tree.
    void replaceIn(const QString &rel, const QByteArray &from, const QByteArray &to) const
    {
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // The file is closed here because write opens the same path again.
        f.close();
        ASSERT_TRUE(bytes.contains(from));
        write(rel, bytes.replace(from, to));
    }

private:
    // Deletes the folder when the object goes, so the ContentRoot must outlive the command that
    // reads it. It also makes the class non-copyable, so the cases take it by reference.
    QTemporaryDir m_dir;
};

// Empty parts are skipped, so the final line end adds no entry, but a blank line in the output
// would go unseen too. Callers start rc at -1, which matches none of the expected codes.
QStringList run(const std::function<int(QTextStream &)> &command, int *rc)
{
    QString text;
    QTextStream out(&text);
    *rc = command(out);
    out.flush();
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(CardToolValidate, CleanContentPasses)
{
    ContentRoot content;
    int rc = -1;
    const QStringList lines = run([&](QTextStream &o) { return cardtool::validate(content.root(), o); }, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(lines, QStringList{QStringLiteral("OK: 1 games, 1 categories, 40 PRT cards, 40 ENG cards")});
}

// One way to break a valid tree. The expected lines are the full report in order, without the
// summary line that the test checks by itself.
struct ProblemCase {
    const char *name;
    std::function<void(const ContentRoot &)> breakIt;
    QStringList expectedLines;
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace as
// ProblemCase. With it a failing case shows its name.
void PrintTo(const ProblemCase &c, std::ostream *os)
{
    *os << c.name;
}

class CardToolProblems : public ::testing::TestWithParam<ProblemCase> {};

// The last line is split off as the summary, and its number must match the lines before it, with
// the singular form for one. The check for an empty list comes first because takeLast needs an
// element.
TEST_P(CardToolProblems, EachProblemIsOneLineAndFails)
{
    ContentRoot content;
    GetParam().breakIt(content);
    int rc = -1;
    QStringList lines = run([&](QTextStream &o) { return cardtool::validate(content.root(), o); }, &rc);
    EXPECT_EQ(rc, 1);
    ASSERT_FALSE(lines.isEmpty());
    const QString summary = lines.takeLast();
    EXPECT_EQ(lines, GetParam().expectedLines);
    EXPECT_EQ(summary, GetParam().expectedLines.size() == 1
                           ? QStringLiteral("1 problem")
                           : QStringLiteral("%1 problems").arg(GetParam().expectedLines.size()));
}

// Each case gets its own tree, so the changes do not add up.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardToolProblems,
    ::testing::Values(
        ProblemCase{
            "missing_language",
            [](const ContentRoot &c) { QFile::remove(c.path(QStringLiteral("resources/packaged/G/a_ENG.json"))); },
            {QStringLiteral("G/a_ENG: missing card file for language ENG")}},
        ProblemCase{"parse_error",
                    [](const ContentRoot &c) {
                        // The text is 18 bytes long, so offset 18 in the expected message is the
                        // point where the input ends.
                        c.write(QStringLiteral("resources/packaged/G/a_PRT.json"), "{\"cards\":[{\"text\":");
                    },
                    {QStringLiteral("G/a_PRT: cannot be read: JSON parse error at offset 18: unterminated object")}},
        ProblemCase{"too_few_cards",
                    [](const ContentRoot &c) {
                        // One missing card breaks two rules and gives two lines: 39 is under the
                        // minimum of 40, and it differs from the 40 in the catalogue.
                        c.write(QStringLiteral("resources/packaged/G/a_PRT.json"),
                                cardFile(39, QStringLiteral("Eu nunca")));
                    },
                    {QStringLiteral("G/a_PRT: 39 cards, fewer than the minimum of 40"),
                     QStringLiteral("G/a_PRT: the catalogue shows 40 cards, the file has 39")}},
        ProblemCase{
            "identical_texts",
            [](const ContentRoot &c) {
                // The two digests are those of "1" and "0", so the second card becomes a copy of
                // the first. The file keeps 40 cards and no count problem joins the report.
                c.replaceIn(QStringLiteral("resources/packaged/G/a_ENG.json"),
                            "Never have I c4ca4238a0b923820dcc509a6f75849b",
                            "Never have I cfcd208495d565ef66e7dff9f98764da");
            },
            {QStringLiteral("G/a_ENG: identical text more than once: Never have I cfcd208495d565ef66e7dff9f98764da")}},
        ProblemCase{"empty_text",
                    [](const ContentRoot &c) {
                        // Spaces alone count as no text. The digest of index 1 belongs to the
                        // second card, and the report counts from 1, hence card 2.
                        c.replaceIn(QStringLiteral("resources/packaged/G/a_ENG.json"),
                                    "\"Never have I c4ca4238a0b923820dcc509a6f75849b\"", "\"  \"");
                    },
                    {QStringLiteral("G/a_ENG: card 2 has no text")}},
        ProblemCase{"family_safe_and_adult",
                    [](const ContentRoot &c) {
                        // The colour occurs only in category a, so it serves as the anchor for
                        // adding both flags to that category alone.
                        c.replaceIn(QStringLiteral("resources/packaged/Catalogue/G.json"), "\"color\":\"#445566\"",
                                    "\"color\":\"#445566\",\"is18plus\":true,\"isFamilySafe\":true");
                    },
                    {QStringLiteral("G/a: marked both family-safe and 18+")}},
        ProblemCase{"missing_ids",
                    [](const ContentRoot &c) {
                        // Each id is taken from one language only, so the report must name the
                        // right language. The lines come in category order, and the AI category's
                        // name is checked although it has no cards.
                        c.replaceIn(QStringLiteral("resources/languages/ENG/b.txt"), "#A_NAME# A\n", "");
                        c.replaceIn(QStringLiteral("resources/languages/PRT/catalogue.txt"), "#AI_NAME# IA\n", "");
                    },
                    {QStringLiteral("G/a: nameTextId \"A_NAME\" is missing from Languages/ENG"),
                     QStringLiteral("G/ai: nameTextId \"AI_NAME\" is missing from Languages/PRT")}}));

// A bad line must be reported by its number, and the ids it should have defined must be reported
// missing as well. The bad lines come first in the report.
TEST(CardToolValidate, EveryTableLineIsCheckedSoATableThatLostItsEntriesFails)
{
    struct Case {
        const char *name;
        QByteArray table; // replaces Languages/ENG/b.txt
        QStringList expected;
    };
    const Case cases[] = {
        {"cr_only_line_ends",
         "#A_NAME# A\r#A_SMALL# a\r#AI_NAME# AI\r",
         // The whole file reads as one entry, A_NAME's, and the others are lost.
         {QStringLiteral(
              "Languages/ENG/b.txt: line 1: carriage return inside the line (lines must end in LF or CR LF)"),
          QStringLiteral("G/a: smallDescriptionTextId \"A_SMALL\" is missing from Languages/ENG"),
          QStringLiteral("G/ai: nameTextId \"AI_NAME\" is missing from Languages/ENG")}},
        {"indented_lines",
         "  #A_NAME# A\n#A_SMALL# a\n\t#AI_NAME# AI\n",
         {QStringLiteral("Languages/ENG/b.txt: line 1: not an entry, comment or blank line (an entry starts with # at "
                         "the line's start)"),
          QStringLiteral("Languages/ENG/b.txt: line 3: not an entry, comment or blank line (an entry starts with # at "
                         "the line's start)"),
          QStringLiteral("G/a: nameTextId \"A_NAME\" is missing from Languages/ENG"),
          QStringLiteral("G/ai: nameTextId \"AI_NAME\" is missing from Languages/ENG")}},
    };
    for (const auto &c : cases) {
        ContentRoot content;
        content.write(QStringLiteral("resources/languages/ENG/b.txt"), c.table);
        int rc = -1;
        QStringList lines = run([&](QTextStream &o) { return cardtool::validate(content.root(), o); }, &rc);
        EXPECT_EQ(rc, 1) << c.name;
        ASSERT_FALSE(lines.isEmpty());
        // Only the summary is dropped; the remaining lines must match exactly and in order.
        lines.removeLast();
        EXPECT_EQ(lines, c.expected) << c.name;
    }
    // A table with no entries at all fails even when nothing refers to it.
    ContentRoot content;
    // With a.txt gone and only an indented line in b.txt, the ENG table ends up with no entries.
    QFile::remove(content.path(QStringLiteral("resources/languages/ENG/a.txt")));
    content.write(QStringLiteral("resources/languages/ENG/b.txt"), "    #G_NAME# x\r\n");
    int rc = -1;
    const QStringList lines = run([&](QTextStream &o) { return cardtool::validate(content.root(), o); }, &rc);
    EXPECT_EQ(rc, 1);
    // Only this line is looked for, so the other lines of the report may vary.
    EXPECT_TRUE(lines.contains(QStringLiteral("Languages/ENG: the table has no entries")))
        << lines.join('\n').toStdString();
}

TEST(CardToolDuplicates, AReportOfMillionsOfFindingsIsStreamed)
{
    // Template-like cards: every pair is within four edits, so n cards give
    // n (n - 1) / 2 findings, written as found.
    ContentRoot content;
    QByteArray file = "{\"cards\":[";
    const int n = 1500;
    for (int i = 0; i < n; ++i) {
        // The first number has up to three digits and the second is 0 or 1, so two texts differ by
        // at most 3 + 1 = 4 edits. Cards 7 and 1007 read "7 e 0" and "7 e 1", which keeps every
        // text different and none identical.
        file += (i ? "," : "") + QByteArray("{\"text\":\"Eu nunca fiz a coisa ") + QByteArray::number(i % 1000) +
                QByteArray(" e ") + QByteArray::number(i / 1000) + "\"}";
    }
    // The file lies outside the catalogue's folders and is passed to the command by its path.
    content.write(QStringLiteral("template.json"), file + "]}");
    qint64 lines = 0;
    qint64 bytes = 0;
    QString first;
    // A device that counts what it is given and keeps nothing.
    class Counter : public QIODevice {
    public:
        // The results are kept by reference in the test's own variables, so they can be read there
        // after the run. The device must be open before the stream writes to it.
        Counter(qint64 &lines, qint64 &bytes, QString &first) : m_lines(lines), m_bytes(bytes), m_first(first)
        {
            open(QIODevice::WriteOnly);
        }
        qint64 readData(char *, qint64) override { return -1; }
        // Returning the full size tells the stream that everything was taken. Only the bytes
        // before the first line end are kept, one character per byte, which suits ASCII.
        qint64 writeData(const char *data, qint64 size) override
        {
            m_bytes += size;
            for (qint64 i = 0; i < size; ++i) {
                if (data[i] == '\n') {
                    ++m_lines;
                } else if (m_lines == 0) {
                    m_first.append(QLatin1Char(data[i]));
                }
            }
            return size;
        }

    private:
        qint64 &m_lines;
        qint64 &m_bytes;
        QString &m_first;
    } counter(lines, bytes, first);
    QTextStream out(&counter);
    rusage before{};
    // On Linux ru_maxrss is the peak resident size in KiB and never falls, so the difference is
    // how far the command raised the peak. The limit of 64 * 1024 is 64 MiB.
    getrusage(RUSAGE_SELF, &before);
    const int rc = cardtool::duplicates(content.root(), {content.path(QStringLiteral("template.json"))}, out);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(rc, 1);
    // Held in memory, the report alone would take some 250 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024)
        << "peak grew by " << after.ru_maxrss - before.ru_maxrss << " KiB";
    // 1500 * 1499 / 2 gives 1124250 findings, and one header line comes before them.
    const qint64 findings = qint64{n} * (n - 1) / 2;
    EXPECT_EQ(first, content.path(QStringLiteral("template.json")) + QStringLiteral(": 1500 cards, ") +
                         QString::number(findings) + QStringLiteral(" findings"));
    // Nothing here flushes the stream, so the exact count also requires that the command flushes
    // it before it returns.
    EXPECT_EQ(lines, findings + 1);
    // Even the shortest finding takes 70 bytes with its line end, so 40 is a loose floor that
    // shows the lines carry their texts.
    EXPECT_GT(bytes, findings * 40);
}

// H is listed in games.json but has no file of its own. The wording of the message is left open:
// it must start with the catalogue and name H, while game G adds no line.
TEST(CardToolValidate, AMissingGameFileIsReported)
{
    ContentRoot content;
    content.write(QStringLiteral("resources/packaged/Catalogue/games.json"), R"({"games":["G","H"]})");
    int rc = -1;
    const QStringList lines = run([&](QTextStream &o) { return cardtool::validate(content.root(), o); }, &rc);
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Catalogue: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1Char('H'))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("1 problem"));
}

// With no files given, the command checks every card file of the catalogue and then each game's
// categories together, per language. With files given, it reports on those alone.
TEST(CardToolDuplicates, ReportsPerFileWithExitCodes)
{
    ContentRoot content;
    int rc = -1;
    QStringList lines = run([&](QTextStream &o) { return cardtool::duplicates(content.root(), {}, o); }, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("G/a_PRT: 40 cards, 0 findings"),
                                  QStringLiteral("G/a_ENG: 40 cards, 0 findings"),
                                  QStringLiteral("G (every category) PRT: 40 cards, 0 findings across categories"),
                                  QStringLiteral("G (every category) ENG: 40 cards, 0 findings across categories")}));

    // The third card equals the first and gives only an Identical line, although it is also four
    // edits from the second. That makes 2 findings, not 3.
    content.write(
        QStringLiteral("near.json"),
        R"({"cards":[{"text":"Eu nunca dancei na chuva."},{"text":"Eu nunca dancei na praia."},{"text":"Eu nunca dancei na chuva."}]})");
    const QString near = content.path(QStringLiteral("near.json"));
    lines = run([&](QTextStream &o) { return cardtool::duplicates(content.root(), {near}, o); }, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(lines, (QStringList{near + QStringLiteral(": 3 cards, 2 findings"),
                                  QStringLiteral("Too Close? - Eu nunca dancei na praia. // Eu nunca dancei na chuva."),
                                  QStringLiteral("Identical: Eu nunca dancei na chuva.")}));

    const QString missing = content.path(QStringLiteral("missing.json"));
    // An unreadable file does not stop the report: the three lines for the first file still come,
    // then the error. Code 2 wins over the 1 that the findings alone would give.
    lines = run([&](QTextStream &o) { return cardtool::duplicates(content.root(), {near, missing}, o); }, &rc);
    EXPECT_EQ(rc, 2);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith(missing + QStringLiteral(": cannot be read: "))) << lines[3].toStdString();
}

// A card may not come back in another category of its game; pairs inside one
// file are reported once, under their file.
TEST(CardToolDuplicates, NearDuplicatesAcrossCategoriesOfAGameAreFound)
{
    ContentRoot content;
    // The new category goes in before the AI one, so b follows a in the report. Its cardsNumber
    // does not match its files, which duplicates does not check.
    content.replaceIn(QStringLiteral("resources/packaged/Catalogue/G.json"), "{\"categoryName\":\"ai\"",
                      "{\"categoryName\":\"b\",\"cardsNumber\":\"40\"},{\"categoryName\":\"ai\"");
    content.write(QStringLiteral("resources/packaged/G/b_PRT.json"),
                  R"({"cards":[{"text":"Eu nunca dancei na chuva."},{"text":"Eu nunca dancei na praia."},
                      {"text":"Eu nunca perdi um voo por causa de um café."}]})");
    content.write(QStringLiteral("resources/packaged/G/b_ENG.json"),
                  R"({"cards":[{"text":"Never have I ever missed a flight."}]})");
    // The first card differs from b's first card only in the closing mark, which is one edit.
    // Against b's second card the mark adds to the four edits of the last word, so that pair is
    // over the limit and only one finding crosses the categories.
    content.write(
        QStringLiteral("resources/packaged/G/a_PRT.json"),
        R"({"cards":[{"text":"Eu nunca dancei na chuva!"},{"text":"Eu nunca comi pizza no café da manhã."}]})");
    int rc = -1;
    const QStringList lines = run([&](QTextStream &o) { return cardtool::duplicates(content.root(), {}, o); }, &rc);
    EXPECT_EQ(rc, 1);
    // The joint PRT line counts 2 + 3 = 5 cards and ENG 40 + 1 = 41. The close pair inside b
    // appears under b_PRT and is not repeated there.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("G/a_PRT: 2 cards, 0 findings"),
                                  QStringLiteral("G/a_ENG: 40 cards, 0 findings"),
                                  QStringLiteral("G/b_PRT: 3 cards, 1 finding"),
                                  QStringLiteral("Too Close? - Eu nunca dancei na praia. // Eu nunca dancei na chuva."),
                                  QStringLiteral("G/b_ENG: 1 cards, 0 findings"),
                                  QStringLiteral("G (every category) PRT: 5 cards, 1 finding across categories"),
                                  QStringLiteral("Too Close? - Eu nunca dancei na chuva. // Eu nunca dancei na chuva!"),
                                  QStringLiteral("G (every category) ENG: 41 cards, 0 findings across categories")}));
}

// The built tool end to end: arguments, output and exit code.
TEST(CardToolExe, RunsFromTheCommandLine)
{
    ContentRoot content;
    QProcess p;
    // CARDTOOL_EXE comes from the build and must be a string literal for QStringLiteral to accept
    // it.
    p.start(QStringLiteral(CARDTOOL_EXE), {QStringLiteral("validate"), QStringLiteral("--root"), content.root()});
    // False means the program did not start or ran longer than 30 seconds; its exit code would
    // then mean nothing, so the test stops.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // The raw bytes are compared, so the final line end counts here, unlike in the tests that go
    // through run.
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("OK: 1 games, 1 categories, 40 PRT cards, 40 ENG cards\n"));

    QFile::remove(content.path(QStringLiteral("resources/packaged/G/a_PRT.json")));
    p.start(QStringLiteral(CARDTOOL_EXE), {QStringLiteral("validate"), QStringLiteral("--root"), content.root()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("G/a_PRT: missing card file for language PRT\n1 problem\n"));

    // An unknown command gives the usage text on standard error, not on standard output, and code
    // 2.
    p.start(QStringLiteral(CARDTOOL_EXE), {QStringLiteral("frobnicate")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("usage: cardtool"));
}

} // namespace
