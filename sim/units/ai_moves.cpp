// How computer units move: the nav points they place for patrols, formations and manoeuvres,
// the four-ray obstacle avoidance, the flight height of the air-strike craft, and the attack
// manoeuvres with their jumps and dodges.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/navpoints.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/units/ai.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Entry i names manoeuvre number i, so the order must follow the MV_ numbers. MV_NONE is -1 and
// has no entry.
const char* const kManoeuvreNames[kManoeuvres] = {"stupid", "behind", "achick", "asrp  ", "ajmpin",
                                                  "adfa  ", "kama  ", "wchick", "wbackp", "wpeek ",
                                                  "avoid ", "sprint", "circle", "pong"};

namespace {

constexpr float kFullThrottle = 0.015625f;
// A tenth of full throttle; SlowForTurn gives it to a standing unit that has to turn.
constexpr float kLeastThrottle = 0.0015625f;
constexpr float kFullTurn = 819.2f;
constexpr float kPi = 3.14159265358979f;

// A successor listed twice is twice as likely: after MV_STUPID, MV_AJMPIN holds two of six places.
// The count must not pass the entries given, since unfilled ones are 0, which is MV_STUPID. Row
// order matters too, because the first draw uses only the leading rows.
constexpr ManoeuvreRow kStandardRows[12] = {
    {MV_STUPID, 6, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_ASRP, MV_AJMPIN, MV_AJMPIN}},
    {MV_BEHIND, 5, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_ASRP, MV_AJMPIN}},
    {MV_ACHICK, 3, {MV_WCHICK, MV_WBACKP, MV_AJMPIN}},
    {MV_ASRP, 2, {MV_WCHICK, MV_WBACKP}},
    {MV_AJMPIN, 3, {MV_ADFA, MV_ADFA, MV_WBACKP}},
    {MV_ADFA, 2, {MV_WCHICK, MV_WBACKP}},
    {MV_KAMA, 1, {MV_KAMA}},
    {MV_WCHICK, 3, {MV_STUPID, MV_BEHIND, MV_WBACKP}},
    {MV_WBACKP, 5, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_ASRP, MV_AJMPIN}},
    {MV_WPEEK, 3, {MV_STUPID, MV_WBACKP, MV_WCHICK}},
    {MV_AVOID, 3, {MV_WCHICK, MV_WCHICK, MV_AJMPIN}},
    {MV_SPRINT, 2, {MV_ASRP, MV_BEHIND}},
};
// Jumps weigh more here: after MV_STUPID, MV_AJMPIN holds three of seven places, against two of
// six in the standard rows.
constexpr ManoeuvreRow kAlternateRows[12] = {
    {MV_STUPID, 7, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_ASRP, MV_AJMPIN, MV_AJMPIN, MV_AJMPIN}},
    {MV_BEHIND, 6, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_ASRP, MV_AJMPIN, MV_AJMPIN}},
    {MV_ACHICK, 4, {MV_WCHICK, MV_WBACKP, MV_AJMPIN, MV_AJMPIN}},
    {MV_ASRP, 4, {MV_WCHICK, MV_WBACKP, MV_AJMPIN, MV_AJMPIN}},
    {MV_AJMPIN, 3, {MV_ADFA, MV_ADFA, MV_WBACKP}},
    {MV_ADFA, 2, {MV_WCHICK, MV_WBACKP}},
    {MV_KAMA, 1, {MV_KAMA}},
    {MV_WCHICK, 5, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_WBACKP, MV_AJMPIN}},
    {MV_WBACKP, 6, {MV_STUPID, MV_BEHIND, MV_ACHICK, MV_ASRP, MV_AJMPIN, MV_AJMPIN}},
    {MV_WPEEK, 3, {MV_STUPID, MV_WBACKP, MV_WCHICK}},
    {MV_AVOID, 4, {MV_WCHICK, MV_WCHICK, MV_AJMPIN, MV_AJMPIN}},
    {MV_SPRINT, 1, {MV_ASRP}},
};
// The first draw from this table takes one of the two leading rows, so it opens with MV_ACHICK or
// MV_ASRP, not with MV_WCHICK or MV_PONG.
constexpr ManoeuvreRow kVehicleRows[4] = {
    {MV_ACHICK, 2, {MV_WCHICK, MV_PONG}},
    {MV_ASRP, 2, {MV_WCHICK, MV_PONG}},
    {MV_WCHICK, 3, {MV_PONG, MV_ACHICK, MV_ASRP}},
    {MV_PONG, 3, {MV_PONG, MV_ACHICK, MV_ASRP}},
};
constexpr ManoeuvreRow kSimpleRows[1] = {{MV_STUPID, 1, {MV_STUPID}}};

// The probe directions {x right, z ahead} in the unit's frame.
constexpr float kProbeCompass[16][2] = {{0, 1},  {2, 1},   {1, 1},   {1, 2},   {1, 0},   {1, -2},
                                        {1, -1}, {2, -1},  {0, -1},  {-2, -1}, {-1, -1}, {-1, -2},
                                        {-1, 0}, {-1, 2},  {-1, 1},  {-2, 1}};

float Wrap180(float a) {
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}
// The result of GetAIBlock is not tested, so the gamepiece's index must lie within the table;
// outside it this would dereference null.
AIBlock& Block(Gamepiece* gp) {
    return *GetAIBlock(gp->index);
}
// An offset in a frame of that heading (x to the right, z ahead) turned into the world.
void ToWorld(float heading, float x, float z, float* wx, float* wz) {
    // Headings turn from z toward x: at heading 90, an offset of 1 ahead becomes 1 along world x
    // and 0 along z.
    const float s = std::sin(heading * kPi / 180), c = std::cos(heading * kPi / 180);
    *wx = x * c + z * s;
    *wz = -x * s + z * c;
}

// The heading of a referenced gamepiece's frame, or 0 for anything else.
bool RefFrame(uint16_t ref, float* x, float* y, float* z, float* heading) {
    // When the reference names no gamepiece the heading stays 0, so offsets from a nav point
    // follow the world axes.
    if (!GoalPosition(ref, x, y, z)) return false;
    *heading = 0;
    if (ref < 0x1000 && (ref & 0xF00) == GOAL_GP)
        if (const Gamepiece* t = GetGamepiece(ref & 0xFF)) *heading = t->heading;
    return true;
}

}  // namespace

// With 12 rows and 7 in reserve, the first draw falls among rows 0 to 4. The row count must match
// the array, because ChooseManoeuvre scans that far.
const ManoeuvreTable StandardManoeuvres = {12, 7, kStandardRows};
const ManoeuvreTable AlternateManoeuvres = {12, 7, kAlternateRows};
const ManoeuvreTable VehicleManoeuvres = {4, 2, kVehicleRows};
const ManoeuvreTable SimpleManoeuvres = {1, 0, kSimpleRows};

