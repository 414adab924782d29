// The object animators of the world script. Each is a timed callback: message 0 creates its
// state from the task text ("<object id>;<parameters>"), 1 updates it, 2 comes before removal,
// -1 restarts; the answer 0 removes it.
#include "sim/units/animators.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/graphics/draw2d/interp.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/chunks.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {

// Ticks in one second: tick differences are divided by it to apply per-second rates, so 362 ticks
// are 2 seconds.
constexpr float kTicks = 181.0f;
constexpr int kParamsMax = 255;

// What the animators share: the block that newly created tracks attach to, the last error code,
// and one block for each gamepiece slot.
struct AnimatorsState {
    AnimStateBlock* current = nullptr;
    int32_t error = 0;
    AnimStateBlock units[kGamepieceSlots]{};
};
AnimatorsState g_anim;

// The object id before the ';' and a copy of the parameters after it; false without a ';'.
bool SplitText(intptr_t text, int32_t* id, char* params) {
    const char* t = reinterpret_cast<const char*>(text);
    if (!t) return false;
    const char* semi = std::strchr(t, ';');
    if (!semi) return false;
    // The buffer starts zeroed and takes at most 11 characters, so atoi finds a terminator however
    // long the text before the ';' is.
    char digits[12] = {};
    size_t n = size_t(semi - t) < sizeof digits - 1 ? size_t(semi - t) : sizeof digits - 1;
    std::memcpy(digits, t, n);
    *id = std::atoi(digits);
    // Longer parameters are cut to kParamsMax characters and still terminated; callers must pass a
    // buffer of kParamsMax + 1.
    std::snprintf(params, kParamsMax + 1, "%s", semi + 1);
    return true;
}

// The static object of an id, null when the id names none.
PolyObject** StaticObject(int32_t id) {
    const int32_t inst = FindStaticInstance(MangleObjectId(id));
    return inst >= 0 ? GetStaticObject(inst) : nullptr;
}
// The static object a task text names, with its parameters; null without one.
PolyObject** TextObject(intptr_t text, char* params) {
    int32_t id = 0;
    return SplitText(text, &id, params) ? StaticObject(id) : nullptr;
}
// States keep the address of the object pointer, and updates read through it again, so a slot that
// has become null yields no segment.
Segment* SegmentOf(PolyObject** object) {
    return (object && *object) ? GetObjectSegment(*object) : nullptr;
}

// The state block of a callback: created at message 0, found afterwards.
template <typename T>
T* NewState() {
    TimedCallback* node = CurrentTimedCallback();
    if (!node) return nullptr;
    auto* s = static_cast<T*>(heap_alloc(sizeof(T)));
    if (!s) return nullptr;
    *s = T{};
    *TimedCallbackData(node) = s;
    return s;
}
template <typename T>
T* State() {
    // The cast is unchecked: T must be the type that the same callback passed to NewState. The
    // result is null when no state was stored.
    TimedCallback* node = CurrentTimedCallback();
    return node ? static_cast<T*>(*TimedCallbackData(node)) : nullptr;
}

// ---- spin -------------------------------------------------------------------------------------

struct Spin {
    PolyObject** object;
    float u, v, w;
    // Ticks in which the object turns by the full u, v and w; SpinAnimator keeps it away from zero
    // because it divides by it.
    float duration;
    int32_t last;
};

// ---- colour cycle -----------------------------------------------------------------------------

constexpr int kColourValues = 16;
struct ColourCycle {
    PolyObject** object;
    int32_t faces;  // -1 until known
    // The number of values in use, at most kColourValues.
    int32_t count;
    uint32_t values[kColourValues];
};

// ---- orbit ------------------------------------------------------------------------------------

struct Orbit {
    PolyObject** object;
    float angle;
    float rate;   // degrees per second
    float speed;  // cm per second
    int32_t enabled;
    int32_t last;
};

// ---- loop sound -------------------------------------------------------------------------------

struct LoopSoundState {
    LoopSound loop;
    PolyObject** object;
    int32_t enabled;
};

// ---- path -------------------------------------------------------------------------------------

