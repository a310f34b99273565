/*
 * Starts the opacity and scale tweens of a dialog, skipping a null backdrop or box, and schedules
 * its removal on a timer. The caller owns the TimerHandle, which must outlive the pending callback
 * because that clears it through a pointer.
 */
#include "UI/Dialog/DialogMotion.h"

#include "engine/core/Device.h"

#include <QQuickItem>

namespace dialogmotion {

void show(engine::Component &dialog, QQuickItem *backdrop, QQuickItem *box, double duration)
{
    if (backdrop) {
        backdrop->setOpacity(0.0);
        dialog.tweenOpacity(backdrop, kBackdropOpacity, duration);
    }
    if (box) {
        box->setScale(0.0);
        dialog.tweenScale(box, 1.0, duration);
    }
}

void hide(engine::Component &dialog, QQuickItem *backdrop, QQuickItem *box, double duration,
          engine::TimerHandle &removal, bool destroy, std::function<void()> removed)
{
    if (backdrop) {
        dialog.tweenOpacity(backdrop, 0.0, duration);
    }
    if (box) {
        dialog.tweenScale(box, 0.0, duration);
    }
    // The first hide decides: the `destroy` and `removed` of a repeated call are dropped along
    // with its timer.
    if (removal) {
        return;
    }
    engine::Component *d = &dialog;
    engine::TimerHandle *handle = &removal;
    // With a duration of 0.3 the removal comes at 0.4, after both tweens have ended.
    removal = dialog.after(duration + kRemoveDelay, [d, handle, destroy, removed = std::move(removed)] {
        *handle = {};
        if (removed) {
            removed();
        }
        if (destroy) {
            d->device()->destroyObject(d->item() ? static_cast<QObject *>(d->item()) : d);
        } else if (d->item()) {
            d->item()->setVisible(false);
        }
    });
}

} // namespace dialogmotion
