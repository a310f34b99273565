// Every screen, dialog and tip in both languages at four phone shapes: no
// two named controls overlap and no text is elided or cut off (by its own
// item, by a clipping ancestor, or by the window and its safe area).

#include "ItemProbe.h"
#include "RoomWalk.h"
#include "ScreenWalk.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJSValue>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace {

// Controls that hold others inside their area by design, though the item
// tree does not say so (they are siblings of what lies on them). Only whole
// containment is allowed: a control sticking out of one still fails.
struct Container {
    const char *name;
    const char *why;
};
constexpr Container designedContainers[] = {
    {"dialogBackdrop", "the tap-outside area spread behind a dialog's card and everything on it"},
    {"cardInput", "the question card's gesture surface, laid over the face whose texts are read through it"},
};

bool designedContainer(const QQuickItem *item)
{
    for (const Container &c : designedContainers) {
        if (item->objectName() == QLatin1String(c.name)) {
            return true;
        }
    }
    return false;
}

bool isList(const QQuickItem *item)
{
    return look::isA(item, "QQuickFlickable");
}

// A control: a named item the player taps (it holds a tap area, enabled or
// not: a disabled button takes its room all the same) or reads.
struct Control {
    QQuickItem *item;
    QRectF rect; // the part of it that can be seen, in window units
};

bool tappable(const QQuickItem *item)
{
    if (look::isA(item, "QQuickMouseArea")) {
        return true;
    }
    for (const QQuickItem *child : item->childItems()) {
        if (look::isA(child, "QQuickMouseArea") && child->width() >= item->width() * 0.5) {
            return true;
        }
    }
    return false;
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of the window an item may draw into: the safe area cut by every
// clipping ancestor. A list's viewport is left out when asked: a row scrolled
// part-way out of its list is cut there by design.
QRectF visibleArea(const QQuickItem *item, const QRectF &safe, bool throughLists)
{
    QRectF area = safe;
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip() && !(throughLists && isList(p))) {
            area = area.intersected(sceneRect(p));
        }
    }
    return area;
}

bool insideList(const QQuickItem *item)
{
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (isList(p)) {
            return true;
        }
    }
    return false;
}

struct Shown {
    std::vector<Control> controls;
    std::vector<QQuickItem *> texts;
};

// The items that can be seen, in the order they are drawn: a parent before
// its children, children by z and then as declared (negative z under their
// parent).
void paintOrder(QQuickItem *item, std::vector<QQuickItem *> &out)
{
    if (!item->isVisible() || item->opacity() < 0.01 || look::isDecoration(item)) {
        return;
    }
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    bool self = false;
    for (QQuickItem *child : children) {
        if (!self && child->z() >= 0) {
            out.push_back(item);
            self = true;
        }
        paintOrder(child, out);
    }
    if (!self) {
        out.push_back(item);
    }
}

// An overlay's backdrop over the whole safe area: an enabled tap area, which
// takes every tap, or a plain fill of 85 % or more, which hides what is
// under it. What is drawn under it is neither tapped nor read.
bool blocksAll(const QQuickItem *item, const QRectF &safe)
{
    if (!sceneRect(item).adjusted(-1, -1, 1, 1).contains(safe)) {
        return false;
    }
    if (look::isA(item, "QQuickMouseArea")) {
        return item->isEnabled();
    }
    const QJSValue gradient = item->property("gradient").value<QJSValue>();
    if (look::isA(item, "QQuickRectangle") && (gradient.isUndefined() || gradient.isNull())) {
        return item->property("color").value<QColor>().alphaF() * look::effectiveOpacity(item) >= 0.85;
    }
    return false;
}

