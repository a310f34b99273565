// Every text a player is meant to read, on every screen, dialog and tip in
// both languages at four phone shapes, measured on the rendered pixels: the
// contrast of its glyph colour against what is drawn behind it meets WCAG AA
// (4.5:1, or 3:1 for large text).

#include "ItemProbe.h"
#include "RoomWalk.h"
#include "ScreenWalk.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b)
{
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

double contrast(double l1, double l2)
{
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

using look::effectiveOpacity;
using look::glyphBox;
using look::isText;

struct Shown {
    QQuickItem *item;
    QString name;
    QColor color;
    qreal opacity; // effective, through its parents
    qreal ownOpacity;
    bool large;
};

void collect(QQuickItem *item, std::vector<Shown> &out)
{
    if (!item->isVisible() || item->opacity() < 0.01 || look::isDecoration(item)) {
        return;
    }
    if (isText(item)) {
        const QString text = item->property("text").toString().trimmed();
        const qreal opacity = effectiveOpacity(item);
        // Emoji are pictures drawn in their own colours: the text's colour
        // says nothing about them.
        if (!text.isEmpty() && !look::isPictographs(text) && opacity > 0.05 && item->width() > 1 &&
            item->height() > 1) {
            const QFont font = item->property("font").value<QFont>();
            const int px = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(font.pointSizeF() * 4 / 3);
            const bool bold = font.bold() || font.weight() >= QFont::DemiBold;
            // In canvas units, three to a phone's dp: 18 pt, or 14 pt bold.
            const bool large = px >= 72 || (bold && px >= 56);
            const QString name = look::describe(item);
            out.push_back(Shown{item, name, item->property("color").value<QColor>(), opacity, item->opacity(), large});
        }
    }
    for (QQuickItem *child : item->childItems()) {
        collect(child, out);
    }
}

// The contrast of the text's glyph colour (its colour at its opacity, over
// each background pixel) against the background behind its glyph box. The
// worst 5 % of the pixels are left out: a stray highlight does not fail a
// text, a light end of a gradient does.
double measure(const Shown &s, const QImage &behind, qreal dpr)
{
    const QRectF box = s.item->mapRectToScene(glyphBox(s.item));
    const QRect px = QRect(QPoint(static_cast<int>(box.left() * dpr), static_cast<int>(box.top() * dpr)),
                           QPoint(static_cast<int>(box.right() * dpr), static_cast<int>(box.bottom() * dpr)))
                         .intersected(behind.rect());
    if (px.isEmpty()) {
        return -1;
    }
    const double a = s.color.alphaF() * s.opacity;
    std::vector<double> ratios;
    ratios.reserve(static_cast<std::size_t>(px.width()) * px.height());
    for (int y = px.top(); y <= px.bottom(); ++y) {
        for (int x = px.left(); x <= px.right(); ++x) {
            const QColor bg = behind.pixelColor(x, y);
            const double lb = luminance(bg.redF(), bg.greenF(), bg.blueF());
            const double lf =
                luminance(a * s.color.redF() + (1 - a) * bg.redF(), a * s.color.greenF() + (1 - a) * bg.greenF(),
                          a * s.color.blueF() + (1 - a) * bg.blueF());
            ratios.push_back(contrast(lf, lb));
        }
    }
    const std::size_t k = ratios.size() / 20;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(k), ratios.end());
    return ratios[k];
}

struct Failure {
    QString where;
    QString text;
    double ratio;
    double needed;
};

std::vector<Failure> checkStop(testing_support::TestDevice &dev, const look::Stop &stop, const QString &language)
{
    QQuickWindow *window = dev->window();
    std::vector<Shown> texts;
    collect(stop.modal ? stop.modal : window->contentItem(), texts);
    // What is behind every text: the frame drawn with the texts taken out.
    // Card faces drawn from a snapshot draw their content live again.
    std::function<void(QQuickItem *)> refresh = [&](QQuickItem *item) {
        if (item->metaObject()->indexOfMethod("invalidateSnapshot()") >= 0) {
            QMetaObject::invokeMethod(item, "invalidateSnapshot");
        }
        for (QQuickItem *child : item->childItems()) {
            refresh(child);
        }
    };
    auto refreshSnapshots = [&] { refresh(window->contentItem()); };
    for (const Shown &s : texts) {
        s.item->setOpacity(0);
    }
    refreshSnapshots();
    dev->step();
    const QImage behind = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    for (const Shown &s : texts) {
        s.item->setOpacity(s.ownOpacity);
    }
    refreshSnapshots();
    std::vector<Failure> failures;
    for (const Shown &s : texts) {
        const double needed = s.large ? 3.0 : 4.5;
        const double ratio = measure(s, behind, window->devicePixelRatio());
        if (ratio >= 0 && ratio < needed) {
            failures.push_back(Failure{language + QStringLiteral(" ") + stop.name, s.name, ratio, needed});
        }
    }
    return failures;
}

// Fails the test once for each text short of its contrast.
void failOn(const std::vector<Failure> &failures)
{
    for (const Failure &f : failures) {
        ADD_FAILURE() << qPrintable(f.where) << ": " << qPrintable(f.text) << " measures "
                      << QString::number(f.ratio, 'f', 2).toStdString() << ":1, needs " << f.needed << ":1";
    }
}

} // namespace

