/*
 * Checks how a language table is read and how LanguagesMng keeps one table in use. The grammar
 * tests call the static parseTable on text in memory. The manager tests put small tables ahead of
 * the packaged ones, then follow the state: the code reads PRT before anything is loaded, the
 * first lookup loads the stored language, and a switch replaces the table before listeners are
 * told. Faulty lines and codes without a table end up as warnings in the device log.
 */
#include "Language/LanguagesMng.h"
#include "Settings/SettingsSave.h"
#include "TestDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

// A folder of language tables put before the packaged ones.
class TableFolder {
public:
    TableFolder() { QDir(m_dir.path()).mkpath(QStringLiteral("Languages")); }
    void write(const QString &code, const QByteArray &content)
    {
        QFile f(m_dir.path() + QStringLiteral("/Languages/") + code + QStringLiteral(".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString path() const { return m_dir.path(); }

private:
    // Removes the folder with its tables when destroyed, so this object must outlive the loads
    // that read them.
    QTemporaryDir m_dir;
};

struct GrammarCase {
    const char *name;
    QByteArray line;
    // False for a line that must give no entry; id and text are then not compared.
    bool isEntry;
    QString id;
    QString text;
};

// An entry starts with # in the first column, its id runs to the next #, one character after that
// is dropped, and the rest is the text. Quotes go only when both ends have them, and then whole
// runs go: in InnerDoubledQuoteStays one quote is cut in front and three at the end, while the
// pairs around hi stay. A line ending right at the closing # has no separator and gives no entry;
// with one space after it, the text is empty.
const GrammarCase kGrammar[] = {
    {"SpaceSeparator", "#A# hello", true, "A", "hello"},
    {"AnySeparatorAndQuotes", "#A#x\"hello\"", true, "A", "hello"},
    {"QuotesKeepEndSpaces", "#A# \"  padded  \"", true, "A", "  padded  "},
    {"TwoQuotesEachSideAllGo", "#A# \"\"word\"\"", true, "A", "word"},
    {"InnerDoubledQuoteStays", "#A# \"say \"\"hi\"\" now\"\"\"", true, "A", "say \"\"hi\"\" now"},
    {"OnlyLeadingQuoteKept", "#A# \"open", true, "A", "\"open"},
    {"OnlyTrailingQuoteKept", "#A# close\"", true, "A", "close\""},
    {"OneSeparatorOnly", "#A#  two", true, "A", " two"},
    {"HashInsideText", "#A# #1 pick #2", true, "A", "#1 pick #2"},
    {"SpacesInId", "#MY ID# ok", true, "MY ID", "ok"},
    {"EmptyText", "#A# ", true, "A", ""},
    {"EmptyQuotedText", "#A# \"\"", true, "A", ""},
    {"BackslashNStaysTwoChars", "#A# one\\ntwo", true, "A", "one\\ntwo"},
    {"CrLfEnd", "#A# hello\r", true, "A", "hello"},
    {"CrLfQuoted", "#A# \"hi \"\r", true, "A", "hi "},
    {"LeadingSpaceIgnored", " #A# hello", false, {}, {}},
    {"LetterFirstIgnored", "x#A# hello", false, {}, {}},
    {"CommentIgnored", "// #A# hello", false, {}, {}},
    {"EmptyLineIgnored", "", false, {}, {}},
    {"NoClosingHashSkipped", "#A hello", false, {}, {}},
    {"EndsAtClosingHashSkipped", "#A#", false, {}, {}},
    {"EndsAtClosingHashCrLfSkipped", "#A#\r", false, {}, {}},
};

TEST(LanguageGrammar, EachLineFormReadsAsItsRuleSays)
{
    for (const GrammarCase &c : kGrammar) {
        SCOPED_TRACE(c.name);
        // The line sits between a comment and a good entry, so a skipped line must also not stop
        // the reading of the next.
        const QString text = QString::fromUtf8("// header\n" + c.line + "\n#LAST# end");
        const auto entries = LanguagesMng::parseTable(text);
        const std::size_t expected = c.isEntry ? 2 : 1;
        ASSERT_EQ(entries.size(), expected);
        if (c.isEntry) {
            EXPECT_EQ(entries[0].id, c.id);
            EXPECT_EQ(entries[0].text, c.text);
        }
        EXPECT_EQ(entries.back().id, QStringLiteral("LAST"));
        EXPECT_EQ(entries.back().text, QStringLiteral("end"));
    }
}

TEST(LanguageGrammar, CrLfTableReadsLikeLfTable)
{
    const QByteArray lf = "// comment\n#A# one\n\n#B# \"two \"\n#C# three#\n#D# \n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    const auto a = LanguagesMng::parseTable(QString::fromUtf8(lf));
    const auto b = LanguagesMng::parseTable(QString::fromUtf8(crlf));
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].text, b[i].text);
    }
    // The carriage return has to go before the quotes are matched; otherwise the closing quote
    // would not be the last character.
    EXPECT_EQ(b[1].text, QStringLiteral("two "));
    EXPECT_EQ(b[2].text, QStringLiteral("three#"));
}

