/*
 * Drives tweens and timers frame by frame through a probe placed in a small QML scene, and checks
 * values, completions and firing times. The tests move time themselves with step and advance, so
 * the expected numbers follow from the frame lengths. What the probe starts is tied to its item:
 * hiding an ancestor ends its tweens and silences its timers.
 */
#include "Probe.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QColor>

using testing_support::TestDevice;

namespace {

struct TweenFixture : ProbeTest {};

TEST_F(TweenFixture, EndsExactlyOnTargetAfterItsDurationWithOneCompletion)
{
    struct Case {
        double duration;
        double dt;
        int framesToEnd;
    };
    // 0.5 s at 60 fps does not divide evenly: the last frame overshoots and
    // must still land on the target.
    const Case cases[] = {{0.5, 1.0 / 60.0, 30}, {0.3, 0.1, 3}, {0.35, 0.1, 4}, {0.0, 0.1, 1}};
    // In the third case 0.35 s at 0.1 s a frame ends on the fourth frame, at 0.4 s. A duration of
    // zero still takes one frame.
    for (const Case &c : cases) {
        TestDevice dev;
        auto *root = qobject_cast<QQuickItem *>(
            dev.create("import QtQuick\nimport EngineTest\nItem { x: 10; Probe { objectName: \"p\" } }"));
        auto *p = dev.find<Probe>("p");
        int completions = 0;
        int updates = 0;
        p->tweenProperty<double>(root, "x", 250.0, c.duration).onComplete([&]() { ++completions; });
        // Stops one frame short of the end, where the value must lie strictly between the start,
        // 10, and the target, 250.
        for (int i = 0; i < c.framesToEnd - 1; ++i) {
            dev->step(c.dt);
        }
        if (c.framesToEnd > 1) {
            EXPECT_LT(root->x(), 250.0) << c.duration;
            EXPECT_GT(root->x(), 10.0) << c.duration;
        }
        dev->step(c.dt);
        EXPECT_DOUBLE_EQ(root->x(), 250.0) << c.duration;
        // Further frames must not call onComplete again, and the finished tween must be gone from
        // the scheduler.
        dev->advance(0.5, c.dt);
        EXPECT_EQ(completions, 1) << c.duration;
        EXPECT_EQ(dev->scheduler().tweenCount(), 0u);
        (void)updates;
    }
}

TEST_F(TweenFixture, ColourVectorAndOpacityTweensReachTheirTargets)
{
    TestDevice dev;
    auto *root = qobject_cast<QQuickItem *>(dev.create(
        "import QtQuick\nimport EngineTest\nRectangle { color: \"black\"; opacity: 1; Probe { objectName: \"p\" } }"));
    auto *p = dev.find<Probe>("p");
    QVector3D v(0, 0, 0);
    std::vector<QVector3D> seen;
    p->tweenProperty<QColor>(root, "color", QColor(255, 0, 0), 0.2);
    p->tweenProperty<double>(root, "opacity", 0.0, 0.2).setEase(engine::Ease::Linear);
    // No property stands behind this tween: the getter supplies the start value and the setter
    // receives each new one, so a plain variable can be animated.
    p->tween<QVector3D>([&]() { return v; }, [&](const QVector3D &x) { v = x; }, QVector3D(1, 2, 3), 0.2)
        .onUpdate([&](const QVector3D &x) { seen.push_back(x); });
    dev->step(0.1);
    // Half of the 0.2 s has passed, so the linear fade from 1 to 0 stands at 0.5. The other two
    // tweens set no ease, and their values are checked only at the end.
    EXPECT_NEAR(root->opacity(), 0.5, 1e-6);
    dev->step(0.1);
    EXPECT_EQ(root->property("color").value<QColor>(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(root->opacity(), 0.0);
    EXPECT_EQ(v, QVector3D(1, 2, 3));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TweenFixture, DelayKillAndOwnerDeactivation)
{
    TestDevice dev;
    auto *root = qobject_cast<QQuickItem *>(dev.create(
        "import QtQuick\nimport EngineTest\nItem { Item { objectName: \"c\"; Probe { objectName: \"p\" } } }"));
    auto *p = dev.find<Probe>("p");
    double a = 0, b = 0;
    bool bCompleted = false;
    p->tween<double>([&]() { return a; }, [&](const double &x) { a = x; }, 1.0, 0.1)
        .setDelay(0.2)
        .setEase(engine::Ease::Linear);
    dev->step(0.1);
    EXPECT_EQ(a, 0.0);
    dev->step(0.15); // 0.05 of the tween
    // Of the 0.25 s so far, 0.2 s was delay. The remaining 0.05 s is half of the 0.1 s tween, so
    // the part of a frame past the delay counts.
    EXPECT_NEAR(a, 0.5, 1e-9);

    auto ref = p->tween<double>([&]() { return b; }, [&](const double &x) { b = x; }, 1.0, 1.0).onComplete([&]() {
        bCompleted = true;
    });
    dev->step(0.1);
    ref.kill();
    const double frozen = b;
    dev->advance(1.0, 0.1);
    EXPECT_EQ(b, frozen);
    EXPECT_FALSE(bCompleted);

    double c = 0;
    p->tween<double>([&]() { return c; }, [&](const double &x) { c = x; }, 1.0, 1.0);
    dev->step(0.1);
    // Hiding the root hides the probe's item as well. The tween is removed and not merely paused,
    // as the count of zero shows.
    root->setVisible(false);
    const double stopped = c;
    dev->advance(1.0, 0.1);
    EXPECT_EQ(c, stopped);
    EXPECT_EQ(dev->scheduler().tweenCount(), 0u);
}

TEST_F(TweenFixture, TimersFireAfterFirstDelayThenEveryInterval)
{
    TestDevice dev;
    auto *root = qobject_cast<QQuickItem *>(
        dev.create("import QtQuick\nimport EngineTest\nItem { Probe { objectName: \"p\" } }"));
    auto *p = dev.find<Probe>("p");
    std::vector<double> fired;
    p->every(0.5, 1.0, [&]() { fired.push_back(dev->time()); });
    int once = 0;
    p->after(0.25, [&]() { ++once; });
    dev->advance(3.0, 0.25);
    // The next firing would be at 3.5 s, past the 3.0 s advanced. Quarter-second steps are exact
    // in binary, so the times can be compared for equality.
    EXPECT_EQ(fired, (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(once, 1);
    root->setVisible(false);
    dev->advance(2.0, 0.25);
    // A running timer would have fired at 3.5 s and 4.5 s during the 2 s in which the root was
    // hidden.
    EXPECT_EQ(fired.size(), 3u);
}

} // namespace