// The length is divided by the entry, so a 2 means half: entry 3 with 10000 gives 10000 to the
// right and 5000 ahead. Diagonals reach farther than the length, entry 2 by about 41 percent. The
// double modulo wraps negative indexes, -1 becoming 15.
void CompassOffset(int32_t index, float length, float* x, float* z) {
    const float* e = kProbeCompass[((index % 16) + 16) % 16];
    *x = e[0] != 0 ? length / e[0] : 0;
    *z = e[1] != 0 ? length / e[1] : 0;
}

// Nav points of the AI.
int32_t AddOwnNavpoint(Gamepiece* gp, float x, float y, float z) {
    return AddNavpoint(gp->index, x, y, z);
}

void ReleaseOwnNavpoints(Gamepiece* gp) {
    if (NumNavPoints < 0) return;
    const AIBlock& a = Block(gp);
    // The index moves on only when nothing was deleted. A deletion that fails also falls through
    // to the increment, so one record cannot hold the loop. The anchor is spared even when the
    // unit owns it.
    for (int32_t i = 0; i < NumNavPoints;) {
        const NavPoint& n = NavPoints[i];
        const bool own = (n.status & 1) && n.owner == (0x200 | gp->index);
        const bool anchor = a.anchor != GOAL_NONE && (a.anchor & 0xFF) == i;
        // A deletion moves the next record into this slot: it is looked at again.
        if (own && !anchor && DeleteNavpoint(gp->index, uint16_t(GOAL_NAV | i)) >= 0) continue;
        ++i;
    }
}

uint16_t NextPatrolPoint(Gamepiece* gp, uint16_t ref) {
    AIBlock& a = Block(gp);
    gp->target_ref = ref;
    // The search makes one full round and ends at the starting point itself: with 5 points, from 3
    // it looks at 4, 0, 1, 2 and 3. A start of -1 begins at 0.
    auto next = [&](int32_t from) {
        for (int32_t k = 1; k <= NumNavPoints; ++k) {
            const int32_t i = (from + k) % NumNavPoints;
            const NavPoint& n = NavPoints[i];
            if (n.active && (n.status & 1) && n.owner == (0x200 | gp->index)) return i;
        }
        return -1;
    };
    const int32_t from = ref < 0x1000 && (ref & 0xF00) == GOAL_NAV ? ref & 0xFF : -1;
    int32_t i = NumNavPoints > 0 ? next(from) : -1;
    // The anchor is no patrol stop. It is skipped once; if the search comes back to it, the unit
    // has no other active point and the reference is marked GOAL_NONE.
    if (i >= 0 && a.anchor != GOAL_NONE && uint16_t(GOAL_NAV | i) == a.anchor) i = next(i);
    if (i >= 0 && !(a.anchor != GOAL_NONE && uint16_t(GOAL_NAV | i) == a.anchor))
        gp->target_ref = uint16_t(GOAL_NAV | i);
    else
        gp->target_ref = uint16_t(gp->target_ref | GOAL_NONE);
    // ValidateTarget runs before the copy, so current_goal takes the reference as it stands after
    // that call.
    ValidateTarget(gp);
    a.current_goal = gp->target_ref;
    return a.current_goal;
}

// The four points lie one radius from the goal on the world axes, in the order -x, -z, +x, +z, so
// stepping through them leads round it. The centre is read from current_goal, which
// NextPatrolPoint then overwrites. A goal without a position places nothing and leaves
// current_goal alone.
void PlacePatrolPoints(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    const uint16_t goal = a.current_goal;
    float r = GoalRadius(goal), x, y, z;
    if (!GoalPosition(goal, &x, &y, &z)) return;
    if (goal < 0x1000 && (goal & 0xF00) == GOAL_GT) r = 25000;
    AddOwnNavpoint(gp, x - r, y, z);
    AddOwnNavpoint(gp, x, y, z - r);
    AddOwnNavpoint(gp, x + r, y, z);
    AddOwnNavpoint(gp, x, y, z + r);
    NextPatrolPoint(gp, GOAL_NAV | 0);
}

int32_t PlaceFormationNavpoint(Gamepiece* gp) {
    // The old points go first, so formation points do not pile up. When no position is found they
    // are already gone, and current_goal keeps its old value.
    ReleaseOwnNavpoints(gp);
    float x, z, heading;
    if (!GetFormationPosition(gp->index, &x, &z, &heading)) return 0;
    // The formation heading travels in the y argument of this point.
    const int32_t n = AddOwnNavpoint(gp, x, heading, z);
    if (n < 0) return 0;
    Block(gp).current_goal = uint16_t(GOAL_NAV | n);
    return 1;
}

// The offset turns with the heading of a referenced gamepiece: compass 8 with 15000 lies straight
// behind it, whichever way it faces. On success NextPatrolPoint also changes target_ref and
// current_goal, so callers that want exactly this point set current_goal from the returned index
// afterwards.
int32_t PlaceNavpointNear(Gamepiece* gp, uint16_t ref, int32_t compass, float distance) {
    float x, y, z, heading, ox, oz, wx, wz;
    if (!RefFrame(ref, &x, &y, &z, &heading)) return -1;
    CompassOffset(compass, distance, &ox, &oz);
    ToWorld(heading, ox, oz, &wx, &wz);
    const int32_t n = AddOwnNavpoint(gp, x + wx, y, z + wz);
    if (n >= 0) NextPatrolPoint(gp, GOAL_NAV | 0);
    return n;
}

// Obstacle avoidance.
namespace {
enum class Probe { Clear, Passable, Solid };
KRV_FRAME_CODE Probe SweepProbe(Gamepiece* gp, float sx, float sz, int32_t compass, float length,
                                PolyObject** hit_out) {
    const VehicleState* vs = GetVehicle(gp);
    // The ray runs level at half the vehicle's height, but at least 150 above gp->y.
    const float height = gp->y + std::max(vs ? vs->height : 0.0f, 300.0f) / 2;
    float ox, oz, wx, wz;
    CompassOffset(compass, length, &ox, &oz);
    ToWorld(gp->heading, ox, oz, &wx, &wz);
    const float start[3] = {sx, height, sz};
    const float end[3] = {sx + wx, height, sz + wz};
    LineSegment s;
    InitSegment(&s, start, end);
    PolyObject* hit = nullptr;
    if (!SweepWorld(&s, &hit, gp->index) || !hit) return Probe::Clear;
    *hit_out = hit;
    if (hit->kind == 0x50) return Probe::Passable;
    // The normal is the one the sweep above left in Collision, so it must be read before another
    // sweep. An upward part of 0.766 is about the cosine of 40 degrees: gentler slopes do not
    // count as obstacles.
    if (hit->collision_type == CT_TERRAIN && Collision.collision_normal[1] >= 0.766f) return Probe::Passable;
    return Probe::Solid;
}
}  // namespace

