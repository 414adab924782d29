// The renderer plug-in as the kernel calls it: found at start-up, its device, its per-frame
// refresh and its activation entries.
#pragma once

#include <cstdint>
#include "platform/window.h"

namespace krv {

struct RasterPluginChoice {
    char path[32];
    int32_t device;  // 0 none
};
RasterPluginChoice* FindRasterPlugin(const char* list_file);
int FreeRasterPlugin();
// Fills the device block for a 640 x 480 frame and calls the plug-in's FirstDevice.
int32_t RasterFirstDevice(pf::Window window, uint32_t fog_colour);
void RasterRenderRefresh();
void RasterRestoreDevice();
void RasterLostDeviceDisplay();

}  // namespace krv
