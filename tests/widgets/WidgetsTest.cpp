/*
 * Builds small QML scenes on a test device, steps the frames by hand and checks what the widgets
 * did to the items around them, such as their position, opacity, visibility or spacing. Items
 * carry an objectName, which is how dev.find reaches them from C++. Frames are kFrame long, so the
 * expected values can be worked out from the number of steps taken. The row calculation of
 * LayoutIrregularSpacer and the line balancing of TextBalance are called directly, without a
 * scene.
 */
#include "Managers/SceneHost.h"
#include "TestDevice.h"
#include "UI/Widgets/TextBalance.h"
#include "UI/Widgets/ThreeDots.h"
#include "UI/Widgets/ToggleSlide.h"
#include "Utils/LayoutIrregularSpacer.h"

#include <QFont>
#include <QQuickItem>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

// Length of one test frame in seconds: 15 steps make 0.25 s and 60 make one second.
constexpr double kFrame = 1.0 / 60.0;

class Widgets : public ::testing::Test {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }
    TestDevice dev;
};

// Scene shared by the four switch tests. The knob travels 100 units in 0.5 s, about 3.33 units a
// frame, while the fill goes from opacity 0 to 1. Both start in the off state, so Slide(true) has
// the full way to go.
const QByteArray kSwitch = R"(import QtQuick
import Game
Item {
    Item { id: holder; objectName: "holder"
        Rectangle { id: knob; objectName: "knob"; width: 10; height: 10 }
        Rectangle { id: fill; objectName: "fill"; opacity: 0 }
        ToggleSlide { objectName: "slide"; toggleSlider: knob; onImage: fill; offPosition: Qt.point(0, 0); onPosition: Qt.point(100, 0); lerpTime: 0.5 }
    }
}
)";

TEST_F(Widgets, SwitchSlidesLinearlyAndEndsExactly)
{
    dev.create(kSwitch);
    auto *slide = dev.find<ToggleSlide>("slide");
    auto *knob = dev.find<QQuickItem>("knob");
    auto *fill = dev.find<QQuickItem>("fill");
    // One frame runs before the toggle so that there is a last frame time for the routine's first
    // step to use.
    dev->step(kFrame);
    slide->Slide(true);
    EXPECT_TRUE(slide->isAnimating());
    // The first step happens when the routine starts, with the last frame's time.
    EXPECT_NEAR(knob->x(), 100 * kFrame / 0.5, 1e-9);
    // Fourteen steps and the one taken inside Slide make 15, which is 0.25 s or half of lerpTime,
    // so the knob should be at 50 and the fill at 0.5.
    for (int i = 0; i < 14; ++i) {
        dev->step(kFrame);
    }
    EXPECT_NEAR(knob->x(), 50, 1e-6);
    EXPECT_NEAR(fill->opacity(), 0.5, 1e-6);
    // Brings the total to about 0.55 s, just past the end. The checks are exact, so the last step
    // has to land on the end values and not merely close to them.
    dev->advance(0.3, kFrame);
    EXPECT_EQ(knob->x(), 100);
    EXPECT_EQ(fill->opacity(), 1.0);
    EXPECT_FALSE(slide->isAnimating());
}

TEST_F(Widgets, SwitchToggledWhileHiddenJumps)
{
    dev.create(kSwitch);
    auto *slide = dev.find<ToggleSlide>("slide");
    // Hides the parent, not the switch itself: a child of a hidden item is hidden too, and that
    // must be enough to make the switch jump without animating.
    dev.find<QQuickItem>("holder")->setVisible(false);
    slide->Slide(true);
    EXPECT_FALSE(slide->isAnimating());
    EXPECT_EQ(dev.find<QQuickItem>("knob")->x(), 100);
}

