// The start-up animation: a still picture with a small animation on it while the mission loads.
// Its frames are drawn on the main thread: the loading steps service the animation between
// them (and the frame loop's time decides when the next frame is due), so nothing draws from
// another thread while start-up uses the display.
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/window.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/hudcolours.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/kernel/cddrive.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

namespace {
// Shows a full-screen picture during loading and, outside network games, cycles a small animation
// over it. StartSupAnim reads both shapes into the shared state and sets the first due time.
// SupAnimTick then draws at most one frame per call when that time has come, and StopSupAnim
// blanks the view, frees the shapes and gives the cursor back.
constexpr int32_t kTickPeriod = 60;  // 0.33 s in ticks

struct SupAnimState {
    std::vector<uint8_t> picture, animation;
    int32_t frame = 0, frames = 0;
    int32_t x = 0, y = 0;
    int32_t running = 0;  // 1 while the animation is due frames (single player only)
    int32_t next_tick = 0;
    // Pairs the hide with one show, so that starting twice does not hide the cursor twice.
    int32_t cursor_hidden = 0;
};
SupAnimState g;

// Drive 0 gives a path relative to the working directory; drives count from 1, so 4 gives
// "D:\launch\...".
std::string LaunchPath(int drive, const char* base) {
    char path[96];
    if (drive > 0)
        std::snprintf(path, sizeof path, "%c:\\launch\\%s6.shp", char('A' + drive - 1), base);
    else
        std::snprintf(path, sizeof path, "launch\\%s6.shp", base);
    return path;
}

bool Lock() {
    return AppActive && CurDisplayDevice && CurDisplayDevice->LockBuffer() == 0;
}
void Present() {
    if (CurRefreshMode && CurRefreshMode->present) CurRefreshMode->present();
}
void DrawPicture() {
    GFX_FillWindow8(&MainView, 0);
    GFX_DrawShape8(&MainView, g.picture.data(), uint32_t(g.picture.size()), 0, 0, 0);
}
}  // namespace

void ResetSupAnim() {
    g = SupAnimState{};
}

// Without a picture it returns early with running unchanged and the cursor untouched; the empty
// picture then keeps SupAnimTick idle.
void StartSupAnim(int32_t slow_fade) {
    const char* base = NetGame ? "vorlaxe" : (SupAnimBase && SupAnimBase[0] ? SupAnimBase : "supanm");
    const char* anim = SupAnimSecond && SupAnimSecond[0] ? SupAnimSecond : "launch";
    int drive = 0;
    if (!pf::ReadWholeFile(LaunchPath(0, base), &g.picture)) {
        drive = FindCdDrive();
        if (drive <= 0 || !pf::ReadWholeFile(LaunchPath(drive, base), &g.picture)) {
            g.picture.clear();
            return;
        }
    }
    uint8_t palette[768] = {};
    if (!g.cursor_hidden) {
        pf::ShowCursor(false);
        g.cursor_hidden = 1;
    }
    // The palette is still all zero here, so the picture is drawn in black and only appears with
    // the fade to its own palette.
    if (CurDisplayDevice) CurDisplayDevice->WritePaletteEntries(0, 256, palette, 0);
    if (!Lock()) {
        DebugLog("StartSupanim: LockDisplayBuffer failed.\n");
        g.picture.clear();
        return;
    }
    DrawPicture();
    Present();
    GFX_ShapePalette(g.picture.data(), uint32_t(g.picture.size()), 0, palette);
    if (CurDisplayDevice) CurDisplayDevice->PaletteFade(palette, slow_fade ? 60 : 2);
    if (!NetGame && CurDisplayDevice) {
        PutHudColours(palette);
        CurDisplayDevice->WritePaletteEntries(0, kHudColourCount, palette, 0);
    }
    // Read from the same place where the picture was found. A failed read leaves no frames, and
    // the picture stands still.
    if (!pf::ReadWholeFile(LaunchPath(drive, anim), &g.animation)) g.animation.clear();
    g.frames = g.animation.empty() ? 0 : GFX_ShapeCount(g.animation.data(), uint32_t(g.animation.size()));
    // Placed in proportion to the view: extents of 640 and 480 give x 217 and y 364, the fractions
    // cut off.
    g.x = int32_t((MainView.x1 - MainView.x0) * 0.34);
    g.y = int32_t((MainView.y1 - MainView.y0) * 0.76);
    g.frame = 0;
    g.running = NetGame ? 0 : 1;
    g.next_tick = GetRealTicks() + kTickPeriod;
}

void SupAnimTick() {
    // The frame count test also keeps the modulo below from dividing by zero.
    if (!g.running || g.picture.empty() || g.frames <= 1 || !MainView.bitmap) return;
    if (GetRealTicks() < g.next_tick) return;
    // Moved on before the lock, so a failed lock waits a full period instead of retrying on the
    // next call.
    g.next_tick = GetRealTicks() + kTickPeriod;
    if (!Lock()) return;
    // The whole picture is drawn again to wipe the previous frame before the next one goes on top.
    DrawPicture();
    GFX_DrawShape8(&MainView, g.animation.data(), uint32_t(g.animation.size()), g.frame, g.x, g.y);
    Present();
    g.frame = (g.frame + 1) % g.frames;
}

void StopSupAnim() {
    g.running = 0;
    // An empty picture means nothing was shown, so the display is left alone; the cursor is still
    // restored below.
    if (!g.picture.empty() && Lock()) {
        GFX_FillWindow8(&MainView, 0);
        Present();
    }
    g.picture.clear();
    g.animation.clear();
    if (g.cursor_hidden) {
        pf::ShowCursor(true);
        g.cursor_hidden = 0;
    }
}

}  // namespace krv
