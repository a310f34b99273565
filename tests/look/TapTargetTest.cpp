// Every named control a player taps, on every screen, dialog and tip in
// both languages at four phone shapes, is at least 144 x 144 canvas units
// (48 dp on a phone).

#include "ItemProbe.h"
#include "RoomWalk.h"
#include "ScreenWalk.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

#include <vector>

namespace {

constexpr qreal minTap = 144;

// The tap area of a named control: the control itself when it is one, or
// the enabled tap area filling it.
const QQuickItem *tapArea(const QQuickItem *item)
{
    // An item that is a tap area itself is judged by its own enabled flag alone. When it is off
    // the answer is null and its children are not looked at.
    if (look::isA(item, "QQuickMouseArea")) {
        return item->property("enabled").toBool() ? item : nullptr;
    }
    // Only direct children are searched, and the first enabled, visible one wins. A tap area
    // nested deeper counts only when it, or its direct parent, has an object name of its own.
    for (const QQuickItem *child : item->childItems()) {
        if (look::isA(child, "QQuickMouseArea") && child->property("enabled").toBool() && child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

void collect(QQuickItem *item, QQuickItem *canvas, QStringList &small)
{
    // Returning here drops the whole subtree, so nothing inside a hidden, faded out or disabled
    // item is reported.
    if (!item->isVisible() || item->opacity() < 0.01 || !item->isEnabled()) {
        return;
    }
    // The check above sees only the item's own opacity. Two nested items at 0.2 each pass it, yet
    // together they show at 0.04 and are left out here.
    if (!item->objectName().isEmpty() && look::effectiveOpacity(item) > 0.05) {
        if (const QQuickItem *area = tapArea(item)) {
            // The size is taken in canvas units, not window pixels, so one limit serves all window
            // sizes. It is the tap area that is measured, which may differ in size from the named
            // item.
            const QRectF r = area->mapRectToItem(canvas, QRectF(0, 0, area->width(), area->height()));
            // Half a unit of slack absorbs rounding in the mapping: 143.5 passes, 143.4 is
            // reported. Falling short on one side is enough.
            if (r.width() + 0.5 < minTap || r.height() + 0.5 < minTap) {
                small << QStringLiteral("%1 is %2 x %3")
                             .arg(item->objectName())
                             .arg(qRound(r.width()))
                             .arg(qRound(r.height()));
            }
        }
    }
    // The walk goes on below a control that was already measured, so a named control inside
    // another is checked too.
    for (QQuickItem *child : item->childItems()) {
        collect(child, canvas, small);
    }
}

QStringList smallTargets(testing_support::TestDevice &dev, const look::Stop &stop)
{
    QStringList small;
    collect(stop.modal ? stop.modal : dev->window()->contentItem(), dev->canvas(), small);
    return small;
}

// Fails the test once for each control at the stop that is too small.
void failOnSmallTargets(testing_support::TestDevice &dev, const look::Stop &stop)
{
    for (const QString &s : smallTargets(dev, stop)) {
        ADD_FAILURE() << qPrintable(stop.name) << ": " << qPrintable(s);
    }
}

} // namespace

TEST(TapTargets, FindsASmallControl)
{
    testing_support::TestApp::ensure();
    testing_support::TestDevice dev;
    // One item for each outcome: "info" is short both ways, "pill" only in height (115), "play" is
    // large enough, and "off" is tiny but disabled, so it has no tap area to measure.
    const std::unique_ptr<QObject> root = look::openFixture(dev, R"(
            Rectangle { objectName: "info"; width: 104; height: 104; MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "pill"; y: 200; width: 400; height: 115; MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "play"; y: 400; width: 600; height: 160; MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "off"; y: 600; width: 60; height: 60; MouseArea { anchors.fill: parent; enabled: false } }
    )");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(smallTargets(dev, look::Stop{QStringLiteral("fixture")}),
              (QStringList{QStringLiteral("info is 104 x 104"), QStringLiteral("pill is 400 x 115")}));
}

class TapTargetsOnEveryShape : public ::testing::TestWithParam<look::Shape> {};

TEST_P(TapTargetsOnEveryShape, EveryControlIsLargeEnoughOnEveryScreen)
{
    testing_support::TestApp::ensure();
    const look::Shape shape = GetParam();
    testing_support::TestDevice dev(QStringLiteral("taps"));
    dev->window()->resize(shape.size);
    int stops = 0;
    look::walkScreens(dev, shape.language, [&](const look::Stop &stop) {
        ++stops;
        failOnSmallTargets(dev, stop);
    });
    // The checks run only inside the callback, so a walk that stopped nowhere would pass without
    // this lower bound.
    EXPECT_GE(stops, 12) << "the walk reached every screen";
}

TEST_P(TapTargetsOnEveryShape, EveryControlIsLargeEnoughInARoom)
{
    testing_support::TestApp::ensure();
    const look::Shape shape = GetParam();
    int stops = 0;
    look::walkRoom(shape.size, shape.language, [&](testing_support::TestDevice &dev, const look::Stop &stop) {
        ++stops;
        failOnSmallTargets(dev, stop);
    });
    EXPECT_GE(stops, 20) << "the walk reached every screen of every device";
}

INSTANTIATE_TEST_SUITE_P(Shapes, TapTargetsOnEveryShape, ::testing::ValuesIn(look::everyShape()), look::shapeName);
