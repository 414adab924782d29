// The animation slots and their server.
#include "shell/framework/anim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/movie.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/cursor.h"
#include "shell/framework/least.h"
#include "shell/framework/menubar.h"
#include "shell/framework/movies.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

namespace {

// Plays movies and shape strips in a fixed set of numbered slots. StartAnimation fills a slot from
// a movie file or, when there is none, from a shape file; ServeAnimations must then be called
// repeatedly to erase what moved or changed, draw the slots and advance them. Loaders and servers
// work together through the slot's flags, which carry callers' requests as well as progress such
// as drawn or finished. The CD flag is shared too, and building one path uses it up.
struct AnimationState {
    AnimationSlot slots[kAnimationSlots];
    uint32_t cd_flag = 0;
    char movie_path[300] = {};
    char shape_path[300] = {};
};
AnimationState Anim;

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kAnimationSlots;
}

// The CD flag is good for one path: it is cleared whichever branch ran, so a caller that needs the
// CD twice must set it again. cd_path has to bring its own trailing separator: "X:\" and the movie
// "intro" give "X:\smk\intro.smk".
const char* MakePath(char* buffer, size_t size, const char* name, const char* ext) {
    if (Anim.cd_flag && Shell.cd_path[0])
        std::snprintf(buffer, size, "%ssmk\\%s.%s", Shell.cd_path, name, ext);
    else
        std::snprintf(buffer, size, "smk\\%s.%s", name, ext);
    Anim.cd_flag = 0;
    return buffer;
}

bool LockFrame() {
    return ShellScreenObj && ShellScreenObj->Lock();
}

// Turns a bottom-centre point into the top-left corner: a 100 by 60 picture at 320, 480 ends up at
// 270, 420. The size must be known first, and a second call on the same x and y would shift them
// again.
void ApplyAnchor(AnimationSlot& s) {
    if (s.flags & ANIM_BOTTOM_CENTRE) {
        s.x -= s.width / 2;
        s.y -= s.height;
    }
}

// Opens the movie twice: first with all tracks to learn whether it has sound, then in the form it
// will be played. On failure s.movie is null, so FreeAnimationSlot does not close it again.
bool LoadSmackerAnimation(AnimationSlot& s, const char* name) {
    uint32_t cd = Anim.cd_flag;
    uint32_t preload = (s.flags & ANIM_PRELOAD) ? uint32_t(pf::MOVIE_PRELOAD) : 0u;
    uint32_t open_flags = pf::MOVIE_ALL_TRACKS | preload;
    s.movie = pf::MovieOpen(MakeMoviePath(name), open_flags);
    if (!s.movie) return false;
    if (ShellSoundExists() && pf::MovieHasAudio(s.movie, pf::MOVIE_TRACK1)) {
        // The movie plays its own sound: the sound system gives up the wave output until its
        // next sample opens it again.
        pf::MovieClose(s.movie);
        CloseShellDigitalDriver();
        Anim.cd_flag = cd;
        s.movie = pf::MovieOpen(MakeMoviePath(name), open_flags);
        if (!s.movie) return false;
        s.flags |= ANIM_OWNS_WAVE;
    } else {
        pf::MovieClose(s.movie);
        Anim.cd_flag = cd;
        s.movie = pf::MovieOpen(MakeMoviePath(name), preload);
        if (!s.movie) return false;
    }
    s.width = pf::MovieWidth(s.movie);
    s.height = pf::MovieHeight(s.movie);
    ApplyAnchor(s);
    s.frame = 0;
    s.frame_count = pf::MovieFrameCount(s.movie);
    s.previous_frame = s.frame;
    s.frame_buffer = nullptr;
    ShellScreen* screen = ShellScreenObj;
    if (s.flags & ANIM_FULL_SCREEN) {
        s.frame = 1;
        if (!screen || !LockFrame()) {
            pf::MovieClose(s.movie);
            s.movie = nullptr;
            return false;
        }
        pf::MovieSetDestination(s.movie, s.x, s.y, screen->width, screen->height, screen->frameView.pixels);
    } else if (s.flags & ANIM_TO_BACKGROUND) {
        if (screen)
            pf::MovieSetDestination(s.movie, s.x, s.y, screen->width, screen->height, screen->background.pixels);
    } else {
        // One byte per pixel, so 320 by 200 takes 64,000 bytes. Full-screen and background movies
        // get no buffer, and ServeSmacker takes a null one as the sign not to blit.
        s.frame_buffer = static_cast<uint8_t*>(
            ShellHeap ? pf::HeapAlloc(ShellHeap, size_t(s.width) * size_t(s.height), false) : nullptr);
        if (!s.frame_buffer) {
            pf::MovieClose(s.movie);
            s.movie = nullptr;
            return false;
        }
        pf::MovieSetDestination(s.movie, 0, 0, s.width, s.height, s.frame_buffer);
        // The buffer holds the first picture from the start: a slot started paused is drawn
        // before anything else decodes into it.
        pf::MovieDecodeFrame(s.movie);
    }
    return true;
}

