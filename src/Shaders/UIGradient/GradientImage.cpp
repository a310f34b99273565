/*
 * Paints a picture, or a generated rounded rectangle, in the colours of a linear gradient. paint
 * takes the pixels from shapeImage and the quads from buildMesh, draws them into a layer, replaces
 * the layer's colours with the gradient and puts the result on the item. Without artwork,
 * shapeImage and buildMesh work out the same radius and side separately, so they must be changed
 * together. Setters lead to a repaint through update(), directly or by way of a signal.
 */
#include "Shaders/UIGradient/GradientImage.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

void GradientLook::setColor0(const QColor &c)
{
    if (m_c0 != c) {
        m_c0 = c;
        emit changed();
    }
}

void GradientLook::setColor1(const QColor &c)
{
    if (m_c1 != c) {
        m_c1 = c;
        emit changed();
    }
}

void GradientLook::setAngle(double a)
{
    if (m_angle != a) {
        m_angle = a;
        emit changed();
    }
}

// Other names are ignored. A value that does not convert gives an invalid colour, or 0 for the
// angle.
void GradientLook::setProperty(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("_RColor0")) {
        setColor0(value.value<QColor>());
    } else if (name == QLatin1String("_RColor1")) {
        setColor1(value.value<QColor>());
    } else if (name == QLatin1String("_RGradientAngle")) {
        setAngle(value.toDouble());
    }
}

// Copies the values only, not the connections, so later changes to either look leave the other
// alone. The new object belongs to the parent, or to the caller if that is null.
GradientLook *GradientLook::copy(QObject *parent) const
{
    auto *c = new GradientLook(parent);
    c->m_c0 = m_c0;
    c->m_c1 = m_c1;
    c->m_angle = m_angle;
    return c;
}

GradientImage::GradientImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // setRadius relies on this connection: it emits shapeChanged and does not call update()
    // itself.
    connect(this, &GradientImage::shapeChanged, this, [this]() { update(); });
    connect(this, &GradientImage::widthChanged, this, [this]() { update(); });
    connect(this, &GradientImage::heightChanged, this, [this]() { update(); });
}

void GradientImage::setSource(const QUrl &url)
{
    if (m_source == url) {
        return;
    }
    m_source = url;
    const QString path = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path()
                         : url.isLocalFile()                  ? url.toLocalFile()
                                                              : url.toString();
    // A file that cannot be read leaves a null image, and painting then falls back to the
    // generated rectangle.
    m_image = path.isEmpty() ? QImage() : QImage(path);
    emit sourceChanged();
    update();
}

void GradientImage::setMaterial(GradientLook *look)
{
    if (m_material == look) {
        return;
    }
    // Without this, the former look would go on repainting the item.
    disconnect(m_lookConn);
    m_material = look;
    if (look) {
        m_lookConn = connect(look, &GradientLook::changed, this, [this]() { update(); });
    }
    ++m_materialChanges;
    emit materialChanged();
    update();
}

void GradientImage::setColor(const QColor &c)
{
    if (m_color != c) {
        m_color = c;
        emit colorChanged();
        update();
    }
}

void GradientImage::setRadius(double r)
{
    if (m_radius != r) {
        m_radius = r;
        emit shapeChanged();
    }
}

QImage GradientImage::shapeImage() const
{
    if (!m_image.isNull()) {
        return m_image;
    }
    // No artwork: a white rounded rectangle sliced at its corners.
    const int r = int(std::ceil(std::min(m_radius, std::min(width(), height()) / 2.0)));
    // Two corners and at least 2 pixels between them: radius 12 on a 100 by 40 item gives r = 12
    // and side 26, radius 0 gives side 4.
    const int side = std::max(2 * r + 2, 4);
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, side, side), r, r);
    return img;
}

