/*
 * Covers coroutines owned by a component: a routine runs at once up to its first wait and then
 * goes on as the device steps frames. Small routines record frame numbers, times or log lines
 * through references to locals of the test. The tests cover waiting for a frame, a time, a
 * condition and the end of a frame, nesting, and the ways a routine is stopped and its locals
 * destroyed.
 */
#include "Probe.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

struct RoutineFixture : ProbeTest {
    Probe *makeProbe(TestDevice &dev, QQuickItem **rootOut = nullptr)
    {
        auto *root = qobject_cast<QQuickItem *>(
            dev.create("import QtQuick\nimport EngineTest\nItem { Probe { objectName: \"p\" } }"));
        if (rootOut) {
            *rootOut = root;
        }
        return dev.find<Probe>("p");
    }
};

// Pushes n + 1 numbers: for n = 3 started in frame 0 they are 0, 1, 2 and, after the loop, 3. The
// references are kept across the waits, so their targets must outlive the routine.
engine::Routine countFrames(std::vector<std::uint64_t> &frames, engine::Device &dev, int n)
{
    for (int i = 0; i < n; ++i) {
        frames.push_back(dev.frameCount());
        co_await engine::NextFrame{};
    }
    frames.push_back(dev.frameCount());
}

TEST_F(RoutineFixture, RunsAtOnceToFirstWaitThenOneStepPerFrame)
{
    TestDevice dev;
    Probe *p = makeProbe(dev);
    std::vector<std::uint64_t> frames;
    const auto h = p->startRoutine(countFrames(frames, dev.device(), 3));
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0}));
    dev->step();
    dev->step();
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(p->isRoutineRunning(h));
    dev->step();
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_FALSE(p->isRoutineRunning(h));
}

engine::Routine waitThenMark(double seconds, double &markedAt, engine::Device &dev)
{
    co_await engine::WaitSeconds{seconds};
    markedAt = dev.time();
}

TEST_F(RoutineFixture, WaitSecondsResumesInTheFirstFrameAtOrPastTheTime)
{
    struct Case {
        double wait;
        double dt;
        double expected;
    };
    // Steps of 0.1 reach 0.25 only in the third frame, hence 0.3. A wait of 0 still takes one
    // frame, hence 0.1.
    const Case cases[] = {{0.5, 0.1, 0.5}, {0.25, 0.1, 0.3}, {1.0, 0.25, 1.0}, {0.0, 0.1, 0.1}};
    for (const Case &c : cases) {
        TestDevice dev;
        Probe *p = makeProbe(dev);
        // Negative means not resumed yet; the loop below ends as soon as a real time is stored, or
        // after 40 frames.
        double marked = -1;
        p->startRoutine(waitThenMark(c.wait, marked, dev.device()));
        for (int i = 0; i < 40 && marked < 0; ++i) {
            dev->step(c.dt);
        }
        EXPECT_NEAR(marked, c.expected, 1e-9) << "wait " << c.wait << " dt " << c.dt;
    }
}

engine::Routine child(QStringList &log)
{
    log << "child-begin";
    co_await engine::NextFrame{};
    log << "child-end";
}

engine::Routine parent(QStringList &log)
{
    log << "parent-begin";
    // Awaiting starts the child at once, and its end lets the parent go on in the same frame,
    // without a wait between.
    co_await child(log);
    log << "parent-end";
}

TEST_F(RoutineFixture, AwaitedRoutineRunsInsideItsParent)
{
    TestDevice dev;
    Probe *p = makeProbe(dev);
    QStringList log;
    p->startRoutine(parent(log));
    EXPECT_EQ(log, (QStringList{"parent-begin", "child-begin"}));
    dev->step();
    EXPECT_EQ(log, (QStringList{"parent-begin", "child-begin", "child-end", "parent-end"}));
}

// Counts destructions, so a test sees when the locals of a suspended routine go away.
struct Guard {
    int *destroyed;
    ~Guard() { ++*destroyed; }
};