TEST_F(Widgets, SecondToggleStopsTheFirstAnimation)
{
    dev.create(kSwitch);
    auto *slide = dev.find<ToggleSlide>("slide");
    auto *knob = dev.find<QQuickItem>("knob");
    slide->Slide(true);
    dev->advance(0.2, kFrame);
    slide->Slide(false);
    const double startX = knob->x();
    // After 0.2 s of 0.5 s the first slide has brought the knob only about 40 units along, so a
    // value over 90 shows that the second one began at 100.
    EXPECT_GT(startX, 90) << "from the on position, not from where the first one was";
    // The off animation runs from onPosition; the first one no longer moves it.
    dev->advance(0.6, kFrame);
    EXPECT_FALSE(slide->isAnimating());
    EXPECT_EQ(knob->x(), 0);
    EXPECT_EQ(dev.find<QQuickItem>("fill")->opacity(), 0.0);
}

TEST_F(Widgets, SwitchWithZeroTimeArrivesAtTheFirstStep)
{
    dev.create(kSwitch);
    auto *slide = dev.find<ToggleSlide>("slide");
    // With no duration, the step taken inside Slide must already reach the end; the test steps no
    // frame after it.
    slide->lerpTime = 0;
    slide->Slide(true);
    EXPECT_EQ(dev.find<QQuickItem>("knob")->x(), 100);
}

