/*
 * Tests a guided tutorial from its start component down to single steps: who sees it, when it
 * appears, what it highlights, how steps chain and how a tip ends. The scenes are QML text in
 * which an FTUEStart names the first step, and a step may name the next one. When the first step
 * shows, a mark is written to the device's store under ftueKey, and that mark keeps the tutorial
 * away after a restart. Time is advanced in frames of a fixed length, so delays are checked from
 * just before and just after they run out. PlaceBubble is tested on its own, as plain geometry on
 * rectangles.
 */
#include "FTUE/FTUEStart.h"
#include "FTUE/FTUEStep.h"
#include "TestDevice.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Builds a scene with a two-step tutorial: s1 highlights two elements and leads to s2, which
// highlights one and ends the chain. Both step items start hidden, so a visible step1 means that
// the start component has shown it. The type is pasted in as the name of an FTUEStart value, so a
// wrong name goes unnoticed until the QML is loaded.
QByteArray tutorial(const QByteArray &type, bool single, bool master, double startDelay = 1.0)
{
    return "import QtQuick\nimport Game\nItem { width: 1080; height: 1920\n"
           "  QtObject { id: options; property bool singlePlayer: " +
           QByteArray(single ? "true" : "false") +
           " }\n"
           "  Rectangle { id: play; objectName: \"play\"; x: 100; y: 1500; width: 400; height: 160 }\n"
           "  Rectangle { id: list; objectName: \"list\"; x: 100; y: 300; width: 800; height: 600 }\n"
           "  Item { id: step1; objectName: \"step1\"; anchors.fill: parent; visible: false\n"
           "    FTUEStep { id: s1; objectName: \"s1\"; interactableDelay: 0.5; delayToNextStep: 0.2; "
           "objectsToHighlight: [play, list]; nextStep: s2 } }\n"
           "  Item { id: step2; objectName: \"step2\"; anchors.fill: parent; visible: false\n"
           "    FTUEStep { id: s2; objectName: \"s2\"; interactableDelay: 0.5; objectsToHighlight: [play] } }\n"
           "  FTUEStart { objectName: \"start\"; ftueType: FTUEStart." +
           type + "; gameOptions: options; masterClient: " + (master ? "true" : "false") +
           "; startDelay: " + QByteArray::number(startDelay) + "; ftueKey: \"FTUE_TEST\"; fisrtStep: s1 }\n}\n";
}

// Counts the visible highlight layers among the step's direct children. In Qt Quick a child of a
// hidden item reads as not visible itself, so a hidden step gives 0 whatever layers it still has.
int highlightLayers(QQuickItem *step)
{
    int n = 0;
    for (QQuickItem *c : step->childItems()) {
        n += c->objectName() == QLatin1String("ftueHighlight") && c->isVisible() ? 1 : 0;
    }
    return n;
}

// One kind of session and its outcome: shows tells whether a tutorial of this type appears for a
// player with these two flags.
struct TypeCase {
    const char *type;
    bool single, master, shows;
};

class FTUETypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FTUETypes, ShowsOnlyForItsSessionsAndMarksOnlyWhenShown)
{
    const TypeCase c = GetParam();
    TestDevice dev;
    dev.create(tutorial(c.type, c.single, c.master, 0.5));
    // The start delay is 0.5 s, so a tutorial that is going to show has done so by 0.6 s.
    dev->advance(0.6, kFrame);
    EXPECT_EQ(dev.find<QQuickItem>("step1")->isVisible(), c.shows);
    EXPECT_EQ(dev->store().hasKey("FTUE_TEST"), c.shows);
}

