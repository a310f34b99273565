/*
 * Exercises whole devices through a test wrapper: two living side by side keep separate stores,
 * services, logs, clocks and random sources, and a QML object leads back to the device that made
 * it. Other tests post work from a second thread and let a stepped frame run it, draw random
 * numbers against their bounds, and resize the window to check canvas, background and scene
 * geometry.
 */
#include "Probe.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QThread>

using testing_support::TestDevice;

namespace {

struct Counter {
    // A service is built for a device, hence the parameter, though the counter has no use for it.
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
        // The closure runs after the worker has ended, so it may refer only to locals of the test,
        // which outlive the step below.
        dev->post([&]() {
            ranOn = QThread::currentThread();
            ranInFrame = dev->frameCount();
        });
    });
    worker.join();
    // With the worker joined, a null here shows that posting only queues the work.
    EXPECT_EQ(ranOn, nullptr);
    dev->step();
    EXPECT_EQ(ranOn, QThread::currentThread());
    // The count is already 1 while the first frame's posted work runs, so the frame number goes up
    // before the queue is served.
    EXPECT_EQ(ranInFrame, 1u);
}

TEST(Devices, RandomRangesFollowTheirBounds)
{
    engine::Random r(99);
    bool sawZero = false;
    for (int i = 0; i < 20000; ++i) {
        // The int overload leaves its upper bound out; the float one below is allowed to return
        // it.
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
    // An empty range is legal and gives back the bound.
    EXPECT_EQ(r.range(5, 5), 5);
}

} // namespace

// The canvas keeps its width and grows on a tall window; a wide window
// shows it centred. The background reaches every edge of the window; the
// scene's safe area keeps the insets free and the loaded scene follows a
// later change of the window.
TEST(Devices, CanvasFollowsTheWindowShape)
{
    struct Case {
        QSize window;
        qreal canvasHeight;
        QRectF viewport; // in canvas units
        qreal safeTop, safeBottom;
    };
    // With the width fixed at 1080 units, 540x1170 gives scale 0.5 and height 1170 / 0.5 = 2340. A
    // wide window fits the height of 1920 instead: 720x960 shows 720 / 0.5 = 1440 units, so (1440
    // - 1080) / 2 = 180 lie on either side. The insets are 20 and 10 for 40 units of extra height,
    // and stay at 96 and 48 for both 420 and 600.
    const Case cases[] = {
        {{540, 960}, 1920, {0, 0, 1080, 1920}, 0, 0},      // the design shape
        {{540, 1170}, 2340, {0, 0, 1080, 2340}, 96, 48},   // 19.5:9
        {{360, 840}, 2520, {0, 0, 1080, 2520}, 96, 48},    // 9:21
        {{1080, 1960}, 1960, {0, 0, 1080, 1960}, 20, 10},  // barely taller
        {{720, 960}, 1920, {-180, 0, 1440, 1920}, 0, 0},   // 3:4 tablet
        {{1080, 1080}, 1920, {-420, 0, 1920, 1920}, 0, 0}, // square
    };
    TestDevice dev;
    ASSERT_TRUE(dev.loadScene(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        // No frame is stepped before the checks, so the layout has to follow the resize at once.
        dev->window()->resize(c.window);
        EXPECT_DOUBLE_EQ(dev->canvas()->width(), 1080);
        EXPECT_DOUBLE_EQ(dev->canvas()->height(), c.canvasHeight);
        EXPECT_NEAR(dev->viewport().x(), c.viewport.x(), 0.01);
        EXPECT_NEAR(dev->viewport().y(), c.viewport.y(), 0.01);
        EXPECT_NEAR(dev->viewport().width(), c.viewport.width(), 0.01);
        EXPECT_NEAR(dev->viewport().height(), c.viewport.height(), 0.01);
        EXPECT_DOUBLE_EQ(dev->safeTop(), c.safeTop);
        EXPECT_DOUBLE_EQ(dev->safeBottom(), c.safeBottom);

        // The background covers the window exactly, in window pixels.
        QQuickItem *root = dev->window()->contentItem();
        const QRectF bg = dev->backgroundLayer()->mapRectToItem(
            root, QRectF(0, 0, dev->backgroundLayer()->width(), dev->backgroundLayer()->height()));
        EXPECT_NEAR(bg.left(), 0, 0.5);
        EXPECT_NEAR(bg.top(), 0, 0.5);
        EXPECT_NEAR(bg.right(), c.window.width(), 0.5);
        EXPECT_NEAR(bg.bottom(), c.window.height(), 0.5);

        // The scene fills the safe area and stays inside the window.
        QQuickItem *scene = dev.scene();
        ASSERT_NE(scene, nullptr);
        EXPECT_DOUBLE_EQ(scene->width(), 1080);
        EXPECT_DOUBLE_EQ(scene->height(), c.canvasHeight - c.safeTop - c.safeBottom);
        const QRectF sceneRect = scene->mapRectToItem(root, QRectF(0, 0, scene->width(), scene->height()));
        // Insets are in canvas units and need the scale to become pixels: 96 * 0.5 = 48 for
        // 540x1170.
        EXPECT_NEAR(sceneRect.top(), c.safeTop * dev->canvas()->scale(), 0.5);
        EXPECT_LE(sceneRect.bottom(), c.window.height() + 0.5);
        EXPECT_GE(sceneRect.left(), -0.5);
        EXPECT_LE(sceneRect.right(), c.window.width() + 0.5);
    }
}
