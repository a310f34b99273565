/*
 * Builds a small QML scene around one rectangle and steps a test device frame by frame to check
 * how SimpleAnimation moves, fades and scales it. A table of entrances is run through one
 * parameterised test that samples the start, the middle and the end. The remaining tests cover
 * delays, leaving, hiding and showing again, and calls made directly on the animation. Apart from
 * the equality test, they share the scene builder, whose fixed position and opacity are the
 * resting values that the expected numbers derive from.
 */
#include "UI/Animation/SimpleAnimation.h"
#include "TestDevice.h"

#include <QColor>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>

using testing_support::TestDevice;

namespace {

// One frame at 60 frames per second, in seconds.
constexpr double kFrame = 1.0 / 60.0;

// The animation is a child of "el", the element it animates by default. The position (100, 300)
// and opacity 0.8 are repeated as literals in the tests, so changing them here means changing
// those too. `extra` is placed beside "el" under the root, for objects that must not be affected
// by hiding "el".
QByteArray scene(const QByteArray &animationProps, const QByteArray &extra = {})
{
    return "import QtQuick\nimport Game\nItem { width: 1080; height: 1920\n"
           "  Rectangle { id: el; objectName: \"el\"; x: 100; y: 300; width: 200; height: 100; opacity: 0.8\n"
           "    Text { id: label; objectName: \"label\"; text: \"hi\"; color: \"#80FFFFFF\" }\n"
           "    SimpleAnimation { objectName: \"anim\"; " +
           animationProps + " }\n  }\n" + extra + "}\n";
}

// One entrance: the properties that start it, the value it drives, and the query that says whether
// it is running. A negative `end` is a marker, not a value: the test then works out the end and
// the middle itself.
struct Entrance {
    const char *name;
    QByteArray props;
    double duration;
    // Value watched, its start, a mid-way check, and its exact end.
    std::function<double(QQuickItem *el, QQuickItem *label, SimpleAnimation *a)> value;
    double start;
    double mid;
    double end;
    std::function<bool(SimpleAnimation *)> running;
};

QColor labelColour(QQuickItem *label)
{
    return label->property("color").value<QColor>();
}

// Starts and middles follow from the resting values in scene(). SlideFromBelow begins at 300 + 200
// = 500 and is at 400 half way. The pulse goes out and back within its time, so its middle is the
// peak, 1.5, and its start and end are both 1.0.
const Entrance kEntrances[] = {
    {"SlideFromBelow", "slide: true; slidePositionAdd: Qt.point(0, 200); slideTime: 0.5", 0.5,
     [](QQuickItem *el, QQuickItem *, SimpleAnimation *) { return el->y(); }, 500, 400, 300,
     [](SimpleAnimation *a) { return a->isSlidingIn(); }},
    {"SlideFromTheLeft", "slide: true; slidePositionAdd: Qt.point(-300, 0); slideTime: 0.4", 0.4,
     [](QQuickItem *el, QQuickItem *, SimpleAnimation *) { return el->x(); }, -200, -50, 100,
     [](SimpleAnimation *a) { return a->isSlidingIn(); }},
    {"FadeGroupOpacity", "fadeIn: true; fadeComponent: el; fadeTime: 0.3", 0.3,
     [](QQuickItem *el, QQuickItem *, SimpleAnimation *) { return el->opacity(); }, 0.0, 0.4, 0.8,
     [](SimpleAnimation *a) { return a->isFadingIn(); }},
    {"FadeTextColourAlpha", "fadeIn: true; fadeComponent: label; fadeTime: 0.5", 0.5,
     [](QQuickItem *, QQuickItem *label, SimpleAnimation *) { return labelColour(label).alphaF(); }, 0.0, 0.25, -1,
     [](SimpleAnimation *a) { return a->isFadingIn(); }},
    {"GrowFromNothing", "grow: true; growTime: 0.3", 0.3,
     [](QQuickItem *el, QQuickItem *, SimpleAnimation *) { return el->scale(); }, 0.0, 0.5, 1.0,
     [](SimpleAnimation *a) { return a->isGrowing(); }},
    {"PulseUpAndBack", "pulse: true; pulseSizeMultiply: 1.5; pulseTime: 0.6", 0.6,
     [](QQuickItem *el, QQuickItem *, SimpleAnimation *) { return el->scale(); }, 1.0, 1.5, 1.0,
     [](SimpleAnimation *a) { return a->isPulsing(); }},
};

class EntranceTest : public ::testing::TestWithParam<Entrance> {};

// The start value is checked before any frame is stepped, so the entrance has to place the element
// on creation. Otherwise it would show for one frame at its resting place.
TEST_P(EntranceTest, StartsMovesAtConstantSpeedAndEndsExactlyOnTarget)
{
    const Entrance &c = GetParam();
    TestDevice dev;
    ASSERT_NE(dev.create(scene(c.props)), nullptr);
    auto *el = dev.find<QQuickItem>("el");
    auto *label = dev.find<QQuickItem>("label");
    auto *anim = dev.find<SimpleAnimation>("anim");
    ASSERT_TRUE(el && label && anim);

    // End -1: the text's resting alpha, as authored (0x80).
    const double end = c.end < 0 ? 128.0 / 255.0 : c.end;
    // The middle has to follow the computed end: 128 / 255 is about 0.502, so half way is about
    // 0.251 and not the 0.25 in the table.
    const double mid = c.end < 0 ? end / 2 : c.mid;

    EXPECT_NEAR(c.value(el, label, anim), c.start, 1e-9) << "placed at the start when the element becomes active";
    EXPECT_TRUE(c.running(anim));

    // Rounded rather than cut off, since a quotient such as 0.3 / kFrame could fall just below 18
    // and lose a frame. A duration of 0.5 s gives 30 frames: 15 to the middle, then 18 more, which
    // includes the three spare ones.
    const int frames = int(std::lround(c.duration / kFrame));
    for (int i = 0; i < frames / 2; ++i) {
        dev->step(kFrame);
    }
    EXPECT_NEAR(c.value(el, label, anim), mid, 2e-3) << "half way at half the time";

    // Float steps may need a frame or two more than the exact division.
    for (int i = frames / 2; i < frames + 3; ++i) {
        dev->step(kFrame);
    }
    // Arrived: within the arrival rule (squared distance below 1e-10), and
    // for the colour within what a colour channel stores.
    EXPECT_NEAR(c.value(el, label, anim), end, 1e-5) << "ends on the target";
    EXPECT_FALSE(c.running(anim));
    dev->advance(0.5);
    EXPECT_NEAR(c.value(el, label, anim), end, 1e-5) << "stays there";
    EXPECT_TRUE(el->isVisible());
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(SimpleAnimation, EntranceTest, ::testing::ValuesIn(kEntrances),
                         [](const auto &info) { return std::string(info.param.name); });

class SimpleAnimationTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }
};

