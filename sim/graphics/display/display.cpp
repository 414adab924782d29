// The display devices' table and the shared pieces of the display layer: the window style each
// device wants, the current palette, the 8-bit bitmap header and the 16-bit pixel format.
#include "sim/graphics/display/display.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/system.h"
#include "platform/window.h"

namespace krv {

namespace {

// Holds the display layer's shared state and the operations that do not belong to a single device.
// These constant rows are the pristine device tables, indexed by DEVICE_ value, so their order
// must match the enum. The writable copies below are what callers reach through CurDisplayDevice,
// and a reset copies the rows back. Window styling, the pixel-format conversion and the two
// shutdown paths all work on these globals, so the order in which they are set and cleared
// matters.
const DisplayDevice kDeviceRows[DEVICE_COUNT] = {
    {DEVICE_DDRAW, WINDOW_FULLSCREEN, STYLE_FULL, DDRAW_Init, DDRAW_Release, DDRAW_WritePaletteEntries,
     DDRAW_WritePaletteGamma, DDRAW_PaletteFade, DDRAW_LockBuffer},
    {DEVICE_GDI, WINDOW_WINDOWED, STYLE_GDI_WINDOW, GDI_Init, GDI_Shutdown, GDI_WritePaletteEntries,
     GDI_WritePaletteGamma, GDI_PaletteFade, GDI_LockBuffer},
    {DEVICE_PLUGIN, WINDOW_FULLSCREEN, STYLE_FULL, P3D_Init, P3D_Release, P3D_WritePaletteEntries,
     P3D_WritePaletteGamma, P3D_PaletteFade, P3D_LockBuffer},
};

DisplayHooks Hooks;

// The cursor's display count is bounded: a platform that never reaches the wanted count must not
// hang the caller.
constexpr int kCursorTries = 64;

}  // namespace

// The addresses of these copies serve as device identity: ApplyWindowStyle and GDI_Init compare
// CurDisplayDevice with them, so they may be rewritten in place but not replaced by other objects.
DisplayDevice DDrawDevice = kDeviceRows[DEVICE_DDRAW];
DisplayDevice GdiDevice = kDeviceRows[DEVICE_GDI];
DisplayDevice PluginDevice = kDeviceRows[DEVICE_PLUGIN];
DisplayDevice* const DisplayDevices[DEVICE_COUNT] = {&DDrawDevice, &GdiDevice, &PluginDevice};
DisplayDevice* CurDisplayDevice = nullptr;
int32_t WindowMode = 0;
DisplayFrame ScreenView;
uint8_t CurrentPalette[768];
BitmapInfo8 FrameBitmapInfo;
PixelFormatRec PixelFormat;
int32_t DesktopWidth = 0, DesktopHeight = 0;

void SetDisplayHooks(const DisplayHooks& hooks) {
    Hooks = hooks;
}
const DisplayHooks& GetDisplayHooks() {
    return Hooks;
}

// Text beyond 255 characters is cut off by vsnprintf, which still terminates the line.
void DisplayLog(const char* format, ...) {
    char line[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (Hooks.log)
        Hooks.log(line);
    else
        pf::DebugOutput(line);
}

// An installed hook replaces both the debug output and the platform's box.
void DisplayMessageBox(const char* text) {
    if (Hooks.messageBox) {
        Hooks.messageBox(text);
        return;
    }
    pf::DebugOutput(text);
    pf::ShowMessageBox(pf::MainWindow(), text, "Vantari' Legacy Message", pf::MB_ICON_ASTERISK);
}

// Once recorded, this size is what DesktopCoversFrame compares with, even if the screen's mode
// changes later.
void RecordDesktopSize() {
    DesktopWidth = pf::ScreenWidth();
    DesktopHeight = pf::ScreenHeight();
}

// Drops the current device without calling its shutdown entry; the devices' own reset functions
// release what they still hold, as GDI_ResetState does with its frame buffer.
void ResetDisplayLayer() {
    DDrawDevice = kDeviceRows[DEVICE_DDRAW];
    GdiDevice = kDeviceRows[DEVICE_GDI];
    PluginDevice = kDeviceRows[DEVICE_PLUGIN];
    CurDisplayDevice = nullptr;
    WindowMode = 0;
    ScreenView = DisplayFrame{};
    std::memset(CurrentPalette, 0, sizeof CurrentPalette);
    std::memset(&FrameBitmapInfo, 0, sizeof FrameBitmapInfo);
    std::memset(&PixelFormat, 0, sizeof PixelFormat);
    DesktopWidth = DesktopHeight = 0;
    Hooks = DisplayHooks{};
    GDI_ResetState();
    DDRAW_ResetState();
    GFX_ResetKernel();
    ResetRefreshModes();
}

// True when the frame is at least as large as the desktop in both directions: a 1024x768 frame on
// a 1024x768 desktop passes, an 800x600 one does not.
static bool DesktopCoversFrame(int32_t width, int32_t height) {
    int32_t dw = DesktopWidth ? DesktopWidth : pf::ScreenWidth();
    int32_t dh = DesktopHeight ? DesktopHeight : pf::ScreenHeight();
    return dw <= width && dh <= height;
}

void ApplyWindowStyle(DisplayDevice* device) {
    if (!device) return;
    pf::Window win = pf::MainWindow();
    uint32_t style = device->windowStyle | pf::STYLE_VISIBLE;
    bool paused = Hooks.isPaused && Hooks.isPaused();
    if (device->windowMode == WINDOW_WINDOWED) {
        // CurDisplayDevice still names the device being left, because GDI_Init calls this before
        // installing itself. Coming from DirectDraw, the window is held at WindowRect for the next
        // three seconds.
        if (CurDisplayDevice == &DDrawDevice) {
            WindowHoldUntil = pf::TimeMs() + 3000;
            WindowHoldArmed = 1;
        }
        if (win)
            pf::SetWindowPlacement(win, WindowRect.x, WindowRect.y, WindowRect.width, WindowRect.height,
                                   style);
        bool menu = Hooks.isMenuOpen && Hooks.isMenuOpen();
        // ShowCursor returns the updated display count, and the cursor is visible from 0 upwards.
        // One call may therefore not be enough, so the loop repeats until the count reaches 0; the
        // full-screen branch counts down below 0 in the same way.
        if (paused && !menu)
            for (int i = 0; i < kCursorTries && pf::ShowCursor(true) < 0; ++i) {
            }
    } else {
        style &= ~pf::STYLE_SYSMENU;
        if (win) {
            // Full screen keeps the window's present rectangle and changes only its style.
            pf::Rect r = pf::WindowRect(win);
            pf::SetWindowPlacement(win, r.left, r.top, r.right - r.left, r.bottom - r.top, style);
        }
        if (paused)
            for (int i = 0; i < kCursorTries && pf::ShowCursor(false) >= 0; ++i) {
            }
    }
    // A windowed device whose frame fills the desktop is recorded as full screen, so WindowMode
    // can differ from the device's own windowMode.
    WindowMode = DesktopCoversFrame(DrawModeWidth, DrawModeHeight) ? WINDOW_FULLSCREEN : device->windowMode;
    pf::SetFullScreen(WindowMode == WINDOW_FULLSCREEN);
}

// Writes only the 40-byte header and leaves the colour table to the caller; GDI_Init fills it with
// the indices 0 to 255. The negative height makes row 0 the top row.
void FillBitmapInfo(int32_t width, int32_t height) {
    BitmapInfo8& b = FrameBitmapInfo;
    b.size = 40;
    b.width = width;
    b.height = -height;
    b.planes = 1;
    b.bitCount = 8;
    b.compression = 0;
    b.sizeImage = 0;
    b.xPelsPerMeter = b.yPelsPerMeter = 0;
    b.clrUsed = b.clrImportant = 0;
}

int32_t ReadPaletteEntries(int32_t first, int32_t count, uint8_t* out) {
    // Comparing count with 256 - first avoids overflowing a sum. From first 250, a count of 6 is
    // accepted and 7 is refused.
    if (!out || first < 0 || first > 255 || count <= 0 || count > 256 - first) return -1;
    std::memcpy(out, CurrentPalette + 3 * first, size_t(3 * count));
    return 0;
}

// For a 5-6-5 green mask of 0x07E0 this stores 6 bits and shift 5. The bit count describes the
// channel's width only if the mask is contiguous.
void InitPixelFormat(PixelFormatRec* rec, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    rec->aMask = alpha;
    rec->rMask = red;
    rec->gMask = green;
    rec->bMask = blue;
    auto bits = [](uint32_t m) { return int32_t(std::popcount(m)); };
    auto shift = [](uint32_t m) { return m ? int32_t(std::countr_zero(m)) : 32; };
    rec->aBits = bits(alpha), rec->rBits = bits(red), rec->gBits = bits(green), rec->bBits = bits(blue);
    rec->aShift = shift(alpha), rec->rShift = shift(red), rec->gShift = shift(green),
    rec->bShift = shift(blue);
}

static uint32_t Channel(uint32_t pixel, uint32_t mask, int32_t bits, int32_t shift) {
    // An empty mask has a stored shift of 32, which is undefined for a 32-bit value, so this
    // return must come before the shift.
    if (!mask || bits <= 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    // Narrow channels are moved up with zeros below, so a full 5-bit value of 31 becomes 248, not
    // 255. Wider ones keep their top 8 bits.
    return bits <= 8 ? (v << (8 - bits)) & 0xFF : (v >> (bits - 8)) & 0xFF;
}

// Packs the result as alpha, red, green, blue from the high byte down; 5-6-5 white, 0xFFFF, gives
// 0x00F8FCF8. With PixelFormat still zeroed, the result is 0.
uint32_t PixelToRgb24(uint32_t pixel) {
    const PixelFormatRec& f = PixelFormat;
    return Channel(pixel, f.aMask, f.aBits, f.aShift) << 24 |
           Channel(pixel, f.rMask, f.rBits, f.rShift) << 16 |
           Channel(pixel, f.gMask, f.gBits, f.gShift) << 8 | Channel(pixel, f.bMask, f.bBits, f.bShift);
}

void ShutdownDisplay() {
    // The refresh mode is closed before the device, while both pointers are still set; they are
    // cleared only after the callbacks have run.
    if (Hooks.shellCopy && CurRefreshMode && CurRefreshMode->shutdown) CurRefreshMode->shutdown();
    if (CurDisplayDevice && CurDisplayDevice->shutdown) CurDisplayDevice->shutdown();
    CurDisplayDevice = nullptr;
    CurRefreshMode = nullptr;
    DisplayNotOpened = 1;
}

// Unlike ShutdownDisplay, closes the refresh mode whatever shellCopy says. A second call finds
// null pointers and calls no shutdown entry.
void ShutdownDrawMode() {
    if (CurRefreshMode && CurRefreshMode->shutdown) CurRefreshMode->shutdown();
    if (CurDisplayDevice && CurDisplayDevice->shutdown) CurDisplayDevice->shutdown();
    CurDisplayDevice = nullptr;
    CurRefreshMode = nullptr;
    DisplayNotOpened = 1;
}

}  // namespace krv
