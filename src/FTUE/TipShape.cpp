/*
 * Looks up attached shapes without creating them; the radius check adds 1 because qFuzzyCompare is
 * unreliable near zero.
 */
#include "FTUE/TipShape.h"

#include <QtQml/qqml.h>

TipShape *TipShape::of(QObject *element)
{
    return element ? qobject_cast<TipShape *>(qmlAttachedPropertiesObject<TipShape>(element, false)) : nullptr;
}

void TipShape::setRadius(qreal r)
{
    if (qFuzzyCompare(m_radius + 1, r + 1)) {
        return;
    }
    m_radius = r;
    emit radiusChanged();
}