gradientmesh::Mesh GradientImage::buildMesh() const
{
    const QRectF rect(0, 0, width(), height());
    double bl = m_borderLeft, bt = m_borderTop, br = m_borderRight, bb = m_borderBottom;
    QSizeF texSize = m_image.isNull() ? QSizeF() : QSizeF(m_image.size());
    if (m_image.isNull()) {
        // The same sums as in shapeImage, so the borders meet the corners drawn there. With r = 12
        // and side 26, innerUV starts at 12/26 and is 2/26 wide.
        const double r = std::ceil(std::min(m_radius, std::min(width(), height()) / 2.0));
        bl = bt = br = bb = r;
        texSize = QSizeF(std::max(2 * r + 2, 4.0), std::max(2 * r + 2, 4.0));
    }
    // Without borders, as with radius 0 and no artwork, there is nothing to slice. The size test
    // also keeps zero out of the divisions below.
    if (bl + bt + br + bb <= 0.0 || texSize.isEmpty()) {
        return gradientmesh::buildSimple(rect, m_color);
    }
    gradientmesh::SlicedSprite s;
    s.border = {bl, bt, br, bb};
    s.pixelsPerUnit = m_ppu;
    s.innerUV = QRectF(bl / texSize.width(), bt / texSize.height(), 1.0 - (bl + br) / texSize.width(),
                       1.0 - (bt + bb) / texSize.height());
    return gradientmesh::buildSliced(s, rect, rect, m_color, m_fillCenter);
}

void GradientImage::paint(QPainter *painter)
{
    // Rounded up so that a fractional edge still fits: a width of 100.4 gives 101 pixels.
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (size.isEmpty()) {
        return;
    }
    const QImage shape = shapeImage();
    const gradientmesh::Mesh mesh = buildMesh();

    // 1. The sliced image into a layer, quad by quad.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF ts(shape.size());
    // Each quad takes four vertices, of which the first and third are used as opposite corners.
    // Writing the bound as q + 3 avoids an unsigned subtraction that would wrap on an empty mesh.
    for (std::size_t q = 0; q + 3 < mesh.vertices.size(); q += 4) {
        const auto &ll = mesh.vertices[q];
        const auto &ur = mesh.vertices[q + 2];
        const QRectF target = QRectF(ll.pos, ur.pos).normalized();
        // Texture coordinates are fractions, scaled here to pixels of the shape; normalized()
        // makes width and height positive whichever way the corners run.
        const QRectF source = QRectF(QPointF(ll.uv.x() * ts.width(), ll.uv.y() * ts.height()),
                                     QPointF(ur.uv.x() * ts.width(), ur.uv.y() * ts.height()))
                                  .normalized();
        if (target.width() > 0 && target.height() > 0 && source.width() > 0 && source.height() > 0) {
            lp.drawImage(target, shape, source);
        }
    }

    // 2. The gradient, kept where the image is (its alpha), along the look's
    // angle in the padded rectangle (uv1 space, y up).
    const QColor c0 = m_material ? m_material->color0() : QColor(Qt::white);
    // With no look both ends are white, so tinting leaves plain m_color.
    const QColor c1 = m_material ? m_material->color1() : QColor(Qt::white);
    const double angle = m_material ? m_material->angle() : 0.0;
    QPointF from, to;
    gradientmesh::gradientEnds(angle, from, to);
    // uv1 counts y upwards and the item downwards, hence the flip: (0, 0) becomes (0, height), the
    // bottom left.
    const auto toItem = [&](QPointF uv1) { return QPointF(uv1.x() * width(), (1.0 - uv1.y()) * height()); };
    QLinearGradient g(toItem(from), toItem(to));
    auto tinted = [this](const QColor &c) {
        // Channels multiply as fractions, alpha too: 0.5 in the look and 0.5 in m_color give 0.25.
        return QColor::fromRgbF(c.redF() * m_color.redF(), c.greenF() * m_color.greenF(), c.blueF() * m_color.blueF(),
                                c.alphaF() * m_color.alphaF());
    };
    g.setColorAt(0, tinted(c0));
    g.setColorAt(1, tinted(c1));
    // Has to follow the quads: SourceIn scales the gradient by the alpha already in the layer and
    // drops the colours there, so only the picture's shape remains.
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.fillRect(layer.rect(), g);
    // Finishes painting on the layer before it is itself drawn as an image.
    lp.end();

    painter->drawImage(QPointF(0, 0), layer);
}