KRV_FRAME_CODE int32_t AvoidObstacles(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    VehicleState* vs = GetVehicle(gp);
    PilotControls* c = gp->controls;
    if (!vs || !c || vs->max_speed == 0 || (a.side == 0 && c->throttle == 0) || c->reverse) return 0;
    // Between checks the answer is 1 as long as an obstacle is held, and steer stays as it was;
    // callers then leave the steering alone.
    if (GameTicks < a.next_obstacle_check) return a.obstacle ? 1 : 0;
    // The look-ahead grows with horizontal speed: for class 1, 7.7 gives a scale of 1 and a length
    // of 5000, while the floor of 0.3 gives 1500. The scale is frozen while a side is held, so the
    // rays do not shrink when the unit slows beside the obstacle.
    if (a.side == 0) {
        float s = std::sqrt(vs->frame_velocity[0] * vs->frame_velocity[0] +
                            vs->frame_velocity[2] * vs->frame_velocity[2]) /
                  7.7f;
        if (gp->class_number != 1) s /= 2;
        a.look_scale = std::max(s, 0.3f);
    }
    const float length = 5000 * a.look_scale;
    int32_t p = 0;
    bool ahead_solid = false;
    // The rays fan out at about 0, 27, 45 and 63 degrees, to the right for side 0 or +1 and to the
    // left for -1. The fan stops at the first clear or passable ray, and each solid one before it
    // adds a quarter turn: two solid rays on side +1 give 2 x 204 = 408.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t compass = a.side >= 0 ? i : (16 - i) % 16;
        PolyObject* hit = nullptr;
        const Probe r = SweepProbe(gp, gp->x, gp->z, compass, length, &hit);
        if (r == Probe::Clear) {
            // The side is dropped here only when the way ahead is clear and the goal lies within 1
            // degree, so that steering to the goal does not turn the unit back into the obstacle.
            if (i == 0 && std::fabs(BearingToGoal(gp)) <= 1) a.obstacle = nullptr, a.side = 0;
            if (i > 0 || a.side == 0) break;
            // Still beside the obstacle? The flank toward the other side is probed.
            const int32_t other = a.side >= 0 ? 15 : 1;
            // With the obstacle on the left, this ray starts just inside the left flank and leans
            // forward to the left. A solid hit makes p just 1 or -1: hardly any steer, yet enough
            // to report avoidance and keep the caller from turning in too early.
            const float w = (vs->radius - 1) * (a.side >= 0 ? -1.0f : 1.0f);
            float fx, fz;
            ToWorld(gp->heading, w, 0, &fx, &fz);
            PolyObject* side_hit = nullptr;
            if (SweepProbe(gp, gp->x + fx, gp->z + fz, other, length, &side_hit) == Probe::Solid) p += a.side;
            break;
        }
        if (r == Probe::Passable) break;
        // The side is picked at the first solid ray, away from the obstacle's centre, and then
        // held. The remaining rays of this loop already fan to that side, and later checks do not
        // swing between left and right.
        if (a.side == 0) {
            float bearing = 0;
            VectorToBearing(hit->world_centre[0] - gp->x, 0, hit->world_centre[2] - gp->z, &bearing, nullptr,
                            nullptr, nullptr);
            a.side = Wrap180(bearing - gp->heading) < 0 ? 1 : -1;
        }
        if (i == 0) ahead_solid = true;
        a.obstacle = hit;
        p += a.side * int32_t(kFullTurn / 4);
    }
    if (p) {
        // Side +1 (the obstacle on the left) turns right, which is a positive steer here.
        c->steer = std::clamp(float(p), -kFullTurn, kFullTurn);
        if (gp->index == UserGpIdx) c->throttle = float(a.parameter);
        else c->throttle = ahead_solid ? 0.00390625f : kFullThrottle;
        // This must come after the lines above, which it overrides: class 6 stops instead of
        // steering round.
        if (gp->class_number == 6) c->throttle = c->steer = 0;
    }
    a.next_obstacle_check = GameTicks + (gp->index == UserGpIdx ? 10 : a.obstacle ? 90 : 181);
    return p ? 1 : 0;
}

// At full throttle, 1/64, half of y is taken off, since y x 32 / 64 = y / 2; the clamp then keeps
// the result within 300 of the present height. The height is returned, not stored. Only pitch is
// changed, by 1 per call, toward 10 when sinking, -10 when climbing and 0 when level.
float FlightHeightStep(Gamepiece* gp, float y) {
    const PilotControls* c = gp->controls;
    const float k = y * 32;
    float h = y - (c ? c->throttle : 0) * k;
    h = std::clamp(h, gp->y - 300, gp->y + 300);
    const float target = h < gp->y ? 10.0f : h > gp->y ? -10.0f : 0.0f;
    if (std::fabs(gp->pitch - target) > 1e-7f) gp->pitch += gp->pitch < target ? 1.0f : -1.0f;
    return h;
}

