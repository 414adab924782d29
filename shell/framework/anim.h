// Animation slots: 32 numbered slots, each playing a Smacker movie ("smk\<name>.smk") or a strip
// of RLE shape frames ("smk\<name>.shp") at a screen position, served once per frame through
// the screen surface (erase what moved, lower text layer, draw and advance, upper text layer).
#pragma once

#include <cstdint>

namespace pf {
struct Movie;
}

namespace krv {

constexpr int32_t kAnimationSlots = 32;

enum : uint32_t {
    ANIM_PAUSED = 0x1,
    ANIM_TO_BACKGROUND = 0x2,
    ANIM_HOLD = 0x4,
    ANIM_LOOP = 0x8,
    ANIM_DRAWN = 0x10,
    ANIM_HIDDEN = 0x20,
    ANIM_PRELOAD = 0x40,
    ANIM_BOTTOM_CENTRE = 0x80,
    ANIM_FORCE_DRAW = 0x100,
    ANIM_FULL_SCREEN = 0x1000,
    ANIM_OWNS_WAVE = 0x2000,
    ANIM_FINISHED = 0x40000000,
    ANIM_IN_USE = 0x80000000,
};

struct SampleStream;

struct AnimationSlot {
    pf::Movie* movie = nullptr;
    SampleStream* sound_stream = nullptr;
    void* stream_buffer = nullptr;
    int32_t stream_size = 0, stream_pending = 0;
    uint8_t* shape_table = nullptr;
    uint32_t shape_size = 0;
    uint8_t* frame_buffer = nullptr;
    uint32_t flags = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t previous_x = 0, previous_y = 0, previous_frame = 0;
    int32_t frame = 0;
    int32_t frame_count = 0;
    int32_t frame_period = 0;
    uint32_t next_frame_time = 0;
};

const char* MakeMoviePath(const char* name);
const char* MakeShapePath(const char* name);
int32_t AnimationFileExists(const char* name);
int32_t StartAnimation(int32_t slot, const char* name, int32_t x, int32_t y, uint32_t flags, int32_t frame_rate);
int32_t StartAnimationAnySlot(const char* name, int32_t x, int32_t y, uint32_t flags, int32_t frame_rate);
void FreeAnimationSlot(int32_t slot);
void FreeAllAnimationSlots();
int32_t IsAnimationRunning(int32_t slot);
void SetAnimationFlags(int32_t slot, uint32_t mask, uint32_t value);
void ShowAnimation(int32_t slot);
void MoveAnimation(int32_t slot, int32_t x, int32_t y);
void SetAnimationFrame(int32_t slot, int32_t frame);
int32_t GetAnimationFrame(int32_t slot);
void PlayAnimationToEnd(int32_t slot);
void ServeAnimations();
// Any slot in use that closed the sound system's wave output for its movie.
int32_t AnyAnimationOwnsWave();
// Moves a slot's movie sound into its sample stream (no slot has one yet).
void PumpAnimationSound();

const AnimationSlot* GetAnimationSlot(int32_t slot);  // null outside 0..31
AnimationSlot* MutableAnimationSlot(int32_t slot);
uint32_t& AnimationCdFlag();

void ResetAnimationState();

}  // namespace krv
