#include "Probe.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QThread>

using testing_support::TestDevice;

namespace {

struct Counter {
    explicit Counter(engine::Device &) {}
    int value = 0;
};

TEST(Devices, TwoDevicesShareNoState)
{
    TestDevice a("a", 1);
    TestDevice b("b", 1);
    a->store().setString("PLAYER_NAME", "Ana");
    a->service<Counter>().value = 5;
    a->log().error("only on a");
    a->advance(1.0);

    EXPECT_FALSE(b->store().hasKey("PLAYER_NAME"));
    EXPECT_EQ(b->service<Counter>().value, 0);
    EXPECT_FALSE(b->log().contains(engine::LogLevel::Error, "only on a"));
    EXPECT_NE(a->engine(), b->engine());
    EXPECT_NE(a.dataDir(), b.dataDir());
    EXPECT_DOUBLE_EQ(b->time(), 0.0);
    // Same seed, same sequence; each device has its own source.
    EXPECT_EQ(a->random().range(0, 1000000), b->random().range(0, 1000000));
}

TEST(Devices, QmlObjectsKnowTheirDevice)
{
    TestDevice a("a");
    TestDevice b("b");
    QObject *oa = a.create("import QtQuick\nItem { Item { objectName: \"inner\" } }");
    QObject *ob = b.create("import QtQuick\nItem {}");
    EXPECT_EQ(engine::Device::of(oa), &a.device());
    EXPECT_EQ(engine::Device::of(a.find("inner")), &a.device());
    EXPECT_EQ(engine::Device::of(ob), &b.device());
}

TEST(Devices, WorkPostedFromAnotherThreadRunsOnTheMainThreadAtTheNextFrame)
{
    TestDevice dev;
    QThread *ranOn = nullptr;
    std::uint64_t ranInFrame = 0;
    std::thread worker([&]() {
        dev->post([&]() {
            ranOn = QThread::currentThread();
            ranInFrame = dev->frameCount();
        });
    });
    worker.join();
    EXPECT_EQ(ranOn, nullptr);
    dev->step();
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(ranInFrame, 1u);
}

TEST(Devices, RandomRangesFollowTheirBounds)
{
    engine::Random r(99);
    bool sawZero = false;
    for (int i = 0; i < 20000; ++i) {
        const int v = r.range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        const float f = r.range(2.0f, 4.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 4.0f);
        const float u = r.value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        sawZero = sawZero || v == 0;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_EQ(r.range(5, 5), 5);
}

} // namespace
