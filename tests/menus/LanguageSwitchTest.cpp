/*
 * Checks that a language change at run time rewrites the labels of scenes 0 to 3. The item tree is
 * walked once for active text-id components, and their texts are noted under "PRT". After the
 * switch to "ENG" the same items are read again and compared with the language table, so they must
 * outlive the switch.
 */
#include "MenuFixture.h"

#include "Language/LanguagesMng.h"
#include "Language/TextID.h"
#include "Language/TextMeshProID.h"
#include "UI/Screens/ChooseGameUI.h"
#include "UI/Screens/GameCategoryManager.h"

#include <QQuickItem>

namespace {

// Every label of a screen shows its id's text in the current language.
struct Label {
    QQuickItem *item;
    QString id;
    bool rich;
};

void collect(QQuickItem *root, QList<Label> &out)
{
    for (QObject *child : root->children()) {
        // Disabled components and empty ids are skipped, having no text to compare.
        if (auto *t = qobject_cast<TextID *>(child); t && t->isActiveAndEnabled() && !t->textId().isEmpty()) {
            out.append({t->myTxt ? t->myTxt.data() : root, t->textId(), false});
        }
        if (auto *t = qobject_cast<TextMeshProID *>(child); t && t->isActiveAndEnabled() && !t->textId().isEmpty()) {
            out.append({t->myTxt ? t->myTxt.data() : root, t->textId(), true});
        }
    }
    // Components hang off an item as QObject children, while nested items are reached through the
    // visual tree.
    for (QQuickItem *child : root->childItems()) {
        collect(child, out);
    }
}

class LanguageSwitch : public MenuFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LanguageSwitch, RelabelsEveryLabelOfTheScreen)
{
    options().setSinglePlayer(true);
    options().setCurrentGame("NHIEGame");
    LanguagesMng &lang = LanguagesMng::of(dev.device());
    lang.ChangeLanguage("PRT");
    ASSERT_TRUE(dev.loadScene(GetParam()));
    settle();
    QList<Label> labels;
    collect(dev.scene(), labels);
    // An empty list would let the loops below pass without checking a label.
    ASSERT_GE(labels.size(), 3);

    QHash<QQuickItem *, QString> before;
    for (const Label &l : labels) {
        before.insert(l.item, l.item->property("text").toString());
    }
    lang.ChangeLanguage("ENG");
    ASSERT_EQ(lang.loadedLanguage(), "ENG");
    settle();
    int changed = 0;
    for (const Label &l : labels) {
        const QString expected =
            l.rich ? TextMeshProID::convertLineBreaks(lang.GetText(l.id), false) : lang.GetText(l.id);
        // Otherwise a missing entry could match an empty label and pass.
        EXPECT_FALSE(expected.isEmpty()) << qPrintable(l.id) << " has no English text";
        EXPECT_EQ(l.item->property("text").toString(), expected) << qPrintable(l.id);
        changed += before.value(l.item) != expected ? 1 : 0;
    }
    // Integer division: with 7 labels, at least 4 must differ.
    EXPECT_GT(changed, labels.size() / 2) << "most labels read differently in English";
}

INSTANTIATE_TEST_SUITE_P(Scenes, LanguageSwitch, ::testing::Values(0, 1, 2, 3),
                         [](const auto &info) { return std::to_string(info.param); });

} // namespace
