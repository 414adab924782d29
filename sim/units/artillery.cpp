// The artillery class: a stationary gun emplacement whose turret (the torso segment) yaws and
// whose gun (the hip segment) pitches, with a vehicle's weapons, heat, damage and conditions but
// no legs, no movement and no player commands.
#include <cmath>

#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/gait.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/random.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {
constexpr int32_t kPowerUpBase = 1086;
constexpr int32_t kPowerUpSpread = 362;
constexpr int32_t kDyingTicks = 1810;

// Shifts by half a turn before the remainder, so the result lies from -180 up to but not including
// 180. For 270: 450 leaves 90, giving -90. For -190: the remainder -10 becomes 350, giving 170.
float Wrap180(float a) {
    a = Fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}
}  // namespace

// An emplacement's record is an ordinary VehicleState, which is why the weapon, heat and AI
// routines can work on it.
int32_t CreateArtillery(int32_t index, Gamepiece* gp) {
    return CreateVehicle(index, gp);
}

void ResetArtillery(Gamepiece* gp) {
    VehicleState* vs = GetVehicle(gp);
    if (!vs) return;
    // 1.
    vs->torso_segment = NextThingObject();
    // Each call takes the next object, so the order is fixed: torso first, then hip.
    vs->hip_segment = NextThingObject();
    // 2.
    StartFloatInterp(&vs->twist, 0, 0, 0.8);
    StartFloatInterp(&vs->pitch, 0, 0, 0.8);
    // 3.
    vs->selected = vs->last_selected = 0;
    vs->heat = vs->heat_added = 0;
    vs->weapon_count = kWeaponSlots;
    vs->contacts = 0;
    // Assigned rather than or-ed in, so a shutdown, override or cleared bit left from earlier use
    // is dropped.
    vs->flags = VF_SHOW_PITCH;
    vs->condition = VC_OFF;
    vs->timer = 0;
    vs->cycle_lock = 0;
    vs->autopilot = 0;
    vs->velocity[1] = 0;
    // 4.
    if (vs->base_height == 0) vs->base_height = vs->mgeo_first_copy;
    // The base height is captured only while it is 0, so a later reset starts from the same
    // height.
    vs->height = vs->base_height;
    // A limit of zero or less becomes 360, which ThinkArtillery takes as a turret that turns
    // without stops.
    vs->twist_limit = vs->mgeo[MGEO_TWIST_LIMIT] > 0 ? vs->mgeo[MGEO_TWIST_LIMIT] : 360.0f;
    vs->radius = vs->mgeo[MGEO_RADIUS] > 0 ? vs->mgeo[MGEO_RADIUS] : kDefaultRadius;
    if (Segment* root = gp->root_segment) {
        MoveSegment(root, 0, vs->height, 0);
        UpdateSegment(root);
        // The gamepiece's place and heading are read back from the root segment, once it has been
        // raised and updated.
        GetSegmentWorldAngles(root, &gp->pitch, &gp->heading, &gp->roll);
        GetSegmentWorldPosition(root, &gp->x, &gp->y, &gp->z);
        ShowSegmentTree(root);
    }
    gp->torso_pitch = gp->torso_twist = gp->torso_roll = 0;
    gp->gait_band = 0;
    gp->gait = -1;
    if (gp->ground_spot < 0) gp->ground_spot = CreateGroundSpot(kSpotShadow, gp);
    if (PilotControls* c = gp->controls) c->autopilot = c->advance_nav = 0, c->throttle = 0;
    InitUnitAI(gp);
    vs->max_speed = 0;
}

// Advances the two followers towards the targets ThinkArtillery set. The root is updated last,
// after both joint angles are in.
void MoveArtillery(void* cd) {
    auto* vs = static_cast<VehicleState*>(cd);
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    vs->heat_added = 0;
    const float twist = StepFloatInterp(&vs->twist);
    const float pitch = StepFloatInterp(&vs->pitch);
    gp->torso_twist = twist;
    gp->torso_pitch = pitch;
    if (vs->hip_segment) SetSegmentAngles(vs->hip_segment, pitch, 0, 0, 0);
    if (vs->torso_segment) SetSegmentAngles(vs->torso_segment, 0, twist, 0, 0);
    if (gp->root_segment) UpdateSegment(gp->root_segment);
}

void ThinkArtillery(void* cd) {
    auto* vs = static_cast<VehicleState*>(cd);
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    PilotControls* c = gp->controls;
    // 1.
    UpdateUnitAI(gp);
    // 2.
    if (vs->condition == VC_NORMAL) {
        UpdateWeapons(vs);
        if (gp->driver == 2 || (gp->target_ref != kNoTarget && !ValidateTarget(gp))) gp->target_ref = 0;
        UpdateMissileLock(vs);
        vs->autopilot = 0;
        if (c) {
            c->autopilot = 0;
            if ((vs->flags & VF_SHUTDOWN_PENDING) && !(vs->flags & VF_OVERRIDE)) c->throttle = 0;
            if (vs->twist_limit >= 360.0f) {
                // The turret turns freely: the follower takes the shorter way to the new bearing.
                const float t = c->torso_pan;
                // The current angle is re-expressed within half a turn of the target. From 350 to
                // 10, d is 20 and current becomes -10, the same bearing, so the turret turns 20
                // degrees instead of 340 back.
                const float d = Wrap180(t - vs->twist.current);
                vs->twist.target = t;
                vs->twist.current = t - d;
            } else {
                // A limited turret stops at its limit: with 90, a pan of 120 aims at 90.
                vs->twist.target = Fmax(-vs->twist_limit, Fmin(vs->twist_limit, c->torso_pan));
            }
            vs->pitch.target = c->torso_tilt;
        }
    } else {
        // 3.
        vs->twist.target = vs->pitch.target = 0;
        if (c) c->throttle = c->torso_pan = c->torso_tilt = 0;
    }
    // 4.
    UpdateHeat(vs);
    // 5.
    switch (vs->condition) {
        // A reset or shut-down gun powers up by itself: the wait is set here, and VC_STARTING ends
        // it once the clock reaches the timer.
        case VC_OFF:
            vs->condition = VC_STARTING;
            vs->timer = GameTicks + Random(kPowerUpSpread) + kPowerUpBase;
            break;
        case VC_STARTING:
            if (GameTicks >= vs->timer) vs->condition = VC_NORMAL;
            break;
        case VC_SHUTDOWN:
            vs->condition = VC_OFF;
            break;
        case VC_DEAD:
            // A timer of 0 marks a death not yet handled, so whatever sets VC_DEAD must also leave
            // the timer at 0. The hook then runs once, and explosions repeat each think until the
            // timer expires.
            if (vs->timer == 0) {
                SpawnDeathExplosions(vs);
                vs->timer = GameTicks + kDyingTicks;
                ObjtvDestroyedHook(gp);
            } else if (GameTicks < vs->timer) {
                SpawnDeathExplosions(vs);
            }
            break;
        default:
            break;
    }
}

void RemoveArtillery(void*) {}

}  // namespace krv
