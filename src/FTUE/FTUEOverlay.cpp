/*
 * Paints a dimming colour over the whole item except for rounded holes where the step's highlight
 * layers lie. Setting a step copies its canvas list into the layers and follows later changes of
 * that list; each layer is then watched so that a change in its geometry, visibility or radius
 * schedules a repaint. Hole shapes are not cached: painting computes them from the layers' current
 * state.
 */
#include "FTUE/FTUEOverlay.h"

#include "FTUE/FTUEHighlight.h"
#include "FTUE/FTUEStep.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

FTUEOverlay::FTUEOverlay(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void FTUEOverlay::setColor(const QColor &c)
{
    if (m_color == c) {
        return;
    }
    m_color = c;
    emit colorChanged();
    update();
}

QList<QObject *> FTUEOverlay::layers() const
{
    QList<QObject *> out;
    for (const auto &l : m_layers) {
        if (l) {
            out.append(l.data());
        }
    }
    return out;
}

void FTUEOverlay::setLayers(const QList<QObject *> &layers)
{
    // The old connections go first; a layer kept in the new list would otherwise trigger its
    // repaint twice, and a dropped one would go on triggering it.
    for (const auto &c : m_watch) {
        disconnect(c);
    }
    m_watch.clear();
    m_layers.clear();
    for (QObject *o : layers) {
        if (auto *layer = qobject_cast<QQuickItem *>(o)) {
            m_layers.append(layer);
            watch(layer);
        }
    }
    emit layersChanged();
    update();
}

void FTUEOverlay::setStep(FTUEStep *step)
{
    if (m_step == step) {
        return;
    }
    // Without this, the previous step could still replace the layers when its canvases change.
    disconnect(m_stepWatch);
    m_step = step;
    if (step) {
        m_stepWatch = connect(step, &FTUEStep::canvasesChanged, this, [this]() {
            if (m_step) {
                setLayers(m_step->canvasList());
            }
        });
        setLayers(step->canvasList());
    } else {
        setLayers({});
    }
    emit stepChanged();
}

void FTUEOverlay::watch(QQuickItem *layer)
{
    // A repaint is enough for each of these changes, since holeShapes reads the layer afresh. A
    // destroyed layer leaves a null QPointer, which is skipped there, so its hole closes.
    auto repaint = [this]() { update(); };
    m_watch << connect(layer, &QQuickItem::xChanged, this, repaint)
            << connect(layer, &QQuickItem::yChanged, this, repaint)
            << connect(layer, &QQuickItem::widthChanged, this, repaint)
            << connect(layer, &QQuickItem::heightChanged, this, repaint)
            << connect(layer, &QQuickItem::visibleChanged, this, repaint)
            << connect(layer, &QObject::destroyed, this, repaint);
    if (auto *highlight = qobject_cast<FTUEHighlight *>(layer)) {
        m_watch << connect(highlight, &FTUEHighlight::cornerRadiusChanged, this, repaint);
    }
}

void FTUEOverlay::setHolePadding(qreal p)
{
    if (qFuzzyCompare(m_padding, p)) {
        return;
    }
    m_padding = p;
    emit holeChanged();
    update();
}

void FTUEOverlay::setHoleRadius(qreal r)
{
    if (qFuzzyCompare(m_radius, r)) {
        return;
    }
    m_radius = r;
    emit holeChanged();
    update();
}

QList<FTUEOverlay::Hole> FTUEOverlay::holeShapes() const
{
    QList<Hole> out;
    for (const auto &layer : m_layers) {
        if (!layer || !layer->isVisible() || layer->width() <= 0 || layer->height() <= 0) {
            continue;
        }
        const QRectF r = mapRectFromItem(layer, QRectF(0, 0, layer->width(), layer->height()))
                             .adjusted(-m_padding, -m_padding, m_padding, m_padding);
        const auto *highlight = qobject_cast<const FTUEHighlight *>(layer.data());
        const qreal own = highlight ? highlight->cornerRadius() : -1;
        // Adding the padding keeps the hole's corners concentric with the control's. A 200 by 80
        // layer with radius 40 and padding 16 gives a 232 by 112 hole with radius 56, still a
        // pill. The limit of half the shorter side keeps a large radius from exceeding what the
        // hole can hold.
        const qreal radius = own >= 0 ? own + m_padding : m_radius;
        out.append(Hole{r, std::min({radius, r.width() / 2, r.height() / 2})});
    }
    return out;
}

QList<QRectF> FTUEOverlay::holes() const
{
    QList<QRectF> out;
    for (const Hole &h : holeShapes()) {
        out.append(h.rect);
    }
    return out;
}

void FTUEOverlay::paint(QPainter *painter)
{
    QPainterPath dim;
    dim.addRect(boundingRect());
    QPainterPath cut;
    // With the default odd-even rule, the area where two holes overlap would count as outside the
    // cut and stay dimmed.
    cut.setFillRule(Qt::WindingFill);
    for (const Hole &h : holeShapes()) {
        cut.addRoundedRect(h.rect, h.radius, h.radius);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(cut.isEmpty() ? dim : dim.subtracted(cut), m_color);
}
