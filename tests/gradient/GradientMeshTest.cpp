/*
 * Builds gradient meshes from known rectangles and compares vertices, indices and colours with
 * values worked out by hand. Positions use screen coordinates with y down, while the second
 * texture coordinates run y up, as do the points handed to gradientAt, so the tests keep the two
 * directions apart. One shared sprite serves the slicing tests; the angle table checks the colour
 * at the four corners of the unit square.
 */
#include "Shaders/UIGradient/GradientMesh.h"

#include <gtest/gtest.h>

using namespace gradientmesh;

namespace {

// A 100 x 60 image at (10, 20) with borders 20 (left), 10 (top), 30 (right),
// 5 (bottom) and a sprite of 200 x 100 texture pixels.
SlicedSprite sprite()
{
    SlicedSprite s;
    s.outerUV = QRectF(0, 0, 1, 1);
    // QRectF takes width and height, not far corners: the inner area runs from u 0.1 to 0.1 + 0.75
    // = 0.85, leaving 30/200 for the right border, and from v 0.1 to 0.95.
    s.innerUV = QRectF(20.0 / 200, 10.0 / 100, 150.0 / 200, 85.0 / 100);
    s.border = {20, 10, 30, 5};
    return s;
}
const QRectF kRect(10, 20, 100, 60);

TEST(GradientMesh, NineQuadsOrSkipsTheCentre)
{
    const Mesh full = buildSliced(sprite(), kRect, kRect, Qt::white, true);
    EXPECT_EQ(full.vertices.size(), 36u);
    EXPECT_EQ(full.indices.size(), 54u);
    const Mesh hollow = buildSliced(sprite(), kRect, kRect, Qt::white, false);
    EXPECT_EQ(hollow.vertices.size(), 32u);
    EXPECT_EQ(hollow.indices.size(), 48u);
    // Each quad: triangles (0,1,2) and (2,3,0) of its own four vertices.
    for (std::size_t q = 0; q < hollow.indices.size() / 6; ++q) {
        const int b = int(q * 4);
        const std::vector<int> expected{b, b + 1, b + 2, b + 2, b + 3, b};
        EXPECT_EQ(std::vector<int>(hollow.indices.begin() + q * 6, hollow.indices.begin() + q * 6 + 6), expected);
    }
}

TEST(GradientMesh, SliceEdgesFollowTheBordersAndQuadsRunLowerLeftClockwise)
{
    const Mesh m = buildSliced(sprite(), kRect, kRect, QColor(10, 20, 30), true);
    // Left border: 10 + 20 = 30; right border: 110 - 30 = 80. Vertically 80 - 5 = 75 and 20 + 10 =
    // 30.
    const double xs[4] = {10, 30, 80, 110};
    const double ys[4] = {80, 75, 30, 20}; // bottom to top on screen
    int q = 0;
    // Quads go column by column, bottom to top, so the index is x * 3 + y: 4 is the centre and 8
    // the top right corner.
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y, ++q) {
            const auto &v = m.vertices;
            SCOPED_TRACE(testing::Message() << "quad " << x << "," << y);
            EXPECT_EQ(v[q * 4 + 0].pos, QPointF(xs[x], ys[y]));         // lower-left
            EXPECT_EQ(v[q * 4 + 1].pos, QPointF(xs[x], ys[y + 1]));     // upper-left
            EXPECT_EQ(v[q * 4 + 2].pos, QPointF(xs[x + 1], ys[y + 1])); // upper-right
            EXPECT_EQ(v[q * 4 + 3].pos, QPointF(xs[x + 1], ys[y]));     // lower-right
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(v[q * 4 + i].color, QColor(10, 20, 30));
            }
        }
    }
    // Texture coordinates of the corners come from the outer and inner areas.
    EXPECT_EQ(m.vertices[0].uv, QPointF(0, 1));
    EXPECT_EQ(m.vertices[2].uv, QPointF(0.1, 0.95));
    EXPECT_EQ(m.vertices[8 * 4 + 2].uv, QPointF(1, 0));
    // Second coordinates run 0..1 over the rectangle, y up.
    EXPECT_EQ(m.vertices[0].uv1, QPointF(0, 0));
    EXPECT_EQ(m.vertices[8 * 4 + 2].uv1, QPointF(1, 1));
    // The centre quad starts at (30, 75): (30 - 10) / 100 = 0.2 across and (80 - 75) / 60 up.
    EXPECT_NEAR(m.vertices[4 * 4 + 0].uv1.x(), 0.2, 1e-12);
    EXPECT_NEAR(m.vertices[4 * 4 + 0].uv1.y(), 5.0 / 60, 1e-12);
}

