/*
 * Renders a small QML scene with a tutorial step over it and checks the dimming in two ways: by
 * the grey level of pixels in a grabbed frame, and by the rectangles the overlay reports as holes.
 * The fixture builds the scene and runs it for half a second, so each test starts with the step
 * open. The checks use canvas coordinates taken from the QML text, so a box moved there must be
 * moved in the tests too.
 */
#include "FTUE/FTUEOverlay.h"
#include "FTUE/FTUEStep.h"
#include "TestDevice.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Two white boxes under a tutorial step that highlights only the first: in
// the rendered frame the highlighted box stays white, the other is dimmed,
// whatever scene graph backend draws it.
class HighlightDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        dev.create(
            "import QtQuick\nimport Game\nItem { width: 1080; height: 1920\n"
            "  Rectangle { anchors.fill: parent; color: \"white\" }\n"
            "  Rectangle { id: lit; objectName: \"lit\"; x: 100; y: 1500; width: 400; height: 160; color: \"white\" }\n"
            "  Rectangle { id: other; objectName: \"other\"; x: 600; y: 300; width: 300; height: 300; color: \"white\" "
            "}\n"
            "  TutorialStep { id: tip; objectName: \"tip\"; highlight: [lit]; text: \"x\" }\n"
            "  FTUEStart { ftueType: FTUEStart.Simple; ftueKey: \"FTUE_DRAW\"; fisrtStep: tip.step }\n"
            "}\n");
        dev->advance(0.5, kFrame);
    }

    // Canvas units are not image pixels: the point is mapped from the canvas to the window, then
    // scaled by the frame's device pixel ratio. At ratio 2, scene point (150, 200) is read at
    // pixel (300, 400).
    QRgb pixelAt(const QImage &frame, QPointF canvasPoint)
    {
        const QPointF p = dev->canvas()->mapToScene(canvasPoint) * frame.devicePixelRatio();
        return frame.pixel(p.toPoint());
    }

    TestDevice dev{"ftue_draw"};
};

TEST_F(HighlightDraw, TheHighlightedElementShowsUndimmedAndTheRestIsDimmed)
{
    auto *step = dev.find<QQuickItem>("tip");
    ASSERT_TRUE(step && step->isVisible());
    const QImage frame = dev->window()->grabWindow();
    ASSERT_FALSE(frame.isNull());
    // Both samples are box centres, away from the edges: 100 + 400 / 2 = 300 and 1500 + 160 / 2 =
    // 1580.
    const QRgb lit = pixelAt(frame, QPointF(300, 1580));
    const QRgb other = pixelAt(frame, QPointF(750, 450));
    EXPECT_GT(qGray(lit), 230) << "highlighted element drawn above the dimming";
    EXPECT_LT(qGray(other), 90) << "the rest of the screen is dimmed";
}

TEST_F(HighlightDraw, TheOverlaysHoleFollowsItsLayerAndClosesWithTheStep)
{
    auto *overlay = dev.find<FTUEOverlay>("ftueOverlay");
    ASSERT_NE(overlay, nullptr);
    const QList<QRectF> holes = overlay->holes();
    ASSERT_EQ(holes.size(), 1);
    const qreal pad = overlay->holePadding();
    EXPECT_EQ(holes[0], QRectF(100 - pad, 1500 - pad, 400 + 2 * pad, 160 + 2 * pad));

    // The element moves: the layer and the hole go with it.
    dev.find<QQuickItem>("lit")->setY(1200);
    dev->step(kFrame);
    ASSERT_EQ(overlay->holes().size(), 1);
    EXPECT_DOUBLE_EQ(overlay->holes()[0].top(), 1200 - pad);

    auto *s = dev.find<QQuickItem>("tip")->findChild<FTUEStep *>();
    ASSERT_NE(s, nullptr);
    // A step ignores CallNextStep too soon after it opens, so a second passes first.
    dev->advance(1.0, kFrame);
    s->CallNextStep();
    dev->advance(0.5, kFrame);
    EXPECT_TRUE(overlay->holes().isEmpty());
    const QImage frame = dev->window()->grabWindow();
    EXPECT_GT(qGray(pixelAt(frame, QPointF(750, 450))), 230) << "the last step leaves nothing over the screen";
}

} // namespace
