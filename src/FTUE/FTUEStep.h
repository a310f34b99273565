#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QQmlListProperty>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include "UI/Animation/SimpleAnimation.h"

// One step of a first-time tutorial: its item is the overlay with its texts;
// while it shows, the highlighted elements are drawn above the overlay, and
// a tap (after interactableDelay) moves on to the next step.
//
// A pass-through step takes no tap for itself: every tap on the window goes
// on to the screen and also ends the step, so a tip never costs the player a
// tap. The step also places its speech bubble: beside the highlighted
// elements (below or above, whichever side keeps them and the items in
// keepClear uncovered) inside the step's item less bubbleMargin.
class FTUEStep : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double interactableDelay MEMBER interactableDelay NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<QObject> objectsToHighlight READ highlightList NOTIFY configChanged)
    Q_PROPERTY(FTUEStep *nextStep MEMBER nextStep NOTIFY configChanged)
    Q_PROPERTY(double delayToNextStep MEMBER delayToNextStep NOTIFY configChanged)
    Q_PROPERTY(SimpleAnimation *stepAnimation MEMBER stepAnimation NOTIFY configChanged)
    Q_PROPERTY(bool interactable MEMBER interactable NOTIFY interactableChanged)
    Q_PROPERTY(bool passThrough MEMBER passThrough NOTIFY configChanged)
    Q_PROPERTY(double dismissAfter MEMBER dismissAfter NOTIFY configChanged)
    Q_PROPERTY(QQmlListProperty<QQuickItem> keepClear READ keepClearList NOTIFY configChanged)
    Q_PROPERTY(qreal bubbleHeight MEMBER bubbleHeight NOTIFY configChanged)
    Q_PROPERTY(qreal bubbleGap MEMBER bubbleGap NOTIFY configChanged)
    Q_PROPERTY(qreal bubbleMargin MEMBER bubbleMargin NOTIFY configChanged)
    Q_PROPERTY(QRectF targetRect READ targetRect NOTIFY placementChanged)
    Q_PROPERTY(qreal bubbleY READ bubbleY NOTIFY placementChanged)
    Q_PROPERTY(bool bubbleBelow READ bubbleBelow NOTIFY placementChanged)
    Q_PROPERTY(bool bubbleClear READ bubbleClear NOTIFY placementChanged)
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
    // Taps go through to the screen and end the step (after interactableDelay).
    bool passThrough = false;
    // Seconds after which the step ends by itself; 0 keeps it until a tap.
    double dismissAfter = 0.0;
    // Items the bubble must not cover besides the highlighted ones (the
    // screen's title).
    QList<QQuickItem *> keepClear;
    qreal bubbleHeight = 0;
    qreal bubbleGap = 40;
    qreal bubbleMargin = 24;

    QList<QObject *> canvasList() const;
    QQmlListProperty<QObject> highlightList() { return {this, &objectsToHighlight}; }
    QQmlListProperty<QQuickItem> keepClearList() { return {this, &keepClear}; }

    // Where a bubble of the given height goes in `area`, next to `target`
    // and `gap` away from it, covering none of `keep`: on the side with more
    // free room that fits it, hugging the target. `clear` is false when no
    // side has room; the bubble then sits on the roomier side inside the
    // area.
    struct Placement {
        qreal y = 0;
        bool below = true;
        bool clear = true;
    };
    static Placement PlaceBubble(const QRectF &area, const QRectF &target, const QList<QRectF> &keep, qreal height,
                                 qreal gap);

    // The highlighted elements' bounds, in the step item's coordinates.
    QRectF targetRect() const { return m_target; }
    qreal bubbleY() const { return m_placement.y; }
    bool bubbleBelow() const { return m_placement.below; }
    bool bubbleClear() const { return m_placement.clear; }

    Q_INVOKABLE void StartStep();
    bool continued() const { return m_continued; }
    Q_INVOKABLE void CallNextStep();

signals:
    void configChanged();
    void canvasesChanged();
    void interactableChanged();
    void placementChanged();
    void continuedChanged();

protected:
    void update() override;
    void onDisable() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setContinued(bool continued);
    bool m_continued = false;
    // The element each highlight layer shows, in the order of canvases.
    QList<QPointer<QQuickItem>> m_layerSources;
    engine::Routine NextStepRoutine();
    void addLayer(QQuickItem *element);
    void removeLayers();
    void placeLayers();
    void place();
    void watchTaps(bool on);
    QRectF m_target;
    Placement m_placement;
    QPointer<QObject> m_watchedWindow;
    bool m_leaving = false; // a switch to the next step has started
};