// At half speed the 0.5 s delay lasts 1 s of frames. After 1.1 s of frames the game clock reads
// 0.55 s, so the slide has run for 0.05 s of its 0.5 s and y has only just left 500. During the
// delay the element already waits at its start position, not at rest.
TEST_F(SimpleAnimationTest, SlideWaitsItsDelayOnTheGameClock)
{
    TestDevice dev;
    dev->setTimeScale(0.5);
    dev.create(scene("slide: true; slidePositionAdd: Qt.point(0, 200); slideTime: 0.5; startDelay: 0.5"));
    auto *el = dev.find<QQuickItem>("el");
    // 0.9 s of frames is 0.45 s of game time: still waiting.
    dev->advance(0.9, kFrame);
    EXPECT_EQ(el->y(), 500);
    dev->advance(0.2, kFrame);
    EXPECT_LT(el->y(), 500);
    EXPECT_GT(el->y(), 300);
}

// The entrance must have finished first, so that Disable() starts from the resting values. The
// fade takes 0.2 s and the slide 0.5 s; the checks at 0.15 s and 0.25 s fall on either side of the
// fade's end.
TEST_F(SimpleAnimationTest, DisableDeactivatesWhenTheFirstOfSlideAndFadeEnds)
{
    TestDevice dev;
    dev.create(scene("slide: true; slidePositionAdd: Qt.point(0, 200); slideTime: 0.5; fadeIn: true; fadeComponent: "
                     "el; fadeTime: 0.2"));
    auto *el = dev.find<QQuickItem>("el");
    auto *anim = dev.find<SimpleAnimation>("anim");
    dev->advance(1.0, kFrame);
    ASSERT_EQ(el->y(), 300);
    ASSERT_EQ(el->opacity(), 0.8);

    anim->Disable();
    // This flag reads false although both ways out are running, so it cannot be used to tell
    // whether the element is leaving; the two queries below can.
    EXPECT_FALSE(anim->disabling);
    EXPECT_TRUE(anim->isSlidingOut());
    EXPECT_TRUE(anim->isFadingOut());
    dev->advance(0.15, kFrame);
    EXPECT_TRUE(el->isVisible());
    EXPECT_GT(el->y(), 300);
    EXPECT_LT(el->opacity(), 0.8);
    dev->advance(0.1, kFrame);
    // The fade ended first: the element is gone and its slide stopped mid-way.
    EXPECT_FALSE(el->isVisible());
    EXPECT_EQ(el->opacity(), 0.0);
    const double yAtStop = el->y();
    EXPECT_LT(yAtStop, 500);
    EXPECT_FALSE(anim->isSlidingOut());
    dev->advance(0.5, kFrame);
    EXPECT_EQ(el->y(), yAtStop);
}