TEST(GradientMesh, BordersShrinkInProportionWhenTheyDoNotFit)
{
    // 40 wide: borders 20 + 30 = 50 are scaled by 40/50.
    const QRectF narrow(0, 0, 40, 60);
    const Mesh m = buildSliced(sprite(), narrow, narrow, Qt::white, true);
    EXPECT_DOUBLE_EQ(m.vertices[3 * 4].pos.x(), 16.0); // x1 = 20 * 0.8
    // Both edges land on 16, so the middle column has no width.
    EXPECT_DOUBLE_EQ(m.vertices[6 * 4].pos.x(), 16.0); // x2 = 40 - 30 * 0.8
}

TEST(GradientMesh, PaddingAndPixelsPerUnitMoveTheOuterEdges)
{
    SlicedSprite s = sprite();
    s.padding = {4, 2, 6, 8};
    s.pixelsPerUnit = 2.0;
    const Mesh m = buildSliced(s, kRect, kRect, Qt::white, true);
    EXPECT_EQ(m.vertices[0].pos, QPointF(12, 76));           // start + padding / 2
    // The border is measured from the rectangle's own edge, 80 - 5 / 2 = 77.5, not from the padded
    // edge at 76.
    EXPECT_EQ(m.vertices[0 * 4 + 1].pos, QPointF(12, 77.5)); // bottom border 5 / 2
    EXPECT_EQ(m.vertices[8 * 4 + 2].pos, QPointF(107, 21));
    EXPECT_EQ(m.vertices[8 * 4 + 2].uv1, QPointF(1, 1));
}

struct AngleCase {
    double angle;
    // Expected share of colour 1 at the lower-left, upper-left, upper-right,
    // lower-right corners.
    double ll, ul, ur, lr;
};

class GradientAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(GradientAngle, CornerColoursFollowTheAngle)
{
    const AngleCase c = GetParam();
    const QColor c0(255, 0, 0), c1(0, 0, 255);
    const QPointF corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const double expected[4] = {c.ll, c.ul, c.ur, c.lr};
    for (int i = 0; i < 4; ++i) {
        const QColor got = gradientAt(corners[i], c0, c1, c.angle);
        // Blue is the share of colour 1 and red the rest. At one half an 8-bit channel gives
        // 128/255 = 0.502, outside this tolerance, so the blend needs finer steps.
        EXPECT_NEAR(got.blueF(), expected[i], 1e-3) << "angle " << c.angle << " corner " << i;
        EXPECT_NEAR(got.redF(), 1.0 - expected[i], 1e-3) << "angle " << c.angle << " corner " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(GradientMesh, GradientAngle,
                         ::testing::Values(AngleCase{0, 0, 0, 1, 1}, AngleCase{90, 0, 1, 1, 0},
                                           AngleCase{180, 1, 1, 0, 0}, AngleCase{270, 1, 0, 0, 1},
                                           AngleCase{45, 0, 0.5, 1, 0.5}, AngleCase{-45, 0.5, 0, 0.5, 1}));

TEST(GradientMesh, EndsSpanTheSquareAlongTheAngle)
{
    QPointF from, to;
    gradientEnds(45, from, to);
    // Half the diagonal is sqrt(0.5) and so is cos 45, which puts the start at x = 0.5 - 0.5 = 0.
    EXPECT_NEAR(from.x(), 0.5 - std::sqrt(0.5) * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(to.y(), 1.0, 1e-12);
    gradientEnds(0, from, to);
    EXPECT_EQ(from, QPointF(0, 0.5));
    EXPECT_EQ(to, QPointF(1, 0.5));
}

TEST(GradientMesh, SimpleQuadCoversTheRectangle)
{
    const Mesh m = buildSimple(kRect, Qt::white);
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.vertices[0].pos, QPointF(10, 80));
    EXPECT_EQ(m.vertices[2].pos, QPointF(110, 20));
    EXPECT_EQ(m.vertices[2].uv1, QPointF(1, 1));
}

} // namespace
