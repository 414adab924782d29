// The world script's frame projections (FPRJ) and 2D animations (ANM2) that the cockpit draws.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

constexpr int kFrameProjects = 96;
constexpr int kAnims2d = 7;

struct FrameProject {
    int32_t id = -1;  // the record's 16-bit id; -1 an empty entry
    int16_t first = 0, second = 0;
};

// An animation: state 0 new, 2 running, 1 finished, 3 held on its last frame; flags 0x1 play
// once, 0x2 hold the last frame, 0x8 free when finished.
struct Anim2d {
    int32_t used = 0;
    int32_t state = 0;
    int32_t frames = 0;
    int32_t ticks_per_frame = 1;
    int32_t start_tick = 0;
    int32_t flags = 0;
    int32_t shape_number = 0;
    int32_t art_index = 0;  // the variant loaded
    const uint8_t* shape = nullptr;
    int32_t shape_size = 0;
};

void ResetAnim2dState();  // every run's start
const FrameProject* GetFrameProject(int32_t index);  // null for an empty entry
const Anim2d* GetAnim2d(int32_t index);              // null for a free slot
// The record's index, or -1: refused when seven exist, the count is not 1 or the SHP number is
// not above 0.
// (declared with the world records in objectives.h: RegisterAnim2d, RegisterFrameProject)
void DrawAnim2d(const ClipWindow* window, int32_t index, int32_t x, int32_t y);
void DrawPanelAnim2d(const ClipWindow* window, int32_t index, int32_t x, int32_t y);
void FreeAnim2d(int32_t index);  // -1 frees all seven
void RestartAnim2d(int32_t index);

}  // namespace krv
