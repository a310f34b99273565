#include "FTUE/FTUEStep.h"

#include "UI/Animation/SimpleAnimation.h"

#include "engine/core/Device.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

FTUEStep::FTUEStep(QObject *parent) : engine::Component(parent) {}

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

    interactable = false;
    emit interactableChanged();
    after(interactableDelay, [this]() {
        interactable = true;
        emit interactableChanged();
    });
}

void FTUEStep::addLayer(QQuickItem *element)
{
    // The layer rides on the element, above the step's dimming; the
    // overlay (FTUEOverlay) cuts a hole under each layer so the element
    // itself shows through, live and in its own place in the screen.
    QQmlComponent component(device()->engine(),
                            QUrl(QStringLiteral("qrc:/Game/qml/components/ftue/HighlightRing.qml")));
    QQmlContext *context = qmlContext(item()) ? qmlContext(item()) : device()->engine()->rootContext();
    auto *layer = qobject_cast<QQuickItem *>(component.beginCreate(context));
    if (!layer) {
        device()->log().error(QStringLiteral("FTUEStep: highlight layer: ") + component.errorString());
        return;
    }
    layer->setParentItem(item());
    layer->setParent(item());
    engine::ItemProperty<QQuickItem *> source;
    if (source.bind(layer, "sourceItem", log(), QStringLiteral("FTUEStep"))) {
        source.set(element);
    }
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
}

void FTUEStep::CallNextStep()
{
    if (!interactable) {
        return;
    }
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