// Deactivation comes from a slide or a fade ending. With neither configured nothing ends, and the
// element stays visible even though it has a grow entrance.
TEST_F(SimpleAnimationTest, DisableWithoutSlideOrFadeLeavesTheElement)
{
    TestDevice dev;
    dev.create(scene("grow: true; growTime: 0.1"));
    auto *el = dev.find<QQuickItem>("el");
    dev.find<SimpleAnimation>("anim")->Disable();
    dev->advance(2.0, kFrame);
    EXPECT_TRUE(el->isVisible());
    EXPECT_EQ(el->y(), 300);
}

TEST_F(SimpleAnimationTest, FadeOnSomethingWithoutOpacityOrColourDoesNothing)
{
    TestDevice dev;
    dev.create(scene("", "QtObject { id: plain; objectName: \"plain\" }\nItem { id: other; objectName: \"other\" }\n"));
    auto *anim = dev.find<SimpleAnimation>("anim");
    auto *other = dev.find<QQuickItem>("other");
    QObject *plain = dev.find("plain");
    ASSERT_TRUE(anim && other && plain);
    // The third-from-last argument is the object to fade, and the last is the one to deactivate
    // when the fade ends. A plain QtObject has neither opacity nor colour, so no routine starts
    // and `other` is never hidden.
    anim->FadeIn(0.2, plain, 0.0, other);
    EXPECT_FALSE(anim->isFadingIn());
    dev->advance(0.5, kFrame);
    EXPECT_TRUE(other->isVisible()) << "nothing faded, nothing deactivated";
    EXPECT_EQ(dev.find<QQuickItem>("el")->opacity(), 0.8);
}

TEST_F(SimpleAnimationTest, PulseOfOneEndsAtOnce)
{
    TestDevice dev;
    dev.create(scene(""));
    auto *anim = dev.find<SimpleAnimation>("anim");
    // The target size equals the current one, so the pulse has nowhere to go. It still counts as
    // running until the next frame, because arrival is noticed when stepping.
    anim->Pulse(1.0, 1.0, 0.0, nullptr);
    EXPECT_TRUE(anim->isPulsing());
    dev->step(kFrame);
    EXPECT_FALSE(anim->isPulsing());
    EXPECT_EQ(dev.find<QQuickItem>("el")->scale(), 1.0);
}

TEST_F(SimpleAnimationTest, GrowStartsFromZeroKeepingDepth)
{
    TestDevice dev;
    dev.create(scene(""));
    auto *anim = dev.find<SimpleAnimation>("anim");
    anim->Grow(0.5, 0.0, nullptr);
    // The scale is zero as soon as Grow() returns, before any frame. Only x and y shrink; z stays
    // at 1, so the comparison must include it.
    EXPECT_EQ(anim->elementScale(), QVector3D(0, 0, 1));
    dev->advance(0.6, kFrame);
    EXPECT_TRUE(SimpleAnimation::sameVector(anim->elementScale(), QVector3D(1, 1, 1)));
}

