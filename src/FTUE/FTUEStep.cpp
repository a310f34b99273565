#include "FTUE/FTUEStep.h"

#include "FTUE/FTUEHighlight.h"

#include "UI/Animation/SimpleAnimation.h"

#include "engine/core/Device.h"

#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

FTUEStep::FTUEStep(QObject *parent) : engine::Component(parent)
{
    connect(this, &FTUEStep::configChanged, this, &FTUEStep::place);
}

QList<QObject *> FTUEStep::canvasList() const
{
    QList<QObject *> out;
    for (const auto &c : canvases) {
        if (c) {
            out.append(c.data());
        }
    }
    return out;
}

void FTUEStep::setContinued(bool continued)
{
    if (m_continued != continued) {
        m_continued = continued;
        emit continuedChanged();
    }
}

void FTUEStep::StartStep()
{
    if (!item()) {
        return;
    }
    item()->setVisible(true);
    // Ready for a later start of its own (a replayed tutorial).
    setContinued(false);
    for (QObject *o : objectsToHighlight) {
        if (auto *element = qobject_cast<QQuickItem *>(o)) {
            addLayer(element);
        }
    }
    emit canvasesChanged();
    setWantsUpdate(!canvases.isEmpty());
    place();

    interactable = false;
    emit interactableChanged();
    after(interactableDelay, [this]() {
        interactable = true;
        emit interactableChanged();
    });
    if (passThrough) {
        watchTaps(true);
    }
    m_leaving = false;
    if (dismissAfter > 0) {
        after(dismissAfter, [this]() {
            m_leaving = true;
            startRoutine(NextStepRoutine());
        });
    }
}

void FTUEStep::watchTaps(bool on)
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    if (on && item() && item()->window()) {
        m_watchedWindow = item()->window();
        m_watchedWindow->installEventFilter(this);
    }
}

bool FTUEStep::eventFilter(QObject *watched, QEvent *event)
{
    // Watched, never taken: the tap still reaches whatever is under it.
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::TouchEnd)) {
        CallNextStep();
    }
    return false;
}

void FTUEStep::onDisable()
{
    watchTaps(false);
}

FTUEStep::Placement FTUEStep::PlaceBubble(const QRectF &area, const QRectF &target, const QList<QRectF> &keep,
                                          qreal height, qreal gap)
{
    if (target.isEmpty()) {
        return Placement{area.center().y() - height / 2, true, true};
    }
    // The free band on each side of the target: from it, out to the area's
    // edge or to the first item to keep clear.
    qreal belowLo = target.bottom() + gap;
    qreal belowHi = area.bottom();
    qreal aboveLo = area.top();
    qreal aboveHi = target.top() - gap;
    for (const QRectF &r : keep) {
        if (r.isEmpty()) {
            continue;
        }
        if (r.bottom() > belowLo) {
            if (r.top() >= belowLo) {
                belowHi = std::min(belowHi, r.top() - gap);
            } else {
                belowLo = std::max(belowLo, r.bottom() + gap);
            }
        }
        if (r.top() < aboveHi) {
            if (r.bottom() <= aboveHi) {
                aboveLo = std::max(aboveLo, r.bottom() + gap);
            } else {
                aboveHi = std::min(aboveHi, r.top() - gap);
            }
        }
    }
    const qreal belowRoom = belowHi - belowLo;
    const qreal aboveRoom = aboveHi - aboveLo;
    const bool belowFits = belowRoom >= height;
    const bool aboveFits = aboveRoom >= height;
    bool below = belowRoom >= aboveRoom;
    if (belowFits != aboveFits) {
        below = belowFits;
    }
    if (below) {
        return Placement{std::min(belowLo, area.bottom() - height), true, belowFits};
    }
    return Placement{std::max(aboveHi - height, area.top()), false, aboveFits};
}

