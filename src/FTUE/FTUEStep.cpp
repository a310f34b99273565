#include "FTUEStep.h"

#include "UI/Animation/SimpleAnimation.h"

#include "engine/core/Device.h"

#include <QQmlComponent>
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

void FTUEStep::StartStep()
{
    if (!item()) {
        return;
    }
    item()->setVisible(true);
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
    // The element is shown again, live, in a layer of the overlay above its
    // dimming; it keeps its place (and its layout) in the screen.
    static const QByteArray kLayer = "import QtQuick\nShaderEffectSource { live: true; hideSource: false }\n";
    QQmlComponent component(device()->engine());
    component.setData(kLayer, QUrl(QStringLiteral("qrc:/Game/ftue/HighlightLayer.qml")));
    auto *layer = qobject_cast<QQuickItem *>(component.beginCreate(qmlContext(item()) ? qmlContext(item()) : device()->engine()->rootContext()));
    if (!layer) {
        return;
    }
    layer->setParentItem(item());
    layer->setParent(item());
    layer->setProperty("sourceItem", QVariant::fromValue(element));
    layer->setZ(kHighlightOrder);
    layer->setObjectName(QStringLiteral("ftueHighlight"));
    component.completeCreate();
    canvases.append(layer);
    placeLayers();
}

void FTUEStep::placeLayers()
{
    for (const auto &layer : canvases) {
        if (!layer) {
            continue;
        }
        auto *element = layer->property("sourceItem").value<QQuickItem *>();
        if (!element) {
            continue;
        }
        const QPointF p = item()->mapFromItem(element, QPointF(0, 0));
        layer->setPosition(p);
        layer->setSize(element->size());
        layer->setScale(element->scale());
    }
}

void FTUEStep::update() { placeLayers(); }

void FTUEStep::removeLayers()
{
    for (const auto &layer : canvases) {
        if (layer) {
            layer->setVisible(false);
            device()->destroyObject(layer.data());
        }
    }
    canvases.clear();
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
        next->StartStep();
    }
}