enum : int32_t { PATH_LOOP = 0, PATH_REPEAT = 1, PATH_ONCE = 2 };
struct PathState {
    PolyObject** object;
    const WorldPath* path;
    // The tick at which the current run began; a looping path moves it forward by whole rounds.
    int32_t start;
    // The sum of the durations of all points, in ticks, including the last point's.
    int32_t total;
    int32_t rotate;
    int32_t mode;
    FloatInterp position[3];
    AngleInterp angles[3];
};

float PathDuration(const WorldPath* p, int32_t key) {
    return float(p->points[key].word);
}
// Restarts the run at the first point: the position followers are put on it and the angle
// followers on zero, so nothing glides over from where the object was. Without a path the total
// stays 0.
void StartPath(PathState* s, int32_t now) {
    s->start = now;
    s->total = 0;
    const WorldPath* p = s->path;
    if (!p) return;
    for (int32_t k = 0; k < p->count; ++k) s->total += p->points[k].word;
    for (int i = 0; i < 3; ++i) {
        StartFloatInterp(&s->position[i], p->points[0].values[i], p->points[0].values[i], 0.3);
        StartAngleInterp(&s->angles[i], 0, 0, 0.3, 360);
    }
}
// Steps an angle follower toward a target after moving its value by whole turns to lie within
// one turn of it.
float FollowAngle(AngleInterp* a, float target) {
    // Only whole turns are removed: a value of 725 with target 10 becomes 365, so the follower
    // does not unwind the extra turn.
    a->current = target + Fmod(a->current - target, 360.0f);
    a->target = target;
    return StepAngleInterp(a);
}

// ---- keyframe tracks --------------------------------------------------------------------------

struct TrackAnimator {
    const AnimTrack* track;
    // The index in AnimTrackTable, which is the current file's first index plus the track number
    // from the task text.
    int32_t first_track;
    Segment* segment;
    AnimStateBlock* block;
    int32_t key_period;  // P
    // Ticks until the current key runs out. It may fall below zero, and the excess is then charged
    // to the next key.
    float time_left;
    // The part of the current key's movement or rotation that has not been applied yet.
    float amount_left;
    int32_t last;
    int32_t enabled;
    int32_t key;  // -1 before the first key
    // The master track moves the shared block along: it starts and stops the run and publishes the
    // key, the period and the key flags.
    int32_t master;
};

// The flags decide how the four bytes are read: v[0] is the state of a branch target, v[1] and
// v[2] are states to branch to, v[3] is the state of a label. For AKF_WAIT_IF all four form a
// list.
struct Key {
    uint32_t flags;
    uint8_t v[4];
};
// The keys a track can play: its values, as far as the file's key records reach.
KRV_FRAME_CODE int32_t KeyCount(const AnimTrack* t) {
    if (!t || !t->trailing || t->trailing_bytes < 0) return 0;
    const int32_t records = t->trailing_bytes / kAnimKeyBytes;
    // The smaller number wins: a track with 12 values but records for 10 keys plays 10, so KeyAt
    // is not asked to read past the records.
    return t->count < records ? t->count : records;
}
// The caller must keep k from 0 to below KeyCount, as there is no check here. The flags are put
// together byte by byte, lowest first, so the record needs no alignment.
KRV_FRAME_CODE Key KeyAt(const AnimTrack* t, int32_t k) {
    const uint8_t* p = t->trailing + size_t(k) * kAnimKeyBytes;
    Key key{};
    key.flags = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    std::memcpy(key.v, p + 4, 4);
    return key;
}
// Mode 1 lengthens a key and mode 3 shortens it: a period of 20 becomes 30 or 15. Other modes
// leave it alone.
KRV_FRAME_CODE int32_t PeriodBySpeed(const AnimStateBlock* b, int32_t p) {
    if (b->speed_mode == 1) return int32_t(float(p) * 1.5f);
    if (b->speed_mode == 3) return int32_t(float(p) * 0.75f);
    return p;
}
// The track's kind picks the motion: 0 to 2 move along x, y or z, 3 to 5 rotate about one of three
// angles. Other kinds leave the segment alone and hold nothing.
KRV_FRAME_CODE void ApplyAmount(const TrackAnimator* a, float amount) {
    switch (a->track->kind) {
        case 0:
            MoveSegment(a->segment, amount, 0, 0);
            break;
        case 1:
            MoveSegment(a->segment, 0, amount, 0);
            break;
        case 2:
            MoveSegment(a->segment, 0, 0, amount);
            break;
        case 3:
            RotateSegment(a->segment, amount, 0, 0, 0);
            break;
        case 4:
            RotateSegment(a->segment, 0, amount, 0, 0);
            break;
        case 5:
            RotateSegment(a->segment, 0, 0, amount, 0);
            break;
        default:
            return;
    }
    // A leg's tracks turn the thigh, then the shin below it, then the foot: each update would
    // place the subtree again. The runs read no placement, so the walk's next call that is not
    // a track run's finds them placed (AnimTrackAnimator).
    HoldSegmentUpdate(a->segment);
}