// Simple shows in both of its sessions. SinglePlayer and Multiplayer follow the single flag. The
// master and guest types need single to be false and then go by master, so the row with both flags
// true shows nothing.
INSTANTIATE_TEST_SUITE_P(FTUE, FTUETypes,
                         ::testing::Values(TypeCase{"Simple", true, false, true}, TypeCase{"Simple", false, true, true},
                                           TypeCase{"SinglePlayer", true, false, true},
                                           TypeCase{"SinglePlayer", false, false, false},
                                           TypeCase{"Multiplayer", false, false, true},
                                           TypeCase{"Multiplayer", true, false, false},
                                           TypeCase{"MultiplayerMaster", false, true, true},
                                           TypeCase{"MultiplayerMaster", false, false, false},
                                           TypeCase{"MultiplayerMaster", true, true, false},
                                           TypeCase{"MultiplayerGuest", false, false, true},
                                           TypeCase{"MultiplayerGuest", false, true, false},
                                           TypeCase{"MultiplayerGuest", true, false, false}));

class FTUE : public ::testing::Test {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }
};

TEST_F(FTUE, GuestTutorialWaitsForTheFirstTimeAsGuest)
{
    TestDevice dev;
    // This session is the master's, so the guest tutorial stays away. It must leave no mark
    // either, or it would be used up before the player is ever a guest.
    auto *root = dev.create(tutorial("MultiplayerGuest", false, true));
    dev->advance(1.2, kFrame);
    EXPECT_FALSE(dev->store().hasKey("FTUE_TEST"));
    // The first scene goes before the second is created, so the lookup below can only find the new
    // step1. The device stays the same, and with it the store.
    dev->destroyNow(root);

    dev.create(tutorial("MultiplayerGuest", false, false));
    dev->advance(1.2, kFrame);
    EXPECT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    EXPECT_EQ(dev->store().getString("FTUE_TEST"), "viewed");
}

TEST_F(FTUE, FirstStepShowsAfterTheDelayWithTheMarkAlreadyWritten)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 1.0));
    auto *step1 = dev.find<QQuickItem>("step1");
    // 0.95 s is just short of the 1.0 s delay, and the next advance goes past it to 1.05 s. The
    // margins allow for frames that do not land exactly on the limit.
    dev->advance(0.95, kFrame);
    EXPECT_FALSE(step1->isVisible());
    EXPECT_FALSE(dev->store().hasKey("FTUE_TEST"));
    dev->advance(0.1, kFrame);
    EXPECT_TRUE(step1->isVisible());
    EXPECT_EQ(dev->store().getString("FTUE_TEST"), "viewed");
    // One layer each for play and list, found both among the step's children and in its canvases.
    EXPECT_EQ(highlightLayers(step1), 2);
    EXPECT_EQ(dev.find<FTUEStep>("s1")->canvases.size(), 2);
}

TEST_F(FTUE, HighlightLayersSitAboveTheOverlayOnTheirElements)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->step(kFrame);
    // One frame is enough to show the step when there is no start delay; a second one passes
    // before the layers are measured.
    dev->step(kFrame);
    auto *s1 = dev.find<FTUEStep>("s1");
    ASSERT_EQ(s1->canvases.size(), 2);
    // The layers follow the order of objectsToHighlight, so the first belongs to play.
    QQuickItem *layer = s1->canvases[0];
    EXPECT_EQ(layer->z(), FTUEStep::kHighlightOrder);
    // The step fills the root from its origin, so a position inside the step equals the x and y
    // that play has in the root.
    EXPECT_EQ(layer->position(), QPointF(100, 1500));
    EXPECT_EQ(layer->size(), QSizeF(400, 160));
    EXPECT_EQ(layer->property("sourceItem").value<QQuickItem *>(), dev.find<QQuickItem>("play"));
    EXPECT_TRUE(s1->graphicRaycasters.isEmpty());
}

TEST_F(FTUE, TapsWithinTheInteractableDelayDoNothing)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->step(kFrame);
    auto *s1 = dev.find<FTUEStep>("s1");
    ASSERT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    dev->advance(0.4, kFrame);
    // The call comes 0.4 s in, before the interactableDelay of 0.5 s is over, and is dropped. Had
    // it counted, the step would have closed 0.2 s later, within the 0.3 s that follow.
    s1->CallNextStep();
    dev->advance(0.3, kFrame);
    EXPECT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    EXPECT_FALSE(dev.find<QQuickItem>("step2")->isVisible());
}

