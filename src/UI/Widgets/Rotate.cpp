/*
 * Adds speed times frame time, wrapped: 350 plus 20 gives 10.
 */
#include "UI/Widgets/Rotate.h"

#include "engine/core/Device.h"

#include <cmath>

void Rotate::update()
{
    if (item()) {
        item()->setRotation(std::fmod(item()->rotation() + speed * device()->deltaTime(), 360.0));
    }
}