// The branch a run-out key asks for: its state, or -1 for none.
KRV_FRAME_CODE int32_t BranchState(const Key& key, const AnimStateBlock* b) {
    // The tests run in order and a later match replaces an earlier one. A request of -1 means
    // none, so AKF_IF_NONE takes its state from v[2], while the other two take v[1].
    // AKF_IF_CHANGED answers with v[1] even if the request names another state.
    int32_t state = -1;
    const int32_t req = b->requested;
    if ((key.flags & AKF_IF_EQUAL) && req == int32_t(key.v[1])) state = key.v[1];
    if ((key.flags & AKF_IF_CHANGED) && req != -1 && req != b->current) state = key.v[1];
    if ((key.flags & AKF_IF_NONE) && req == -1) state = key.v[2];
    return state;
}
// The key after the label that continues a branch to state from the current state, -1 none.
KRV_FRAME_CODE int32_t BranchKey(const AnimTrack* t, int32_t from, int32_t state, int32_t current) {
    const int32_t n = KeyCount(t);
    // The search for the target key runs forward to a higher state and backward to a lower or
    // equal one, beginning at the key that ran out.
    const int step = current < state ? 1 : -1;
    int32_t target = -1;
    for (int32_t k = from; k >= 0 && k < n; k += step) {
        const Key key = KeyAt(t, k);
        if ((key.flags & AKF_TARGET) && key.v[0] == state) {
            target = k;
            break;
        }
    }
    if (target < 0) return -1;
    // From the target on, the label for the state being left tells where to enter. Going from
    // state 1 to 2 with the target at key 8 and a label for 1 at key 10, play continues at key 11.
    // The target key may itself be the label; a label on the last key gives -1.
    for (int32_t k = target; k < n; ++k) {
        const Key key = KeyAt(t, k);
        if ((key.flags & AKF_LABEL) && int32_t(key.v[3]) == current) return k + 1 < n ? k + 1 : -1;
    }
    return -1;
}
KRV_FRAME_CODE bool WaitsFor(const Key& key, int32_t requested) {
    if (key.flags & AKF_WAIT) return true;
    if (!(key.flags & AKF_WAIT_IF)) return false;
    // The bytes are a list of requests to wait for, ended early by 255: {1, 3, 255, 0} waits on 1
    // and 3 but not on 0.
    for (uint8_t v : key.v) {
        if (v == 255) break;
        if (int32_t(v) == requested) return true;
    }
    return false;
}

// The 0 it returns becomes the callback's answer and so removes the track; the code stays readable
// through AnimErrorCode.
KRV_FRAME_CODE int32_t EndTrack(int32_t code) {
    g_anim.error = code;
    return 0;
}

