// Least form of the display layer: one 640 x 480 8-bit frame presented through the platform.
#include "sim/graphics/display.h"
#include <cstring>
#include <vector>
#include "platform/display.h"
#include "sim/graphics/palette.h"

namespace krv {

// Keeps one 8-bit frame and its palette in memory and hands both to the platform when presented.
// InitDrawMode must come first; then LockDisplayBuffer, FillScreenView and PresentRefreshMode run
// in that order for each frame, because presenting drops the lock.
int32_t WindowMode = 0;
WindowClampState WindowClamp = {};

namespace {
bool g_open = false;
bool g_locked = false;
int32_t g_width = 640, g_height = 480;
std::vector<uint8_t> g_frame;
pf::Rgb g_palette[256];
}  // namespace

Bitmap* ScreenViewFrame() { return nullptr; }

int InitDrawMode(int32_t mode, int32_t, Bitmap*, int32_t width, int32_t height, int32_t) {
    if (mode == -1) mode = 0;
    if (mode < 0 || mode > 5) return 0;
    // Checked before any state changes, so a refused size leaves the open frame intact.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
    g_width = width;
    g_height = height;
    g_frame.assign(size_t(width) * size_t(height), 0);
    bool fills = pf::ScreenWidth() <= width && pf::ScreenHeight() <= height;
    // Only mode 4 on a desktop larger than the frame in some direction gives 2: 640 x 480 on 1024
    // x 768 does, on 640 x 480 it gives 1.
    WindowMode = (fills || mode != 4) ? 1 : 2;
    g_open = true;
    g_locked = false;
    WindowClamp = {};
    return 1;
}

bool DisplayDeviceOpen() { return g_open; }

int LockDisplayBuffer() {
    if (!g_open) return 1;
    g_locked = true;
    return 0;
}

int WriteDisplayPalette(int32_t first, int32_t count, const uint8_t* rgb, int32_t) {
    // Keeps first + count within 256: from index 250 at most 6 entries.
    if (!g_open || !rgb || first < 0 || first > 255 || count < 0 || count > 256 - first) return -1;
    for (int32_t i = 0; i < count; ++i) {
        // Scales components of 0..63 to eight bits, so 63 becomes 252.
        g_palette[first + i].r = uint8_t(rgb[3 * i] * 4);
        g_palette[first + i].g = uint8_t(rgb[3 * i + 1] * 4);
        g_palette[first + i].b = uint8_t(rgb[3 * i + 2] * 4);
    }
    return 0;
}

int PresentRefreshMode() {
    if (!g_open) return -1;
    pf::PresentIndexed(g_frame.data(), g_width, g_height, g_width, g_palette);
    g_locked = false;
    return 0;
}

int FillScreenView(uint16_t colour) {
    if (!g_open || !g_locked) return -1;
    // Only the low byte of colour is used, as a palette index.
    std::memset(g_frame.data(), uint8_t(colour), g_frame.size());
    return 0;
}

void UsePluginDisplayDevice() {}

void ShutdownDisplay() {
    g_open = false;
    g_locked = false;
    g_frame.clear();
    g_frame.shrink_to_fit();
    WindowMode = 0;
}

void ToggleFullScreen() {}

}  // namespace krv
