/*
 * Opens each screen, walks its tutorial to the end, then restarts the device on the same stored
 * data and opens the screen again to see that nothing shows. The test parameter drives it all:
 * open() takes the game, the scene and the category pick from it, shown() finds the step now
 * visible, and the test body advances steps until shown() finds none. A separate test checks that
 * the tip's text follows a language switch.
 */
#include "Data/GameOptionsData.h"
#include "FTUE/FTUEStart.h"
#include "FTUE/FTUEStep.h"
#include "Language/LanguagesMng.h"
#include "TestDevice.h"
#include "UI/CategoryChooseButton.h"
#include "UI/Screens/GameCategoryManager.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The first-time tips of the game's own screens: each screen's tutorial
// shows once per device, points at something on the screen, reads in the
// current language and can be tapped through to the end. The game scenes
// have none: the first card shows how to play by itself.
struct ScreenCase {
    const char *name;
    int scene;
    const char *key;
    // Steps to be tapped through. 0 means the scene must hold no FTUEStep at all, not merely none
    // visible.
    int steps;
    bool pick = false; // the tip waits for a category to be picked
};

class ScreenTutorials : public ::testing::TestWithParam<std::tuple<ScreenCase, const char *>> {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }

    // Brings the screen to the point where its tip should be up. The options are set before
    // loadScene, so the scene starts with its game chosen: MLTGame for scene 5, NHIEGame for the
    // others. `first` is false on a repeat visit, when the key is already stored and checking for
    // its absence no longer applies.
    void open(TestDevice &dev, bool first = true)
    {
        auto &options = dev->service<GameOptionsData>();
        options.setSinglePlayer(true);
        options.setCurrentGame(QString::fromLatin1(std::get<0>(GetParam()).scene == 5 ? "MLTGame" : "NHIEGame"));
        options.clearSelectedCategories();
        options.selectCategory(QStringLiteral("friends"));
        ASSERT_TRUE(dev.loadScene(std::get<0>(GetParam()).scene));
        dev->advance(1.2, kFrame);
        if (std::get<0>(GetParam()).pick) {
            auto *manager = dev.find<GameCategoryManager>("gameCategoryManager");
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(shown(dev), nullptr) << "nothing to play yet: no tip";
            if (first) {
                EXPECT_FALSE(dev->store().hasKey(QString::fromLatin1(std::get<0>(GetParam()).key)))
                    << "not seen until it shows";
            }
            manager->button(0)->ActivateCategory();
            dev->advance(0.2, kFrame);
        }
    }

    // A step object still exists after it closes, so the visibility of its item decides. nullptr
    // is what ends the caller's loop.
    static FTUEStep *shown(TestDevice &dev)
    {
        for (FTUEStep *s : dev.scene()->findChildren<FTUEStep *>()) {
            if (s->item() && s->item()->isVisible()) {
                return s;
            }
        }
        return nullptr;
    }
};

TEST_P(ScreenTutorials, ShowsOnceAndTapsThroughItsSteps)
{
    const ScreenCase c = std::get<0>(GetParam());
    const QString language = QString::fromLatin1(std::get<1>(GetParam()));
    TestDevice dev{"tips"};
    LanguagesMng::of(dev.device()).ChangeLanguage(language);
    open(dev);
    if (c.steps == 0) {
        EXPECT_EQ(shown(dev), nullptr);
        EXPECT_TRUE(dev.scene()->findChildren<FTUEStep *>().isEmpty()) << c.name << " has no tips";
        return;
    }
    // No step has been tapped yet: the key is written when the tip shows, not when it is finished.
    EXPECT_EQ(dev->store().getString(QString::fromLatin1(c.key)), QStringLiteral("viewed"));

    // A set, so two steps with the same text leave it smaller than the step count.
    QSet<QString> texts;
    int steps = 0;
    while (FTUEStep *step = shown(dev)) {
        ++steps;
        // This also ends the loop when a step fails to close: with one step expected, a second
        // pass stops the test.
        ASSERT_LE(steps, c.steps);
        EXPECT_FALSE(step->canvases.isEmpty()) << "step " << steps << " points at something";
        for (const auto &layer : step->canvases) {
            ASSERT_TRUE(layer);
            EXPECT_GT(layer->width(), 0);
            EXPECT_GT(layer->height(), 0);
        }
        auto *text = step->item()->findChild<QQuickItem *>(QStringLiteral("tutorialText"));
        ASSERT_NE(text, nullptr);
        const QString shownText = text->property("text").toString();
        EXPECT_FALSE(shownText.isEmpty()) << "step " << steps;
        texts.insert(shownText);

        step->CallNextStep(); // too early: ignored
        dev->step(kFrame);
        ASSERT_EQ(shown(dev), step);
        // After a full second the step accepts the call; the half second that follows lets it
        // close before its canvases are checked and shown() is asked again.
        dev->advance(1.0, kFrame);
        step->CallNextStep();
        dev->advance(0.5, kFrame);
        EXPECT_TRUE(step->canvases.isEmpty());
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(texts.size(), c.steps) << "each step says something of its own";

    // Seen: the next visit to the screen, after a restart too, shows nothing.
    dev.restart();
    open(dev, false);
    EXPECT_EQ(shown(dev), nullptr);
}

// Five screens in two languages make ten tests, with names like home_PRT. gtest takes only
// letters, digits and underscores in such names, so a new case's name must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenTutorials,
    ::testing::Combine(::testing::Values(ScreenCase{"home", 0, "FTUE_HOME", 1}, ScreenCase{"games", 2, "FTUE_GAMES", 1},
                                         ScreenCase{"categories", 3, "FTUE_CATEGORIES", 1, true},
                                         ScreenCase{"nhie", 4, "FTUE_NHIE", 0}, ScreenCase{"mlt", 5, "FTUE_MLT", 0}),
                       ::testing::Values("PRT", "ENG")),
    [](const auto &info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param); });

TEST(ScreenTutorialTexts, ReadDifferentlyInEachLanguage)
{
    testing_support::TestApp::ensure();
    TestDevice dev{"tips_text"};
    LanguagesMng &lang = LanguagesMng::of(dev.device());
    dev->service<GameOptionsData>().setSinglePlayer(true);
    ASSERT_TRUE(dev.loadScene(0));
    dev->advance(1.2, kFrame);
    // The same item is read after each switch, with no reload and no frame in between, so its text
    // has to change in place while ChangeLanguage runs.
    auto *text = dev.scene()->findChild<QQuickItem *>(QStringLiteral("tutorialText"));
    ASSERT_NE(text, nullptr);
    lang.ChangeLanguage(QStringLiteral("PRT"));
    const QString pt = text->property("text").toString();
    lang.ChangeLanguage(QStringLiteral("ENG"));
    const QString en = text->property("text").toString();
    EXPECT_FALSE(pt.isEmpty());
    EXPECT_FALSE(en.isEmpty());
    EXPECT_NE(pt, en) << "a language switch relabels the tip on screen";
}

} // namespace