// Advances one track by the time since its last update: it applies the due share of the current
// key and, once that key has run out, picks the next by branch, wait loop, end or plain
// succession, in that order of precedence. Tracks of a unit share one block. They all read its
// pace, period and request, but the running flag, the period and the key flags are written by the
// master alone.
KRV_FRAME_CODE int32_t UpdateTrack(TrackAnimator* a, int32_t now) {
    if (!a || !a->segment || !a->track) return 0;
    AnimStateBlock* b = a->block;
    if (!b) return EndTrack(AE_NO_BLOCK);
    if (!a->enabled) return EndTrack(AE_DISABLED);
    // 1.
    const float elapsed = float(now - a->last) * b->pace;
    // This is set even when the track then idles, so time spent idle is not played out in one jump
    // when the run starts.
    a->last = now;
    // The reset flag stays up until the master's own update clears it; other tracks just forget
    // their key and remaining motion.
    if (b->flags & ASF_RESET) {
        a->key = -1;
        a->time_left = a->amount_left = 0;
        if (a->master) {
            b->period = a->key_period;
            b->flags &= ~(ASF_RUNNING | ASF_RESET);
            b->current = -1;
            b->key = -1;
        }
        return 1;
    }
    // 2.
    if (!(b->flags & ASF_RUNNING)) {
        // Any request or current state starts the run. Tracks other than the master wait here
        // until the flag is set.
        if (a->master && (b->requested != -1 || b->current != -1)) {
            b->flags |= ASF_RUNNING;
            b->period = PeriodBySpeed(b, a->key_period);
        }
        return 1;
    }
    // 3.
    if (a->key_period == 0) return EndTrack(AE_NO_KEY_PERIOD);
    if (b->period == 0) return EndTrack(AE_NO_PERIOD);
    if (a->amount_left != 0) {
        // The remainder is spread evenly over the time left: with 6 to go in 30 ticks, an update
        // of 10 ticks applies 2. With no time left, all of it is applied now.
        float share = a->time_left > 0 ? elapsed * a->amount_left / a->time_left : a->amount_left;
        // An update longer than the time left would overshoot the key, so the share is capped at
        // the remainder.
        if (std::fabs(share) > std::fabs(a->amount_left)) share = a->amount_left;
        ApplyAmount(a, share);
        a->amount_left -= share;
    }
    a->time_left -= elapsed;
    // 4.
    if (a->key == -1) {
        // With no time on it, key 0 runs out within this same update. Its flags are judged at
        // once, and its own value is not played unless a wait loop leads back to it.
        a->key = 0;
        a->time_left = 0;
        b->current = 0;
    }
    // 5.
    if (a->time_left > 0) return 1;
    const int32_t n = KeyCount(a->track);
    const int32_t k = a->key;
    // A key past the records acts as an end key, which also covers a track with no keys.
    const Key ran_out = k < n ? KeyAt(a->track, k) : Key{AKF_END, {}};
    int32_t next = k + 1;
    const float overshoot = -a->time_left;  // of this update's time, what fell past the key's end
    // Adding the period keeps the overrun: with a period of 30 and -4 left, the new key gets 26
    // ticks.
    a->time_left += float(b->period);
    // The debt is limited to one period. After a stall that leaves -100, the sum of -70 is raised
    // to -30, so the track does not race through many keys to catch up.
    if (a->time_left < -float(b->period)) a->time_left = -float(b->period);
    const int32_t branch = BranchState(ran_out, b);
    int32_t branched = -1;
    if (branch >= 0) {
        // The block's state changes only if a way into the new one is found; otherwise the key is
        // handled as if no branch had been asked for.
        const int32_t to = BranchKey(a->track, k, branch, b->current);
        if (to >= 0) {
            next = to;
            branched = branch;
        }
    }
    bool goes_on = true;
    if (branched < 0) {
        if (WaitsFor(ran_out, b->requested)) {
            next = -1;
            // A waiting key goes back to the nearest loop key at or before it, which may be the
            // key itself. Without one the track ends.
            for (int32_t j = k; j >= 0; --j)
                if (KeyAt(a->track, j).flags & AKF_LOOP) {
                    next = j;
                    break;
                }
            goes_on = next >= 0;
        } else if (ran_out.flags & AKF_END) {
            goes_on = false;
        }
    }
    if (next >= n) goes_on = false;
    if (goes_on) {
        a->key = next;
        // The value is added, not assigned, so a remainder left by rounding in the last key is
        // still played.
        a->amount_left += a->track->values[next];
        // The time that ran past the old key's end is the new key's: its share goes on now,
        // so that a key's motion does not wait for the next update (a walk's planted foot
        // would drag by a frame's step at every key).
        if (overshoot > 0 && a->time_left > 0 && a->amount_left != 0) {
            // The share has the same rate as the rest of the key: an overshoot of 4, with 26 ticks
            // left and an amount of 15, applies 2 now and leaves 13 for the 26 ticks.
            const float share = overshoot * a->amount_left / (overshoot + a->time_left);
            ApplyAmount(a, share);
            a->amount_left -= share;
        }
    } else {
        // Key -1 makes the next running update begin again at key 0.
        a->key = -1;
        a->time_left = 0;
    }
    // 6.
    if (a->master) {
        b->key = a->key;
        if (branched >= 0) b->current = branched;
        b->flags &= ~(ASF_KEY_2 | ASF_KEY_8);
        if (goes_on) {
            // The speed mode is read again for each new key. The time of the key just begun was
            // set from the old period, so a change of speed shows from the key after it.
            b->period = PeriodBySpeed(b, a->key_period);
            const uint32_t flags = KeyAt(a->track, next).flags;
            if (flags & AKF_FLAG_2) b->flags |= ASF_KEY_2;
            if (flags & AKF_FLAG_8) b->flags |= ASF_KEY_8;
        } else if (b->requested == -1) {
            // The run stops only when nothing is requested. With a request pending the flag stays
            // up, and the next update starts the track over.
            b->flags &= ~ASF_RUNNING;
            b->current = -1;
        }
    }
    return 1;
}

}  // namespace

