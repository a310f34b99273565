/*
 * Runs a progress dialog as a coroutine that takes one step per frame. Setup stores the limits,
 * Show starts the opening animation and the routine, and each step advances m_progress, resizes
 * the mask and emits progressChanged. AddProgress and SetTargetProgress only change m_toAdd, which
 * the routine drains into the progress. A full bar or the time limit calls Hide, whose delayed
 * callback emits hidden and, if the dialog is kept, ends the loop by clearing m_loading.
 */
#include "UI/Dialog/LoadingDialog.h"

#include "engine/core/Device.h"

#include <QQuickItem>

#include <algorithm>

LoadingDialog::LoadingDialog(QObject *parent) : engine::Component(parent) {}

void LoadingDialog::Setup(double maxLoading, double loadingTime, double maxTime, Action onMaxTimeAction)
{
    maxLoadingProgress = maxLoading;
    fakeLoadingTime = loadingTime;
    maxLoadingTime = maxTime;
    onMaxTime = std::move(onMaxTimeAction);
}

void LoadingDialog::Show()
{
    dialogmotion::show(*this, panel, loadingGroup, showHideAnimationDuration);
    startRoutine(progressRoutine());
}

engine::Routine LoadingDialog::progressRoutine()
{
    m_loading = true;
    m_startTime = device()->time();
    m_progress = 0.0;
    m_toAdd = 0.0;
    emit progressChanged();
    // Progress starts with the first frame after the dialog opened, so no
    // time is counted that has not passed.
    co_await engine::NextFrame{};
    while (m_loading) {
        const double dt = device()->deltaTime();
        // Zero turns the timed filling off and must not reach the division. With 4 seconds and a
        // frame of 0.1 the bar gains 0.025.
        if (fakeLoadingTime != 0.0) {
            m_progress += dt / fakeLoadingTime;
        }
        m_progress += m_toAdd * dt;
        // The inner max keeps the upper bound from going below the lower one, which std::clamp
        // requires.
        m_progress = std::clamp(m_progress, 0.0, std::max(0.0, maxLoadingProgress));
        // Takes off what was just added, so a boost is neither lost nor doubled: progress 0.2 with
        // 0.6 pending and dt 0.1 becomes 0.26 with 0.54 pending.
        m_toAdd -= m_toAdd * dt;
        if (loadingMask) {
            const double min = loadingMaskSizeMinMax.x();
            const double max = loadingMaskSizeMinMax.y();
            // Clamped again because maxLoadingProgress may exceed 1. Widths 20 to 100 at progress
            // 0.5 give 60.
            loadingMask->setWidth(min + std::clamp(m_progress, 0.0, 1.0) * (max - min));
        }
        emit progressChanged();
        // Full: close once; the routine runs on until the object is gone.
        if (m_progress >= 1.0 && !m_selfHidden) {
            m_selfHidden = true;
            Hide(true);
        }
        if (maxLoadingTime != 0.0 && device()->time() - m_startTime > maxLoadingTime) {
            if (onMaxTime) {
                onMaxTime();
            }
            Hide(true);
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void LoadingDialog::Hide(bool destroy)
{
    m_hiding = true;
    dialogmotion::hide(*this, panel, loadingGroup, showHideAnimationDuration, m_remove, destroy, [this, destroy] {
        emit hidden();
        if (!destroy) {
            m_loading = false;
            m_hiding = false;
        }
    });
}

void LoadingDialog::AddProgress(double progressToAdd)
{
    m_toAdd += progressToAdd;
}

void LoadingDialog::SetTargetProgress(double targetProgress)
{
    // Replaces any pending boost, where AddProgress sums them. A target below the current progress
    // makes it negative and the bar runs back.
    m_toAdd = targetProgress - m_progress;
}

void LoadingDialog::SetText(const QString &str)
{
    if (textUI) {
        textUI->setVisible(true);
        if (m_text.bind(textUI, log(), QStringLiteral("LoadingDialog"))) {
            m_text.set(str);
        }
    }
}