void collect(QQuickItem *root, const QRectF &safe, Shown &shown)
{
    std::vector<QQuickItem *> drawn;
    paintOrder(root, drawn);
    std::size_t first = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (blocksAll(drawn[i], safe)) {
            first = i + 1;
        }
    }
    for (std::size_t i = first; i < drawn.size(); ++i) {
        QQuickItem *item = drawn[i];
        const bool seen = look::effectiveOpacity(item) > 0.05;
        const bool text = look::isText(item) && !item->property("text").toString().trimmed().isEmpty() && seen;
        if (text) {
            shown.texts.push_back(item);
        }
        if (!item->objectName().isEmpty() && (text || tappable(item)) && seen) {
            const QRectF own = text ? item->mapRectToScene(look::drawnTextBox(item)) : sceneRect(item);
            const QRectF visible = own.intersected(visibleArea(item, safe, false));
            if (!visible.isEmpty()) {
                shown.controls.push_back(Control{item, visible});
            }
        }
    }
}

bool related(const QQuickItem *a, const QQuickItem *b)
{
    for (const QQuickItem *p = a; p; p = p->parentItem()) {
        if (p == b) {
            return true;
        }
    }
    for (const QQuickItem *p = b; p; p = p->parentItem()) {
        if (p == a) {
            return true;
        }
    }
    return false;
}

QString box(const QRectF &r)
{
    return QStringLiteral("[%1,%2 %3x%4]")
        .arg(qRound(r.x()))
        .arg(qRound(r.y()))
        .arg(qRound(r.width()))
        .arg(qRound(r.height()));
}

struct Problem {
    QString what;   // "back overlaps chip"
    QString detail; // where, in window units
};

// The safe area in window units: where a scene's content may draw.
QRectF safeArea(testing_support::TestDevice &dev)
{
    QQuickWindow *window = dev->window();
    const QRectF screen(0, 0, window->width(), window->height());
    QQuickItem *canvas = dev->canvas();
    const QRectF safe = canvas->mapRectToScene(
        QRectF(0, dev->safeTop(), canvas->width(), canvas->height() - dev->safeTop() - dev->safeBottom()));
    return safe.intersected(screen);
}

std::vector<Problem> problems(testing_support::TestDevice &dev, const look::Stop &stop, const QString &shotFile = {})
{
    QQuickWindow *window = dev->window();
    // What the player sees is a drawn frame: a drawing pass lays out
    // positioners (rows, columns) that changed since the last one.
    const QImage frame = window->grabWindow();
    if (!shotFile.isEmpty()) {
        frame.save(shotFile);
    }
    const QRectF safe = safeArea(dev);
    Shown shown;
    collect(stop.modal ? stop.modal : window->contentItem(), safe, shown);
    std::vector<Problem> found;
    for (QQuickItem *t : shown.texts) {
        const QString name = look::describe(t);
        if (t->property("truncated").toBool()) {
            found.push_back(Problem{name + QStringLiteral(" is elided"), box(sceneRect(t))});
            continue;
        }
        const QRectF drawn = t->mapRectToScene(look::drawnTextBox(t));
        // Parked outside the window, or scrolled out of its list: not shown.
        if (!drawn.intersects(visibleArea(t, safe, false))) {
            continue;
        }
        // A text scrolled part-way out of its list is cut there by design;
        // anything else is cut by its own item, a clipping parent or the
        // edge of the safe area.
        QRectF area = visibleArea(t, safe, insideList(t));
        if (t->clip()) {
            area = area.intersected(sceneRect(t));
        }
        // A pixel of slack for rounding.
        if (!area.adjusted(-1, -1, 1, 1).contains(drawn)) {
            found.push_back(
                Problem{name + QStringLiteral(" is cut off"), box(drawn) + QStringLiteral(" in ") + box(area)});
        }
    }
    const std::vector<Control> &controls = shown.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control &a = controls[i];
            const Control &b = controls[j];
            if (related(a.item, b.item)) {
                continue;
            }
            if ((designedContainer(a.item) && a.rect.contains(b.rect)) ||
                (designedContainer(b.item) && b.rect.contains(a.rect))) {
                continue;
            }
            const QRectF both = a.rect.intersected(b.rect);
            if (both.width() > 1 && both.height() > 1) {
                found.push_back(
                    Problem{QStringLiteral("%1 overlaps %2").arg(look::describe(a.item), look::describe(b.item)),
                            box(a.rect) + QStringLiteral(" ") + box(b.rect)});
            }
        }
    }
    return found;
}