// Manoeuvres.
namespace {

bool JetsOn(const Gamepiece* gp) {
    return gp->controls && gp->controls->jumpjet_enabled;
}
void SetJumpJets(Gamepiece* gp, bool on) {
    if (gp->controls) gp->controls->jumpjet_enabled = on ? 1 : 0;
}
// Forward and backward exclude each other, and the sideways jets keep their setting. SetJumpJets
// does not clear a direction, so ClearJumpDirections is needed when the manoeuvre ends.
void SetJumpDirection(Gamepiece* gp, bool forward) {
    if (!gp->controls) return;
    gp->controls->jumpjet_fire_forward = forward ? 1 : 0;
    gp->controls->jumpjet_fire_backward = forward ? 0 : 1;
}
void ClearJumpDirections(Gamepiece* gp) {
    if (PilotControls* c = gp->controls)
        c->jumpjet_fire_left = c->jumpjet_fire_right = c->jumpjet_fire_forward = c->jumpjet_fire_backward = 0;
}
int32_t CanJumpAt(Gamepiece* gp);
// The height is a world height, not one above the unit: CanJumpAt passes the unit's y plus 100,
// ChooseManoeuvre passes target_y. A hit on the target itself counts as sight.
int32_t LineOfSightAt(Gamepiece* gp, float height) {
    float x, y, z;
    if (!GoalPosition(gp->target_ref, &x, &y, &z)) return 0;
    const float start[3] = {gp->x, height, gp->z};
    const float end[3] = {x, y + 100, z};
    LineSegment s;
    InitSegment(&s, start, end);
    PolyObject* hit = nullptr;
    if (!SweepWorld(&s, &hit, gp->index) || !hit) return 1;
    return (gp->target_ref & 0xF00) == GOAL_GP && (hit->kind & 0x100) && hit->tag == (gp->target_ref & 0xFF);
}
// True when the target stands more than 800 higher and is hidden from 100 above the unit, so that
// rising could bring it into view. Fuel of 0 passes here, so the callers ask CanJump as well.
int32_t CanJumpAt(Gamepiece* gp) {
    const VehicleState* vs = GetVehicle(gp);
    if (!vs || vs->jump_fuel < 0 || gp->target_ref >= 0x1000 || (gp->target_ref & 0xF00) != GOAL_GP) return 0;
    const Gamepiece* t = GetGamepiece(gp->target_ref & 0xFF);
    return t && t->y - gp->y > 800 && !LineOfSightAt(gp, gp->y + 100);
}
// Positive when the range shrinks, in distance per tick. Each call stores the range, so a second
// call in the same frame sees no change and returns 0.
float ClosingRate(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    const float rate = FrameTicks > 0 ? (a.previous_range - gp->target_range) / float(FrameTicks) : 0;
    a.previous_range = gp->target_range;
    return rate;
}
// A reversing unit is left alone, so MV_WBACKP ends by its own contact test. Busy manoeuvres and
// MV_AVOID itself are not broken off either.
bool ShouldEvade(Gamepiece* gp) {
    const VehicleState* vs = GetVehicle(gp);
    const AIBlock& a = Block(gp);
    return vs && vs->contacts && !(gp->controls && gp->controls->reverse) && !a.busy && a.manoeuvre != MV_AVOID;
}
// A moving unit keeps its throttle; a standing one gets the least throttle once the bearing is
// more than 5 degrees off. The result tells whether such a turn is still needed.
bool SlowForTurn(Gamepiece* gp, float bearing) {
    if (std::fabs(bearing) <= 5) return false;
    if (gp->controls && gp->controls->throttle == 0) gp->controls->throttle = kLeastThrottle;
    return true;
}
KRV_FRAME_CODE void JumpToTurn(Gamepiece* gp) {
    const AIBlock& a = Block(gp);
    const VehicleState* vs = GetVehicle(gp);
    if (!vs || !(a.permissions & PM_JUMP_TURN) || a.side || a.manoeuvre == MV_AVOID) return;
    // The jets go on when the goal lies beyond the reach of the torso twist and off once it is
    // within it. Both changes need the unit on the ground, and a busy manoeuvre does not have its
    // jets cut here.
    if (std::fabs(BearingToGoal(gp)) >= vs->twist_limit) {
        if (CanJump(gp, 20) && gp->grounded && !JetsOn(gp)) SetJumpJets(gp, true);
    } else if (!a.busy && JetsOn(gp) && gp->grounded) {
        SetJumpJets(gp, false);
    }
}
// Steer toward the unit's target with that distance, unless avoiding; the bearing difference.
KRV_FRAME_CODE float SteerWith(Gamepiece* gp, float d, bool* avoiding) {
    *avoiding = AvoidObstacles(gp) != 0;
    // Steer and throttle belong to AvoidObstacles at this point; setting them for the goal would
    // undo the evasion.
    if (*avoiding) return BearingToGoal(gp);
    if (gp->controls) gp->controls->throttle = ThrottleFor(gp, d);
    return SteerToGoal(gp);
}
void Fire(Gamepiece* gp, float b) {
    FireControl(gp, b);
}
// Aims at the target goal and fires, then points the target back at the goal steered to.
void FireAtTarget(Gamepiece* gp, uint16_t steer_goal) {
    const AIBlock& a = Block(gp);
    // BearingToGoal works on the current target, so the target is switched before aiming. After
    // this function target_range refers to the steering goal, which the range tests in MV_WCHICK,
    // MV_CIRCLE and MV_PONG count on.
    UpdateAITarget(gp, a.target_goal);
    Fire(gp, BearingToGoal(gp));
    UpdateAITarget(gp, steer_goal);
}

int32_t ChooseSector(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    Gamepiece* t = GetGamepiece(a.target_goal & 0xFF);
    if (!t || (a.target_goal & 0xF00) != GOAL_GP || a.target_goal >= 0x1000) return 4;
    AIBlock& tb = *GetAIBlock(t->index);
    float bearing = 0;
    VectorToBearing(gp->x - t->x, 0, gp->z - t->z, &bearing, nullptr, nullptr, nullptr);
    // Sector 0 lies ahead of the target, and each sector spans 45 degrees around its middle: 100
    // gives sector 2, while 350 rounds to 8 and is folded back to 0.
    const float rel = Fmod(bearing - t->heading + 720, 360.0f);
    int32_t sector = int32_t(rel / 45 + 0.5f);
    if (sector >= 8) sector = 0;
    // The list order is the order of preference. When each listed sector is taken the answer is 4,
    // straight behind, which may then be shared.
    auto first_free = [&](std::initializer_list<int32_t> list) {
        for (int32_t s : list)
            if (tb.sectors[s] == 0) return s;
        return 4;
    };
    if (sector >= 2 && sector <= 4) return first_free({2, 3, 4});
    if (sector == 5 || sector == 6) return first_free({6, 5, 4});
    if (sector == 1) return 3;
    if (sector == 7) return 5;
    // From the front the unit draws a flank, 2 or 6. When that one is taken, 8 less the draw gives
    // the opposite flank without a further test.
    const int32_t drawn = Random(2) ? 2 : 6;
    return tb.sectors[drawn] ? 8 - drawn : drawn;
}

void ReturnSector(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    // The sector is worked out from parameter and target_goal, so this must run before either is
    // changed.
    if (AIBlock* tb = GetAIBlock(a.target_goal & 0xFF); tb && (a.target_goal & 0xF00) == GOAL_GP) {
        const int32_t s = a.parameter / 2;
        if (s >= 0 && s < 8 && tb->sectors[s] > 0) --tb->sectors[s];
    }
}

// One frame of the running manoeuvre: true when it is done.
bool RunManoeuvre(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    PilotControls* c = gp->controls;
    VehicleState* vs = GetVehicle(gp);
    if (!c || !vs) return true;
    bool avoiding = false;
    switch (a.manoeuvre) {
        case MV_STUPID: {
            CheckFallSpeed(gp);
            UpdateAITarget(gp, a.target_goal);
            const float b = SteerWith(gp, float(a.engage_range), &avoiding);
            SlowForTurn(gp, b);
            // With the default engage range of 15000 the request comes within 4500; an engage
            // range below 4500 lowers that limit. This case returns false throughout, so a
            // request, a contact or the deadline has to end it.
            if (gp->target_range < std::min(float(a.engage_range), 4500.0f)) a.requested = MV_AVOID;
            Fire(gp, b);
            JumpToTurn(gp);
            return false;
        }
        case MV_BEHIND: {
            CheckFallSpeed(gp);
            // The target may move, so every 543 ticks the sector is given back and chosen anew and
            // the nav point is placed again. Phase -1 marks that no sector is held yet, which
            // keeps the first pass from returning one.
            if (GameTicks >= a.timer) {
                a.timer = GameTicks + 543;
                ReleaseOwnNavpoints(gp);
                if (a.phase == -1) {
                    a.phase = 0;
                } else {
                    ReturnSector(gp);
                }
                const int32_t sector = ChooseSector(gp);
                a.parameter = 2 * sector;
                const uint16_t keep = a.current_goal;
                // Doubling turns a 45-degree sector into an entry of the sixteen-part compass:
                // sector 3 becomes entry 6, behind and to the right of the target.
                const int32_t n = PlaceNavpointNear(gp, a.target_goal, a.parameter, 15000);
                if (n >= 0) {
                    a.current_goal = uint16_t(GOAL_NAV | n);
                    if (AIBlock* tb = GetAIBlock(a.target_goal & 0xFF)) ++tb->sectors[sector];
                } else {
                    a.current_goal = keep;
                }
            }
            FireAtTarget(gp, a.current_goal);
            // Phase 0 goes to the nav point. Once the throttle is 0 and the target is more than 5
            // degrees off, phase 1 turns the unit toward the target; a distance of more than 4500
            // from the point brings phase 0 back.
            if (a.phase == 0) {
                SteerWith(gp, 4000, &avoiding);
                float to_target = BearingToRef(gp, a.target_goal);
                if (to_target > 180) to_target -= 360;
                if (c->throttle == 0 && std::fabs(to_target) > 5) a.phase = 1;
                JumpToTurn(gp);
            } else {
                // The range to the nav point is saved before the switch, because target_range then
                // measures the enemy. The branch ends by switching back.
                const float nav_range = gp->target_range;
                UpdateAITarget(gp, a.target_goal);
                const float b = AvoidObstacles(gp) ? BearingToGoal(gp) : SteerToGoal(gp);
                if (SlowForTurn(gp, b)) JumpToTurn(gp);
                else c->throttle = 0;
                if (nav_range > 4500) a.phase = 0;
                UpdateAITarget(gp, a.current_goal);
            }
            return false;
        }
        case MV_ACHICK:
        case MV_ASRP: {
            CheckFallSpeed(gp);
            UpdateAITarget(gp, a.target_goal);
            const float b = SteerWith(gp, 5500, &avoiding);
            if (a.manoeuvre == MV_ASRP) {
                // The sidestep's push (450 x 65536) is far past the steering range of +-819.2:
                // it is kept within it, a full turn to the side.
                if (!avoiding)
                    c->steer = std::clamp(c->steer + float(a.parameter) * 29491200.0f, -kFullTurn, kFullTurn);
                // The first frame only starts the timer, so the side drawn in StartManoeuvre is
                // held for 543 ticks before it is swapped.
                if (!a.timer) {
                    a.timer = GameTicks + 543;
                } else if (GameTicks >= a.timer) {
                    a.timer = GameTicks + 543;
                    a.parameter = -a.parameter;
                }
            }
            Fire(gp, b);
            JumpToTurn(gp);
            // The faster the unit closes in, the earlier it is done: at 15.4 per tick the limit
            // doubles to 16000. On the first frame previous_range is 0, so the rate is negative
            // and the limit stays 8000.
            return gp->target_range <= 8000 * std::max(ClosingRate(gp) / 7.7f, 1.0f);
        }
        case MV_AJMPIN:
            UpdateAITarget(gp, a.target_goal);
            Fire(gp, BearingToGoal(gp));
            // StartManoeuvre has switched the jets on; being 2000 above the target completes the
            // jump.
            if (const Gamepiece* t = GetGamepiece(a.target_goal & 0xFF)) return gp->y - t->y >= 2000;
            return true;
        case MV_ADFA: {
            UpdateAITarget(gp, a.target_goal);
            const float b = BearingToGoal(gp);
            Fire(gp, b);
            bool done = gp->grounded || vs->contacts;
            if (gp->target_range > 1000 && a.parameter < 2) {
                const float d = vs->twist_limit;
                const float rate = ClosingRate(gp);
                // The two flags together choose the push. With the target in front, closing too
                // slowly pushes forward and closing faster pushes backward; with the target past
                // the twist limit but under three times that angle, both answers are swapped.
                const bool wide = d < std::fabs(b) && std::fabs(b) < 3 * d;
                const bool slow = gp->target_range > 6000 ? rate <= 36 : rate <= 9;
                SetJumpDirection(gp, wide != slow);
                SetJumpJets(gp, true);
                if (!CanJump(gp, 40)) done = true;
            } else {
                // The count goes up each time running jets are cut. At 2 they stay off for the
                // rest of the manoeuvre.
                if (JetsOn(gp)) ++a.parameter;
                SetJumpJets(gp, false);
                ClearJumpDirections(gp);
            }
            return done;
        }
        case MV_KAMA: {
            UpdateAITarget(gp, a.target_goal);
            // The target itself does not count as an obstacle, so the unit steers on into it. For
            // another obstacle the steering of AvoidObstacles stands.
            const bool other = AvoidObstacles(gp) && a.obstacle &&
                               !((a.obstacle->kind & 0x100) && a.obstacle->tag == (a.target_goal & 0xFF));
            if (!other) {
                c->throttle = ThrottleFor(gp, 0);
                SteerToGoal(gp);
            }
            if (gp->target_slant_range <= 2000) {
                c->self_destruct = 1;
                return true;
            }
            return false;
        }
        case MV_WCHICK: {
            CheckFallSpeed(gp);
            FireAtTarget(gp, a.current_goal);
            SteerWith(gp, 3000, &avoiding);
            JumpToTurn(gp);
            return gp->target_range <= 3000;
        }
        case MV_WBACKP: {
            CheckFallSpeed(gp);
            UpdateAITarget(gp, a.target_goal);
            const float b = SteerWith(gp, 0, &avoiding);
            Fire(gp, b);
            // This must follow SteerWith, which sets the throttle by distance. As StartManoeuvre
            // has set reverse, the unit backs off at full throttle while it steers to face the
            // target.
            c->throttle = kFullThrottle;
            JumpToTurn(gp);
            return vs->contacts != 0;
        }
        case MV_WPEEK:
            UpdateAITarget(gp, a.target_goal);
            Fire(gp, BearingToGoal(gp));
            // Parameter counts the stages: 0 rises while the target is still hidden and a jump is
            // possible, 1 keeps the jets on for 181 ticks, and 2 waits for the landing.
            if (a.parameter == 0) {
                if (CanJump(gp, 40) && CanJumpAt(gp)) {
                    SetJumpJets(gp, true);
                } else {
                    SetJumpJets(gp, false);
                    a.parameter = 1;
                    if (CanJump(gp, 20) && Random(4) == 0) a.requested = MV_ADFA;
                    a.timer = GameTicks + 181;
                }
            } else if (a.parameter == 1) {
                SetJumpJets(gp, true);
                SteerWith(gp, 0, &avoiding);
                if (GameTicks >= a.timer) a.parameter = 2, SetJumpJets(gp, false);
            } else {
                return gp->grounded != 0;
            }
            return false;
        case MV_AVOID: {
            UpdateAITarget(gp, a.target_goal);
            avoiding = AvoidObstacles(gp) != 0;
            const float b = (c->reverse || !avoiding) ? SteerToGoal(gp) : BearingToGoal(gp);
            Fire(gp, b);
            c->throttle = kFullThrottle;
            JumpToTurn(gp);
            return false;
        }
        case MV_SPRINT:
            UpdateAITarget(gp, a.target_goal);
            Fire(gp, BearingToGoal(gp));
            return false;
        case MV_CIRCLE: {
            CheckFallSpeed(gp);
            if (GameTicks >= a.timer) {
                a.timer = GameTicks + 1448;
                UpdateAITarget(gp, a.target_goal);
                // The ring of points is placed anew only when the target is more than 15000 away.
                // PlacePatrolPoints takes its centre from current_goal, so the target is put there
                // for the call.
                if (gp->target_range > 15000) {
                    ReleaseOwnNavpoints(gp);
                    const uint16_t keep = a.current_goal;
                    a.current_goal = a.target_goal;
                    PlacePatrolPoints(gp);
                    if (a.current_goal == a.target_goal) a.current_goal = keep;
                }
            }
            FireAtTarget(gp, a.current_goal);
            SteerWith(gp, 3000, &avoiding);
            JumpToTurn(gp);
            if (gp->target_range <= 3000) NextPatrolPoint(gp, a.current_goal);
            return false;
        }
        case MV_PONG: {
            FireAtTarget(gp, a.current_goal);
            SteerWith(gp, 3000, &avoiding);
            if (gp->target_range <= 3000) {
                ReleaseOwnNavpoints(gp);
                // The unit swings between the target and a point of its own. Entry 1 with 22500
                // lies 11250 to the right and 22500 ahead of where it is on coming near the
                // target.
                if (a.current_goal == a.target_goal) {
                    const int32_t n = PlaceNavpointNear(gp, uint16_t(GOAL_GP | gp->index), 1, 22500);
                    if (n >= 0) a.current_goal = uint16_t(GOAL_NAV | n);
                } else {
                    a.current_goal = a.target_goal;
                }
            }
            return false;
        }
        default: return true;
    }
}

}  // namespace