TEST_F(FTUE, ChainedStepsEndWithoutHighlightLayers)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->step(kFrame);
    auto *step1 = dev.find<QQuickItem>("step1");
    auto *step2 = dev.find<QQuickItem>("step2");
    // Takes the step past its interactableDelay of 0.5 s, so that the call counts this time.
    dev->advance(0.6, kFrame);
    dev.find<FTUEStep>("s1")->CallNextStep();
    dev->advance(0.1, kFrame);
    EXPECT_TRUE(step1->isVisible()) << "waits delayToNextStep";
    // Now 0.25 s have passed since the call, more than the delayToNextStep of 0.2 s: step1 closes,
    // and step2 is on show with its one layer.
    dev->advance(0.15, kFrame);
    EXPECT_FALSE(step1->isVisible());
    EXPECT_EQ(highlightLayers(step1), 0);
    EXPECT_TRUE(step2->isVisible());
    EXPECT_EQ(highlightLayers(step2), 1);

    // The second step has an interactableDelay of its own, which counts from its own appearance,
    // so the wait is needed again.
    dev->advance(0.6, kFrame);
    dev.find<FTUEStep>("s2")->CallNextStep();
    dev->advance(0.1, kFrame);
    EXPECT_FALSE(step2->isVisible());
    EXPECT_EQ(highlightLayers(step2), 0);
    // The list is checked as well, because the count above is 0 for any hidden step.
    EXPECT_TRUE(dev.find<FTUEStep>("s2")->canvases.isEmpty());
}

TEST_F(FTUE, SeenTutorialDoesNotComeBackAfterARestart)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->advance(0.1, kFrame);
    ASSERT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    // The restart keeps the store but not the scene, so the same tutorial is created again and
    // only the saved mark can hold it back.
    dev.restart();
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->advance(0.5, kFrame);
    EXPECT_FALSE(dev.find<QQuickItem>("step1")->isVisible());
    // The developer aid brings it back.
    dev.find<FTUEStart>("start")->DeleteKey();
    EXPECT_FALSE(dev->store().hasKey("FTUE_TEST"));
}

// Where the bubble goes: beside the target on the roomier side that fits,
// never over the target or an item to keep clear, inside the area.
struct PlaceCase {
    // Also names the generated test, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    QRectF target;
    QList<QRectF> keep;
    qreal height;
    qreal y;
    // When clear is false the bubble could not avoid everything; below still tells which side it
    // went to.
    bool below, clear;
};

class BubblePlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BubblePlacement, PicksTheSideThatKeepsEverythingInSight)
{
    const PlaceCase c = GetParam();
    const QRectF area(0, 0, 1000, 2000);
    // The 50 is the gap to the target. A target ending at 400 puts the bubble at 450; one starting
    // at 1600 puts a bubble 300 high at 1600 - 50 - 300 = 1250.
    const FTUEStep::Placement p = FTUEStep::PlaceBubble(area, c.target, c.keep, c.height, 50);
    EXPECT_DOUBLE_EQ(p.y, c.y);
    EXPECT_EQ(p.below, c.below);
    EXPECT_EQ(p.clear, c.clear);
    const QRectF bubble(0, p.y, 1000, c.height);
    EXPECT_TRUE(area.contains(bubble));
    // Staying inside the area holds in every case, but staying off the target only when clear is
    // set: in noRoom the bubble covers 1700 to 2000 and the target reaches 1850.
    // QRectF::intersects is false for an empty rectangle, so the case without a target passes
    // here.
    if (c.clear) {
        EXPECT_FALSE(bubble.intersects(c.target));
        for (const QRectF &k : c.keep) {
            EXPECT_FALSE(bubble.intersects(k));
        }
    }
}

