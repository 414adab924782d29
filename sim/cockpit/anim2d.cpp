// The world script's frame projections (FPRJ) and 2D animations (ANM2): small SHP animations
// that the cockpit panels draw, played once or looped on game time.
#include <cstring>

#include "sim/cockpit/anim2d.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/resources/resource.h"

namespace krv {

namespace {

// The functions below share these two tables, and callers hold plain indices into them, so an
// entry must stay in its place for as long as it is used.
struct Anim2dState {
    FrameProject projects[kFrameProjects];
    int32_t projects_used = 0;  // 0 until the first record: that one empties the table
    Anim2d anims[kAnims2d];
};
Anim2dState g;

}  // namespace

void ResetAnim2dState() {
    g = Anim2dState{};
}

// Fills the first empty entry and returns its index, or -1 when all 96 are taken. Ids are not
// compared, so the same id registered twice takes two entries.
int32_t RegisterFrameProject(int32_t id, int32_t first, int32_t second) {
    if (!g.projects_used) {
        for (FrameProject& p : g.projects) p = FrameProject{};
        g.projects_used = 1;
    }
    for (int32_t i = 0; i < kFrameProjects; ++i) {
        FrameProject& p = g.projects[i];
        if (p.id != -1) continue;
        // The id is cut to 16 bits with its sign: 0x8001 is stored as -32767.
        p.id = int32_t(int16_t(id));
        p.first = int16_t(first);
        p.second = int16_t(second);
        return i;
    }
    return -1;
}

const FrameProject* GetFrameProject(int32_t index) {
    return index >= 0 && index < kFrameProjects && g.projects[index].id != -1 ? &g.projects[index] : nullptr;
}

// Only the shape number is kept here; DrawAnim2d loads the shape on the first draw.
int32_t RegisterAnim2d(int32_t flags, int32_t ticks_per_frame, int32_t count, const int16_t* shape) {
    if (count != 1 || !shape || *shape <= 0) return -1;
    for (int32_t i = 0; i < kAnims2d; ++i) {
        Anim2d& a = g.anims[i];
        if (a.used) continue;
        a = Anim2d{};
        a.used = 1;
        a.flags = flags;
        // The world file's ticks per frame divide the clock: none (0 or less) plays one frame a tick.
        a.ticks_per_frame = ticks_per_frame > 0 ? ticks_per_frame : 1;
        a.shape_number = *shape;
        return i;
    }
    return -1;
}

const Anim2d* GetAnim2d(int32_t index) {
    return index >= 0 && index < kAnims2d && g.anims[index].used ? &g.anims[index] : nullptr;
}

void FreeAnim2d(int32_t index) {
    if (index == -1) {
        for (int32_t i = 0; i < kAnims2d; ++i) FreeAnim2d(i);
        return;
    }
    if (index < 0 || index >= kAnims2d || !g.anims[index].used) return;
    Anim2d& a = g.anims[index];
    // The key uses the variant stored at load time, because ArtResolutionIndex may have changed
    // since then.
    if (a.shape) ReleaseResource(a.shape_number + a.art_index, "SHP");
    a = Anim2d{};
}

// Rewinds without releasing the shape: state 0 makes the next draw take its own tick as the start.
void RestartAnim2d(int32_t index) {
    if (index < 0 || index >= kAnims2d || !g.anims[index].used) return;
    g.anims[index].state = 0;
    g.anims[index].start_tick = 0;
}

void DrawAnim2d(const ClipWindow* window, int32_t index, int32_t x, int32_t y) {
    if (!window || index < 0 || index >= kAnims2d || !g.anims[index].used) return;
    Anim2d& a = g.anims[index];
    // A finished animation draws nothing until RestartAnim2d puts it back to state 0.
    if (a.state == 1) return;
    if (!a.shape) {
        a.art_index = ArtResolutionIndex;
        a.shape = static_cast<const uint8_t*>(GetResource(a.shape_number + a.art_index, "SHP", &a.shape_size));
        if (!a.shape) {
            // A failed load gives the slot up, so later draws of this index return at the top and
            // do not try again.
            a = Anim2d{};
            return;
        }
        a.frames = GFX_ShapeCount(a.shape, uint32_t(a.shape_size));
    }
    const int32_t now = GetGameTicks();
    if (a.state == 0) {
        a.state = 2;
        a.start_tick = now;
    }
    // With 4 ticks per frame and a start at tick 100, tick 110 gives frame 2.
    int32_t frame = (now - a.start_tick) / a.ticks_per_frame;
    if (frame < 0) frame = 0;
    if (a.flags & 0x1) {
        // Of 5 frames the last is 4, so frame 5 ends the run. A held animation comes through here
        // on every later draw and is set to frame 4 again.
        if (frame >= a.frames) {
            if (a.flags & 0x2) {
                a.state = 3;
                frame = a.frames - 1;
            } else {
                a.state = 1;
                frame = 0;
            }
        }
    } else if (a.frames > 0) {
        // With 5 frames, frame 7 wraps to 2; the test above keeps a shape without frames from
        // dividing by zero.
        frame %= a.frames;
    }
    if (a.state != 1 && a.frames > 0) GFX_DrawShape16(window, a.shape, uint32_t(a.shape_size), frame, x, y);
    // This has to come last, since freeing clears the slot that a refers to.
    if (a.state == 1 && (a.flags & 0x8)) FreeAnim2d(index);
}

void DrawPanelAnim2d(const ClipWindow* window, int32_t index, int32_t x, int32_t y) {
    DrawAnim2d(window, index, x, y);
}

}  // namespace krv