int32_t CanJump(Gamepiece* gp, int32_t heat_limit) {
    const VehicleState* vs = GetVehicle(gp);
    // Heat is cut to a whole number before the test, so 19.9 still passes a limit of 20.
    return vs && vs->jump_fuel > 5 && std::fabs(vs->jump_thrust) >= 1e-7f && int32_t(vs->heat) < heat_limit;
}

KRV_FRAME_CODE int32_t IsDisarmed(const VehicleState* vs) {
    // A unit without weapon slots in use counts as not disarmed, so the lack of weapons alone does
    // not send it fleeing.
    if (!vs || vs->weapon_count <= 0) return 0;
    for (int32_t s = 0; s < vs->weapon_count && s < kWeaponSlots; ++s)
        if (WeaponUsable(vs, s)) return 0;
    return 1;
}

KRV_FRAME_CODE int32_t CheckFallSpeed(Gamepiece* gp) {
    VehicleState* vs = GetVehicle(gp);
    if (!vs || vs->jump_fuel < 0 || std::fabs(vs->jump_thrust) < 1e-7f) return gp->grounded;
    const float vy = vs->velocity[1];
    // The gap between the two speeds keeps the jets from flickering: they go on below about -13.7,
    // off above about -12.1, and in between stay as they are. A busy manoeuvre does not have its
    // jets cut here.
    if (gp->y - gp->ground_height < 20000) {
        if (vy < -13.730763f) SetJumpJets(gp, true);
        else if (vy > -12.115379f && !Block(gp).busy) SetJumpJets(gp, false);
    }
    if (vy < -16.15384f && SimLogIsOpen()) {
        char line[96];
        std::snprintf(line, sizeof line, "%6ld : %2d Dedu %2d has exceded fall damage speed.\n", long(GameTicks),
                      int(gp->star), int(gp->index));
        SimLogPrint(line);
    }
    return gp->grounded;
}