bool LoadShapeAnimation(AnimationSlot& s, const char* name) {
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(MakeShapePath(name), &bytes) || bytes.empty()) return false;
    uint32_t wh = GFX_ShapeFrameExtent(bytes.data(), uint32_t(bytes.size()), 0);
    int32_t count = GFX_ShapeCount(bytes.data(), uint32_t(bytes.size()));
    if (count <= 0) return false;  // not a shape table: nothing to show
    s.shape_table = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!s.shape_table) return false;
    std::memcpy(s.shape_table, bytes.data(), bytes.size());
    s.shape_size = uint32_t(bytes.size());
    // The extent packs the width above the height: 0x00400020 is 64 wide and 32 high.
    s.width = int32_t(wh >> 16);
    s.height = int32_t(wh & 0xFFFF);
    ApplyAnchor(s);
    s.frame = 0;
    s.frame_count = count;
    s.previous_frame = 0;
    s.frame_buffer = nullptr;
    s.next_frame_time = 0;
    return true;
}

// Draws the picture decoded earlier, then decodes the next one if its time has come, so a new
// picture is blitted one call after its decoding.
void ServeSmacker(AnimationSlot& s) {
    ShellScreen* screen = ShellScreenObj;
    if (s.frame_buffer && !(s.flags & ANIM_HIDDEN)) {
        s.flags |= ANIM_DRAWN;
        if (s.flags & ANIM_FORCE_DRAW)
            screen->BlitPixels(s.frame_buffer, s.x, s.y, s.width, s.height);
        else
            screen->BlitPixelsIfDirty(s.frame_buffer, s.x, s.y, s.width, s.height);
        s.flags &= ~ANIM_FORCE_DRAW;
    }
    if (s.flags & ANIM_PAUSED) return;
    if (pf::MovieWait(s.movie) != 0) return;
    s.frame += 1;
    // Movie frames run from 1 to frame_count: with 10 frames the step to 11 is taken back to 10,
    // then hold pauses there, a missing loop flag finishes the slot, and looping returns to 1.
    // Hold wins over loop.
    if (s.frame > s.frame_count) {
        s.frame -= 1;
        if (s.flags & ANIM_HOLD) {
            s.flags |= ANIM_PAUSED;
            return;
        }
        if (!(s.flags & ANIM_LOOP)) {
            s.flags |= ANIM_FINISHED | ANIM_PAUSED;
            return;
        }
        s.frame = 1;
        pf::MovieGoToFrame(s.movie, 1);
    } else if (s.frame != 1) {
        pf::MovieNextFrame(s.movie);
    }
    pf::MovieDecodeFrame(s.movie);
    s.flags |= ANIM_FORCE_DRAW;
    if (s.flags & ANIM_TO_BACKGROUND) s.flags |= ANIM_DRAWN;
}

void ServeShape(AnimationSlot& s) {
    ShellScreen* screen = ShellScreenObj;
    if (!(s.flags & ANIM_HIDDEN)) {
        s.flags |= ANIM_DRAWN;
        if (s.flags & ANIM_FORCE_DRAW)
            screen->DrawShapeRect(s.shape_table, s.shape_size, s.frame, s.x, s.y, s.width, s.height);
        else
            screen->DrawShapeRectIfDirty(s.shape_table, s.shape_size, s.frame, s.x, s.y, s.width, s.height);
        s.flags &= ~ANIM_FORCE_DRAW;
    }
    if (s.flags & ANIM_PAUSED) return;
    uint32_t now = pf::TimeMs();
    if (now < s.next_frame_time) return;
    // Counted from now, not from the old due time, so a late call causes no burst of catching up:
    // with a 100 ms period, a call at 1250 makes the next frame due at 1350.
    s.next_frame_time = now + uint32_t(s.frame_period);
    s.frame += 1;
    if (s.frame >= s.frame_count) {
        s.frame -= 1;
        if (s.flags & ANIM_HOLD)
            s.flags |= ANIM_PAUSED;
        else if (s.flags & ANIM_LOOP)
            s.frame = 0;
        else
            s.flags |= ANIM_FINISHED | ANIM_PAUSED;
    }
    s.flags |= ANIM_FORCE_DRAW;
}

}  // namespace

const char* MakeMoviePath(const char* name) {
    return MakePath(Anim.movie_path, sizeof Anim.movie_path, name, "smk");
}

