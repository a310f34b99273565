#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// The mesh of a gradient image. Positions are in item coordinates (y grows
// downwards); `uv` is the sprite's texture coordinate (0,0 = top-left of the
// texture); `uv1` is the vertex's place inside the padded image rectangle,
// 0 to 1 on each axis with (0,0) at the lower-left corner, which is what the
// gradient is computed from.
namespace gradientmesh {

struct Margins {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct Vertex {
    QPointF pos;
    QPointF uv;
    QPointF uv1;
    QColor color;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

struct SlicedSprite {
    QRectF outerUV{0, 0, 1, 1}; // the sprite's area of its texture
    QRectF innerUV{0, 0, 1, 1}; // the area inside its borders
    Margins padding;            // in sprite pixels
    Margins border;             // in sprite pixels
    double pixelsPerUnit = 1.0;
};

// The sliced (nine-part) mesh: for each axis the four positions start +
// padding, start + first border, end - second border, end - padding, the
// borders scaled to the adjusted rectangle and shrunk in proportion when a
// pair does not fit; nine quads in rows, the centre one left out when
// fillCenter is false; each quad lower-left, upper-left, upper-right,
// lower-right with triangles (0,1,2) and (2,3,0).
// `rect` is the image rectangle, `adjusted` the same snapped to pixels (the
// mesh is laid out on it; the borders are scaled by their size ratio).
Mesh buildSliced(const SlicedSprite &sprite, const QRectF &rect, const QRectF &adjusted, const QColor &color,
                 bool fillCenter);

// A plain quad over the rectangle (images without borders).
Mesh buildSimple(const QRectF &rect, const QColor &color);

// The gradient's colour at a place (uv1) of the image: c0 at one end and c1
// at the other along the direction `angleDegrees` (0 = left to right, 90 =
// bottom to top), the ends being the extreme corners of the unit square.
QColor gradientAt(QPointF uv1, const QColor &c0, const QColor &c1, double angleDegrees);

// The two ends of that gradient in uv1 space (for painting it as a linear
// gradient).
void gradientEnds(double angleDegrees, QPointF &from, QPointF &to);

} // namespace gradientmesh