void InitPilotBehaviour(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    a.manoeuvre = a.previous_manoeuvre = MV_NONE;
    a.requested = 0;
    a.obstacle = nullptr;
    a.side = 0;
    a.look_scale = 1.0f;
    for (int8_t& s : a.sectors) s = 0;
    a.pilot_skill = int8_t(std::clamp(int32_t(a.pilot_skill), 1, 6));
    const int32_t s = a.pilot_skill, k = gp->class_number;
    // A lower skill number permits more: skill 1 in class 1 has each of these bits, skill 3 still
    // jumps but lacks PM_MAKES_DODGE, and skill 6 has none and in class 1 loses its torso twist as
    // well.
    a.permissions = (s <= 3 ? PM_JUMP_TURN | PM_JUMPS : 0) | (s <= 2 ? PM_MAKES_DODGE : 0) |
                    (k == 1 && s <= 5 ? PM_TWIST : 0) | (s <= 4 ? PM_4 : 0) | (k == 1 && s == 1 ? PM_KAMA : 0) |
                    (s <= 5 ? PM_5 : 0);
    VehicleState* vs = GetVehicle(gp);
    if (k == 1 && s == 6 && vs) vs->twist_limit = 0;
    const int32_t row = a.skill_row >= 0 && a.skill_row < kSkillRows ? a.skill_row : 0;
    const bool mass_one = vs && vs->mass == 1;
    a.manoeuvres = nullptr;
    if (k == 1 && SkillRows[row][0] == MT_STANDARD) a.manoeuvres = mass_one ? &AlternateManoeuvres : &StandardManoeuvres;
    // Classes 2 and 8 share the vehicle table and 3 to 7 the simple one. Another class keeps null
    // here, which ChooseManoeuvre answers with MV_STUPID when its table step is reached.
    if (!a.manoeuvres) {
        if (k == 1) a.manoeuvres = mass_one ? &AlternateManoeuvres : &StandardManoeuvres;
        else if (k == 2 || k == 8) a.manoeuvres = &VehicleManoeuvres;
        else if (k >= 3 && k <= 7) a.manoeuvres = &SimpleManoeuvres;
    }
    if (!a.engage_range) a.engage_range = 15000;
}