void FTUEStep::place()
{
    if (!item()) {
        return;
    }
    QRectF target;
    for (const auto &layer : canvases) {
        if (layer && layer->isVisible()) {
            target = target.united(QRectF(layer->position(), layer->size()));
        }
    }
    QList<QRectF> keep;
    for (QQuickItem *k : keepClear) {
        if (k && k->isVisible()) {
            keep.append(item()->mapRectFromItem(k, QRectF(QPointF(0, 0), k->size())));
        }
    }
    const QRectF area =
        QRectF(QPointF(0, 0), item()->size()).adjusted(bubbleMargin, bubbleMargin, -bubbleMargin, -bubbleMargin);
    const Placement p = PlaceBubble(area, target, keep, bubbleHeight, bubbleGap);
    if (target != m_target || !qFuzzyCompare(p.y + 1, m_placement.y + 1) || p.below != m_placement.below ||
        p.clear != m_placement.clear) {
        m_target = target;
        m_placement = p;
        emit placementChanged();
    }
}

void FTUEStep::addLayer(QQuickItem *element)
{
    // The layer rides on the element, above the step's dimming; the
    // overlay (FTUEOverlay) cuts a hole under each layer so the element
    // itself shows through, live and in its own place in the screen.
    QQmlComponent component(device()->engine(),
                            QUrl(QStringLiteral("qrc:/Game/qml/components/ftue/HighlightRing.qml")));
    QQmlContext *context = qmlContext(item()) ? qmlContext(item()) : device()->engine()->rootContext();
    QObject *created = component.beginCreate(context);
    auto *layer = qobject_cast<FTUEHighlight *>(created);
    if (!layer) {
        device()->log().error(QStringLiteral("FTUEStep: highlight layer: ") + component.errorString());
        delete created;
        return;
    }
    layer->setParentItem(item());
    layer->setParent(item());
    layer->setSourceItem(element);
    layer->setZ(kHighlightOrder);
    layer->setObjectName(QStringLiteral("ftueHighlight"));
    component.completeCreate();
    canvases.append(layer);
    m_layerSources.append(element);
    placeLayers();
}

void FTUEStep::placeLayers()
{
    for (qsizetype i = 0; i < canvases.size(); ++i) {
        QQuickItem *layer = canvases.at(i);
        if (!layer) {
            continue;
        }
        QQuickItem *element = m_layerSources.value(i);
        if (!element) {
            continue;
        }
        // Positioners (rows, columns) place their children when they are
        // polished, just before a frame is drawn: settle the element's
        // chain first so the layer lands where the element will be drawn.
        for (QQuickItem *p = element; p; p = p->parentItem()) {
            p->ensurePolished();
        }
        // The element's rectangle as drawn (its own and its parents' scale
        // and rotation included), so the ring and the hole fit what is seen.
        const QRectF r = item()->mapRectFromItem(element, QRectF(QPointF(0, 0), element->size()));
        if (layer->position() != r.topLeft()) {
            layer->setPosition(r.topLeft());
        }
        if (layer->size() != r.size()) {
            layer->setSize(r.size());
        }
    }
}

void FTUEStep::update()
{
    placeLayers();
    place();
    // A tip that takes no tap ends once none of its controls is on screen
    // (a panel took the screen's place): it would point at nothing.
    if (passThrough && !m_leaving && !m_layerSources.isEmpty()) {
        const bool anyShown = std::any_of(m_layerSources.cbegin(), m_layerSources.cend(),
                                          [](const QPointer<QQuickItem> &e) { return e && e->isVisible(); });
        if (!anyShown) {
            m_leaving = true;
            startRoutine(NextStepRoutine());
        }
    }
}

void FTUEStep::removeLayers()
{
    for (const auto &layer : canvases) {
        if (layer) {
            layer->setVisible(false);
            device()->destroyObject(layer.data());
        }
    }
    canvases.clear();
    m_layerSources.clear();
    emit canvasesChanged();
    setWantsUpdate(false);
    watchTaps(false);
}

void FTUEStep::CallNextStep()
{
    if (!interactable) {
        return;
    }
    m_leaving = true;
    startRoutine(NextStepRoutine());
}

engine::Routine FTUEStep::NextStepRoutine()
{
    if (stepAnimation) {
        stepAnimation->FadeOut();
    }
    co_await engine::WaitSeconds{delayToNextStep};
    removeLayers();
    QPointer<FTUEStep> next = nextStep;
    // Hiding the step stops this routine at its next wait: nothing after it
    // waits.
    if (item()) {
        item()->setVisible(false);
    }
    if (next) {
        next->setContinued(true);
        next->StartStep();
    }
}
