/*
 * Holds the settings, state and QML interface of a progress dialog driven frame by frame. Setup
 * overwrites the progress ceiling, fill time, time limit and its callback, then Show starts
 * progressRoutine, which updates the private state that QML reads through loading and
 * loadingProgress. Hide only begins the closing; the end is reported later by the hidden signal.
 */
#pragma once

#include "Language/TextTarget.h"
#include "UI/Dialog/DialogMotion.h"
#include "engine/core/Component.h"

#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif

// A progress dialog: a bar that fills on its own over fakeLoadingTime
// seconds up to maxLoadingProgress, takes boosts from its owner
// (AddProgress, SetTargetProgress) that feed in gradually, closes itself at
// progress 1, and at its time limit runs onMaxTime and closes.
// Placed on the root item of qml/components/dialogs/LoadingDialogBox.qml.
class LoadingDialog : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double showHideAnimationDuration MEMBER showHideAnimationDuration NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *panel MEMBER panel NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *loadingGroup MEMBER loadingGroup NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *textUI MEMBER textUI NOTIFY configChanged)
    Q_PROPERTY(double maxLoadingProgress MEMBER maxLoadingProgress NOTIFY configChanged)
    Q_PROPERTY(double fakeLoadingTime MEMBER fakeLoadingTime NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *loadingMask MEMBER loadingMask NOTIFY configChanged)
    Q_PROPERTY(QPointF loadingMaskSizeMinMax MEMBER loadingMaskSizeMinMax NOTIFY configChanged)
    Q_PROPERTY(double maxLoadingTime MEMBER maxLoadingTime NOTIFY configChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY progressChanged)
    Q_PROPERTY(double loadingProgress READ loadingProgress NOTIFY progressChanged)

public:
    using Action = std::function<void()>;
    static constexpr double kBackdropOpacity = dialogmotion::kBackdropOpacity;
    static constexpr double kRemoveDelay = dialogmotion::kRemoveDelay;

    explicit LoadingDialog(QObject *parent = nullptr);

    double showHideAnimationDuration = 0.3;
    QPointer<QQuickItem> panel;
    QPointer<QQuickItem> loadingGroup;
    QPointer<QQuickItem> textUI;
    // A ceiling below 1, such as 0.9, holds the bar there, so it does not close itself by filling
    // up and needs Hide or the time limit.
    double maxLoadingProgress = 1.0;
    // At 0 the bar moves only by the owner's boosts.
    double fakeLoadingTime = 0.0;
    QPointer<QQuickItem> loadingMask;
    QPointF loadingMaskSizeMinMax{0.0, 100.0}; // x = width at 0, y = width at 1
    // Counted from the start of the routine in device time; 0 means no limit.
    double maxLoadingTime = 0.0;
    // May be empty. It runs just before the Hide at the time limit, after which the routine ends.
    Action onMaxTime;

    void Setup(double maxLoading, double loadingTime, double maxTime, Action onMaxTimeAction);
    Q_INVOKABLE void Show();
    Q_INVOKABLE void Hide(bool destroy = true);
    Q_INVOKABLE void AddProgress(double progressToAdd);
    Q_INVOKABLE void SetTargetProgress(double targetProgress);
    Q_INVOKABLE void SetText(const QString &str);

    bool loading() const { return m_loading; }
    double loadingProgress() const { return m_progress; }
    double loadingProgressToAdd() const { return m_toAdd; }
    double startLoadingTime() const { return m_startTime; }
    bool hiding() const { return m_hiding; }

signals:
    void configChanged();
    void progressChanged();
    void hidden();

private:
    TextTarget m_text;
    engine::Routine progressRoutine();

    // Keeps the routine's loop going. It stays true through the closing animation and is cleared
    // only when a Hide(false) completes.
    bool m_loading = false;
    double m_progress = 0.0;
    // Boost still to be fed in. It shrinks by a share of dt each frame, so it moves fast at first
    // and then ever more slowly.
    double m_toAdd = 0.0;
    double m_startTime = 0.0;
    // True from the call of Hide; reset at the removal only if the dialog is kept.
    bool m_hiding = false;
    bool m_selfHidden = false;
    // Set while a removal is pending, which stops a second Hide from scheduling another. The
    // timer's callback holds this member's address.
    engine::TimerHandle m_remove;
};
