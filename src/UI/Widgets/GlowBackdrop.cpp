/*
 * Paints a vertical gradient and then the glows over it, in list order, so later glows lie on top.
 * The setters ignore an equal value; a real change emits lookChanged and schedules a repaint, and
 * paint works from the stored values alone.
 */
#include "UI/Widgets/GlowBackdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

GlowBackdrop::GlowBackdrop(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // An opaque item is not blended with what lies behind it, so paint has to cover the whole
    // rectangle; the base gradient does that first.
    setOpaquePainting(true);
    setAntialiasing(false);
}

void GlowBackdrop::setTopColor(const QColor &c)
{
    if (m_top == c) {
        return;
    }
    m_top = c;
    emit lookChanged();
    update();
}

void GlowBackdrop::setBottomColor(const QColor &c)
{
    if (m_bottom == c) {
        return;
    }
    m_bottom = c;
    emit lookChanged();
    update();
}

void GlowBackdrop::setGlows(const QVariantList &glows)
{
    if (m_glows == glows) {
        return;
    }
    m_glows = glows;
    emit lookChanged();
    update();
}

void GlowBackdrop::paint(QPainter *painter)
{
    const QRectF r(0, 0, width(), height());
    QLinearGradient base(r.topLeft(), r.bottomLeft());
    base.setColorAt(0, m_top);
    base.setColorAt(1, m_bottom);
    painter->fillRect(r, base);

    painter->setPen(Qt::NoPen);
    for (const QVariant &v : m_glows) {
        const QVariantMap g = v.toMap();
        const qreal size = g.value(QStringLiteral("size")).toReal();
        if (size <= 0) {
            continue;
        }
        // x and y are the top left corner of the glow's square: x 10 with size 100 puts the centre
        // at 60.
        const QPointF centre(g.value(QStringLiteral("x")).toReal() + size / 2,
                             g.value(QStringLiteral("y")).toReal() + size / 2);
        QColor inner = g.value(QStringLiteral("color")).value<QColor>();
        inner.setAlphaF(static_cast<float>(qBound(0.0, g.value(QStringLiteral("opacity")).toReal(), 1.0)));
        // Same colour at zero alpha, so the rim fades out without shifting in hue.
        QColor outer = inner;
        outer.setAlphaF(0);
        QRadialGradient glow(centre, size / 2);
        glow.setColorAt(0, inner);
        // An eased fall-off reads as a soft light rather than a disc.
        QColor mid = inner;
        // An opacity of 0.8 falls to 0.28 at 55% of the radius.
        mid.setAlphaF(inner.alphaF() * 0.35f);
        glow.setColorAt(0.55, mid);
        glow.setColorAt(1, outer);
        painter->setBrush(glow);
        painter->drawEllipse(centre, size / 2, size / 2);
    }
}
