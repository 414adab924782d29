// The debug console and the developer overlays drawn over the cockpit view.
//
// The console is an 80-column line with a row and column cursor that the error and trace
// writers move; its text is not shown anywhere, but whether it is enabled (its line cleared by
// /M or /X=...) decides whether the scene-size message may appear.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/layout.h"

namespace krv {

constexpr int kConsoleColumns = 80;
constexpr int kConsoleRows = 24;
constexpr int kConsoleWrapRow = 3;  // moving past the last row starts again here

struct ConsoleState {
    char line[kConsoleColumns + 1];  // NUL-terminated, all zero until cleared
    int32_t enabled;
    int32_t row, column;
};
extern ConsoleState DebugConsoleState;

void ClearConsoleLine();  // 80 blanks; enables the console
void AdvanceConsoleCursor(const char* text);
void SimEntranceDbug(const char* text, int32_t memory);

// ---- overlays ----------------------------------------------------------------------------------
struct OverlayFlags {
    int32_t on, show, drawn;
};
struct DebugOverlayState {
    OverlayFlags palette, frame_rate, scene, camera, memory;
    int32_t frames, frame_tick_sum;
    int32_t rate_whole, rate_tenths;
    int32_t objects, vertices, polygons, bytes;
    LayoutPoint frame_rate_at, memory_at, camera_at;  // screen pixels once registered
};
extern DebugOverlayState DebugOverlays;

// The developer game keys of the key-command table that switch the overlays.
enum : int32_t {
    GK_TOGGLE_MEM_INFO = 154,
    GK_TOGGLE_FRAMERATE_MAIN = 157,
    GK_TOGGLE_SCENE_INFO_MAIN = 159,
    GK_TOGGLE_EYE_POSITION_MAIN = 160,
    GK_DUMP_CACHE_ONCE = 167,
    GK_DUMP_CACHE_REPEAT = 168,
    GK_TOGGLE_FRAMERATE = 170,
    GK_TOGGLE_EYE_POSITION = 172,
    GK_TOGGLE_SCENE_INFO = 173,
    GK_TOGGLE_PALETTE = 175,
};
// 1 when the command is one of the keys above (and has been carried out), else 0.
int32_t DoDebugGameKey(int32_t command);

void RegisterOverlayBoxes();  // the anchors in pixels of the current screen (from SetRes)
void DrawDebugOverlays();     // once a frame, before the frame is presented

// Where the overlays' text goes: the cockpit's text box and HUD message line, unless a test
// listens in.
struct DebugOverlaySinks {
    int (*text_box)(int32_t backdrop, int32_t font, const char* text, int32_t x, int32_t y);
    int (*message)(const char* text, int32_t font, int32_t ticks, int32_t priority);
};
void SetDebugOverlaySinks(const DebugOverlaySinks* sinks);  // null: the cockpit's own

void ResetConsoleState();  // console, overlays and sinks as at load time

}  // namespace krv
