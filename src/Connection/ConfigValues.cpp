#include "Connection/ConfigValues.h"

#include "engine/core/Device.h"

ConfigValues &ConfigValues::of(engine::Device &device)
{
    return device.service<ConfigValues>();
}