const char* MakeShapePath(const char* name) {
    return MakePath(Anim.shape_path, sizeof Anim.shape_path, name, "shp");
}

int32_t AnimationFileExists(const char* name) {
    if (pf::FileExists(MakeMoviePath(name))) return 1;
    Anim.cd_flag = 1;
    if (!pf::FileExists(MakeMoviePath(name))) return 0;
    // The check above used up the CD flag; setting it again makes the next path built, the one the
    // loader opens, point to the CD as well.
    Anim.cd_flag = 1;
    return 1;
}

int32_t StartAnimation(int32_t slot, const char* name, int32_t x, int32_t y, uint32_t flags, int32_t frame_rate) {
    if (!ValidSlot(slot) || !name) return -1;
    AnimationSlot& s = Anim.slots[slot];
    if (s.flags & ANIM_IN_USE) {
        // The old picture is erased first, because freeing the slot clears its drawn flag and the
        // new file replaces its size.
        if ((s.flags & ANIM_DRAWN) && ShellScreenObj)
            ShellScreenObj->RestoreRect(s.previous_x, s.previous_y, s.width, s.height);
        FreeAnimationSlot(slot);
    }
    s.x = x;
    s.y = y;
    s.flags = flags | ANIM_IN_USE | ANIM_FORCE_DRAW;
    // Milliseconds per frame: a rate of 15 gives 66, and 0 stands for 10 frames a second, so 100.
    // ServeShape uses this; ServeSmacker asks MovieWait instead.
    s.frame_period = 1000 / (frame_rate ? frame_rate : 10);
    bool loaded;
    if (AnimationFileExists(name)) {
        loaded = LoadSmackerAnimation(s, name);
    } else {
        loaded = LoadShapeAnimation(s, name);
        if (!loaded) {
            Anim.cd_flag = 1;
            loaded = LoadShapeAnimation(s, name);
        }
    }
    Anim.cd_flag = 0;
    if (!loaded) {
        FreeAnimationSlot(slot);
        return -1;
    }
    s.previous_x = s.x;
    s.previous_y = s.y;
    return slot;
}

int32_t StartAnimationAnySlot(const char* name, int32_t x, int32_t y, uint32_t flags, int32_t frame_rate) {
    for (int32_t i = 0; i < kAnimationSlots; ++i)
        if (!(Anim.slots[i].flags & ANIM_IN_USE)) return StartAnimation(i, name, x, y, flags, frame_rate);
    return -1;
}

// Released handles are set to null and the flags to 0, so freeing a slot twice does no harm and
// the slot counts as free at once.
void FreeAnimationSlot(int32_t slot) {
    if (!ValidSlot(slot)) return;
    AnimationSlot& s = Anim.slots[slot];
    if (s.flags & ANIM_FULL_SCREEN) EnableShellMenu();
    if (s.movie) pf::MovieClose(s.movie);
    std::free(s.shape_table);
    if (s.frame_buffer && ShellHeap) pf::HeapFree(ShellHeap, s.frame_buffer);
    s.movie = nullptr;
    s.sound_stream = nullptr;
    s.shape_table = nullptr;
    s.shape_size = 0;
    s.frame_buffer = nullptr;
    s.flags = 0;
}

void FreeAllAnimationSlots() {
    for (int32_t i = 0; i < kAnimationSlots; ++i) FreeAnimationSlot(i);
}

int32_t IsAnimationRunning(int32_t slot) {
    if (!ValidSlot(slot)) return 0;
    uint32_t f = Anim.slots[slot].flags;
    return (f & ANIM_IN_USE) && !(f & ANIM_PAUSED) ? 1 : 0;
}

void SetAnimationFlags(int32_t slot, uint32_t mask, uint32_t value) {
    if (!ValidSlot(slot)) return;
    uint32_t& f = Anim.slots[slot].flags;
    // Bits outside the mask keep their state: flags 0x9 with mask 0x8 and value 0 become 0x1.
    f = (f & ~mask) | (value & mask);
}

void ShowAnimation(int32_t slot) {
    if (!ValidSlot(slot)) return;
    uint32_t& f = Anim.slots[slot].flags;
    if (f & ANIM_HIDDEN) f = (f & ~ANIM_HIDDEN) | ANIM_FORCE_DRAW;
}

// Takes the same kind of point as StartAnimation, since the anchor is applied again. previous_x
// and previous_y stay as they are, so the next ServeAnimations can erase the old place.
void MoveAnimation(int32_t slot, int32_t x, int32_t y) {
    if (!ValidSlot(slot) || !(Anim.slots[slot].flags & ANIM_IN_USE)) return;
    AnimationSlot& s = Anim.slots[slot];
    s.x = x;
    s.y = y;
    ApplyAnchor(s);
}