// The kinds of problem found, sorted and joined: "a overlaps b; c is elided".
std::string whats(const std::vector<Problem> &found)
{
    QStringList out;
    for (const Problem &p : found) {
        out << p.what;
    }
    out.sort();
    return out.join(QStringLiteral("; ")).toStdString();
}

// GAME_LOOK_SHOTS=DIR keeps the frame of every stop, to look at.
QString shotFile(const look::Shape &shape, const look::Stop &stop)
{
    const QString shots = qEnvironmentVariable("GAME_LOOK_SHOTS");
    if (shots.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1/%2_%3x%4_%5.png")
        .arg(shots, shape.language)
        .arg(shape.size.width())
        .arg(shape.size.height())
        .arg(QString(stop.name).replace(QLatin1Char(' '), QLatin1Char('_')));
}

// Fails the test once for each problem found at the stop.
void failOnProblems(testing_support::TestDevice &dev, const look::Stop &stop, const look::Shape &shape)
{
    for (const Problem &p : problems(dev, stop, shotFile(shape, stop))) {
        ADD_FAILURE() << qPrintable(stop.name) << ": " << qPrintable(p.what) << "  " << qPrintable(p.detail);
    }
}

} // namespace

// The checks on a fixture with one fault of each kind, next to controls that
// merely touch, lie inside each other, or scroll part-way out of a list.
TEST(Layout, FindsOverlapsAndCutText)
{
    testing_support::TestApp::ensure();
    testing_support::TestDevice dev;
    const std::unique_ptr<QObject> root = look::openFixture(dev, R"(
            Rectangle { objectName: "back"; x: 64; y: 64; width: 144; height: 144
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "chip"; x: 180; y: 64; width: 600; height: 144
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "touching"; x: 780; y: 64; width: 144; height: 144
                        MouseArea { anchors.fill: parent }
                        Text { objectName: "inside"; anchors.centerIn: parent; text: "ok"; font.pixelSize: 40 } }
            Text { objectName: "elided"; x: 64; y: 260; width: 200; elide: Text.ElideRight
                   text: "Quem é Mais Provável"; font.pixelSize: 60 }
            Text { objectName: "tooManyLines"; x: 64; y: 360; width: 300; wrapMode: Text.WordWrap
                   maximumLineCount: 1; text: "Quem é Mais Provável"; font.pixelSize: 60 }
            Item { x: 64; y: 460; width: 200; height: 100; clip: true
                   Text { objectName: "clipped"; text: "Quem é Mais Provável"; font.pixelSize: 60 } }
            Text { objectName: "ownClip"; x: 64; y: 580; width: 200; height: 80; clip: true
                   text: "Quem é Mais Provável"; font.pixelSize: 60 }
            Text { objectName: "fits"; x: 64; y: 680; width: 900; wrapMode: Text.WordWrap
                   text: "Quem é Mais Provável"; font.pixelSize: 60 }
            Text { objectName: "pastTheEdge"; x: 700; y: 780; text: "Quem é Mais Provável"; font.pixelSize: 60 }
            // A list whose second row is scrolled half under its bottom
            // edge, and a fixed button over the list's lower part.
            Flickable { x: 64; y: 900; width: 900; height: 400; clip: true
                        contentHeight: 1000; contentY: 0
                Column { spacing: 20
                    Repeater { model: 2
                        Rectangle { required property int index; objectName: "row" + index
                                    width: 900; height: 260
                                    MouseArea { anchors.fill: parent }
                                    Text { objectName: "rowText" + parent.index; y: 60; text: "Amigos"
                                           font.pixelSize: 80 } } } } }
            Rectangle { objectName: "play"; x: 64; y: 1380; width: 900; height: 160
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "overList"; x: 64; y: 1260; width: 900; height: 100
                        MouseArea { anchors.fill: parent } }
    )");
    ASSERT_NE(root, nullptr);
    const std::vector<Problem> found = problems(dev, look::Stop{QStringLiteral("fixture")});
    EXPECT_EQ(whats(found), "back overlaps chip; clipped is cut off; elided is elided; ownClip is cut off; "
                            "pastTheEdge is cut off; row1 overlaps overList; rowText1 overlaps overList; "
                            "tooManyLines is elided");
}

