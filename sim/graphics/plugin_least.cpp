// Least form of the plug-in loader until it lands: no plug-in is found, so the mission runs
// without a 3D renderer.
#include <cstring>

#include "sim/graphics/plugin.h"

namespace krv {

RasterPluginChoice* FindRasterPlugin(const char*) {
    std::memset(&RasterChoice, 0, sizeof RasterChoice);
    return &RasterChoice;
}

int32_t FreeRasterPlugin() { return 1; }

}  // namespace krv