// In titleAboveLeavesTooLittle the title ends at 800 and the control starts at 1100; the bubble
// would fill those 300 with no gap, so it goes to 1300 + 50 = 1350. In keepBelowTurnsItOver only
// 200 lie free under the control, so it goes to 400 - 50 - 300 = 50. In noRoom both sides have
// 150; the tie goes below, and y is held at 2000 - 300 = 1700. Without a target y is (2000 - 300)
// / 2 = 850, and below reads true.
INSTANTIATE_TEST_SUITE_P(
    FTUE, BubblePlacement,
    ::testing::Values(
        // A control high up: the bubble goes under it.
        PlaceCase{"underHighControl", QRectF(100, 200, 800, 200), {}, 300, 450, true, true},
        // A control low down: over it.
        PlaceCase{"overLowControl", QRectF(100, 1600, 800, 200), {}, 300, 1250, false, true},
        // Above has more room, but the title there leaves too little: under.
        PlaceCase{"titleAboveLeavesTooLittle",
                  QRectF(100, 1100, 800, 200),
                  {QRectF(100, 700, 800, 100)},
                  300,
                  1350,
                  true,
                  true},
        // Room between the title and the control: hugs the control.
        PlaceCase{
            "betweenTitleAndControl", QRectF(100, 1300, 800, 600), {QRectF(100, 100, 800, 100)}, 300, 950, false, true},
        // An item to keep clear just under the control: over it instead,
        // though under had far more room.
        PlaceCase{
            "keepBelowTurnsItOver", QRectF(100, 400, 800, 200), {QRectF(100, 800, 800, 100)}, 300, 50, false, true},
        // No room anywhere: the roomier side, inside the area.
        PlaceCase{"noRoom", QRectF(0, 150, 1000, 1700), {}, 300, 1700, true, false},
        // No target: centred.
        PlaceCase{"noTarget", QRectF(), {}, 300, 850, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A tip takes no tap: a tap on the control it points at works at once and
// ends the tip; a tap elsewhere ends it too; a tip nobody taps ends by itself.
class PassThroughTip : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        // The window has half the root's width and height, so tapAt maps item positions to the
        // scene instead of using the numbers in the QML.
        dev->window()->resize(540, 960);
        dev->window()->show();
        root = dev.create("import QtQuick\nimport Game\nItem { width: 1080; height: 1920\n"
                          "  property int presses: 0\n"
                          "  Rectangle { id: play; objectName: \"play\"; x: 140; y: 1500; width: 800; height: 176\n"
                          "    TipShape.radius: height / 2\n"
                          "    MouseArea { anchors.fill: parent; onClicked: parent.parent.presses++ } }\n"
                          "  Rectangle { id: other; objectName: \"other\"; x: 140; y: 300; width: 800; height: 300 }\n"
                          "  TutorialStep { id: tip; objectName: \"tip\"; highlight: [play]; text: \"Tap it\";"
                          " dismissAfter: 5 }\n"
                          "  FTUEStart { ftueType: FTUEStart.Simple; ftueKey: \"FTUE_PASS\"; fisrtStep: tip.step }\n"
                          "}\n");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use root and
        // tip without null checks.
        ASSERT_NE(root, nullptr);
        // The tests start with the tip on show and no more than about 0.1 s old; their waiting
        // times build on that.
        dev->advance(0.1, kFrame);
        tip = dev.find<QQuickItem>("tip");
        ASSERT_TRUE(tip && tip->isVisible());
    }

    // Clicks the centre of the named item. The event goes to the window and not to the item, so it
    // takes the usual route through whatever lies on top, the tip included.
    void tapAt(const char *name)
    {
        auto *item = dev.find<QQuickItem>(QLatin1String(name));
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(dev->window(), Qt::LeftButton, {}, at);
    }
    // Counts the clicks handled by play's own MouseArea, which tells whether a tap got through the
    // tip.
    int pressCount() { return root->property("presses").toInt(); }

    TestDevice dev{"ftue_pass"};
    QObject *root = nullptr;
    QQuickItem *tip = nullptr;
};

TEST_F(PassThroughTip, ATapOnTheTargetWorksAndEndsTheTip)
{
    // Waits until the tip is old enough for a tap to end it; the next test taps without this wait.
    dev->advance(0.6, kFrame);
    tapAt("play");
    EXPECT_EQ(pressCount(), 1) << "the tip did not take the tap";
    dev->advance(0.5, kFrame);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(PassThroughTip, ATapTooEarlyStillReachesTheScreenButLeavesTheTip)
{
    // The tip has only just appeared: play gets its click, but the tip does not end.
    tapAt("play");
    EXPECT_EQ(pressCount(), 1);
    dev->advance(0.5, kFrame);
    EXPECT_TRUE(tip->isVisible());
    // This item has no MouseArea, so the tip notices a tap even where nothing under it handles
    // one.
    tapAt("other");
    dev->advance(0.5, kFrame);
    EXPECT_FALSE(tip->isVisible()) << "a tap anywhere ends it";
}

TEST_F(PassThroughTip, ATapOnTheBubbleEndsTheTipAndReachesNothingUnderIt)
{
    dev->advance(0.6, kFrame);
    auto *bubble = tip->findChild<QQuickItem *>(QStringLiteral("tutorialBubble"));
    ASSERT_NE(bubble, nullptr);
    // The target is low: the bubble sits above it, clear of it.
    auto *step = tip->findChild<FTUEStep *>();
    EXPECT_FALSE(step->bubbleBelow());
    // 1500 is the top edge of play in the scene built by SetUp.
    EXPECT_LT(bubble->y() + bubble->height(), 1500);
    const QPoint at = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint();
    QTest::mouseClick(dev->window(), Qt::LeftButton, {}, at);
    dev->advance(0.5, kFrame);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(pressCount(), 0);
}

TEST_F(PassThroughTip, EndsByItselfAfterItsTime)
{
    // dismissAfter is 5 s. With the 0.1 s from SetUp the tip is about 4.6 s old after this and
    // about 5.6 s after the next advance, one on each side of the limit.
    dev->advance(4.5, kFrame);
    EXPECT_TRUE(tip->isVisible());
    dev->advance(1.0, kFrame);
    EXPECT_FALSE(tip->isVisible());
    auto *step = tip->findChild<FTUEStep *>();
    // Ending by time also drops the highlight layers, just as a finished step does after a call.
    EXPECT_TRUE(step->canvases.isEmpty());
}

TEST_F(PassThroughTip, EndsWhenItsControlLeavesTheScreen)
{
    dev->advance(0.6, kFrame);
    // There is no tap here, and the whole test takes about 1.2 s, far less than dismissAfter, so
    // only the hidden control can end the tip.
    dev.find<QQuickItem>("play")->setVisible(false);
    dev->advance(0.5, kFrame);
    EXPECT_FALSE(tip->isVisible()) << "a tip pointing at nothing";
}

TEST_F(FTUE, WaitsForItsConditionAndMarksItselfSeenOnlyWhenItShows)
{
    TestDevice dev;
    QObject *root = dev.create("import QtQuick\nimport Game\nItem { id: root; width: 1080; height: 1920\n"
                               "  property bool ready: false\n"
                               "  Rectangle { id: play; x: 100; y: 1500; width: 400; height: 160 }\n"
                               "  Item { id: step1; objectName: \"step1\"; anchors.fill: parent; visible: false\n"
                               "    FTUEStep { id: s1; objectsToHighlight: [play] } }\n"
                               "  FTUEStart { ftueType: FTUEStart.Simple; startDelay: 0.5; startWhen: root.ready;"
                               " ftueKey: \"FTUE_WAIT\"; fisrtStep: s1 }\n}\n");
    ASSERT_NE(root, nullptr);
    // This is well past the startDelay of 0.5 s, so only startWhen holds the tutorial back.
    dev->advance(2.0, kFrame);
    EXPECT_FALSE(dev.find<QQuickItem>("step1")->isVisible());
    EXPECT_FALSE(dev->store().hasKey("FTUE_WAIT")) << "not seen while it waits";
    root->setProperty("ready", true);
    // Two frames are enough once the condition holds: the start delay ran out during the wait and
    // is not counted again.
    dev->step(kFrame);
    dev->step(kFrame);
    EXPECT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    EXPECT_EQ(dev->store().getString("FTUE_WAIT"), "viewed");
}

} // namespace