// A designed container may hold a control wholly; one that sticks out of it
// is still an overlap.
TEST(Layout, DesignedContainersHoldOnlyWholeControls)
{
    testing_support::TestApp::ensure();
    testing_support::TestDevice dev;
    const std::unique_ptr<QObject> root = look::openFixture(dev, R"(
            Rectangle { objectName: "dialogBackdrop"; x: 0; y: 0; width: 1080; height: 1000
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "inside"; x: 100; y: 100; width: 400; height: 160
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "across"; x: 100; y: 900; width: 400; height: 160
                        MouseArea { anchors.fill: parent } }
    )");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(whats(problems(dev, look::Stop{QStringLiteral("fixture")})), "dialogBackdrop overlaps across");
}

// What an overlay's backdrop covers is neither tapped nor read: overlaps
// under it do not count, overlaps over it do; a disabled button takes its
// room all the same.
TEST(Layout, OverlaysHideWhatIsUnderThem)
{
    testing_support::TestApp::ensure();
    testing_support::TestDevice dev;
    const std::unique_ptr<QObject> root = look::openFixture(dev, R"(
            Rectangle { objectName: "underA"; x: 64; y: 100; width: 400; height: 160
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "underB"; x: 300; y: 100; width: 400; height: 160
                        MouseArea { anchors.fill: parent } }
            Item { anchors.fill: parent; z: 3
                Rectangle { objectName: "backdrop"; anchors.fill: parent; color: "black"; opacity: 0.9 }
                Rectangle { objectName: "overA"; x: 64; y: 600; width: 400; height: 160
                            MouseArea { anchors.fill: parent } }
                Rectangle { objectName: "overB"; x: 300; y: 600; width: 400; height: 160
                            MouseArea { anchors.fill: parent; enabled: false } }
            }
            // Drawn after the overlay in the tree, but under it by z.
            Rectangle { objectName: "lowA"; x: 64; y: 1000; width: 400; height: 160; z: 1
                        MouseArea { anchors.fill: parent } }
            Rectangle { objectName: "lowB"; x: 300; y: 1000; width: 400; height: 160; z: 1
                        MouseArea { anchors.fill: parent } }
    )");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(whats(problems(dev, look::Stop{QStringLiteral("fixture")})), "overA overlaps overB");
    // Without the backdrop all three pairs are seen, and overlap.
    dev.find<QQuickItem>(QStringLiteral("backdrop"))->setVisible(false);
    EXPECT_EQ(whats(problems(dev, look::Stop{QStringLiteral("fixture")})),
              "lowA overlaps lowB; overA overlaps overB; underA overlaps underB");
}

class LayoutOnEveryScreen : public ::testing::TestWithParam<look::Shape> {};

TEST_P(LayoutOnEveryScreen, NothingOverlapsOrIsCut)
{
    testing_support::TestApp::ensure();
    const look::Shape shape = GetParam();
    testing_support::TestDevice dev(QStringLiteral("layout"));
    dev->window()->resize(shape.size);
    int stops = 0;
    look::walkScreens(dev, shape.language, [&](const look::Stop &stop) {
        ++stops;
        failOnProblems(dev, stop, shape);
    });
    EXPECT_GE(stops, 12) << "the walk reached every screen";
}

// The room's screens on every device: entry, players window, categories on
// the host and the guests, both games with their answers.
TEST_P(LayoutOnEveryScreen, NothingOverlapsOrIsCutInARoom)
{
    testing_support::TestApp::ensure();
    const look::Shape shape = GetParam();
    int stops = 0;
    look::walkRoom(shape.size, shape.language, [&](testing_support::TestDevice &dev, const look::Stop &stop) {
        ++stops;
        failOnProblems(dev, stop, shape);
    });
    EXPECT_GE(stops, 20) << "the walk reached every screen of every device";
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutOnEveryScreen, ::testing::ValuesIn(look::everyShape()), look::shapeName);
