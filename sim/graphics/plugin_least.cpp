// Least form of the plug-in loader: no plug-in is found.
#include "sim/graphics/plugin.h"
#include <cstring>

namespace krv {

namespace {
RasterPluginChoice g_choice;
}  // namespace

RasterPluginChoice* FindRasterPlugin(const char*) {
    std::memset(&g_choice, 0, sizeof g_choice);
    return &g_choice;
}
int FreeRasterPlugin() { return 1; }
int32_t RasterFirstDevice(pf::Window, uint32_t) { return 0; }
void RasterRenderRefresh() {}
void RasterRestoreDevice() {}
void RasterLostDeviceDisplay() {}

}  // namespace krv
