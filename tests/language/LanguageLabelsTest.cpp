/*
 * Runs text labels against two small language tables written to a temporary folder and checks what
 * they show after start, a language switch, an id change, disabling, hiding and deletion. TextID
 * and TextMeshProID share the lookup but differ in two rules: the rich label turns a backslash and
 * n into a line break, and it does not refresh itself when enabled again. Labels redraw inside the
 * call that changes the language, while start work needs a frame from dev->step(). The last tests
 * cover placeholders and the static Fill that replaces them.
 */
#include "Language/LanguagesMng.h"
#include "Language/TextID.h"
#include "Language/TextMeshProID.h"
#include "TestDevice.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using testing_support::TestDevice;

namespace {

class LabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must exist first, because opening a QFile for writing does not create
        // directories.
        QDir(dir.path()).mkpath(QStringLiteral("Languages"));
        // The doubled backslash puts two characters, a backslash and an n, into the file; the
        // single one ends the table line.
        write("PRT", "#GREET# Oi\n#TWO# linha um\\nlinha dois\n");
        write("ENG", "#GREET# Hi\n#TWO# line one\\nline two\n");
        // The tables go in before the scene is created, so the first lookup already finds them
        // ahead of the packaged ones.
        dev->resources().prependPackagedRoot(dir.path());
        root = qobject_cast<QQuickItem *>(dev.create(
            "import QtQuick\nimport Game\nItem {\n"
            "  Text { objectName: \"plain\"; TextID { objectName: \"plainId\"; textId: \"GREET\" } }\n"
            "  Text { objectName: \"rich\"; TextMeshProID { objectName: \"richId\"; textId: \"GREET\" } }\n"
            "  Text { objectName: \"plainTwo\"; TextID { textId: \"TWO\" } }\n"
            "  Text { objectName: \"richTwo\"; TextMeshProID { textId: \"TWO\" } }\n"
            "  Text { objectName: \"styledTwo\"; textFormat: Text.StyledText; TextMeshProID { textId: \"TWO\" } }\n"
            "  Text { objectName: \"lateRich\"; text: \"keep\"; TextMeshProID { setOnStart: false; textId: \"GREET\" } "
            "}\n"
            "}\n"));
        ASSERT_NE(root, nullptr);
        dev->step();
    }
    void write(const char *code, const QByteArray &content)
    {
        QFile f(dir.path() + QStringLiteral("/Languages/") + QLatin1String(code) + QStringLiteral(".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Reads the property by name, so it works on any item with a text; the object must still
    // exist.
    QString text(const char *name) { return dev.find(QLatin1String(name))->property("text").toString(); }
    LanguagesMng &mng() { return LanguagesMng::of(dev.device()); }

    // Declared before dev so that it is destroyed after it: the tables stay on disk for as long as
    // the device lives.
    QTemporaryDir dir;
    TestDevice dev{"labels"};
    QQuickItem *root = nullptr;
};

TEST_F(LabelsTest, LabelsFillOnStartAndFollowASwitch)
{
    EXPECT_EQ(text("plain"), QStringLiteral("Oi"));
    EXPECT_EQ(text("rich"), QStringLiteral("Oi"));
    EXPECT_EQ(text("lateRich"), QStringLiteral("keep")); // setOnStart false: left alone until a switch
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(text("plain"), QStringLiteral("Hi"));
    EXPECT_EQ(text("rich"), QStringLiteral("Hi"));
    EXPECT_EQ(text("lateRich"), QStringLiteral("Hi"));
}

TEST_F(LabelsTest, OnlyTheRichLabelTurnsBackslashNIntoALineBreak)
{
    EXPECT_EQ(text("plainTwo"), QStringLiteral("linha um\\nlinha dois"));
    EXPECT_EQ(text("richTwo"), QStringLiteral("linha um\nlinha dois"));
    // StyledText treats a bare line feed as white space, so the break has to be a tag there.
    EXPECT_EQ(text("styledTwo"), QStringLiteral("linha um<br>linha dois"));
}

TEST_F(LabelsTest, DisabledLabelsMissASwitchAndCatchUpDifferently)
{
    auto *plain = dev.find<TextID>("plainId");
    auto *rich = dev.find<TextMeshProID>("richId");
    ASSERT_TRUE(plain && rich);
    // Both labels are off during the switch, so neither reacts to it and both keep the Portuguese
    // text.
    plain->setEnabled(false);
    rich->setEnabled(false);
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(text("plain"), QStringLiteral("Oi"));
    EXPECT_EQ(text("rich"), QStringLiteral("Oi"));

    plain->setEnabled(true);
    rich->setEnabled(true);
    dev->step();
    EXPECT_EQ(text("plain"), QStringLiteral("Hi")); // refreshed when enabled again
    EXPECT_EQ(text("rich"), QStringLiteral("Oi"));  // waits for the next switch or SetAndUpdate
    // The id is the one it already has; SetAndUpdate looks it up again all the same.
    rich->SetAndUpdate(QStringLiteral("GREET"));
    EXPECT_EQ(text("rich"), QStringLiteral("Hi"));
}

TEST_F(LabelsTest, HiddenItemDeactivatesItsLabel)
{
    auto *item = dev.find<QQuickItem>("plain");
    // Hiding the item has the same effect as disabling the label, and showing it refreshes a plain
    // label without a frame in between.
    item->setVisible(false);
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(text("plain"), QStringLiteral("Oi"));
    item->setVisible(true);
    EXPECT_EQ(text("plain"), QStringLiteral("Hi"));
}

TEST_F(LabelsTest, ForcedTextStaysUntilTheNextSwitch)
{
    auto *rich = dev.find<TextMeshProID>("richId");
    rich->ForceSetText(QStringLiteral("Amigos - Praia\\n"));
    EXPECT_EQ(rich->GetCurrentText(), QStringLiteral("Amigos - Praia\\n")); // verbatim
    // Forcing a text leaves the id alone, which is what lets the next switch bring back GREET.
    EXPECT_EQ(rich->textId(), QStringLiteral("GREET"));
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(rich->GetCurrentText(), QStringLiteral("Hi"));
}

TEST_F(LabelsTest, SetAndUpdateToAnUnknownIdEmptiesBothLabels)
{
    dev.find<TextID>("plainId")->SetAndUpdate(QStringLiteral("NOPE"));
    dev.find<TextMeshProID>("richId")->SetAndUpdate(QStringLiteral("NOPE"));
    EXPECT_EQ(text("plain"), QString());
    EXPECT_EQ(text("rich"), QString());
}

TEST_F(LabelsTest, DestroyedLabelStopsListening)
{
    auto *item = dev.find<QQuickItem>("plain");
    // Deletion is complete after the next frame, which the check below confirms before the
    // language changes.
    dev->destroyObject(item);
    dev->step();
    ASSERT_EQ(dev.find("plain"), nullptr);
    mng().ChangeLanguage(QStringLiteral("ENG")); // must not touch the deleted label
    EXPECT_EQ(text("rich"), QStringLiteral("Hi"));
}

} // namespace

namespace {

// A label whose id is bound to a screen property: a change of the property
// redraws a live label at once; an inactive one follows its own catch-up rule.
struct IdChangeCase {
    const char *name;
    const char *component;
    bool hiddenWhileChanging;
    const char *afterChange;  // the label right after the id changed
    const char *afterShowing; // and once its item is shown again
};

// Takes the tables and device from LabelsTest; that base is already a Test, so the parameter comes
// from WithParamInterface instead of TestWithParam.
class LabelIdChange : public LabelsTest, public ::testing::WithParamInterface<IdChangeCase> {};

TEST_P(LabelIdChange, FollowsABoundId)
{
    const IdChangeCase c = GetParam();
    // The id is bound to the item's property second, so setting that property below changes the id
    // through the binding.
    auto *item = qobject_cast<QQuickItem *>(
        dev.create("import QtQuick\nimport Game\nText { id: label; property bool second: false\n  " +
                   QByteArray(c.component) + " { textId: label.second ? \"TWO\" : \"GREET\" } }\n"));
    ASSERT_NE(item, nullptr);
    dev->step();
    ASSERT_EQ(item->property("text").toString(), QStringLiteral("Oi"));
    if (c.hiddenWhileChanging) {
        item->setVisible(false);
    }
    item->setProperty("second", true);
    EXPECT_EQ(item->property("text").toString(), QString::fromUtf8(c.afterChange));
    item->setVisible(true);
    dev->step();
    EXPECT_EQ(item->property("text").toString(), QString::fromUtf8(c.afterShowing));
}

// The hidden cases part ways: the plain label catches up when shown, the rich one stays on Oi
// until another switch.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelIdChange,
    ::testing::Values(IdChangeCase{"plainLive", "TextID", false, "linha um\\nlinha dois", "linha um\\nlinha dois"},
                      IdChangeCase{"richLive", "TextMeshProID", false, "linha um\nlinha dois", "linha um\nlinha dois"},
                      IdChangeCase{"plainHidden", "TextID", true, "Oi", "linha um\\nlinha dois"},
                      IdChangeCase{"richHidden", "TextMeshProID", true, "Oi", "Oi"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LabelsTest, AnIdSetBeforeTheFirstFrameIsLookedUpOnceAtStart)
{
    // setOnStart false: a rich label given its id while being built stays
    // as authored until the first switch.
    auto *item = qobject_cast<QQuickItem *>(
        dev.create("import QtQuick\nimport Game\nText { text: \"keep\"\n"
                   "  TextMeshProID { setOnStart: false; Component.onCompleted: textId = \"TWO\" } }\n"));
    ASSERT_NE(item, nullptr);
    dev->step();
    // Assigning the id on completion draws nothing: the label has not started yet, and setOnStart
    // false skips the lookup at start.
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("keep"));
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("line one\nline two"));
}

// A label whose text names another control: the placeholder follows both
// the language and the control's own label as it changes.
TEST_F(LabelsTest, PlaceholdersFollowTheLanguageAndTheirArguments)
{
    // Replaces the tables from SetUp, which the labels there have already loaded.
    write("PRT", "#GREET# Oi\n#TAP# Toque em \u201c{0}\u201d agora\n");
    write("ENG", "#GREET# Hi\n#TAP# Tap \u201c{0}\u201d now\n");
    auto *item = qobject_cast<QQuickItem *>(
        dev.create("import QtQuick\nimport Game\nItem {\n"
                   "  Text { id: button; objectName: \"button\"; text: \"Escolha uma categoria\" }\n"
                   "  Text { objectName: \"tip\"; TextID { textId: \"TAP\"; args: [button.text] } }\n}\n"));
    ASSERT_NE(item, nullptr);
    // The old PRT table is still in memory and a switch to the loaded code does nothing, so ENG is
    // loaded first to make the switch back read the new file.
    mng().LoadLanguage(QStringLiteral("ENG"));
    mng().ChangeLanguage(QStringLiteral("PRT"));
    dev->step();
    EXPECT_EQ(text("tip"), QStringLiteral("Toque em \u201cEscolha uma categoria\u201d agora"));
    // The args binding passes the button's new text on at once, with no switch or frame.
    dev.find<QQuickItem>("button")->setProperty("text", QStringLiteral("Jogar!"));
    EXPECT_EQ(text("tip"), QStringLiteral("Toque em \u201cJogar!\u201d agora"));
    mng().ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(text("tip"), QStringLiteral("Tap \u201cJogar!\u201d now"));
}

struct FillCase {
    const char *text;
    std::vector<const char *> args;
    const char *filled;
};

class TextFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(TextFill, FillsEachPlaceholderOnce)
{
    const FillCase c = GetParam();
    QStringList args;
    for (const char *a : c.args) {
        args << QString::fromUtf8(a);
    }
    EXPECT_EQ(TextID::Fill(QString::fromUtf8(c.text), args), QString::fromUtf8(c.filled));
}

// Placeholder numbers count from 0 and may have several digits: {12} takes the thirteenth
// argument, m. In "{0} {1}" the inserted {1} stays; a second pass would give "b b".
INSTANTIATE_TEST_SUITE_P(
    Texts, TextFill,
    ::testing::Values(FillCase{"Tap {0}", {"Play"}, "Tap Play"}, FillCase{"{1} and {0}", {"a", "b"}, "b and a"},
                      FillCase{"{0}{0}", {"x"}, "xx"},
                      // An argument is not searched again for placeholders.
                      FillCase{"{0} {1}", {"{1}", "b"}, "{1} b"},
                      // No argument for it, or not a placeholder: left as it is.
                      FillCase{"Tap {1}", {"Play"}, "Tap {1}"}, FillCase{"{x} {} {0", {"a"}, "{x} {} {0"},
                      FillCase{"{12}", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}, "m"}));

} // namespace
