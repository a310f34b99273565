/*
 * Follows the corner radius of the source item's TipShape, re-reading it when the source or the
 * shape's radius changes.
 */
#include "FTUE/FTUEHighlight.h"

#include "FTUE/TipShape.h"

void FTUEHighlight::setSourceItem(QQuickItem *item)
{
    if (m_source == item) {
        return;
    }
    disconnect(m_shapeWatch);
    m_source = item;
    if (TipShape *shape = TipShape::of(item)) {
        m_shapeWatch = connect(shape, &TipShape::radiusChanged, this, &FTUEHighlight::readShape);
    }
    // Read at once, because the connection reports only later changes.
    readShape();
    emit sourceItemChanged();
}

void FTUEHighlight::readShape()
{
    const TipShape *shape = TipShape::of(m_source);
    const qreal r = shape ? shape->radius() : -1;
    if (!qFuzzyCompare(r + 1, m_radius + 1)) {
        m_radius = r;
        emit cornerRadiusChanged();
    }
}
