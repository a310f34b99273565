/*
 * Hides the component's item at start when a set flag matches the running platform.
 */
#include "Utils/Disabler.h"

#include "engine/core/Device.h"

void Disabler::start()
{
    const engine::Platform &p = device()->platform();
    if ((iosDisable && p.isIPhone()) || (androidDisable && p.isAndroid()) || (webGL && p.isWeb())) {
        if (item()) {
            item()->setVisible(false);
        }
    }
}