int32_t ChooseManoeuvre(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    const VehicleState* vs = GetVehicle(gp);
    const ManoeuvreTable* t = a.manoeuvres;
    // A table whose draws are all forbidden would keep drawing: the standard tables always
    // hold an allowed one, and the draw gives up after enough tries.
    for (int32_t tries = 0; tries < 64; ++tries) {
        UpdateAITarget(gp, a.current_goal);
        // A request comes before the other choices and is cleared as it is read, so it acts once.
        // A flee request changes the state and returns MV_NONE, which keeps UpdatePilotBehaviour
        // from starting a manoeuvre.
        if (a.requested) {
            const int32_t r = a.requested;
            a.requested = 0;
            if (r == kRequestFlee) {
                ChangeAIState(gp, AIS_FLEE, a.target_goal, false);
                a.order_flags = OF_HOLD;
                return MV_NONE;
            }
            return r;
        }
        if (gp->class_number == 1) {
            if (ShouldEvade(gp)) return MV_AVOID;
            if (a.target_goal >= 0x1000 || (a.target_goal & 0xF00) != GOAL_GP) return MV_STUPID;
            // The target is high and hidden, but would be in sight from target_y, so rising pays.
            // MV_WPEEK is taken only straight after MV_STUPID; otherwise the unit draws between
            // backing off and MV_STUPID.
            if (CanJump(gp, 20) && (a.permissions & PM_JUMPS) && CanJumpAt(gp) && LineOfSightAt(gp, gp->target_y)) {
                if (a.previous_manoeuvre == MV_STUPID) return MV_WPEEK;
                return Random(2) ? MV_WBACKP : MV_STUPID;
            }
        }
        if (!t || t->rows <= 0) return MV_STUPID;
        int32_t m;
        if (a.previous_manoeuvre == MV_NONE) {
            m = t->row[Random(std::max(t->rows - t->reserve, 1))].manoeuvre;
        } else {
            // Row 0 stands in for a previous manoeuvre that the table does not list, such as
            // MV_CIRCLE.
            const ManoeuvreRow* row = &t->row[0];
            for (int32_t i = 0; i < t->rows; ++i)
                if (t->row[i].manoeuvre == a.previous_manoeuvre) row = &t->row[i];
            m = row->successors[Random(std::max(int32_t(row->count), 1))];
        }
        if (a.previous_manoeuvre == MV_AJMPIN && a.phase == 1) m = MV_ADFA;
        if (m == MV_AJMPIN) {
            // A forbidden draw is repeated, and each repeat goes through the checks above again.
            // After 64 tries the answer is MV_STUPID.
            if (!CanJump(gp, 20) || !(a.permissions & PM_JUMPS)) continue;
            if (vs && BearingToGoal(gp) > vs->twist_limit) m = MV_STUPID;
        }
        if (m == MV_ASRP && (!vs || vs->twist_limit < 655360.0f)) m = MV_ACHICK;
        // On the ground MV_ADFA would be over at once, since RunManoeuvre reports it done when
        // grounded.
        if (m == MV_ADFA && gp->grounded) m = MV_STUPID;
        if (m == MV_KAMA && !(a.permissions & PM_KAMA)) continue;
        if (m != MV_NONE) return m;
    }
    return MV_STUPID;
}

void StartManoeuvre(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    PilotControls* c = gp->controls;
    // The enemy is kept in target_goal, because current_goal may point to a nav point while the
    // manoeuvre runs; EndManoeuvre copies it back.
    a.target_goal = a.current_goal;
    a.timer = 0;
    a.previous_range = 0;
    a.parameter = a.phase = 0;
    a.busy = 0;
    // This is the default that several cases replace: MV_STUPID gets 1448 + 181 x the draw, so
    // 1810 ticks for a draw of 2.
    a.deadline = GameTicks + 9050;
    if (!c) return;
    switch (a.manoeuvre) {
        case MV_STUPID: a.deadline = GameTicks + 1448 + 181 * Random(5); break;
        case MV_BEHIND:
            a.deadline = GameTicks + 3620;
            a.phase = -1;
            break;
        case MV_ASRP: a.parameter = Random(2) ? 1 : -1; break;
        case MV_AJMPIN:
            c->throttle = c->steer = 0;
            // While busy is set, contacts do not force MV_AVOID, the disarmed test is skipped, and
            // CheckFallSpeed and JumpToTurn do not cut the jets.
            a.busy = 1;
            SetJumpJets(gp, true);
            a.deadline = GameTicks + 905;
            break;
        case MV_ADFA:
            // Called for its side effect: it stores the present range, so the first rate in
            // RunManoeuvre is not measured from 0.
            ClosingRate(gp);
            a.busy = 1;
            break;
        case MV_WCHICK: {
            // The range test below needs the distance to the enemy. Within 4000 the nav point lies
            // straight to one side, farther out partly ahead as well.
            UpdateAITarget(gp, a.target_goal);
            const bool right = Random(2) != 0;
            const int32_t compass = gp->target_range >= 4000 ? (right ? 3 : 15) : (right ? 4 : 12);
            const int32_t n = PlaceNavpointNear(gp, uint16_t(GOAL_GP | gp->index), compass, 10000);
            if (n >= 0) a.current_goal = uint16_t(GOAL_NAV | n);
            break;
        }
        case MV_WBACKP:
            a.deadline = GameTicks + 1810 + 181 * Random(11);
            c->reverse = 1;
            break;
        case MV_WPEEK:
            c->steer = 0;
            a.busy = 1;
            break;
        case MV_AVOID: {
            const VehicleState* vs = GetVehicle(gp);
            // A second MV_AVOID in a row, still in contact and with last_collided negative, runs
            // forward for 724 ticks; otherwise the unit reverses for 1448.
            if (vs && vs->contacts && a.previous_manoeuvre == MV_AVOID && gp->last_collided < 0) {
                a.deadline = GameTicks + 724;
            } else {
                c->reverse = 1;
                a.deadline = GameTicks + 1448;
            }
            break;
        }
        case MV_SPRINT:
            c->steer = 0;
            a.busy = 1;
            c->jumpjet_fire_left = 1;
            SetJumpJets(gp, true);
            a.deadline = GameTicks + 362;
            break;
        case MV_CIRCLE: {
            a.deadline = GameTicks + 18100;
            const uint16_t keep = a.current_goal;
            a.current_goal = a.target_goal;
            PlacePatrolPoints(gp);
            if (a.current_goal == a.target_goal) a.current_goal = keep;
            a.timer = GameTicks + 1448;
            break;
        }
        case MV_PONG:
            a.deadline = GameTicks + 18100;
            a.parameter = Random(16);
            break;
        default: break;
    }
}

