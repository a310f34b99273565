/*
 * Builds the vertex and index lists of a nine-part or single-quad image and evaluates the
 * two-colour gradient across it. Both mesh builders emit their quads through one helper, which
 * appends to the mesh it is given. The colour at a point and the gradient's end points come from
 * the same direction calculation, so a linear gradient painted between those ends matches the
 * colours computed point by point. No state is kept between calls.
 */
#include "Shaders/UIGradient/GradientMesh.h"

#include <cmath>

namespace gradientmesh {

namespace {
void addQuad(Mesh &m, QPointF posMin, QPointF posMax, QPointF uvMin, QPointF uvMax, QPointF uv1Min, QPointF uv1Max,
             const QColor &c)
{
    // posMin is the lower-left corner on screen: the smaller x, the larger y.
    const int base = int(m.vertices.size());
    m.vertices.push_back(
        {QPointF(posMin.x(), posMin.y()), QPointF(uvMin.x(), uvMin.y()), QPointF(uv1Min.x(), uv1Min.y()), c});
    m.vertices.push_back(
        {QPointF(posMin.x(), posMax.y()), QPointF(uvMin.x(), uvMax.y()), QPointF(uv1Min.x(), uv1Max.y()), c});
    m.vertices.push_back(
        {QPointF(posMax.x(), posMax.y()), QPointF(uvMax.x(), uvMax.y()), QPointF(uv1Max.x(), uv1Max.y()), c});
    m.vertices.push_back(
        {QPointF(posMax.x(), posMin.y()), QPointF(uvMax.x(), uvMin.y()), QPointF(uv1Max.x(), uv1Min.y()), c});
    // Indices are offset by the vertices already in the mesh, so the second quad gets 4, 5, 6, 6,
    // 7, 4.
    for (int i : {0, 1, 2, 2, 3, 0}) {
        m.indices.push_back(base + i);
    }
}

double ratioed(double v, double num, double den)
{
    return den != 0.0 ? v * (num / den) : v;
}
} // namespace

Mesh buildSliced(const SlicedSprite &sprite, const QRectF &rect, const QRectF &adjusted, const QColor &color,
                 bool fillCenter)
{
    // A zero or negative value falls back to 1, which keeps the divisions below finite.
    const double ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 1.0;
    Margins pad{sprite.padding.left / ppu, sprite.padding.top / ppu, sprite.padding.right / ppu,
                sprite.padding.bottom / ppu};
    Margins b{sprite.border.left / ppu, sprite.border.top / ppu, sprite.border.right / ppu, sprite.border.bottom / ppu};

    // Borders follow the adjusted size, and a pair never exceeds it.
    if (rect.width() != 0.0) {
        b.left = ratioed(b.left, adjusted.width(), rect.width());
        b.right = ratioed(b.right, adjusted.width(), rect.width());
    }
    if (rect.height() != 0.0) {
        b.top = ratioed(b.top, adjusted.height(), rect.height());
        b.bottom = ratioed(b.bottom, adjusted.height(), rect.height());
    }
    const double sumX = b.left + b.right;
    // Both borders shrink by one factor taken from the sum before either changes: 30 and 10 in a
    // width of 20 become 15 and 5, leaving the middle column with no width.
    if (sumX != 0.0 && adjusted.width() < sumX) {
        b.left *= adjusted.width() / sumX;
        b.right *= adjusted.width() / sumX;
    }
    const double sumY = b.top + b.bottom;
    if (sumY != 0.0 && adjusted.height() < sumY) {
        b.top *= adjusted.height() / sumY;
        b.bottom *= adjusted.height() / sumY;
    }

    // Index 0 is the left / bottom edge, 3 the right / top edge.
    const double px[4] = {adjusted.left() + pad.left, adjusted.left() + b.left, adjusted.right() - b.right,
                          adjusted.right() - pad.right};
    const double py[4] = {adjusted.bottom() - pad.bottom, adjusted.bottom() - b.bottom, adjusted.top() + b.top,
                          adjusted.top() + pad.top};
    const QRectF &o = sprite.outerUV;
    const QRectF &in = sprite.innerUV;
    const double ux[4] = {o.left(), in.left(), in.right(), o.right()};
    const double uy[4] = {o.bottom(), in.bottom(), in.top(), o.top()};
    double sx[4], sy[4];
    // The vertical span is normally negative because positions run from bottom to top, but the
    // quotients still rise: 100, 90, 10, 0 gives 0, 0.1, 0.9, 1. A zero span gives 0 throughout
    // instead of dividing by zero.
    const double wx = px[3] - px[0];
    const double wy = py[3] - py[0];
    sx[0] = sy[0] = 0.0;
    for (int i = 1; i < 4; ++i) {
        sx[i] = wx != 0.0 ? (px[i] - px[0]) / wx : 0.0;
        sy[i] = wy != 0.0 ? (py[i] - py[0]) / wy : 0.0;
    }

    Mesh m;
    // Nine quads need 36 vertices and 54 indices; without the centre it is 32 and 48.
    m.vertices.reserve(36);
    m.indices.reserve(54);
    for (int x = 0; x < 3; ++x) {
        const int x2 = x + 1;
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter && x == 1 && y == 1) {
                continue;
            }
            const int y2 = y + 1;
            addQuad(m, QPointF(px[x], py[y]), QPointF(px[x2], py[y2]), QPointF(ux[x], uy[y]), QPointF(ux[x2], uy[y2]),
                    QPointF(sx[x], sy[y]), QPointF(sx[x2], sy[y2]), color);
        }
    }
    return m;
}

Mesh buildSimple(const QRectF &rect, const QColor &color)
{
    Mesh m;
    // The lower-left corner has uv (0,1) but uv1 (0,0), since texture coordinates grow downwards
    // and gradient coordinates upwards.
    addQuad(m, QPointF(rect.left(), rect.bottom()), QPointF(rect.right(), rect.top()), QPointF(0, 1), QPointF(1, 0),
            QPointF(0, 0), QPointF(1, 1), color);
    return m;
}

namespace {
void direction(double angleDegrees, double &dx, double &dy, double &half)
{
    const double a = angleDegrees * M_PI / 180.0;
    dx = std::cos(a);
    dy = std::sin(a);
    // Half the unit square's extent along the direction: 0.5 at 0 degrees, about 0.707 at 45. Sine
    // and cosine are never both zero, so callers can divide by it.
    half = 0.5 * (std::abs(dx) + std::abs(dy));
}
} // namespace

QColor gradientAt(QPointF uv1, const QColor &c0, const QColor &c1, double angleDegrees)
{
    double dx, dy, half;
    direction(angleDegrees, dx, dy, half);
    // Projects the offset from the centre onto the direction. At 0 degrees x = 0.25 gives 0.25; at
    // 45 degrees the corner (1,1) gives 1.
    double t = ((uv1.x() - 0.5) * dx + (uv1.y() - 0.5) * dy) / (2.0 * half) + 0.5;
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(c0.redF(), c1.redF()), mix(c0.greenF(), c1.greenF()), mix(c0.blueF(), c1.blueF()),
                            mix(c0.alphaF(), c1.alphaF()));
}

void gradientEnds(double angleDegrees, QPointF &from, QPointF &to)
{
    double dx, dy, half;
    direction(angleDegrees, dx, dy, half);
    // At 0 degrees the ends are (0,0.5) and (1,0.5); at 45 degrees they are (0,0) and (1,1).
    from = QPointF(0.5 - dx * half, 0.5 - dy * half);
    to = QPointF(0.5 + dx * half, 0.5 + dy * half);
}

} // namespace gradientmesh
