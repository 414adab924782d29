// The list of every control device (keyboard, mouse, each joystick) that the cockpit-controls
// page shows and configures, built from the input drivers' descriptions.
#pragma once

#include <cstdint>

#include "sim/cockpit/devices.h"

namespace krv {

struct ControlDevice {
    const InputDriver* driver;  // null for a record given back
    InputDevice device;
};

constexpr int32_t kControlDeviceGrowth = 50;

int32_t EnumerateControlDevices(int32_t rebuild);  // the count, 0 when the table cannot grow
const ControlDevice* GetControlDevice(int32_t index);
void CloseControlDevices();
int32_t GrowControlDeviceTable();  // the new capacity, 0 when it cannot grow
int32_t ControlDeviceCount();

void ResetControlDeviceState();

}  // namespace krv