void EndManoeuvre(Gamepiece* gp) {
    AIBlock& a = Block(gp);
    PilotControls* c = gp->controls;
    // This cleanup comes before the fields are reset, as ReturnSector still needs parameter and
    // target_goal, and phase tells whether a sector is held.
    switch (a.manoeuvre) {
        case MV_BEHIND:
            ReleaseOwnNavpoints(gp);
            if (a.phase != -1) ReturnSector(gp);
            break;
        case MV_ADFA: ClearJumpDirections(gp); break;
        case MV_WCHICK:
        case MV_CIRCLE:
        case MV_PONG: ReleaseOwnNavpoints(gp); break;
        case MV_WBACKP:
        case MV_AVOID:
            if (c) c->reverse = 0;
            break;
        case MV_SPRINT: ClearJumpDirections(gp); break;
        default: break;
    }
    SetJumpJets(gp, false);
    a.previous_manoeuvre = a.manoeuvre;
    a.manoeuvre = MV_NONE;
    // The reset leaves requested alone, so a request that ended this manoeuvre is still there for
    // the next ChooseManoeuvre.
    a.timer = a.deadline = 0;
    a.current_goal = a.target_goal;
    a.phase = a.parameter = 0;
    a.busy = 0;
    UpdateAITarget(gp, a.target_goal);
}

KRV_FRAME_CODE void UpdatePilotBehaviour(Gamepiece* gp, uint16_t) {
    AIBlock& a = Block(gp);
    VehicleState* vs = GetVehicle(gp);
    // A call either chooses and starts a manoeuvre or runs one, so a new one takes its first step
    // on the next call. The state is tested after the choice because a flee request changes it.
    if (a.manoeuvre == MV_NONE) {
        const int32_t m = ChooseManoeuvre(gp);
        if (m != MV_NONE && a.state == AIS_ATTACK) {
            a.manoeuvre = int16_t(m);
            StartManoeuvre(gp);
        }
        return;
    }
    bool done = RunManoeuvre(gp);
    if (a.state != AIS_ATTACK) return;  // the manoeuvre changed the state
    // A disarmed unit that can move asks for a jump unless Random(4) draws 0, it comes from
    // MV_ADFA or it cannot jump. Failing that, PM_KAMA lets it ram when the draw exceeds
    // ram_threshold: at 33, a draw of 34 rams and 33 flees. The request ends the running manoeuvre
    // further down in the same call.
    if (vs && vs->max_speed != 0 && IsDisarmed(vs) && !a.busy && a.manoeuvre != MV_KAMA && a.state != AIS_FLEE) {
        if (Random(4) && a.previous_manoeuvre != MV_ADFA && CanJump(gp, 40)) {
            a.requested = MV_AJMPIN;
            a.phase = 1;
        } else if (a.permissions & PM_KAMA) {
            a.requested = a.ram_threshold < Random(100) ? MV_KAMA : kRequestFlee;
        } else {
            a.requested = kRequestFlee;
        }
    }
    if (a.manoeuvre == MV_ADFA && vs && vs->jump_fuel <= 0) done = true;
    // EndManoeuvre does not touch the contacts, so if they last and no request is waiting, the
    // next ChooseManoeuvre answers with MV_AVOID.
    if (gp->class_number == 1 && ShouldEvade(gp)) done = true;
    if (a.deadline && GameTicks >= a.deadline) done = true;
    if (a.requested || done) {
        const int32_t phase = a.phase;
        EndManoeuvre(gp);
        if (a.requested == MV_AJMPIN) a.phase = phase;
    }
}

void DodgeCheck(int32_t weapon_type, VehicleState* shooter) {
    if (!shooter || !shooter->owner) return;
    Gamepiece* from = shooter->owner;
    const AIBlock* fa = GetAIBlock(from->index);
    const WeaponType* row = GetWeaponType(weapon_type);
    // The permission read is the shooter's, not the target's: a shooter of skill 1 or 2 can make
    // the unit it aims at dodge.
    if (!fa || !(fa->permissions & PM_MAKES_DODGE) || !Random(3)) return;
    if (!(row && (row->flags & WTF_STEERED)) && weapon_type != 21) return;
    const uint16_t shot = IsComputerUnit(from) || (fa->target_goal & 0xF00) != GOAL_GP ? from->target_ref : fa->target_goal;
    if (shot >= 0x1000 || (shot & 0xF00) != GOAL_GP || (shot & 0xFF) == 0) return;
    Gamepiece* t = GetGamepiece(shot & 0xFF);
    AIBlock* ta = t ? GetAIBlock(t->index) : nullptr;
    if (!t || !ta || ta->requested == MV_AJMPIN) return;
    if (CanJump(t, 65)) {
        if (!Random(3)) return;
        // A bearing of 100 gives quarter 1 and entry 8, so the unit tries straight back or, 8
        // entries on, straight ahead: both lead roughly across the line to the shooter.
        const int32_t q = int32_t(BearingToRef(t, uint16_t(GOAL_GP | from->index)) / 90);
        const int32_t entry = 4 * ((q + 1) % 4);
        const int32_t first = Random(2) ? entry : (entry + 8) % 16;
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t e = k == 0 ? first : (first + 8) % 16;
            PolyObject* hit = nullptr;
            // A passable hit is not enough here; the probe must be clear. When both ways are
            // blocked no dodge is requested.
            if (SweepProbe(t, t->x, t->z, e, 5000, &hit) == Probe::Clear) {
                ta->requested = MV_SPRINT;
                ta->parameter = e;
                return;
            }
        }
        return;
    }
    if (ta->permissions & PM_JUMPS) ta->requested = MV_AJMPIN;
}

}  // namespace krv
