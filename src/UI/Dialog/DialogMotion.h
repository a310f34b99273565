#pragma once

#include "engine/core/Component.h"

#include <functional>

class QQuickItem;

// How both dialog boxes (the message dialog and the loading dialog) come and
// go: the backdrop fades in to kBackdropOpacity while the box grows from
// nothing; hiding runs both back and, kRemoveDelay after the animation, the
// dialog is removed (destroyed, or only hidden to be shown again). A
// repeated hide does not postpone the removal the first one set.
namespace dialogmotion {

constexpr double kBackdropOpacity = 0.9;
constexpr double kRemoveDelay = 0.1;

void show(engine::Component &dialog, QQuickItem *backdrop, QQuickItem *box, double duration);
// `removed` runs when the removal comes, before the dialog goes.
void hide(engine::Component &dialog, QQuickItem *backdrop, QQuickItem *box, double duration,
          engine::TimerHandle &removal, bool destroy, std::function<void()> removed);

} // namespace dialogmotion
