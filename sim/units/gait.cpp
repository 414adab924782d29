// Gait states, step sounds, cockpit shake and death explosions.
#include "sim/units/gait.h"

#include <cmath>
#include <initializer_list>

#include "sim/audio/audio.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/projection.h"
#include "sim/units/animators.h"
#include "sim/units/effects.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/resources/reschunks.h"

namespace krv {

int32_t LastGaitSound[kGaitSoundSlots];

// By shown gait x 4 + gait + 5, shown gait and gait from -1 to 2.
const int32_t GaitSounds[16] = {
    -1,  339, 339, -1,   // shown -1
    352, -1,  -1,  352,  // shown walk
    294, 294, 348, 294,  // shown run
    293, 293, 293, 338,  // shown reverse
};

namespace {
constexpr int32_t kStepSound = 282;
constexpr float kHardLanding = -16.15384f;

KRV_FRAME_CODE bool CockpitView() {
    return GetViewMode() == kViewCockpit;
}
// The listener position minus the gamepiece's.
KRV_FRAME_CODE void ListenerOffset(const Gamepiece* gp, float* out) {
    const Eyepoint* e = ActiveEyepoint;
    out[0] = e ? e->x - gp->x : 0;
    out[1] = e ? e->y - gp->y : 0;
    out[2] = e ? e->z - gp->z : 0;
}
}  // namespace

void FirstGPAnim() {
    for (int32_t& s : LastGaitSound) s = -2;
}

void ResetGait(Gamepiece* gp) {
    if (!gp) return;
    if (gp->index != UserGpIdx) gp->step_sound = kStepSound;
    gp->gait_band = 0;
    gp->gait = -1;
}

KRV_FRAME_CODE void ResetGaitSpeed(Gamepiece* gp) {
    if (!gp) return;
    gp->gait_band = 0;
    gp->gait = -1;
}

void RegenerateGait(Gamepiece* gp) {
    if (!gp) return;
    gp->gait_band = 0;
    gp->gait = gp->shown_gait = -1;
    gp->motion_flags |= GMF_RESTART;
    if (gp->index >= 0 && gp->index < kGaitSoundSlots) LastGaitSound[gp->index] = -2;
}

// The pace of the walk tracks: the ground speed over the speed at which the stride of the key
// playing keeps the planted foot in place, so the stride follows the speed. Without a stride to
// go by (no stride track, no state asked for, a key that plants no foot) the tracks keep the
// clock's time; a walk barely under way still plays at a fraction of it, so that the legs come
// round to the next change of state.
namespace {
KRV_FRAME_CODE float WalkPace(Gamepiece* gp, const AnimStateBlock* b) {
    constexpr float kSlowest = 0.3f, kFastest = 8.0f;
    const AnimTrack* t = b->stride;
    if (!t || b->requested < WALK_STATE_WALK || b->key < 0 || b->key >= t->count || b->period <= 0) return 1.0f;
    const float travel = t->values[b->key];
    if (!(travel > 0)) return 1.0f;
    const VehicleState* vs = GetVehicle(gp);
    if (!vs) return 1.0f;
    // Along the heading: a sideways slide is no walking.
    const float speed = std::fabs(vs->velocity[0] * gp->heading_sin + vs->velocity[2] * gp->heading_cos);
    const float pace = speed * float(b->period) / travel;
    return pace < kSlowest ? kSlowest : (pace > kFastest ? kFastest : pace);
}
}  // namespace

// A unit with walk animation tracks asks them for the state of its gait (none while it is off
// the ground) at the pace of its speed band, and shows what they show: the gait, whether the
// walk runs (shared flag 2) and the steps they mark (shared flag 8, taken once).
KRV_FRAME_CODE void DriveWalkAnimation(Gamepiece* gp, AnimStateBlock* b) {
    if (gp->motion_flags & GMF_RESTART) {
        gp->motion_flags &= ~GMF_RESTART;
        b->flags |= ASF_RESET;
    }
    const bool on_ground = gp->grounded && !(gp->motion_flags & GMF_ABOVE);
    b->requested = (gp->gait >= 0 && on_ground) ? gp->gait + WALK_STATE_WALK : -1;
    b->speed_mode = gp->gait_band == 1 ? 1 : gp->gait_band == 3 ? 3 : 0;
    b->pace = WalkPace(gp, b);
    if (gp->class_number != 4) gp->shown_gait = b->current >= WALK_STATE_WALK ? b->current - WALK_STATE_WALK : -1;
    if (b->flags & ASF_KEY_2)
        gp->motion_flags |= GMF_WALKING | GMF_ANIMATING;
    else
        gp->motion_flags &= ~GMF_WALKING;
    if (b->flags & ASF_KEY_8) {
        b->flags &= ~ASF_KEY_8;
        gp->motion_flags |= GMF_STEP_DUE;
    }
}

// Without walk tracks (a unit of no animation data) the walk keeps this cycle's time: a stride
// takes 2, 1.5 or 1 s by the speed band, each half of it sets the step due, and a new gait is
// taken up at the end of a stride (from standing at once). Its phase is the gamepiece's first
// motion value.
KRV_FRAME_CODE void StepWalkCycle(Gamepiece* gp) {
    float& phase = gp->motion_values[0];
    if (gp->motion_flags & GMF_RESTART) {
        gp->motion_flags &= ~GMF_RESTART;
        phase = 0;
    }
    const bool walking = gp->gait >= 0 && gp->grounded && !(gp->motion_flags & GMF_ABOVE);
    if (!walking) {
        gp->motion_flags &= ~GMF_WALKING;
        phase = 0;
        if (gp->class_number != 4) gp->shown_gait = -1;
        return;
    }
    gp->motion_flags |= GMF_WALKING | GMF_ANIMATING;
    if (gp->shown_gait < 0) gp->shown_gait = gp->gait;
    static const float kStrideTicks[4] = {362, 362, 271.5f, 181};
    const int band = gp->gait_band < 0 ? 0 : (gp->gait_band > 3 ? 3 : gp->gait_band);
    const float before = phase;
    phase += float(FrameTicks) / kStrideTicks[band];
    if ((before < 0.5f && phase >= 0.5f) || phase >= 1.0f) gp->motion_flags |= GMF_STEP_DUE;
    if (phase >= 1.0f) {
        phase -= std::floor(phase);
        gp->shown_gait = gp->gait;
    }
}

KRV_FRAME_CODE void UpdateGait(Gamepiece* gp) {
    VehicleState* vs = GetVehicle(gp);
    if (!vs) return;
    const float s = vs->throttle.current;
    if (s > kStandingGait) {
        float a = s - kStandingThrottle;
        if (a < 0) a = 0;
        gp->gait = 0;
        if (a < 1.0f / 256.0f) {
            gp->gait_band = 1;
        } else if (a < 3.0f / 256.0f) {
            gp->gait_band = 2;
        } else {
            gp->gait_band = 3;
            gp->gait = 1;
        }
        if (gp->shown_gait == 2 && gp->gait_band > 2) gp->gait_band = 2;
        if (gp->controls && gp->controls->reverse) gp->gait = 2;
        if (gp->class_number == 4) gp->shown_gait = gp->gait;
    } else {
        ResetGaitSpeed(gp);
    }
    AnimStateBlock* walk = UnitAnimState(gp->index);
    if (walk && walk->tracks > 0)
        DriveWalkAnimation(gp, walk);
    else
        StepWalkCycle(gp);
    float offset[3];
    bool have_offset = false;
    if (gp->step_sound >= 0 && (gp->motion_flags & GMF_STEP_DUE)) {
        gp->motion_flags &= ~GMF_STEP_DUE;
        ListenerOffset(gp, offset);
        have_offset = true;
        PlayWorldSound(offset[0], offset[1], offset[2], gp->step_sound, CockpitView() ? 1 : 0);
    }
    if (gp->index == UserGpIdx) GaitSound(gp, GaitSounds, have_offset ? offset : nullptr);
}

KRV_FRAME_CODE void GaitSound(Gamepiece* gp, const int32_t* table, const float* offset) {
    if (!gp || gp->index < 0 || gp->index >= kGaitSoundSlots) return;
    const int32_t shown = gp->shown_gait, want = gp->gait;
    int32_t& last = LastGaitSound[gp->index];
    if ((shown == want || shown == last) && (shown != want || last != -2)) return;
    const int32_t index = shown * 4 + want + 5;
    const int32_t sound =
        (shown == 0 && last == 2) ? table[1] : (index >= 0 && index < 16 ? table[index] : -1);
    if (sound != -1) {
        float o[3];
        if (offset) {
            o[0] = offset[0], o[1] = offset[1], o[2] = offset[2];
        } else {
            ListenerOffset(gp, o);
        }
        PlayWorldSound(o[0], o[1], o[2], sound, CockpitView() ? 1 : 0);
    }
    last = shown == want ? -2 : shown;
}

void CameraShake(float x, float y, float z) {
    Gamepiece* player = GetGamepiece(UserGpIdx);
    if ((player && (player->flags & GPF_DESTROYED)) || IsCameraPathPlaying()) return;
    NormalizeVector(&x, &y, &z);
    const float k = (x != 0 || z != 0) ? (y - z) * 5.0f : y * 30.0f;
    x *= -10.0f, y *= -10.0f, z *= -10.0f;
    ClearCameraPath();
    AddCameraKey(x, y, z, k, 0, 0, 0.2f);
    AddCameraKey(-x / 2, -y / 2, -z / 2, -k / 2, 0, 0, 0.5f);
    AddCameraKey(0, 0, 0, 0, 0, 0, 0.2f);
    StartCameraPath();
}

void LandingShock(VehicleState* vs, float vy) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    if (gp->index == UserGpIdx) CameraShake(0, -vy, 0);
    float o[3];
    ListenerOffset(gp, o);
    o[1] += vs->height;  // at the feet
    PlayWorldSound(o[0], o[1], o[2], vy >= kHardLanding ? 251 : 250, CockpitView() ? 1 : 0);
}

void SpawnDeathExplosions(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    if (vs->timer == 0) {
        SpawnEffectAt(13, gp->x, gp->y, gp->z, gp->killer);
        return;
    }
    if (Random(100) <= 20) {
        const float g1 = float(RandomGaussian()), g2 = float(RandomGaussian());
        const int32_t kind = Random(100) >= 60 ? 267 : 3;
        SpawnEffectAt(kind, gp->x + g1 / 2, gp->y, gp->z + g2 / 2, gp->killer);
    }
}

void ThrowVehicleApart(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    for (Segment* s : {vs->owner->root_segment, vs->torso_segment, vs->hip_segment}) {
        if (!s) continue;
        const int32_t piece = LaunchDebris(s, 1);
        if (piece >= 0) RandomDebrisVelocity(piece);
    }
}

}  // namespace krv
