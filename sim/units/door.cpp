// The door class: a gamepiece without weapons or AI tables that glides in a straight line to a
// nav point when its star is sent there, and shows death explosions when destroyed. Its three
// position followers are the vehicle block's speed, throttle and turn followers.
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/gait.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
constexpr double kDoorSpan = 0.3;  // seconds the followers take
constexpr int32_t kDyingTicks = 1810;
constexpr float kStepDivisor = 105.49f;
}  // namespace

int32_t CreateDoor(int32_t index, Gamepiece* gp) {
    return CreateVehicle(index, gp);
}

void ResetDoor(Gamepiece* gp) {
    VehicleState* vs = GetVehicle(gp);
    if (!vs) return;
    vs->selected = 0;
    vs->heat = vs->heat_added = 0;
    vs->weapon_count = 0;
    vs->contacts = 0;
    vs->flags = 0;
    vs->condition = VC_OFF;
    vs->timer = 0;
    vs->cycle_lock = 0;
    vs->autopilot = 0;
    vs->velocity[1] = 0;
    vs->mobility = 1.0f;
    if (Segment* root = gp->root_segment) {
        MoveSegment(root, 0, vs->height, 0);
        UpdateSegment(root);
        GetSegmentWorldAngles(root, &gp->pitch, &gp->heading, &gp->roll);
        GetSegmentWorldPosition(root, &gp->x, &gp->y, &gp->z);
        ShowSegmentTree(root);
    }
    StartFloatInterp(&vs->speed, gp->x, gp->x, kDoorSpan);
    StartFloatInterp(&vs->throttle, gp->y, gp->y, kDoorSpan);
    StartFloatInterp(&vs->turn, gp->z, gp->z, kDoorSpan);
    for (float& m : gp->motion_values) m = 0;
    gp->last_collided = -1;
    gp->heading_sin = 0;
    gp->heading_cos = 1;
    InitUnitAI(gp);
}

void MoveDoor(void* cd) {
    auto* vs = static_cast<VehicleState*>(cd);
    if (!vs || !vs->owner || vs->condition != VC_NORMAL) return;
    Gamepiece* gp = vs->owner;
    gp->x = StepFloatInterp(&vs->speed);
    gp->y = StepFloatInterp(&vs->throttle);
    gp->z = StepFloatInterp(&vs->turn);
    if (Segment* root = gp->root_segment) {
        SetSegmentPosition(root, gp->x, gp->y, gp->z);
        SetSegmentAngles(root, gp->pitch, gp->heading, gp->roll, 0);
        UpdateSegment(root);
    }
    gp->heading_sin = SinDeg(gp->heading);
    gp->heading_cos = SinDeg(gp->heading + 90.0f);
}

void ThinkDoor(void* cd) {
    auto* vs = static_cast<VehicleState*>(cd);
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    // 1.
    UpdateUnitAI(gp);
    // 2.
    if (vs->condition == VC_NORMAL) {
        gp->target_ref = 0;
        if (gp->controls) gp->controls->autopilot = 0;
        const int32_t nav = StarGotoNavPoint(gp->star);
        if (nav >= 0 && nav < kMaxNavPoints) {
            const NavPoint& n = NavPoints[nav];
            const float m = float(FrameTicks) * vs->max_speed / kStepDivisor;
            // Within one step of the nav point the door stays where its followers take it.
            if (!IsWithinRadius(n.x - gp->x, n.y - gp->y, n.z - gp->z, m)) {
                vs->speed.target = n.x;
                vs->throttle.target = n.y;
                vs->turn.target = n.z;
            }
        }
    } else {
        // 3.
        gp->last_collided = -1;
        vs->contacts = 0;
    }
    // 4.
    switch (vs->condition) {
        case VC_OFF:
            vs->condition = VC_NORMAL;
            vs->timer = 0;
            break;
        case VC_STARTING:
        case VC_SHUTDOWN:
            vs->condition = VC_NORMAL;
            break;
        case VC_DEAD:
            if (vs->timer == 0) {
                vs->timer = GameTicks + kDyingTicks;
                ObjtvDestroyedHook(gp);
            }
            if (GameTicks < vs->timer) SpawnDeathExplosions(vs);
            break;
        default:
            break;
    }
}

void RemoveDoor(void*) {}

}  // namespace krv