// The blocks are overwritten in place, so pointers from UnitAnimState keep their address but find
// fresh contents. The current block becomes null and must be set before tracks are created again.
void ResetAnimators() {
    g_anim = AnimatorsState{};
}
int32_t AnimErrorCode() {
    return g_anim.error;
}
int32_t AnimStateSize() {
    return int32_t(sizeof(TrackAnimator));
}
// Call this before creating the tracks of a unit: AnimTrackAnimator stores this block in each new
// track and refuses to create one without it.
void SetCurrentAnimState(AnimStateBlock* block) {
    g_anim.current = block;
}
AnimStateBlock* CurrentAnimState() {
    return g_anim.current;
}
KRV_FRAME_CODE AnimStateBlock* UnitAnimState(int32_t gamepiece) {
    return (gamepiece >= 0 && gamepiece < kGamepieceSlots) ? &g_anim.units[gamepiece] : nullptr;
}

KRV_FRAME_CODE int32_t SpinAnimator(int32_t message, intptr_t text, int32_t now, int32_t) {
    if (message == TCB_CREATED) {
        char params[kParamsMax + 1];
        PolyObject** object = TextObject(text, params);
        if (!object) return 0;
        float u = 0, v = 0, w = 0, s = 0;
        std::sscanf(params, "%f,%f,%f,%f", &u, &v, &w, &s);
        Spin* st = NewState<Spin>();
        if (!st) return 0;
        // The fourth parameter is in seconds. A value near zero is replaced by one second to avoid
        // a division by zero, and a negative one turns the object the other way.
        const float d = s * kTicks;
        *st = Spin{object, u, v, w, std::fabs(d) < 1e-7f ? kTicks : d, now};
        return 1;
    }
    if (message != TCB_DUE) return 1;
    Spin* st = State<Spin>();
    Segment* seg = st ? SegmentOf(st->object) : nullptr;
    if (!seg) return 1;
    // The fraction of the full turn since the last update: with "0,90,0,2" the duration is 362
    // ticks, so after 181 ticks f is 0.5 and the object turns by 45 degrees.
    const float f = float(now - st->last) / st->duration;
    RotateSegment(seg, st->u * f, st->v * f, st->w * f, 0);
    UpdateSegment(seg);
    st->last = now;
    return 1;
}

int32_t ColourCycleAnimator(int32_t message, intptr_t text, int32_t now, int32_t period) {
    if (message == TCB_CREATED) {
        char params[kParamsMax + 1];
        PolyObject** object = TextObject(text, params);
        if (!object) return 0;
        ColourCycle* st = NewState<ColourCycle>();
        if (!st) return 0;
        st->object = object;
        st->faces = -1;
        char* p = params;
        // Reading stops at 16 values, at text that is not a number, or when no comma follows. Base
        // 0 also accepts hexadecimal with a 0x prefix.
        while (st->count < kColourValues && *p) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(p, &end, 0);
            if (end == p) break;
            st->values[st->count++] = uint32_t(v << 4);
            p = end;
            if (*p != ',') break;
            ++p;
        }
        return 1;
    }
    if (message != TCB_DUE) return 1;
    ColourCycle* st = State<ColourCycle>();
    // Without values the colours stay as they are.
    if (!st || !st->object || !*st->object || st->count == 0) return 1;
    PolyObject* o = *st->object;
    // The face count is looked up on the first update that has an object and then kept.
    if (st->faces < 0) {
        int32_t vertices = 0;
        GetPolyDetailCounts(o, &vertices, &st->faces);
    }
    const int32_t p = period == 0 ? 1 : period;
    // The clock picks the offset into the values, and each face takes the one after its
    // neighbour's. With period 10, 3 values and now at 47, k is 1, and faces 0, 1 and 2 take
    // values 1, 2 and 0.
    const int32_t k = (now / p) % st->count;
    for (int32_t i = 0; i < st->faces; ++i) SetFaceColour(o, i, uint16_t(st->values[(k + i) % st->count]));
    return 1;
}

