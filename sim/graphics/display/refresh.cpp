// The six refresh modes and draw-mode selection: InitDrawMode opens a mode for a frame size,
// sizes and styles the main window for it, and falls back to the next mode when one fails;
// ToggleFullScreen swaps between full screen and the window while a mission runs.
#include <cstring>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "sim/graphics/display/display.h"

namespace krv {

namespace {

// Keeps a table of display modes, each tying a device to its init, shutdown, present and blit
// functions, and tracks which one is current. InitDrawMode works out the window rectangle and
// style first, shuts down the old mode if mode or size changed, then tries init on successive
// modes until one returns 0. ToggleFullScreen reuses the frame and size stored by that call, so it
// does nothing before a mode has been opened. Both go by the available flags, which InitDrawMode
// clears for modes that fail.
const RefreshMode kModeRows[REFRESH_MODE_COUNT] = {
    {0, DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_Flip, DDRAW_BlitRect, DDRAW_StretchBlit},
    {1, DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_BlitFlip, DDRAW_BlitRect, DDRAW_StretchBlit},
    {2, DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_Blit, DDRAW_BlitRect, DDRAW_StretchBlit},
    {3, DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_Blit, DDRAW_BlitRect, DDRAW_StretchBlit},
    {4, DEVICE_GDI, 1, 0, GDI_Init, GDI_Shutdown, GDI_Present, GDI_BlitRect, GDI_StretchBlit},
    {5, DEVICE_PLUGIN, 1, 0, P3D_Init, P3D_Shutdown, P3D_Present, P3D_BlitRect, P3D_StretchBlit},
};

// A writable copy, because available is changed at run time; kModeRows stays untouched so that
// ResetRefreshModes can restore it.
RefreshMode Modes[REFRESH_MODE_COUNT] = {kModeRows[0], kModeRows[1], kModeRows[2],
                                         kModeRows[3], kModeRows[4], kModeRows[5]};


// A zero DesktopWidth means no stored size, and the platform is asked instead.
int32_t DesktopW() {
    return DesktopWidth ? DesktopWidth : pf::ScreenWidth();
}
int32_t DesktopH() {
    return DesktopHeight ? DesktopHeight : pf::ScreenHeight();
}

void PauseClock(int32_t on) {
    if (GetDisplayHooks().pauseClock) GetDisplayHooks().pauseClock(on);
}
bool Paused() {
    return GetDisplayHooks().isPaused && GetDisplayHooks().isPaused();
}
// Leaves the clock stopped when the sim itself is paused, so that closing a message box or
// switching modes does not end that pause.
void ResumeUnlessPaused(const char* line) {
    if (Paused()) return;
    DisplayLog("%s", line);
    PauseClock(0);
}

}  // namespace

RefreshMode* const RefreshModes[REFRESH_MODE_COUNT] = {&Modes[0], &Modes[1], &Modes[2],
                                                       &Modes[3], &Modes[4], &Modes[5]};
RefreshMode* CurRefreshMode = nullptr;
DisplayFrame* CurrentFrame = nullptr;
int32_t DrawModeWidth = 0, DrawModeHeight = 0;
int32_t AutoRefreshMode = 0;
WindowRectRec WindowRect;
int32_t MouseAreaStale = 0;
int32_t DisplayNotOpened = 1;
uint32_t WindowHoldUntil = 0;
int32_t WindowHoldArmed = 0;

// Copies into the existing objects rather than replacing them, so pointers such as CurRefreshMode
// and the RefreshModes entries stay valid.
void SetDisplayTables(const DisplayDevice devices[DEVICE_COUNT],
                      const RefreshMode modes[REFRESH_MODE_COUNT]) {
    for (int i = 0; i < DEVICE_COUNT; ++i) *DisplayDevices[i] = devices[i];
    for (int i = 0; i < REFRESH_MODE_COUNT; ++i) Modes[i] = modes[i];
}

void ResetRefreshModes() {
    for (int i = 0; i < REFRESH_MODE_COUNT; ++i) Modes[i] = kModeRows[i];
    CurRefreshMode = nullptr;
    CurrentFrame = nullptr;
    DrawModeWidth = DrawModeHeight = 0;
    AutoRefreshMode = 0;
    WindowRect = WindowRectRec{};
    MouseAreaStale = 0;
    DisplayNotOpened = 1;
    WindowHoldUntil = 0;
    WindowHoldArmed = 0;
}

// Returns 1 once a mode is open and 0 when the number is out of range or no permitted mode starts.
// Mode -1 means mode 0. A nonzero fallback lets later modes be tried and also disables
// ToggleFullScreen through AutoRefreshMode.
int32_t InitDrawMode(int32_t mode, int32_t fallback, DisplayFrame* frame, int32_t width, int32_t height,
                     int32_t menu) {
    if (mode == -1) mode = 0;
    if (mode < 0 || mode >= REFRESH_MODE_COUNT) return 0;
    if (!GetDisplayHooks().shellCopy) std::memset(&PixelFormat, 0, sizeof PixelFormat);
    RefreshMode* rm = RefreshModes[mode];
    DisplayDevice* device = DisplayDevices[rm->device];
    AutoRefreshMode = fallback;

    int32_t dw = DesktopW(), dh = DesktopH();
    WindowRect = {0, 0, width, height};
    DisplayDevice& windowed = GetDisplayHooks().shellCopy ? *DisplayDevices[2] : GdiDevice;
    // Only a desktop no larger than the frame in both directions gets the full-screen style;
    // WindowRect then stays at the bare frame size.
    if (dw <= width && dh <= height) {
        windowed.windowStyle = STYLE_FULL;
        WindowMode = WINDOW_FULLSCREEN;
    } else {
        windowed.windowStyle = STYLE_GDI_WINDOW;
        pf::Rect r = pf::AdjustRectForStyle(pf::Rect{0, 0, width, height}, STYLE_GDI_WINDOW);
        if (menu) r.top -= pf::kMenuBarHeight;  // the bar the platform draws above the frame
        int32_t ow = r.right - r.left, oh = r.bottom - r.top;
        // Centres the outer window, borders and menu included; the record holds left, top, width,
        // height. An outer size of 646 x 505 on a 1024 x 768 desktop gives left 189 and top 131.
        WindowRect = {(dw - ow) / 2, (dh - oh) / 2, ow, oh};
        WindowMode = device->windowMode;
    }

    bool first = DisplayNotOpened != 0;
    if (first) {
        DrawModeWidth = width;
        DrawModeHeight = height;
        ApplyWindowStyle(device);
        CurDisplayDevice = device;
    } else if (rm != CurRefreshMode || width != DrawModeWidth || height != DrawModeHeight) {
        ApplyWindowStyle(device);
        // Must run before CurRefreshMode is overwritten below, or the old mode's shutdown would be
        // lost. Reopening the same mode at the same size skips this but still calls init.
        if (CurRefreshMode && CurRefreshMode->shutdown) CurRefreshMode->shutdown();
    }
    CurRefreshMode = rm;
    DrawModeWidth = width;
    DrawModeHeight = height;
    CurrentFrame = frame;

    // With fallback set, a request for mode 1 whose DDRAW_Init keeps failing goes through 2 and 3
    // and arrives at 4, the GDI mode. REFRESH_PLUGIN ends the search.
    for (;;) {
        if (rm->available && rm->init(frame, width, height) == 0) break;
        DisplayLog("RefreshMode %d not available\n", rm->index);
        // Outlasts this call: later openings and the search in ToggleFullScreen pass over the mode
        // until the tables are set or reset.
        rm->available = 0;
        if (!fallback || rm->index == REFRESH_PLUGIN) return 0;
        rm = RefreshModes[rm->index + 1];
        CurRefreshMode = rm;
    }

    if (first) {
        // Reads the device from rm again, since the fallback may have moved on from the requested
        // mode.
        int32_t id = DisplayDevices[rm->device]->id;
        bool show = GetDisplayHooks().shellCopy ? id != DEVICE_PLUGIN : id != DEVICE_GDI;
        if (show && pf::MainWindow()) pf::ShowMainWindow(pf::MainWindow(), 10);
    }
    // Reached only on success, so after a failed first opening the next call still counts as the
    // first and shows the window.
    DisplayNotOpened = 0;
    return 1;
}

void ToggleFullScreen() {
    // Nothing to toggle when the mode was chosen with fallback, or when the desktop leaves no room
    // around the frame.
    if (AutoRefreshMode || (DesktopW() <= DrawModeWidth && DesktopH() <= DrawModeHeight)) return;
    if (!CurRefreshMode || !CurDisplayDevice) return;
    DisplayLog("ToggleFullScreen(1): pause_timer(TRUE)");
    PauseClock(1);
    if (CurDisplayDevice->windowMode != WINDOW_FULLSCREEN) {
        // From the window the toggle does not go back to full screen.
        DisplayMessageBox(
            "Ironstride2 cannot support full screen mode in the current resolution on your video hardware");
        ResumeUnlessPaused("ToggleFullScreen(3): pause_timer(FALSE)");
        return;
    }
    RefreshMode* found = nullptr;
    // Takes the lowest-numbered available mode whose device runs in a window.
    for (RefreshMode* m : RefreshModes)
        if (m->available && DisplayDevices[m->device]->windowMode == WINDOW_WINDOWED) {
            found = m;
            break;
        }
    if (!found) {
        DisplayMessageBox(
            "Ironstride2 cannot run in a window in the current resolution on your video hardware");
        ResumeUnlessPaused("ToggleFullScreen(2): pause_timer(FALSE)");
        return;
    }
    if (CurRefreshMode->shutdown) CurRefreshMode->shutdown();
    CurRefreshMode = found;
    found->init(CurrentFrame, DrawModeWidth, DrawModeHeight);
    // Hands all 256 current colours to the device after the switch, so the picture keeps its
    // palette.
    if (CurDisplayDevice && CurDisplayDevice->WritePaletteEntries)
        CurDisplayDevice->WritePaletteEntries(0, 256, CurrentPalette, 1);
    MouseAreaStale = 1;
    ResumeUnlessPaused("ToggleFullScreen(4): pause_timer(FALSE)");
}

}  // namespace krv
