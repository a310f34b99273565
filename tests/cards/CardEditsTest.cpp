// cardtool's bulk edits end to end: the built tool on a card file.
#include "Data/SimpleCardsData.h"
#include "QtPrint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The tests expect exit code 0 for success, 1 for an edit that was refused or failed, and 2 for a
// wrong argument.
struct ToolRun {
    int code;
    QString out;
    QString err;
};

// Runs the tool as a separate process and waits up to 30 s for it. It shares nothing with the test
// but the files, so every effect is checked by reading them back.
ToolRun cardtool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(CARDTOOL_EXE), args);
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class CardEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        SimpleCardsData d;
        d.subCategories = {QStringLiteral("party"), QStringLiteral("unused")};
        // Each card stands for one case: a small first letter with no end mark, an exclamation
        // mark, a leading digit with two dots, and an ellipsis. Only the first uses "party" and
        // none uses "unused", which the removal test depends on.
        d.cards = {SimpleCard{QStringLiteral("never danced"), {}, {QStringLiteral("party")}},
                   SimpleCard{QStringLiteral("Eu nunca cantei!"), {QStringLiteral("laugh")}, {}},
                   SimpleCard{QStringLiteral("1 vez.."), {}, {}}, SimpleCard{QStringLiteral("wait..."), {}, {}}};
        write(QStringLiteral("cards.json"), d.toJson());
    }
    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
    // The file is closed when `f` goes out of scope, so the bytes are on hand for the tool as soon
    // as this returns.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, the same as one with no content.
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Text that does not parse gives an empty set of cards, so a damaged file shows up as a failed
    // comparison.
    SimpleCardsData cards(const QString &name = QStringLiteral("cards.json")) const
    {
        return SimpleCardsData::fromJson(read(name)).value_or(SimpleCardsData{});
    }
    QStringList texts(const QString &name = QStringLiteral("cards.json")) const
    {
        QStringList out;
        for (const SimpleCard &c : cards(name).cards) out << c.text;
        return out;
    }

    // Each test gets its own directory, removed along with the fixture, so edits made in place do
    // not reach other tests.
    QTemporaryDir tmp;
};

TEST_F(CardEdits, TextFixesInPlaceOrToAnotherFile)
{
    EXPECT_EQ(cardtool({"upper", path("cards.json"), "--out", path("upper.json")}).code, 0);
    EXPECT_EQ(texts("upper.json"), (QStringList{"Never danced", "Eu nunca cantei!", "1 vez..", "Wait..."}));
    EXPECT_EQ(texts(), (QStringList{"never danced", "Eu nunca cantei!", "1 vez..", "wait..."})); // untouched
    // A dot is added only where the text has no end mark, so "never danced" gains one and the
    // other three stay as they are.
    EXPECT_EQ(cardtool({"dots", "on", path("cards.json")}).code, 0);
    EXPECT_EQ(texts(), (QStringList{"never danced.", "Eu nunca cantei!", "1 vez..", "wait..."}));
    // One final dot is taken off: "1 vez.." becomes "1 vez.". The ellipsis of "wait..." is left
    // whole, and so is the exclamation mark.
    EXPECT_EQ(cardtool({"dots", "off", path("cards.json")}).code, 0);
    EXPECT_EQ(texts(), (QStringList{"never danced", "Eu nunca cantei!", "1 vez.", "wait..."}));
    // Everything but the texts is kept.
    EXPECT_EQ(cards().subCategories, (QStringList{"party", "unused"}));
    EXPECT_EQ(cards().cards[1].gifCategories, QStringList{"laugh"});
}

TEST_F(CardEdits, SpellCheckRoundTripAndCsvImport)
{
    EXPECT_EQ(cardtool({"spellcheck-export", path("cards.json"), path("check.txt")}).code, 0);
    EXPECT_EQ(read("check.txt"), QByteArray("never danced\nEu nunca cantei!\n1 vez..\nwait...\n"));
    // Mixes line endings and adds a blank line, as a text editor might. Neither may end up in a
    // card or shift the lines, because the four remaining lines go to the four cards in order.
    write("check.txt", "Never danced\r\n\r\nEu nunca cantei!\n1 vez.\nwait...\n");
    EXPECT_EQ(cardtool({"spellcheck-import", path("cards.json"), path("check.txt")}).code, 0);
    EXPECT_EQ(texts(), (QStringList{"Never danced", "Eu nunca cantei!", "1 vez.", "wait..."}));

    // A comma separates cards and a tilde separates a card's fields. The second field becomes the
    // GIF category, trimmed and in lower case, so " Travel " gives "travel"; the third, "x", is
    // dropped.
    write("old.csv", "Never have I ever flown~ Travel ~x,Eu nunca nadei~wow\n");
    EXPECT_EQ(cardtool({"import-csv", path("old.csv"), path("imported.json")}).code, 0);
    const SimpleCardsData imported = cards("imported.json");
    ASSERT_EQ(imported.cards.size(), 2);
    EXPECT_EQ(imported.cards[0], (SimpleCard{"Never have I ever flown", {"travel"}, {}}));
    EXPECT_EQ(imported.cards[1], (SimpleCard{"Eu nunca nadei", {"wow"}, {}}));
}

TEST_F(CardEdits, SubCategoriesWithTheRemovalGuard)
{
    const ToolRun list = cardtool({"subcategories", path("cards.json")});
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.out, QStringLiteral("party 1\nunused 0\n"));

    // The file is compared byte for byte after both refusals, which also shows that it was not
    // rewritten with the same content.
    const QByteArray before = read("cards.json");
    const ToolRun used = cardtool({"subcategory-remove", path("cards.json"), "party"});
    EXPECT_EQ(used.code, 1);
    // The spelling here and in the next message has to match the tool's output letter for letter.
    EXPECT_TRUE(used.err.contains(QLatin1String("party has Cards assosiated with it"))) << used.err.toStdString();
    const ToolRun unknown = cardtool({"subcategory-remove", path("cards.json"), "partyy"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("does't exist")));
    EXPECT_EQ(read("cards.json"), before);

    EXPECT_EQ(cardtool({"subcategory-remove", path("cards.json"), "unused"}).code, 0);
    EXPECT_EQ(cardtool({"subcategory-add", path("cards.json"), "travel"}).code, 0);
    // Adding the same name twice is an error, not a silent success, and the list below must hold
    // "travel" once.
    EXPECT_EQ(cardtool({"subcategory-add", path("cards.json"), "travel"}).code, 1);
    EXPECT_EQ(cards().subCategories, (QStringList{"party", "travel"}));

    // Bad input: a clear error, nothing written.
    write("broken.json", "{");
    // The edit is in place, so a tool that wrote before parsing would destroy its input. The file
    // must still hold the single brace.
    const ToolRun broken = cardtool({"upper", path("broken.json")});
    EXPECT_EQ(broken.code, 1);
    EXPECT_FALSE(broken.err.isEmpty());
    EXPECT_EQ(read("broken.json"), QByteArray("{"));
    // A wrong word for the switch is told apart from a failed edit by its exit code, 2 instead of
    // 1.
    EXPECT_EQ(cardtool({"dots", "maybe", path("cards.json")}).code, 2);
}

} // namespace