int32_t OrbitAnimator(int32_t message, intptr_t text, int32_t now, int32_t) {
    if (message == TCB_CREATED) {
        char params[kParamsMax + 1];
        PolyObject** object = TextObject(text, params);
        if (!object) return 0;
        // r is the radius and p the seconds for one round. The speed is the circumference over p:
        // radius 100 and period 10 give about 62.8 per second and 36 degrees per second.
        float r = 0, p = 0;
        int enabled = 0, unused = 0;
        std::sscanf(params, "%f,%f,%d,%d", &r, &p, &enabled, &unused);
        Orbit* st = NewState<Orbit>();
        if (!st) return 0;
        // A period of no length has no circle to travel: the object stays.
        const bool still = std::fabs(p) < 1e-7f;
        *st = Orbit{object, 0, still ? 0 : 360.0f / p, still ? 0 : r * 2.0f * float(M_PI) / p, enabled, now};
        return 1;
    }
    if (message != TCB_DUE) return 1;
    Orbit* st = State<Orbit>();
    Segment* seg = st ? SegmentOf(st->object) : nullptr;
    if (!seg || !st->enabled) return 1;
    const float dt = float(now - st->last) / kTicks;
    const float m = st->speed * dt;
    const float a = st->angle * float(M_PI / 180.0);
    // The object moves along the tangent at the angle before this step and is turned afterwards.
    // The circle is thus made of short straight pieces, and no centre is stored.
    MoveSegment(seg, std::cos(a) * m, 0, -std::sin(a) * m);
    RotateSegment(seg, 0, st->rate * dt, 0, 0);
    UpdateSegment(seg);
    st->angle = Fmod(st->angle + st->rate * dt, 360.0f);
    st->last = now;
    return 1;
}

// At creation it binds a track from the current animation file to a segment and to the current
// block; the later work is UpdateTrack's. A missing segment or track and a disabled control still
// create the state, but record an error, and the first due update then removes the callback.
KRV_FRAME_CODE int32_t AnimTrackAnimator(int32_t message, intptr_t text, int32_t now, int32_t) {
    TimedCallback* node = CurrentTimedCallback();
    if (!node) return 0;
    if (message == TCB_CREATED) {
        int32_t id = 0;
        char params[kParamsMax + 1];
        if (!SplitText(text, &id, params)) return 0;
        AnimStateBlock* block = g_anim.current;
        if (!block) {
            g_anim.error = AE_NO_BLOCK_AT_CREATION;
            return 0;
        }
        long key_period = 0;
        int control = 0, track = 0;
        std::sscanf(params, "%ld,%d,%d", &key_period, &control, &track);
        // This state comes from static_malloc and not from the heap as in NewState, so removal has
        // to treat it differently.
        auto* st = static_cast<TrackAnimator*>(static_malloc(AnimStateSize(), MakeTag("ADAT")));
        if (!st) return 0;
        *st = TrackAnimator{};
        const int32_t index = CurrentAnimFileIndex() + track;
        st->first_track = index;
        st->track = (track >= 0 && index >= 0 && index < kAnimTableSize) ? AnimTrackTable[index] : nullptr;
        const int32_t key = MangleObjectId(id);
        // A placed object of that key moves its own segment; else the part model of that key.
        if (PolyObject* o = FindGeometryObject(key)) st->segment = GetObjectSegment(o);
        if (!st->segment) st->segment = GetPartSegment(PartMapFind(key));
        st->block = block;
        st->key_period = int32_t(key_period);
        st->last = now;
        st->key = -1;
        // One number carries two settings: 0 or less is disabled, 1 to 127 an ordinary track, 128
        // and above the master.
        st->enabled = control > 0;
        st->master = control > 127;
        if (!st->enabled) g_anim.error = AE_DISABLED_AT_CREATION;
        if (!st->segment || !st->track) g_anim.error = AE_NO_SEGMENT;
        ++block->tracks;
        // The block remembers its stride track, if one is created; a later one replaces an earlier
        // one.
        if (st->track && st->track->kind == kAnimStrideKind) block->stride = st->track;
        *TimedCallbackData(node) = st;
        return 1;
    }
    auto* st = static_cast<TrackAnimator*>(*TimedCallbackData(node));
    if (message == TCB_REMOVED) {
        // The state is the pool's: the list must not hand it to the heap.
        *TimedCallbackData(node) = nullptr;
        return 1;
    }
    // A restart affects just this track's own progress. The shared block keeps its state, and last
    // is moved so that earlier time is not played.
    if (message == TCB_NOTIFY) {
        if (st) {
            st->key = -1;
            st->time_left = st->amount_left = 0;
            st->last = now;
        }
        return 1;
    }
    if (message != TCB_DUE) return 1;
    const int32_t goes_on = UpdateTrack(st, now);
    // ApplyAmount only holds its segments, so the last track callback in a row must place them.
    // This happens even if the track has just ended, or the held segments of the tracks before it
    // would stay unplaced.
    if (NextTimedCall(node) != AnimTrackAnimator) UpdateHeldSegments();
    return goes_on;
}