void SetAnimationFrame(int32_t slot, int32_t frame) {
    if (!ValidSlot(slot)) return;
    AnimationSlot& s = Anim.slots[slot];
    if (frame >= s.frame_count) frame = 0;
    s.frame = frame;
    // No real frame is -1, so a shape slot is erased and redrawn on the next serve even if the
    // number did not change.
    s.previous_frame = -1;
}

int32_t GetAnimationFrame(int32_t slot) {
    return ValidSlot(slot) ? Anim.slots[slot].frame : 0;
}

void PlayAnimationToEnd(int32_t slot) {
    if (!ValidSlot(slot)) return;
    Anim.slots[slot].flags &= ~ANIM_LOOP;
    // Serving sets ANIM_PAUSED at the last frame, for hold as well as for finished, and that ends
    // the loop. A finished slot is still in use here; the next ServeAnimations frees it.
    while (IsAnimationRunning(slot)) {
        ServeAnimations();
        UpdateShellCursor();
        if (ShellScreenObj) ShellScreenObj->Present();
    }
}

void ServeAnimations() {
    if (ShellSoundExists()) ServeShellSound();
    if (Shell.menu_page_open) return;
    if ((Anim.slots[0].flags & ANIM_IN_USE) && (Anim.slots[0].flags & ANIM_FULL_SCREEN)) {
        ServeFullScreenMovie();
        return;
    }
    ShellScreen* screen = ShellScreenObj;
    if (!screen) return;
    // Erasing is a pass of its own, done before the drawing pass, so that restoring one slot's old
    // rectangle cannot wipe out the new picture of another slot overlapping it.
    for (int32_t i = 0; i < kAnimationSlots; ++i) {
        AnimationSlot& s = Anim.slots[i];
        if (!(s.flags & ANIM_IN_USE)) continue;
        if (s.movie) {
            if (s.frame == 0 && !(s.flags & ANIM_PAUSED)) {
                pf::MovieDecodeFrame(s.movie);
                if (s.flags & ANIM_TO_BACKGROUND) s.flags |= ANIM_DRAWN;
                s.frame = 1;
            }
            // A buffered movie covers its whole rectangle with the new picture, so a frame change
            // alone must not erase it. A background movie keeps the old number, and the difference
            // triggers the RestoreRect below.
            if (!(s.flags & ANIM_TO_BACKGROUND)) s.previous_frame = s.frame;
        }
        if (s.x != s.previous_x || s.y != s.previous_y || s.frame != s.previous_frame ||
            (s.flags & (ANIM_FINISHED | ANIM_HIDDEN))) {
            if (s.flags & ANIM_DRAWN) screen->RestoreRect(s.previous_x, s.previous_y, s.width, s.height);
            s.flags |= ANIM_FORCE_DRAW;
        }
        s.previous_x = s.x;
        s.previous_y = s.y;
        s.previous_frame = s.frame;
        // Set again when the slot is next drawn. A hidden slot is not drawn, so its picture is
        // erased once and not on each later call.
        s.flags &= ~ANIM_DRAWN;
        if (s.flags & ANIM_FINISHED) FreeAnimationSlot(i);
    }
    screen->ShowLayer(0);
    for (int32_t i = 0; i < kAnimationSlots; ++i) {
        AnimationSlot& s = Anim.slots[i];
        if (!(s.flags & ANIM_IN_USE)) continue;
        if (s.movie)
            ServeSmacker(s);
        else if (s.shape_table)
            ServeShape(s);
    }
    screen->ShowLayer(1);
}

int32_t AnyAnimationOwnsWave() {
    for (const AnimationSlot& s : Anim.slots)
        if ((s.flags & ANIM_IN_USE) && (s.flags & ANIM_OWNS_WAVE)) return 1;
    return 0;
}

void PumpAnimationSound() {
    if (ShellSoundExists()) ServeShellSound();
    for (AnimationSlot& s : Anim.slots) {
        if (!s.movie || !s.sound_stream) continue;
        uint8_t buffer[8192];
        if (pf::MovieCopyAudio(s.movie, buffer, sizeof buffer)) s.stream_pending = 0;
    }
}

const AnimationSlot* GetAnimationSlot(int32_t slot) {
    return ValidSlot(slot) ? &Anim.slots[slot] : nullptr;
}

AnimationSlot* MutableAnimationSlot(int32_t slot) {
    return ValidSlot(slot) ? &Anim.slots[slot] : nullptr;
}

uint32_t& AnimationCdFlag() {
    return Anim.cd_flag;
}

void ResetAnimationState() {
    // Movies of an earlier run were closed by its teardown; only the records go.
    Anim = AnimationState{};
}

}  // namespace krv
