// Every first-time tip at every phone shape and in both languages: its bubble
// covers neither what it points at (the ring around it included) nor the
// screen's title and stays inside the safe area, and its ring and the hole in
// its dimming follow the shape of the control (a pill stays a pill, a circle
// a circle).

#include "ItemProbe.h"
#include "ScreenWalk.h"
#include "TestDevice.h"

#include "FTUE/FTUEHighlight.h"
#include "FTUE/FTUEOverlay.h"
#include "FTUE/TipShape.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

#include <functional>

namespace {

// Scene coordinates let items with different parents be compared with each other.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The screen's titles: every heading shown on it, outside the tip.
void titles(QQuickItem *item, const QQuickItem *tip, QList<QQuickItem *> &out)
{
    // The tip's own subtree is skipped, so a heading inside the bubble is not taken for a title of
    // the screen.
    if (item == tip || !item->isVisible() || item->opacity() < 0.01) {
        return;
    }
    // The QML engine names the class of a QML-defined type after its file plus a "_QMLTYPE_"
    // suffix and a number, so only the start of the name can be matched.
    if (QByteArray(item->metaObject()->className()).startsWith("Title_QMLTYPE") &&
        !item->property("text").toString().isEmpty()) {
        out.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        titles(child, tip, out);
    }
}

class TipPlacement : public ::testing::TestWithParam<look::Shape> {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }
};

TEST_P(TipPlacement, BubbleKeepsTargetAndTitleInSightAndRingsFollowTheirControls)
{
    const look::Shape shape = GetParam();
    testing_support::TestDevice dev(QStringLiteral("tip_place"));
    dev->window()->resize(shape.size);
    int tips = 0;
    look::walkScreens(dev, shape.language, [&](const look::Stop &stop) {
        // The walk also stops at plain screens, dialogs and panels. Only a stop whose modal item
        // is the step's own item is a tip; a modal that merely contains a step is passed over.
        FTUEStep *step = stop.modal ? stop.modal->findChild<FTUEStep *>() : nullptr;
        if (!step || step->item() != stop.modal) {
            return;
        }
        ++tips;
        const QString where = stop.name;
        // A failed ASSERT leaves only this callback, not the test: the walk goes on to the next
        // stop and the tip is already counted.
        auto *bubble = stop.modal->findChild<QQuickItem *>(QStringLiteral("tutorialBubble"));
        ASSERT_NE(bubble, nullptr) << qPrintable(where);
        const QRectF b = sceneRect(bubble);
        EXPECT_TRUE(step->bubbleClear()) << qPrintable(where) << ": no side had room";
        const QRectF safe = sceneRect(dev.scene());
        EXPECT_TRUE(safe.adjusted(-0.5, -0.5, 0.5, 0.5).contains(b))
            << qPrintable(where) << ": bubble " << b.top() << ".." << b.bottom() << " outside the safe area "
            << safe.top() << ".." << safe.bottom();

        // With no canvases the loop below would check nothing and pass.
        ASSERT_FALSE(step->canvases.isEmpty()) << qPrintable(where);
        auto *overlay = stop.modal->findChild<FTUEOverlay *>(QStringLiteral("ftueOverlay"));
        ASSERT_NE(overlay, nullptr);
        const QList<FTUEOverlay::Hole> holes = overlay->holeShapes();
        // Holes and canvases are paired by index below, so their numbers must agree first.
        ASSERT_EQ(holes.size(), step->canvases.size()) << qPrintable(where);
        for (qsizetype i = 0; i < step->canvases.size(); ++i) {
            auto *layer = qobject_cast<FTUEHighlight *>(step->canvases[i].data());
            ASSERT_NE(layer, nullptr);
            auto *ring = layer->findChild<QQuickItem *>(QStringLiteral("ftueRing"));
            ASSERT_NE(ring, nullptr);
            const QRectF r = sceneRect(ring);
            EXPECT_FALSE(b.intersects(r)) << qPrintable(where) << ": bubble " << b.top() << ".." << b.bottom()
                                          << " covers its target " << r.top() << ".." << r.bottom();
            const TipShape *shape = TipShape::of(layer->sourceItem());
            ASSERT_NE(shape, nullptr) << qPrintable(where) << ": the control declares its shape";
            const qreal pad = layer->property("padding").toReal();
            // A ring that stands off by the padding needs a radius larger by the same amount, but
            // no more than half its shorter side. For example, radius 20 with padding 12 gives 32,
            // while a ring 300 x 50 stops at 25 and is a pill.
            EXPECT_NEAR(ring->property("radius").toReal(),
                        std::min(shape->radius() + pad, std::min(ring->width(), ring->height()) / 2), 0.5)
                << qPrintable(where);
            // The hole follows the same rule with the overlay's own padding and the hole's own
            // size, so its radius may differ from the ring's.
            EXPECT_NEAR(holes[i].radius,
                        std::min(shape->radius() + overlay->holePadding(),
                                 std::min(holes[i].rect.width(), holes[i].rect.height()) / 2),
                        0.5)
                << qPrintable(where);
        }

        QList<QQuickItem *> shown;
        titles(dev.scene(), stop.modal, shown);
        // An empty list would let the overlap check below pass without comparing anything.
        EXPECT_FALSE(shown.isEmpty()) << qPrintable(where) << ": the screen has a title";
        for (QQuickItem *t : shown) {
            // Where its glyphs are drawn.
            const QRectF r = t->mapRectToScene(look::glyphBox(t));
            EXPECT_FALSE(b.intersects(r)) << qPrintable(where) << ": bubble covers the title \""
                                          << qPrintable(t->property("text").toString()) << "\"";
        }
    });
    // The count is exact: a tip that fails to appear, an extra one, or one still showing at a
    // later stop breaks it.
    EXPECT_EQ(tips, 3) << "one tip each on home, game choice and categories";
}

INSTANTIATE_TEST_SUITE_P(Shapes, TipPlacement, ::testing::ValuesIn(look::everyShape()), look::shapeName);

} // namespace