TEST_F(SimpleAnimationTest, ShrinkEndsOnZeroAndDeactivatesTheGivenObject)
{
    TestDevice dev;
    dev.create(scene("", "Item { objectName: \"other\" }\n"));
    auto *anim = dev.find<SimpleAnimation>("anim");
    auto *other = dev.find<QQuickItem>("other");
    // Time and delay add up to 0.35 s. At 0.2 s the shrink is still under way, and at 0.4 s it is
    // over. The end scale is compared exactly, and it is the object passed in that gets hidden.
    anim->Shrink(0.25, 0.1, other);
    dev->advance(0.2, kFrame);
    EXPECT_TRUE(other->isVisible());
    EXPECT_GT(anim->elementScale().x(), 0.0f);
    dev->advance(0.2, kFrame);
    EXPECT_EQ(anim->elementScale(), QVector3D(0, 0, 1));
    EXPECT_FALSE(other->isVisible());
}

TEST_F(SimpleAnimationTest, DeactivatingTheElementStopsItsRoutinesWhereTheyAre)
{
    TestDevice dev;
    auto *root =
        qobject_cast<QQuickItem *>(dev.create(scene("slide: true; slidePositionAdd: Qt.point(0, 200); slideTime: 0.5; "
                                                    "grow: true; growTime: 0.5")));
    auto *el = dev.find<QQuickItem>("el");
    auto *anim = dev.find<SimpleAnimation>("anim");
    dev->advance(0.2, kFrame);
    // Hiding the parent is enough, as an item's visibility in Qt Quick includes that of its
    // ancestors. The values must be read after this, since the routines stop where they are and do
    // not jump to the end.
    root->setVisible(false);
    const double y = el->y();
    const double s = el->scale();
    EXPECT_FALSE(anim->isSlidingIn());
    EXPECT_FALSE(anim->isGrowing());
    dev->advance(1.0, kFrame);
    EXPECT_EQ(el->y(), y);
    EXPECT_EQ(el->scale(), s);
    // Shown again, the entrance plays again from its start.
    root->setVisible(true);
    // No frame is stepped between showing and these checks: the entrance has to reset the element
    // within setVisible() itself.
    EXPECT_EQ(el->y(), 500);
    EXPECT_EQ(el->scale(), 0.0);
    dev->advance(0.6, kFrame);
    EXPECT_NEAR(el->y(), 300, 1e-5);
    EXPECT_NEAR(el->scale(), 1.0, 1e-5);
}

// The resting position is (100, 300) even though the entrance has already put the element at x =
// 150 when it is read. Moving it to 700 later does not change that: the next slide still ends on
// 100. Code that moves an element for good cannot rely on the animation noticing.
TEST_F(SimpleAnimationTest, RestingValuesAreTakenOnceAtCreation)
{
    TestDevice dev;
    dev.create(scene("slide: true; slidePositionAdd: Qt.point(50, 0); slideTime: 0.2"));
    auto *el = dev.find<QQuickItem>("el");
    auto *anim = dev.find<SimpleAnimation>("anim");
    EXPECT_EQ(anim->originalPosition, QPointF(100, 300));
    dev->advance(0.5, kFrame);
    el->setX(700);
    anim->SlideInAnimation(0.2, 0.0, QPointF(50, 0), nullptr);
    dev->advance(0.5, kFrame);
    EXPECT_NEAR(el->x(), 100, 1e-5);
}

// The rule compares squared distances with 1e-10. An offset of 9e-6 squares to 8.1e-11 and counts
// as equal; 1.1e-5 squares to 1.21e-10 and does not.
TEST(SimpleAnimationEquality, SquaredDistanceBelowOneTenBillionth)
{
    EXPECT_TRUE(SimpleAnimation::sameVector(QPointF(1, 1), QPointF(1 + 9e-6, 1)));
    EXPECT_FALSE(SimpleAnimation::sameVector(QPointF(1, 1), QPointF(1 + 1.1e-5, 1)));
    EXPECT_TRUE(SimpleAnimation::sameVector(QVector3D(1, 1, 1), QVector3D(1, 1, 1)));
    EXPECT_FALSE(SimpleAnimation::sameVector(QVector3D(0, 0, 1), QVector3D(0, 0.001f, 1)));
}

} // namespace