int32_t LoopSoundAnimator(int32_t message, intptr_t text, int32_t, int32_t) {
    if (message == TCB_CREATED) {
        char params[kParamsMax + 1];
        PolyObject** object = TextObject(text, params);
        if (!object) return 0;
        int range = 0, enabled = 0;
        char name[32] = {};
        std::sscanf(params, "%d,%31[^,],%d", &range, name, &enabled);
        LoopSoundState* st = NewState<LoopSoundState>();
        if (!st) return 0;
        // The range in the task text is scaled by 100, so 50 becomes a maximum distance of 5000.
        st->loop.max_distance = range * 100;
        st->loop.voice = -1;
        st->loop.sound = int16_t(ResourceNumberByName(10, name));
        st->object = object;
        st->enabled = enabled;
        return 1;
    }
    LoopSoundState* st = State<LoopSoundState>();
    if (!st) return message == TCB_DUE ? 0 : 1;
    // The loop is stopped here, while the state that identifies it still exists.
    if (message == TCB_REMOVED) {
        StopLoopSound(&st->loop);
        return 1;
    }
    if (message != TCB_DUE) return 1;
    Segment* seg = SegmentOf(st->object);
    if (seg && st->enabled) {
        // The segment is looked up anew on each update, so the sound's source follows the object's
        // present one.
        st->loop.source = seg;
        StartLoopSound(&st->loop);
        return 1;
    }
    // Unlike the spin and orbit, which wait for a missing segment, a sound without a segment or
    // not enabled is stopped and its callback removed.
    StopLoopSound(&st->loop);
    return 0;
}