TEST(LanguageGrammar, MalformedAndRepeatedLinesAreReportedByLine)
{
    std::vector<LanguagesMng::Problem> problems;
    const auto entries = LanguagesMng::parseTable(u"#A# first\n#B\n#A# second\n#C#\n#D# ok", &problems);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, QStringLiteral("first")); // the first of a repeated id is kept
    EXPECT_EQ(entries[1].id, QStringLiteral("D"));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[1].line, 3);
    EXPECT_TRUE(problems[1].reason.contains(QStringLiteral("repeated")));
    EXPECT_EQ(problems[2].line, 4);
}

class LanguagesMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.write("PRT", "#HELLO# Olá\n#ONLY_PRT# só aqui\n");
        tables.write("ENG", "#HELLO# Hello\n");
        dev->resources().prependPackagedRoot(tables.path());
    }
    LanguagesMng &mng() { return LanguagesMng::of(dev.device()); }

    // Destroyed after dev, since members go in reverse order.
    TableFolder tables;
    TestDevice dev{"lang"};
};

TEST_F(LanguagesMngTest, FirstLookupLoadsPortugueseWhenNothingIsStored)
{
    EXPECT_FALSE(mng().loaded());
    // The code has a value before any table is loaded, so loaded() is the one to ask whether a
    // table is in memory.
    EXPECT_EQ(mng().loadedLanguage(), QStringLiteral("PRT"));
    EXPECT_EQ(mng().GetText(u"HELLO"), QStringLiteral("Olá"));
    EXPECT_TRUE(mng().loaded());
    EXPECT_EQ(mng().GetText(u"MISSING"), QString());
    EXPECT_EQ(mng().GetText(QStringView()), QString());
}

TEST_F(LanguagesMngTest, FirstLookupLoadsTheStoredLanguage)
{
    // Stored before the first lookup, since that lookup is what loads a table.
    SettingsSave::of(dev.device()).setLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(mng().GetText(u"HELLO"), QStringLiteral("Hello"));
    EXPECT_EQ(mng().loadedLanguage(), QStringLiteral("ENG"));
}

TEST_F(LanguagesMngTest, LookupReturnsAReferenceIntoTheTable)
{
    const QString &a = mng().GetText(u"HELLO");
    // The const reference also keeps a returned copy alive to the end of the test.
    const QString &b = mng().GetText(QStringLiteral("HELLO"));
    EXPECT_EQ(&a, &mng().GetText(u"HELLO"));
    EXPECT_TRUE(a.isSharedWith(b)); // the QML form copies the shared text, no new buffer
}

TEST_F(LanguagesMngTest, ChangeLanguageRaisesItsEventOnceAndNeverForTheLoadedCode)
{
    int events = 0;
    QObject::connect(&mng(), &LanguagesMng::onChangedLanguage, [&] { ++events; });
    // Before any load the code already reads PRT: nothing happens, nothing loads.
    mng().ChangeLanguage(QStringLiteral("PRT"));
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(mng().loaded());

    QString seenInHandler;
    QObject::connect(&mng(), &LanguagesMng::onChangedLanguage, [&] { seenInHandler = mng().GetText(u"HELLO"); });
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(seenInHandler, QStringLiteral("Hello")); // the new table is in place when listeners run
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(events, 1);
    mng().ChangeLanguage(QStringLiteral("PRT"));
    EXPECT_EQ(events, 2);
    EXPECT_EQ(mng().GetText(u"ONLY_PRT"), QStringLiteral("só aqui"));
}

TEST_F(LanguagesMngTest, CodeWithoutTableKeepsCurrentTableAndCode)
{
    int events = 0;
    QObject::connect(&mng(), &LanguagesMng::onChangedLanguage, [&] { ++events; });
    // Starting from ENG tells keeping the current table apart from falling back to the default
    // PRT.
    mng().ChangeLanguage(QStringLiteral("ENG"));
    mng().ChangeLanguage(QStringLiteral("KLINGON"));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(mng().loadedLanguage(), QStringLiteral("ENG"));
    EXPECT_EQ(mng().GetText(u"HELLO"), QStringLiteral("Hello"));
    EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Warning,
                                          QStringLiteral("No language table \"Languages/KLINGON\"")));
}

TEST_F(LanguagesMngTest, LoadWarnsNamingTableAndLine)
{
    // Overwrites the ENG table from SetUp, which nothing has loaded yet.
    tables.write("ENG", "#HELLO# Hello\n#HELLO# again\n#BROKEN\n");
    // Faulty lines do not fail the load: they are skipped with a warning, and one entry out of
    // three lines remains.
    EXPECT_TRUE(mng().LoadLanguage(QStringLiteral("ENG")));
    EXPECT_EQ(mng().GetText(u"HELLO"), QStringLiteral("Hello"));
    EXPECT_EQ(mng().count(), 1);
    EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Warning,
                                          QStringLiteral("Language table Languages/ENG line 2: repeated")));
    EXPECT_TRUE(
        dev->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("Language table Languages/ENG line 3:")));
}

TEST_F(LanguagesMngTest, DebugDumpListsEveryEntryInFileOrder)
{
    mng().LoadLanguage(QStringLiteral("PRT"));
    mng().DebugLanguageTexts();
    EXPECT_TRUE(dev->log().contains(engine::LogLevel::Info,
                                    QStringLiteral("Language Loaded:\nID - Text\nHELLO - Olá\nONLY_PRT - só aqui\n")));
}

} // namespace
