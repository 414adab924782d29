// The debug console, the developer overlays and their game keys.
#include "sim/util/main/console.h"

#include <cstdio>
#include <cstring>

#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/scene.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource.h"

namespace krv {

// Runs the developer overlays and keeps the console's line and cursor. DoDebugGameKey flips flags
// in DebugOverlays, and DrawDebugOverlays reads them once a frame, runs the overlays that are on
// and sends their text through g_sinks. The console adds one condition: the scene-size message
// needs DebugConsoleState.enabled, which ClearConsoleLine sets. RegisterOverlayBoxes has to run
// before the boxes are drawn, and again after ResetConsoleState, which discards their pixel
// positions.
ConsoleState DebugConsoleState;
DebugOverlayState DebugOverlays;

namespace {

// 16.16 fractions of the screen: about (0.02, 0.08), (0.02, 0.13) and (0.05, 0.70).
constexpr LayoutPoint kFrameRateAnchor{1311, 5243};
constexpr LayoutPoint kMemoryAnchor{1311, 8520};
constexpr LayoutPoint kCameraAnchor{3277, 45875};
constexpr int32_t kBoxBackdrop = 55;
constexpr int32_t kBoxFont = 1;
constexpr int32_t kRateFrames = 10;
constexpr int32_t kMessagePriority = 80;

const DebugOverlaySinks kCockpitSinks{DrawTextBox, ShowMessage};
DebugOverlaySinks g_sinks = kCockpitSinks;

// on makes an overlay run, show lets it put out its text. Without with_show the show flag keeps
// its value: from on 1, show 1, two such calls switch the overlay off and then back on with its
// text, while from 0, 0 one call makes it run silently.
void Toggle(OverlayFlags* f, bool with_show) {
    f->on = !f->on;
    if (with_show) f->show = f->on;
}

void DrawPaletteChart() {
    for (int32_t i = 0; i < 256; ++i) {
        // Lays the 256 colours out in 16 rows of 16, stepping 4 pixels across and 2 down. Colour
        // 37 is column 5, row 2, so it starts at x 30, y 14.
        int32_t x = 10 + 4 * (i % 16), y = 10 + 2 * (i / 16);
        uint16_t c = GFX_GetColor16(i);
        GFX_DrawLine16(&MainView, x, y, x + 3, y, 0, c);
        GFX_DrawLine16(&MainView, x, y + 1, x + 3, y + 1, 0, c);
    }
}

void DrawFrameRate() {
    DebugOverlayState& d = DebugOverlays;
    // Leaves before counting, so frames drawn while the rate is hidden do not enter the average.
    if (!d.frame_rate.show) return;
    ++d.frames;
    d.frame_tick_sum += FrameTicks;
    if (d.frames >= kRateFrames) {
        // A tick sum of zero would divide by zero. The last rate then stays, and the counters
        // below still start over.
        if (d.frame_tick_sum > 0) {
            // r is the rate in tenths, split below into whole and tenths. Ten frames that took 60
            // ticks give 18100 / 60 = 301, shown as 30.1.
            int32_t r = int32_t(int64_t(d.frames) * 1810 / d.frame_tick_sum);
            d.rate_whole = r / 10;
            d.rate_tenths = r - 10 * d.rate_whole;
        }
        d.frames = d.frame_tick_sum = 0;
    }
    // Nothing is shown until the first ten frames are counted, nor for a rate below 1.0.
    if (d.rate_whole > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld.%ld", long(d.rate_whole), long(d.rate_tenths));
        g_sinks.text_box(kBoxBackdrop, kBoxFont, text, d.frame_rate_at.x, d.frame_rate_at.y);
    }
}

// Adds one object to the totals. ShowSceneSize must zero them before the walk, or they would grow
// from frame to frame.
int32_t CountSceneObject(PolyObject* o) {
    DebugOverlayState& d = DebugOverlays;
    int32_t vertices = 0, polygons = 0;
    GetPolyDetailCounts(o, &vertices, &polygons);
    ++d.objects;
    d.vertices += vertices;
    d.polygons += polygons;
    d.bytes += MeasurePolyObject(o);
    return 0;
}

void ShowSceneSize() {
    DebugOverlayState& d = DebugOverlays;
    const bool console = DebugConsoleState.enabled != 0;
    // This return comes before the mark is set, so drawn stays 0 when there is nothing to count
    // for.
    if (!console && !d.scene.show) return;
    d.objects = d.vertices = d.polygons = d.bytes = 0;
    // The sector lists hold every placed object (with the grid off, the main list).
    for (PolyObject** list = ListAllSectors(); list && *list; ++list)
        ForEachPolyObject(*list, CountSceneObject);
    // The mark limits the message to once per switching on, since RunOverlay clears it only while
    // the overlay is off. If the console is enabled after the mark was set, the message waits
    // until the overlay has been switched off and on again.
    if (console && !d.scene.drawn && d.scene.show) {
        char text[128];
        std::snprintf(text, sizeof text, "Objects: %d  Polygons: %d  Vertices: %d Curpolys: %d", d.objects,
                      d.polygons, d.vertices, PassPolygonCount);
        g_sinks.message(text, 1, kTicksPerSecond, kMessagePriority);
    }
    d.scene.drawn = 1;
}

void DrawCameraPosition() {
    DebugOverlayState& d = DebugOverlays;
    if (!d.camera.show || !ActiveEyepoint) return;
    const Eyepoint& e = *ActiveEyepoint;
    char text[256];
    std::snprintf(text, sizeof text, "txyz: %f %f %f\nrxyz: %f %f %f", double(e.x), double(e.y), double(e.z),
                  double(e.pitch), double(e.yaw), double(e.roll));
    g_sinks.text_box(kBoxBackdrop, kBoxFont, text, d.camera_at.x, d.camera_at.y);
}

void DrawMemoryBox() {
    DebugOverlayState& d = DebugOverlays;
    if (!d.memory.show) return;
    char text[16];
    std::snprintf(text, sizeof text, "%8.8ld", 0L);
    g_sinks.text_box(kBoxBackdrop, kBoxFont, text, d.memory_at.x, d.memory_at.y);
}

// Runs one overlay when it is on (marking it drawn), clears the mark when it is off.
void RunOverlay(OverlayFlags* f, void (*draw)(), bool sets_mark = true) {
    if (!f->on) {
        f->drawn = 0;
        return;
    }
    draw();
    if (sets_mark) f->drawn = 1;
}

}  // namespace

void ResetConsoleState() {
    std::memset(&DebugConsoleState, 0, sizeof DebugConsoleState);
    DebugOverlays = DebugOverlayState{};
    // on without show: the memory overlay runs but draws no box. The first press of its key
    // therefore clears on, and the second sets both flags and shows the box.
    DebugOverlays.memory.on = 1;
    g_sinks = kCockpitSinks;
}

void SetDebugOverlaySinks(const DebugOverlaySinks* sinks) {
    // The struct is copied, so the caller's own may go away, but the functions it points to must
    // stay valid.
    g_sinks = sinks ? *sinks : kCockpitSinks;
}

// Blanks the text only; the cursor's row and column stay where they were.
void ClearConsoleLine() {
    std::memset(DebugConsoleState.line, ' ', kConsoleColumns);
    DebugConsoleState.line[kConsoleColumns] = 0;
    DebugConsoleState.enabled = 1;
}

void AdvanceConsoleCursor(const char* text) {
    if (!text) return;
    ConsoleState& c = DebugConsoleState;
    for (const char* p = text; *p; ++p) {
        // A newline or filling column 79 moves to the next row. Exactly 80 characters from column
        // 0 thus already end on the next row, and a newline after them skips one more. Row 23 is
        // followed by row 3.
        if (*p == '\n' || ++c.column >= kConsoleColumns) {
            c.column = 0;
            if (++c.row >= kConsoleRows) c.row = kConsoleWrapRow;
        }
    }
}

void SimEntranceDbug(const char* text, int32_t memory) {
    char line[256];
    // A long text is cut at 255 characters, which drops the resolution and memory figures at the
    // end first.
    std::snprintf(line, sizeof line, "%s  Res:%dx%d  Mem:%ld", text ? text : "", DrawWidth, DrawHeight,
                  long(memory));
    // Font 0: the message line takes it as font 1.
    g_sinks.message(line, 0, 7 * kTicksPerSecond, kMessagePriority);
}

int32_t DoDebugGameKey(int32_t command) {
    DebugOverlayState& d = DebugOverlays;
    switch (command) {
        case GK_TOGGLE_PALETTE:
            Toggle(&d.palette, false);
            return 1;
        case GK_TOGGLE_FRAMERATE_MAIN:
            Toggle(&d.frame_rate, true);
            return 1;
        case GK_TOGGLE_SCENE_INFO_MAIN:
            Toggle(&d.scene, true);
            return 1;
        case GK_TOGGLE_EYE_POSITION_MAIN:
            Toggle(&d.camera, true);
            return 1;
        case GK_TOGGLE_FRAMERATE:
            Toggle(&d.frame_rate, false);
            return 1;
        case GK_TOGGLE_SCENE_INFO:
            Toggle(&d.scene, false);
            return 1;
        case GK_TOGGLE_EYE_POSITION:
            Toggle(&d.camera, false);
            return 1;
        case GK_TOGGLE_MEM_INFO:
            Toggle(&d.memory, true);
            return 1;
        case GK_DUMP_CACHE_ONCE:
            DumpResourceCache();
            return 1;
        case GK_DUMP_CACHE_REPEAT:
            return 1;
        default:
            return 0;
    }
}

void RegisterOverlayBoxes() {
    // From the constant fractions each time, so a second resolution change does not scale
    // pixels again.
    ScalePointToScreen(&kFrameRateAnchor, &DebugOverlays.frame_rate_at);
    ScalePointToScreen(&kMemoryAnchor, &DebugOverlays.memory_at);
    ScalePointToScreen(&kCameraAnchor, &DebugOverlays.camera_at);
}

KRV_HUD_CODE void DrawDebugOverlays() {
    DebugOverlayState& d = DebugOverlays;
    // The chart depends on the on flag alone; its show and drawn flags are not used.
    if (d.palette.on) DrawPaletteChart();
    RunOverlay(&d.frame_rate, DrawFrameRate);
    RunOverlay(&d.scene, ShowSceneSize, false);  // sets its own mark
    RunOverlay(&d.camera, DrawCameraPosition);
    RunOverlay(&d.memory, DrawMemoryBox);
}

}  // namespace krv
