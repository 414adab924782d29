// Aiming: the aim ray from the eye along the torso's facing, the aim-range followers that track
// what the crosshair looks at, the direction from the muzzle to the aim point, the placement of a
// new projectile at the muzzle, and the missile lock that lets guided weapons home.
#include <cmath>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/collide.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
// One correction of 360 is enough, because the remainder is already less than a full turn from
// zero: 270 becomes -90, and exactly 180 stays 180.
float Wrap180(float a) {
    a = Fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a < -180.0f) a += 360.0f;
    return a;
}
}  // namespace

// With an eye segment the heading comes from that segment's world angles; otherwise it is the
// unit's heading plus the torso twist. The pitch stays the follower's value unless the unit is
// toppling, when the segment's own pitch is added. Positive pitch points down, hence the negated
// y.
KRV_FRAME_CODE void TorsoForward(Gamepiece* gp, float* x, float* y, float* z) {
    VehicleState* vs = GetVehicle(gp);
    const float follower = vs ? vs->pitch.current : 0.0f;
    float pitch = follower, heading = gp->heading + gp->torso_twist;
    if (gp->eye_segment) {
        float a1, a2, a3;
        GetSegmentWorldAngles(gp->eye_segment, &a1, &a2, &a3);
        heading = a2;
        pitch = (vs && (vs->flags2 & VF2_TOPPLING)) ? a1 + follower : follower;
    }
    const float c = SinDeg(pitch + 90.0f);
    *x = SinDeg(heading) * c;
    *y = -SinDeg(pitch);
    *z = SinDeg(heading + 90.0f) * c;
}

// The aim ray runs from the eye (or the unit) along the torso's heading and the given pitch.
KRV_FRAME_CODE void BuildAimRay(Gamepiece* gp, LineSegment* ray, float torso_pitch) {
    float start[3] = {gp->x, gp->y, gp->z};
    if (gp->eye_segment) GetSegmentWorldPosition(gp->eye_segment, &start[0], &start[1], &start[2]);
    const float heading = gp->heading + gp->torso_twist;
    // SinDeg of the angle plus 90 serves as the cosine. Scaling x and z by it keeps the direction
    // at unit length, which GetAimDirection relies on when it multiplies the direction by a range.
    const float c = SinDeg(torso_pitch + 90.0f);
    const float dir[3] = {SinDeg(heading) * c, -SinDeg(torso_pitch), SinDeg(heading + 90.0f) * c};
    InitSegmentDir(ray, start, dir, kAimRayLength);
}

KRV_FRAME_CODE float GetAimRange(Gamepiece* gp) {
    return gp ? float(gp->aim_range_smoothed.current) : 50000.0f;
}

// Two followers work in a chain: a hit sets the raw range at once, and the smoothed range that
// GetAimRange reports then moves toward the raw one. On a miss the raw range just keeps stepping
// toward its own target.
KRV_FRAME_CODE PolyObject* TraceReticleRay(VehicleState* vs) {
    if (!vs || !vs->owner) return nullptr;
    Gamepiece* gp = vs->owner;
    StepIntInterp(&gp->aim_range_raw);
    LineSegment ray;
    float pitch = vs->pitch.current;
    if (vs->flags2 & VF2_TOPPLING) pitch -= gp->pitch;
    BuildAimRay(gp, &ray, pitch);
    PolyObject* hit = nullptr;
    const bool user = gp->index == UserGpIdx;
    // A swept object counts as a hit only if its kind has bit 0x100 or 0x200; anything else is
    // handled like empty space.
    if (SweepWorld(&ray, &hit, gp->index) && hit && (hit->kind & (0x100 | 0x200))) {
        float d = SegmentLength(&ray);
        // Near hits are held at 2000, so an object at 500 is recorded as 2000 and the aim point
        // does not come closer than that.
        if (d < 2000.0f) d = 2000.0f;
        gp->aim_range_raw.current = int32_t(d);
        // Setting the target along with the current value leaves the next step of this follower
        // nothing to travel.
        gp->aim_range_raw.target = int32_t(d);
        if (user) Combat.crosshair_object = hit;
    } else {
        hit = nullptr;
        Combat.crosshair_object = nullptr;
    }
    gp->aim_range_smoothed.target = gp->aim_range_raw.current;
    StepIntInterp(&gp->aim_range_smoothed);
    return hit;
}

void GetMuzzlePosition(Gamepiece* gp, float* x, float* y, float* z) {
    *x = gp->x;
    *y = gp->y;
    *z = gp->z;
    if (gp->muzzle_segment) GetSegmentWorldPosition(gp->muzzle_segment, x, y, z);
}

// The result runs from the muzzle to the aim point and is not normalised: its length is the
// distance between them. Subtracting the muzzle matters because the ray starts at the eye.
void GetAimDirection(Gamepiece* gp, float* x, float* y, float* z) {
    VehicleState* vs = GetVehicle(gp);
    LineSegment ray;
    float pitch = vs ? vs->pitch.current : 0.0f;
    if (vs && (vs->flags2 & VF2_TOPPLING)) pitch -= gp->pitch;
    BuildAimRay(gp, &ray, pitch);
    const float range = GetAimRange(gp);
    float m[3];
    GetMuzzlePosition(gp, &m[0], &m[1], &m[2]);
    *x = ray.start[0] + ray.dir[0] * range - m[0];
    *y = ray.start[1] + ray.dir[1] * range - m[1];
    *z = ray.start[2] + ray.dir[2] * range - m[2];
}