engine::Routine loopForever(int &steps, int &destroyed)
{
    Guard g{&destroyed};
    for (;;) {
        ++steps;
        co_await engine::NextFrame{};
    }
}

engine::Routine nestedForever(int &steps, int &destroyed)
{
    Guard g{&destroyed};
    co_await loopForever(steps, destroyed);
}

TEST_F(RoutineFixture, DeactivatingTheOwnerStopsRoutinesAndDestroysTheirLocals)
{
    TestDevice dev;
    QQuickItem *root = nullptr;
    Probe *p = makeProbe(dev, &root);
    int steps = 0;
    int destroyed = 0;
    p->startRoutine(nestedForever(steps, destroyed));
    dev->advance(0.05);
    const int before = steps;
    root->setVisible(false);
    // Both levels are gone without another frame: one Guard in nestedForever and one in the
    // loopForever it awaits.
    EXPECT_EQ(destroyed, 2);
    dev->advance(0.1);
    EXPECT_EQ(steps, before);
    // A routine cannot start on an inactive object.
    EXPECT_FALSE(p->startRoutine(loopForever(steps, destroyed)));
}

TEST_F(RoutineFixture, DisablingTheComponentAloneKeepsItsRoutines)
{
    TestDevice dev;
    Probe *p = makeProbe(dev);
    int steps = 0;
    int destroyed = 0;
    p->startRoutine(loopForever(steps, destroyed));
    p->setEnabled(false);
    dev->advance(0.05);
    // The first step was taken at the start, so more than one means that frames still drive the
    // routine.
    EXPECT_GT(steps, 1);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(RoutineFixture, StopByHandleAndStopFromInside)
{
    TestDevice dev;
    Probe *p = makeProbe(dev);
    int steps = 0;
    int destroyed = 0;
    const auto h = p->startRoutine(loopForever(steps, destroyed));
    dev->step();
    p->stopRoutine(h);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(p->isRoutineRunning(h));

    // A routine that stops its own owner ends at its next wait.
    bool reachedAfterStop = false;
    bool resumedAgain = false;
    // The captures live in the closure and not in the coroutine frame, so the named lambda has to
    // stay alive while the routine is suspended; owner is a parameter and is copied into the
    // frame.
    auto selfStop = [&](Probe *owner) -> engine::Routine {
        co_await engine::NextFrame{};
        owner->stopAllRoutines();
        reachedAfterStop = true;
        co_await engine::NextFrame{};
        resumedAgain = true;
    };
    p->startRoutine(selfStop(p));
    dev->advance(0.1);
    EXPECT_TRUE(reachedAfterStop);
    EXPECT_FALSE(resumedAgain);
}

TEST_F(RoutineFixture, WaitUntilAndEndOfFrame)
{
    TestDevice dev;
    Probe *p = makeProbe(dev);
    bool flag = false;
    int resumedFrame = -1;
    auto waiter = [&]() -> engine::Routine {
        co_await engine::WaitUntil{[&]() { return flag; }};
        resumedFrame = static_cast<int>(dev->frameCount());
    };
    p->startRoutine(waiter());
    dev->advance(0.1);
    EXPECT_EQ(resumedFrame, -1);
    flag = true;
    dev->step();
    // Equality with the current frame shows that the condition was tested in the first frame after
    // it became true.
    EXPECT_EQ(resumedFrame, static_cast<int>(dev->frameCount()));

    // End of frame comes after tweens of the same frame.
    float tweened = 0;
    // Tells three outcomes apart: -1 for never resumed, 0 for resumed before the tween, 1 for
    // resumed after it.
    float seenAtEnd = -1;
    p->tween<float>([&]() { return tweened; }, [&](const float &v) { tweened = v; }, 1.0f, 0.0);
    auto endWaiter = [&]() -> engine::Routine {
        co_await engine::EndOfFrame{};
        seenAtEnd = tweened;
    };
    p->startRoutine(endWaiter());
    dev->step();
    EXPECT_FLOAT_EQ(seenAtEnd, 1.0f);
}

} // namespace
