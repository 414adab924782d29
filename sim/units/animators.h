// The world script's object animators (spin, colour cycle, orbit, keyframe tracks, loop sounds,
// paths) and the animation state blocks that the keyframe tracks of one object share. A unit's
// walk animation is a set of keyframe tracks on its legs sharing the unit's own block: the unit
// requests the state of its gait and reads back the state shown and the step marks.
#pragma once

#include <cstdint>

#include "sim/util/kernel/timedcb.h"

namespace krv {

struct Gamepiece;
struct Segment;
struct AnimTrack;

// Shared by the tracks of one object; the master track drives it.
enum : uint32_t {
    ASF_RUNNING = 0x01,
    ASF_KEY_2 = 0x02,  // set while a key with flag 0x10 plays (a unit: the walk animation runs)
    ASF_KEY_8 = 0x08,  // set when a key with flag 0x800 starts (a unit: a step is due)
    ASF_RESET = 0x10,
};
struct AnimStateBlock {
    uint32_t flags = 0;
    int32_t current = -1;    // -1 none
    int32_t requested = -1;  // -1 none
    int32_t speed_mode = 0;  // 1: the period x 1.5, 3: x 0.75, else the period
    int32_t period = 0;      // in force, ticks
    int32_t tracks = 0;      // track animators created on it
    // How fast the tracks play against the clock: 1 for scenery. A walking unit sets it from
    // its ground speed and the stride of the key playing, so that a planted foot stays put.
    float pace = 1.0f;
    int32_t key = -1;                  // the master track's key playing, -1 none
    const AnimTrack* stride = nullptr;  // per key: the ground a planted foot covers (cm)
};
// A track of this value kind moves no segment: it tells a walking unit, per key, how far its
// planted foot falls back against the body over the key (16.16 centimetres).
constexpr int32_t kAnimStrideKind = 6;

// Key flags of a track.
enum : uint32_t {
    AKF_TARGET = 0x1,       // branch target, value 0 its state
    AKF_LOOP = 0x2,         // loop start
    AKF_WAIT_IF = 0x4,      // wait while the requested state is one of the values (255 ends them)
    AKF_WAIT = 0x8,         // wait
    AKF_FLAG_2 = 0x10,      // sets shared flag 2
    AKF_IF_EQUAL = 0x40,    // branch to value 1 when it is the requested state
    AKF_IF_CHANGED = 0x80,  // branch to value 1 when another state is requested
    AKF_IF_NONE = 0x100,    // branch to value 2 when no state is requested
    AKF_LABEL = 0x200,      // value 3: the state that play continues from
    AKF_END = 0x400,
    AKF_FLAG_8 = 0x800,  // sets shared flag 8
};
// The key records of an animation file follow its tracks: per key {u32 flags, 4 value bytes},
// shared by every track of the file.
constexpr int32_t kAnimKeyBytes = 8;

// Animator error codes (kept in AnimErrorCode).
enum : int32_t {
    AE_NO_BLOCK_AT_CREATION = 1,
    AE_DISABLED_AT_CREATION = 2,
    AE_NO_SEGMENT = 3,
    AE_DISABLED = 4,
    AE_NO_BLOCK = 5,
    AE_NO_KEY_PERIOD = 6,
    AE_NO_PERIOD = 7,
};

int32_t SpinAnimator(int32_t message, intptr_t text, int32_t now, int32_t period);
int32_t ColourCycleAnimator(int32_t message, intptr_t text, int32_t now, int32_t period);
int32_t OrbitAnimator(int32_t message, intptr_t text, int32_t now, int32_t period);
int32_t AnimTrackAnimator(int32_t message, intptr_t text, int32_t now, int32_t period);
int32_t LoopSoundAnimator(int32_t message, intptr_t text, int32_t now, int32_t period);
int32_t PathAnimator(int32_t message, intptr_t text, int32_t now, int32_t period);

void ResetAnimators();
int32_t AnimErrorCode();
int32_t AnimStateSize();                          // the state of one track animator, for the pool plan
void SetCurrentAnimState(AnimStateBlock* block);  // the block the next track animators share
AnimStateBlock* CurrentAnimState();
// The walk animation's block of a unit (by gamepiece index), null outside the table.
AnimStateBlock* UnitAnimState(int32_t gamepiece);

// The walk animation's states: what a unit requests for its gait and shows back.
enum : int32_t { WALK_STATE_REST = 0, WALK_STATE_WALK = 1, WALK_STATE_RUN = 2, WALK_STATE_REVERSE = 3 };

}  // namespace krv