void LaunchProjectile(Gamepiece* gp, Segment* s, float dx, float dy, float dz, int32_t scatter,
                      const WeaponType* row) {
    if (!gp || !s) return;
    // 1.
    const float ratio = dy > 1 ? 1 : (dy < -1 ? -1 : dy);
    const float heading = Atan2Deg(dx, dz);
    // The ratio is clamped first because asin is undefined beyond 1, which rounding can reach.
    // Upward flight gives a negative pitch: a dy of 0.5 becomes -30 degrees.
    const float pitch = -float(std::asin(ratio) * 57.29577951308232);
    SetSegmentAngles(s, pitch, heading, 0, 0);
    // 2.
    float x, y, z;
    GetMuzzlePosition(gp, &x, &y, &z);
    // 3.
    if (scatter) {
        const float u = float(Random(200) - 100);
        // This is the horizontal vector at right angles to the flight direction; for a flight
        // along z it is (-1, 0, 0). The amount in scatter is not used, it merely switches the
        // offset on.
        float px = -dz, py = 0, pz = dx;
        NormalizeFast(&px, &py, &pz);
        x += u * px + u * dy * pz;
        y += u * (dz * px + dx * pz);
        z += u * pz - u * dy * px;
    }
    // 4.
    if (!row || !(row->flags & WTF_NO_PUSH)) {
        const PolyObject* o = GetSegmentObject(s);
        // The push is two radii along the direction, so a larger model starts further out. A null
        // row is pushed as well.
        const float push = o ? 2.0f * o->radius : 0.0f;
        x += dx * push;
        y += dy * push;
        z += dz * push;
    }
    SetSegmentPosition(s, x, y, z);
}

KRV_FRAME_CODE void UpdateMissileLock(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    // 1. The AI's lock roll holds its lock (the hit chance lives with the AI values).
    if (const AIBlock* ai = GetAIBlock(gp->index);
        gp->driver == 2 && ai && ai->hit_chance != 0 && (vs->flags & VF_LOCKED))
        return;
    // 2.
    vs->flags &= uint16_t(~VF_LOCKED);
    const uint16_t ref = gp->target_ref;
    const WeaponType* row = (vs->selected >= 0 && vs->selected < kWeaponSlots)
                                ? GetWeaponType(vs->slots[vs->selected].type)
                                : nullptr;
    if (!row || ref == 0 || (ref & 0x1000) || (ref & 0x100) || !row->needs_lock) {
        vs->flags &= uint16_t(~(VF_IN_LOCK_CONE | VF_LOCKING));
        return;
    }
    // 3.
    if (ref & 0x200) {
        // The low byte of a 0x200 reference is the gamepiece index. A beacon on the target gives
        // the lock at once, without range, cone or countdown.
        VehicleState* target = GetVehicle(GetGamepiece(ref & 0xFF));
        if (target && (target->flags2 & VF2_BEACON)) {
            vs->timer = 0;
            vs->flags |= VF_LOCKING | VF_LOCKED | VF_IN_LOCK_CONE;
            return;
        }
    }
    // 4.
    const float d[3] = {gp->x - gp->target_x, gp->y - gp->target_y, gp->z - gp->target_z};
    const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Squares are compared to save a root. The minimum range itself is too near, while the maximum
    // range itself still counts.
    bool in_cone = dist2 > row->min_range * row->min_range && dist2 <= row->max_range * row->max_range;
    if (in_cone) {
        const float horizontal = Wrap180(Wrap180(gp->target_bearing - gp->heading) - gp->torso_twist);
        const float vertical = Fmod(vs->pitch.current + gp->target_elevation, 360.0f);
        in_cone = std::fabs(horizontal) < kLockCone && std::fabs(vertical) < kLockCone;
    }
    // 5.
    if (!in_cone) {
        vs->flags &= uint16_t(~VF_IN_LOCK_CONE);
        if (!(vs->flags & VF_LOCKING)) return;
        // Outside the cone the timer runs back up, so a short slip costs only the time spent
        // outside: 10 ticks out after a full lock need 10 ticks to regain. At kLockTicks the
        // locking ends and must start afresh.
        vs->timer += FrameTicks;
        if (vs->timer >= kLockTicks) vs->flags &= uint16_t(~VF_LOCKING);
        return;
    }
    // 6.
    vs->flags |= VF_IN_LOCK_CONE;
    if (!(vs->flags & VF_LOCKING)) {
        vs->flags |= VF_LOCKING;
        vs->timer = kLockTicks;
        return;
    }
    if (vs->timer > 0) {
        vs->timer -= FrameTicks;
        return;
    }
    // Clearing an overrun below zero keeps it from counting as credit when the target next leaves
    // the cone.
    vs->timer = 0;
    vs->flags |= VF_LOCKED;
}

}  // namespace krv
