/*
 * Checks the round timer's bar, its red pulse and the next button in a small QML scene built for
 * each test. A test sets the elapsed time of a 30 s round and calls UpdatedTime, which carries it
 * over to the mask's width, the red item's opacity and the button's enabled state. The pulse also
 * depends on the device clock, so tests of it advance that clock separately from the round time.
 */
#include "UI/RoundTimer.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

class RoundTimerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        // The button is handed to the bar by its QML id, while its objectName is what lets the
        // test find it.
        root = qobject_cast<QQuickItem *>(dev.create("import QtQuick\nimport Game\nItem { RoundTimerBar { nextButton: "
                                                     "btn }\n Item { id: btn; objectName: \"btn\" } }"));
        ASSERT_NE(root, nullptr);
        timer = engine::Component::findInTree<RoundTimer>(root);
        ASSERT_NE(timer, nullptr);
        mask = dev.find<QQuickItem>("timerMask");
        red = dev.find<QQuickItem>("timerRed");
        button = dev.find<QQuickItem>("btn");
        ASSERT_TRUE(mask && red && button);
        timer->setMaxRoundTime(30.0f);
        dev->step();
    }

    // Takes the time elapsed, not the time left, and applies it at once without running a frame.
    void at(float seconds)
    {
        timer->setThisRoundTime(seconds);
        timer->UpdatedTime();
    }

    TestDevice dev{"timer", 3};
    QQuickItem *root = nullptr;
    RoundTimer *timer = nullptr;
    QQuickItem *mask = nullptr;
    QQuickItem *red = nullptr;
    QQuickItem *button = nullptr;
};

struct TimeCase {
    float elapsed;
    float width;
    bool pulsing;
};

TEST_F(RoundTimerFixture, BarShrinksWithTheTimeLeft)
{
    // The width is 960 times the share of time left: 7.5 s of 30 leaves 720, and 24 s leaves 192.
    // Past the end it stays at 0 instead of going negative. The pulse runs only between the
    // halfway point and the end, with 15 s and 30 s themselves excluded.
    const TimeCase cases[] = {
        {0.0f, 960.0f, false}, {7.5f, 720.0f, false}, {15.0f, 480.0f, false},
        {24.0f, 192.0f, true}, {30.0f, 0.0f, false},  {45.0f, 0.0f, false},
    };
    for (const TimeCase &c : cases) {
        at(c.elapsed);
        EXPECT_FLOAT_EQ(static_cast<float>(mask->width()), c.width) << c.elapsed;
        EXPECT_FLOAT_EQ(timer->barWidth(), c.width) << c.elapsed;
        // While pulsing, timerRedSin holds the clock time at which the pulse began, so a positive
        // value means that it is running.
        EXPECT_EQ(timer->timerRedSin() > 0, c.pulsing) << c.elapsed;
        if (!c.pulsing) {
            EXPECT_DOUBLE_EQ(red->opacity(), 0.0) << c.elapsed;
        }
        EXPECT_EQ(mask->height(), 28) << "height never changes";
    }
}

TEST_F(RoundTimerFixture, PulseBeginsPastHalfTimeAtHalfOpacityAndRises)
{
    // Moves the clock well past zero, so that a recorded start time cannot be confused with the
    // idle value of -1.
    dev->advance(2.0);
    at(15.0f);
    EXPECT_DOUBLE_EQ(red->opacity(), 0.0);
    EXPECT_FLOAT_EQ(timer->timerRedSin(), -1.0f);

    at(15.1f);
    // No frame runs between the update and this reading, so it is exactly the time the timer
    // recorded.
    const float began = static_cast<float>(dev->time());
    EXPECT_FLOAT_EQ(timer->timerRedSin(), began);
    EXPECT_NEAR(red->opacity(), 0.5, 1e-6);

    dev->advance(0.1);
    at(15.2f);
    // The opacity is a sine moved into the range 0 to 1. At the start sin(0) gives 0.5; after 0.1
    // s sin(0.5) is about 0.479, which gives about 0.74.
    const double a = (std::sin((dev->time() - began) * 5.0) + 1.0) * 0.5;
    EXPECT_GT(red->opacity(), 0.5);
    EXPECT_NEAR(red->opacity(), a, 1e-3);
    // The pulse keeps its start while the second half runs.
    EXPECT_FLOAT_EQ(timer->timerRedSin(), began);

    // A new round hides it again.
    at(0.0f);
    EXPECT_DOUBLE_EQ(red->opacity(), 0.0);
    EXPECT_FLOAT_EQ(timer->timerRedSin(), -1.0f);
}

TEST_F(RoundTimerFixture, OnlyTheHostsButtonOpensAtTimeUp)
{
    // Both roles use the same timer, so the return to 0 s at the end of the first pass must
    // disable the button again before the second begins.
    for (const bool host : {true, false}) {
        timer->setIsHost(host);
        at(10.0f);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(timer->buttonActive());
        at(30.0f);
        EXPECT_EQ(button->isEnabled(), host);
        EXPECT_EQ(timer->buttonActive(), host);
        at(31.0f);
        EXPECT_EQ(button->isEnabled(), host);
        at(0.0f);
        EXPECT_FALSE(button->isEnabled());
    }
}

} // namespace