int32_t PathAnimator(int32_t message, intptr_t text, int32_t now, int32_t) {
    if (message == TCB_CREATED) {
        char params[kParamsMax + 1];
        PolyObject** object = TextObject(text, params);
        if (!object) return 0;
        char mode[16] = {}, rotate[16] = {}, name[kPathNameSize + 1] = {};
        std::sscanf(params, "%15[^,],%15[^,],%64[^,]", mode, rotate, name);
        PathState* st = NewState<PathState>();
        if (!st) return 0;
        st->object = object;
        // Case does not matter, and any other word, even an empty one, means a single run.
        st->mode = strcasecmp(mode, "loop") == 0     ? PATH_LOOP
                   : strcasecmp(mode, "repeat") == 0 ? PATH_REPEAT
                                                     : PATH_ONCE;
        st->rotate = strcasecmp(rotate, "rotate") == 0;
        // The first path of that name is taken. If none matches, the path stays null and the first
        // due update removes the callback.
        for (int32_t i = 0; i < NumWorldPaths && i < kMaxWorldPaths; ++i)
            if (strcasecmp(WorldPaths[i].name, name) == 0) {
                st->path = &WorldPaths[i];
                break;
            }
        StartPath(st, now);
        return 1;
    }
    PathState* st = State<PathState>();
    if (message == TCB_NOTIFY) {
        if (st) StartPath(st, now);
        return 1;
    }
    if (message != TCB_DUE) return 1;
    const WorldPath* p = st ? st->path : nullptr;
    Segment* seg = st ? SegmentOf(st->object) : nullptr;
    // A path of no length (every key of no duration) has nowhere to go either.
    if (!p || p->count < 2 || p->count > kMaxPathPoints || !seg || st->total <= 0) return 0;
    // 1. and 2.
    int32_t t = now - st->start;
    // Finds the key whose span holds the time, and the time at which that span begins. With
    // durations 100, 200 and 100, time 150 gives key 1 beginning at 100, while time 100 still
    // belongs to key 0. Past the total it returns the count.
    auto key_at = [&](int32_t time, int32_t* before) {
        int32_t sum = 0;
        for (int32_t k = 0; k < p->count; ++k) {
            if (sum + p->points[k].word >= time) {
                *before = sum;
                return k;
            }
            sum += p->points[k].word;
        }
        *before = sum;
        return p->count;
    };
    int32_t before = 0;
    int32_t r = key_at(t, &before);
    // The last key's span leads back to the first point, and only a loop travels it. A single run
    // ends on entering it, and a repeat jumps to the start instead.
    if (r >= p->count - 1) {
        if (st->mode == PATH_ONCE) return 0;
        if (st->mode == PATH_REPEAT) {
            StartPath(st, now);
            t = 0;
            r = key_at(t, &before);
        } else if (t > st->total) {
            // Whole rounds are taken off the time and added to the start: with a total of 400,
            // time 950 becomes 150 and the start moves by 800. A long gap between updates
            // therefore keeps the loop in phase.
            const int32_t turns = t / st->total;
            t -= turns * st->total;
            st->start += turns * st->total;
            r = key_at(t, &before);
        }
    }
    if (r >= p->count) r = p->count - 1;
    // 3.
    const WorldPathPoint& a = p->points[r];
    const WorldPathPoint& b = p->points[r + 1 < p->count ? r + 1 : 0];
    const float d = PathDuration(p, r);
    // A key without duration counts as already complete, which avoids the division by zero.
    const float f = d > 0 ? float(t - before) / d : 1.0f;
    float at[3];
    for (int i = 0; i < 3; ++i) {
        // The interpolated point is just the target: the object is placed at the follower's
        // stepped value, which rounds off the corners between spans.
        st->position[i].target = a.values[i] + (b.values[i] - a.values[i]) * f;
        at[i] = StepFloatInterp(&st->position[i]);
    }
    SetSegmentPosition(seg, at[0], at[1], at[2]);
    // 4.
    float pitch = a.values[3], heading = a.values[4];
    const float roll = a.values[5];
    if (st->rotate) {
        // With rotate, the heading of travel is added to the point's own heading, which then acts
        // as an offset from the direction of movement.
        heading += Atan2Deg(b.values[0] - a.values[0], b.values[2] - a.values[2]);
        float rise = (b.values[1] - a.values[1]) / 65536.0f;
        rise = rise > 1 ? 1 : (rise < -1 ? -1 : rise);
        pitch -= float(std::asin(rise) * 180.0 / M_PI);
    }
    // The angles pass through followers too, so a sharp bend in the path turns the object
    // gradually.
    const float ap = FollowAngle(&st->angles[0], pitch), ah = FollowAngle(&st->angles[1], heading),
                ar = FollowAngle(&st->angles[2], roll);
    SetSegmentAngles(seg, ap, ah, ar, 0);
    UpdateSegment(seg);
    return 1;
}

// A handler is picked by its position in this table, so the order must stay in step with the
// numbering of the task kinds.
const TimedCallbackFn TaskHandlers[kTaskKinds] = {SpinAnimator,      ColourCycleAnimator, OrbitAnimator,
                                                  AnimTrackAnimator, LoopSoundAnimator,   PathAnimator};

}  // namespace krv
