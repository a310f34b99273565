#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QQmlListProperty>
#include <QtQml/qqmlregistration.h>

#include "UI/Animation/SimpleAnimation.h"

// One step of a first-time tutorial: its item is the overlay with its texts;
// while it shows, the highlighted elements are drawn above the overlay, and
// a tap (after interactableDelay) moves on to the next step.
class FTUEStep : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double interactableDelay MEMBER interactableDelay NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<QObject> objectsToHighlight READ highlightList NOTIFY configChanged)
    Q_PROPERTY(FTUEStep *nextStep MEMBER nextStep NOTIFY configChanged)
    Q_PROPERTY(double delayToNextStep MEMBER delayToNextStep NOTIFY configChanged)
    Q_PROPERTY(SimpleAnimation *stepAnimation MEMBER stepAnimation NOTIFY configChanged)
    Q_PROPERTY(bool interactable MEMBER interactable NOTIFY interactableChanged)
    // The step follows another one without a gap: the screen is dimmed
    // already, so its dimming shows at once instead of easing in again.
    Q_PROPERTY(bool continued READ continued NOTIFY continuedChanged)

public:
    // Sorting order of the highlight layers: above the overlay's own items.
    static constexpr int kHighlightOrder = 100;

    explicit FTUEStep(QObject *parent = nullptr);

    double interactableDelay = 0.0;
    QList<QObject *> objectsToHighlight;
    QPointer<FTUEStep> nextStep;
    double delayToNextStep = 0.0;
    QPointer<SimpleAnimation> stepAnimation;
    QList<QPointer<QQuickItem>> canvases;
    QList<QObject *> graphicRaycasters; // declared beside the layers, never filled
    bool interactable = false;

    QList<QObject *> canvasList() const;
    QQmlListProperty<QObject> highlightList() { return {this, &objectsToHighlight}; }

    Q_INVOKABLE void StartStep();
    bool continued() const { return m_continued; }
    Q_INVOKABLE void CallNextStep();

signals:
    void configChanged();
    void canvasesChanged();
    void interactableChanged();
    void continuedChanged();

protected:
    void update() override;

private:
    void setContinued(bool continued);
    bool m_continued = false;
    // The element each highlight layer shows, in the order of canvases.
    QList<QPointer<QQuickItem>> m_layerSources;
    engine::Routine NextStepRoutine();
    void addLayer(QQuickItem *element);
    void removeLayers();
    void placeLayers();
};