TEST_F(Widgets, ThreeDotsShowStepsOneTwoThreeZero)
{
    dev.create(R"(import QtQuick
import Game
Item {
    Rectangle { id: a; objectName: "a"; color: "red" }
    Rectangle { id: b; objectName: "b" }
    Text { id: c; objectName: "c"; color: "#FF0000" }
    ThreeDots { objectName: "dots"; dots: [a, b, c]; sequenceTime: 0.25
        sequence: [Qt.vector3d(0, 0, 0), Qt.vector3d(1, 0, 0), Qt.vector3d(0, 1, 0), Qt.vector3d(0, 0, 1)] }
}
)");
    auto *dots = dev.find<ThreeDots>("dots");
    auto *a = dev.find<QQuickItem>("a");
    auto *b = dev.find<QQuickItem>("b");
    auto *c = dev.find<QQuickItem>("c");
    // Dots a and b are switched through their opacity, but the text dot through the alpha of its
    // colour, so it has to be read in a different way.
    auto colourAlpha = [c]() { return c->property("color").value<QColor>().alphaF(); };
    dev->step(kFrame);
    // The first frame already moves the index to 1, so recording starts there. Each advance lasts
    // one sequenceTime, and the four entries wrap round: 1, 2, 3, 0, 1.
    std::vector<int> seen{dots->sequenceIndex};
    for (int i = 0; i < 4; ++i) {
        dev->advance(0.25, kFrame);
        seen.push_back(dots->sequenceIndex);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
    // Step 1 now: dot 1 on, the others off; the text keeps its colour.
    EXPECT_EQ(a->opacity(), 1.0);
    EXPECT_EQ(b->opacity(), 0.0);
    EXPECT_EQ(colourAlpha(), 0.0);
    EXPECT_EQ(c->property("color").value<QColor>().red(), 255);
}

// The first four values are what Compute is given; rows and spacing are what it should return.
// Rows may be a fraction, which leaves the last one partly in view.
struct SpacerCase {
    double height, element, minSpace, maxSpace, rows, spacing;
};

class SpacerTable : public ::testing::TestWithParam<SpacerCase> {};

TEST_P(SpacerTable, RowsAndGap)
{
    const SpacerCase c = GetParam();
    const auto r = LayoutIrregularSpacer::Compute(c.height, c.element, c.minSpace, c.maxSpace);
    EXPECT_NEAR(r.rows, c.rows, 1e-9);
    // Looser than the check on rows because the gaps in the table are rounded to two decimals.
    EXPECT_NEAR(r.spacing, c.spacing, 0.01);
}

// In each case the gap is (height - rows * element) / rows. The first gives (1000 - 819) / 4.55 =
// 39.78 and the third (1000 - 720) / 2.4 = 116.67.
INSTANTIATE_TEST_SUITE_P(LayoutIrregularSpacer, SpacerTable,
                         ::testing::Values(
                             // Too tight, one row fewer, then too loose: grows to 4.55 rows.
                             SpacerCase{1000, 180, 10, 40, 4.55, 39.78},
                             // Fits at once: 5.4 rows of 150, gap (1000 - 810) / 5.4.
                             SpacerCase{1000, 150, 10, 40, 5.4, 35.19},
                             // Too tight only: 2.4 rows of 300.
                             SpacerCase{1000, 300, 30, 1000, 2.4, 116.67}));

TEST_F(Widgets, SpacerSetsTheListSpacingDuringItsFirstThreeFrames)
{
    dev.create(R"(import QtQuick
import Game
Item {
    Item { id: area; objectName: "area"; height: 500 }
    Column { id: list; objectName: "list" }
    LayoutIrregularSpacer { objectName: "spacer"; trans: area; layoutGroup: list; elementSize: 180; minSpace: 10; maxSpace: 40 }
}
)");
    auto *area = dev.find<QQuickItem>("area");
    auto *list = dev.find<QQuickItem>("list");
    // The first pass sees a height of 500. The result for 1000 checked below therefore has to come
    // from a later pass.
    dev->step(kFrame);
    area->setHeight(1000); // the layout settles in the next frame
    dev->step(kFrame);
    EXPECT_NEAR(list->property("spacing").toDouble(), 39.78, 0.01);
    // Third and last pass. The height of 2000 set after it must not change the spacing, however
    // many frames follow.
    dev->step(kFrame);
    area->setHeight(2000);
    dev->advance(0.2, kFrame);
    EXPECT_NEAR(list->property("spacing").toDouble(), 39.78, 0.01) << "only three passes";
}

TEST_F(Widgets, SpacerPassesAreOnePerFrame)
{
    // A size that arrives in the third frame is still laid out (the passes
    // once ran in frames 1, 1 and 2).
    dev.create(R"(import QtQuick
import Game
Item {
    Item { id: area; objectName: "area"; height: 500 }
    Column { id: list; objectName: "list" }
    LayoutIrregularSpacer { objectName: "spacer"; trans: area; layoutGroup: list; elementSize: 180; minSpace: 10; maxSpace: 40 }
}
)");
    auto *spacer = dev.find<LayoutIrregularSpacer>("spacer");
    ASSERT_NE(spacer, nullptr);
    for (int frame = 1; frame <= 2; ++frame) {
        dev->step(kFrame);
        EXPECT_EQ(spacer->passes(), frame);
    }
    // Two passes are used up by now, so only the third can pick up this height.
    dev.find<QQuickItem>("area")->setHeight(1000);
    dev->step(kFrame);
    EXPECT_EQ(spacer->passes(), 3);
    EXPECT_NEAR(dev.find<QQuickItem>("list")->property("spacing").toDouble(), 39.78, 0.01);
    dev->step(kFrame);
    // A fourth frame adds no pass; the count stays at 3.
    EXPECT_EQ(spacer->passes(), 3);
}

TEST_F(Widgets, FollowObjectStateMirrorsAndGoesWithItsTarget)
{
    auto *root = qobject_cast<QQuickItem *>(dev.create(R"(import QtQuick
import Game
Item {
    Item { id: target; objectName: "target" }
    Item { objectName: "follower"; FollowObjectState { target: target } }
}
)"));
    ASSERT_TRUE(root);
    auto *target = dev.find<QQuickItem>("target");
    // A QPointer turns null when its item is destroyed, so the last check can tell that the
    // follower is gone without touching freed memory.
    QPointer<QQuickItem> follower = dev.find<QQuickItem>("follower");
    target->setVisible(false);
    dev->step(kFrame);
    EXPECT_FALSE(follower->isVisible());
    target->setVisible(true);
    dev->step(kFrame);
    EXPECT_FALSE(follower->isVisible()) << "a hidden follower gets no frames";
    // Shown by hand, because a hidden follower gets no frames in which to notice that its target
    // is visible again.
    follower->setVisible(true);
    dev->step(kFrame);
    EXPECT_TRUE(follower->isVisible());
    delete target;
    // Two frames are allowed for this, so the follower need not vanish in the very frame that
    // finds its target gone.
    dev->step(kFrame);
    dev->step(kFrame);
    EXPECT_TRUE(follower.isNull());
}

// The first three flags choose the platform to pretend to be, the next three are the Disabler's
// own settings, and hidden is the expected result.
struct PlatformCase {
    bool android, iphone, web;
    bool iosDisable, androidDisable, webGL;
    bool hidden;
};

class DisablerTable : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(DisablerTable, HidesOnlyOnChosenPlatforms)
{
    const PlatformCase c = GetParam();
    TestDevice dev;
    // Set before the scene is created, so the Disabler finds the chosen platform however early it
    // looks.
    dev->platform().overrideTarget(c.android, c.iphone, c.web);
    dev.create(QByteArray("import QtQuick\nimport Game\nItem { Item { objectName: \"x\"; Disabler { iosDisable: ") +
               (c.iosDisable ? "true" : "false") + "; androidDisable: " + (c.androidDisable ? "true" : "false") +
               "; webGL: " + (c.webGL ? "true" : "false") + " } } }");
    dev->step(kFrame);
    EXPECT_EQ(!dev.find<QQuickItem>("x")->isVisible(), c.hidden);
}

// The rows pair a platform with its own flag, which hides the item, or with the flags of others,
// which must not. In the last row no platform is chosen, so the item stays visible with all three
// flags set.
INSTANTIATE_TEST_SUITE_P(Disabler, DisablerTable,
                         ::testing::Values(PlatformCase{false, true, false, true, false, false, true},
                                           PlatformCase{true, false, false, true, false, false, false},
                                           PlatformCase{true, false, false, false, true, false, true},
                                           PlatformCase{false, false, true, false, false, true, true},
                                           PlatformCase{false, false, true, true, true, false, false},
                                           PlatformCase{false, false, false, true, true, true, false}));

TEST_F(Widgets, BackgroundSurvivesSceneChanges)
{
    ASSERT_TRUE(dev.loadScene(0));
    // Created with the scene as its parent, yet after one frame it must sit in the background
    // layer, which is what lets it outlive the scene. The QPointer would turn null if it were
    // destroyed along with it.
    QPointer<QObject> bg =
        dev->create(QUrl(QStringLiteral("qrc:/Game/qml/components/widgets/NightBackground.qml")), dev.scene());
    ASSERT_TRUE(bg);
    dev->step(kFrame);
    EXPECT_EQ(qobject_cast<QQuickItem *>(bg.data())->parentItem(), dev->backgroundLayer());
    ASSERT_TRUE(dev.loadScene(2, 2));
    ASSERT_TRUE(bg) << "kept across the scene change";
    EXPECT_TRUE(qobject_cast<QQuickItem *>(bg.data())->isVisible());
}

TEST_F(Widgets, SpinnerTurnsBySpeedTimesFrameTime)
{
    dev.create("import QtQuick\nimport Game\nItem { Item { objectName: \"s\"; Rotate { speed: 90 } } }");
    // At 90 degrees a second each frame adds 1.5 degrees, so one second makes a quarter turn.
    dev->advance(1.0, kFrame);
    EXPECT_NEAR(dev.find<QQuickItem>("s")->rotation(), 90.0, 1e-6);
}

TEST_F(Widgets, LinkOpenerOpensEachAddressInTheBrowser)
{
    QStringList opened;
    dev->platform().setOpenUrlHook([&opened](const QString &u) { opened << u; });
    dev.create(R"(import QtQuick
import Game
Item { Item { SocialMediaUI { objectName: "links" } } }
)");
    QObject *links = dev.find("links");
    ASSERT_TRUE(links);
    // Called by name, as QML would. Both objects live on this thread, so the call is direct and
    // the list is filled by the time it returns. The addresses go in as b, then a, so a change of
    // order would show.
    QMetaObject::invokeMethod(links, "CallWebPage", Q_ARG(QString, QStringLiteral("https://example.org/b")));
    QMetaObject::invokeMethod(links, "CallWebPage", Q_ARG(QString, QStringLiteral("https://example.org/a")));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.org/b"), QStringLiteral("https://example.org/a")}));
}

// A title that wraps is laid out at the narrowest width that keeps its line
// count, so no word is left alone on its last line; one that fits on a line
// keeps the whole width.
TEST_F(Widgets, BalancedTitleBreaksNearItsMiddle)
{
    // The line counts below hold for this family, weight and pixel size; after a change to any of
    // them the cases have to be worked out again.
    QFont title(QStringLiteral("Comfortaa"));
    title.setBold(true);
    title.setPixelSize(92);
    struct Case {
        const char *text;
        qreal width;
        int lines;
    };
    const Case cases[] = {
        {"Never Have I Ever", 784, 2}, {"Quem é Mais Provável", 640, 2},
        {"Categoria com IA", 784, 2},  {"Escolha o jogo", 784, 1},
        {"Eu Nunca", 616, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        TextBalance balance;
        balance.setFont(title);
        balance.setText(text);
        balance.setAvailableWidth(c.width);
        EXPECT_EQ(balance.lineCount(), c.lines);
        // Lays the text out afresh at the balanced width, to show that narrowing did not add a
        // line.
        EXPECT_EQ(TextBalance::linesAt(text, title, balance.lineWidth()), c.lines);
        // The spare is what balancing took off the width: a line width of 500 out of 784 would
        // leave 284.
        EXPECT_NEAR(balance.spare(), c.width - balance.lineWidth(), 1e-9);
        if (c.lines == 1) {
            EXPECT_EQ(balance.lineWidth(), c.width);
        } else {
            EXPECT_LE(balance.lineWidth(), c.width);
            // Two pixels narrower must already wrap onto another line, so the width found is
            // within two pixels of the smallest that works.
            EXPECT_GT(TextBalance::linesAt(text, title, balance.lineWidth() - 2), c.lines)
                << "the narrowest such width";
        }
    }
    // Three lines at full size, more than the two the text may take: left
    // whole for the text to shrink into.
    TextBalance twoAtMost;
    twoAtMost.setFont(title);
    twoAtMost.setText(QStringLiteral("Quem é Mais Provável"));
    twoAtMost.setAvailableWidth(616);
    twoAtMost.setMaximumLines(2);
    EXPECT_EQ(twoAtMost.lineCount(), 3);
    EXPECT_EQ(twoAtMost.spare(), 0);
    // The same object is used again, so a new width has to replace the earlier result. This is the
    // text and width of the second case above, which takes two lines.
    twoAtMost.setAvailableWidth(640);
    EXPECT_EQ(twoAtMost.lineCount(), 2);
    EXPECT_GT(twoAtMost.spare(), 0) << "balanced again once it fits two lines";
    TextBalance tooLong;
    tooLong.setFont(title);
    tooLong.setText(QStringLiteral("Anticonstitucionalissimamente"));
    tooLong.setAvailableWidth(600);
    // A count of 0 here means that the text cannot be broken to fit, not that there is no text.
    // Empty text gives 0 as well, so the count alone does not tell the two apart.
    EXPECT_EQ(tooLong.lineCount(), 0);
    EXPECT_EQ(tooLong.spare(), 0) << "a word wider than the line keeps the whole width";
    TextBalance empty;
    empty.setFont(title);
    empty.setAvailableWidth(600);
    EXPECT_EQ(empty.lineCount(), 0);
    EXPECT_EQ(empty.spare(), 0);
}

} // namespace