// The measure itself, on a fixture whose answer is known: white on the pure
// accent pink fails AA for small text, white on a near-black panel passes;
// large bold text on a mid tone needs only 3:1; an emoji, drawn in its own
// colours, is not measured by a text colour.
TEST(TextContrast, MeasuresGlyphColourAgainstWhatIsBehind)
{
    testing_support::TestApp::ensure();
    testing_support::TestDevice dev;
    const std::unique_ptr<QObject> root = look::openFixture(dev, R"(
            Rectangle { x: 0; y: 0; width: 1080; height: 300; color: "#FF2E88"
                Text { objectName: "onPink"; anchors.centerIn: parent; text: "Jogar agora"
                       color: "white"; font.pixelSize: 44 } }
            Rectangle { x: 0; y: 300; width: 1080; height: 300; color: "#1B1035"
                Text { objectName: "onNight"; anchors.centerIn: parent; text: "Jogar agora"
                       color: "white"; font.pixelSize: 44 } }
            Rectangle { x: 0; y: 600; width: 1080; height: 300; color: "#7B5CFF"
                Text { objectName: "largeOnViolet"; anchors.centerIn: parent; text: "Jogar"
                       color: "white"; font.pixelSize: 96; font.bold: true } }
            Rectangle { x: 0; y: 900; width: 1080; height: 300; color: "#1B1035"
                Text { objectName: "faint"; anchors.centerIn: parent; text: "quase invisível"
                       color: "white"; opacity: 0.3; font.pixelSize: 44 } }
            Rectangle { x: 0; y: 1200; width: 1080; height: 300; color: "white"
                Text { objectName: "whiteOnWhite"; x: 40; anchors.verticalCenter: parent.verticalCenter
                       text: "Som"; color: "white"; font.pixelSize: 44 }
                Text { objectName: "emoji"; x: 600; anchors.verticalCenter: parent.verticalCenter
                       text: "🔊"; color: "white"; font.pixelSize: 44 } }
    )");
    ASSERT_NE(root, nullptr);
    std::vector<Failure> failures = checkStop(dev, look::Stop{QStringLiteral("fixture")}, QStringLiteral("--"));
    QStringList failed;
    for (const Failure &f : failures) {
        failed << f.text;
    }
    failed.sort();
    // White on #FF2E88 is about 3.4:1; a 30 % white on the night about 2.6:1.
    EXPECT_EQ(failed, (QStringList{QStringLiteral("faint"), QStringLiteral("onPink"), QStringLiteral("whiteOnWhite")}));
}

class TextContrastOnEveryShape : public ::testing::TestWithParam<look::Shape> {};

TEST_P(TextContrastOnEveryShape, EveryReadTextMeetsAAOnEveryScreen)
{
    testing_support::TestApp::ensure();
    const look::Shape shape = GetParam();
    testing_support::TestDevice dev(QStringLiteral("contrast"));
    dev->window()->resize(shape.size);
    std::vector<Failure> failures;
    int stops = 0;
    look::walkScreens(dev, shape.language, [&](const look::Stop &stop) {
        ++stops;
        for (const Failure &f : checkStop(dev, stop, shape.language)) {
            failures.push_back(f);
        }
    });
    EXPECT_GE(stops, 12) << "the walk reached every screen";
    failOn(failures);
}

TEST_P(TextContrastOnEveryShape, EveryReadTextMeetsAAInARoom)
{
    testing_support::TestApp::ensure();
    const look::Shape shape = GetParam();
    std::vector<Failure> failures;
    int stops = 0;
    look::walkRoom(shape.size, shape.language, [&](testing_support::TestDevice &dev, const look::Stop &stop) {
        ++stops;
        for (const Failure &f : checkStop(dev, stop, shape.language)) {
            failures.push_back(f);
        }
    });
    EXPECT_GE(stops, 20) << "the walk reached every screen of every device";
    failOn(failures);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TextContrastOnEveryShape, ::testing::ValuesIn(look::everyShape()), look::shapeName);
