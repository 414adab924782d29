// Vehicle collisions and bump damage.
#include "sim/units/bump.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/sectors.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"

namespace krv {

namespace {
constexpr float kEps = 1e-7f;

float Length3(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
float RelativeSpeed(const VehicleState* a, const VehicleState* b) {
    const float d[3] = {a->frame_velocity[0] - b->frame_velocity[0],
                        a->frame_velocity[1] - b->frame_velocity[1],
                        a->frame_velocity[2] - b->frame_velocity[2]};
    return Length3(d);
}
bool CollisionDamageOn() {
    return OptionBytes && OptionBytes[3];
}
void PartReleased(Segment*) {}
}  // namespace

namespace {
// What a unit's bump test reads of every other unit, copied for the move pass: each unit's
// test looks at all the others, and a few lines of copies cost less than a Gamepiece and a
// VehicleState record each. A unit's place and last bump change only in its own move, so the
// copies are taken at the pass's first test and a unit's copy again once its move is over
// (at the next test after it); the flags and the condition are read from the records, only of
// the units the copies let through.
struct UnitSpot {
    float x, y, z, radius;
    int32_t last_collided;
    bool vehicle;
};
struct BumpState {
    uint32_t pass = 0;    // the move pass the copies belong to, 0 none
    int32_t count = 0;    // NumGamepieces then
    int32_t current = 0;  // the copies below this index were taken after the unit's move
    UnitSpot spots[kGamepieceSlots] = {};
};
BumpState g_bump;

int32_t TestedUnits() {
    return NumGamepieces < kGamepieceSlots ? NumGamepieces : kGamepieceSlots;
}

KRV_FRAME_CODE UnitSpot SpotOf(int32_t i) {
    UnitSpot s{};
    Gamepiece* gp = GetGamepiece(i);
    const VehicleState* o = GetVehicle(gp);
    if (!o) return s;
    s = UnitSpot{gp->x, gp->y, gp->z, o->radius, gp->last_collided, true};
    return s;
}

[[maybe_unused]] void CheckSpots(const Gamepiece* me) {
    for (int32_t i = 0; i < TestedUnits(); ++i) {
        if (i == me->index) continue;
        const UnitSpot& c = g_bump.spots[i];
        const UnitSpot now = SpotOf(i);
        const bool same = c.vehicle == now.vehicle &&
                          (!c.vehicle || (std::memcmp(&c.x, &now.x, 4 * sizeof(float)) == 0 &&
                                          c.last_collided == now.last_collided));
        if (same) continue;
        std::fprintf(stderr, "unit bumps: the copy of gamepiece %d differs from its record\n", int(i));
        std::abort();
    }
}

// Brings the copies up to date for me's test; false when they cannot be (outside the move pass,
// or not the moving unit's test): the test then reads the records.
bool SpotsCurrent(const Gamepiece* me) {
    if (MovingGamepiece < 0 || me->index != MovingGamepiece || GetGamepiece(me->index) != me) return false;
    if (g_bump.pass != MovePassSerial || g_bump.count != NumGamepieces) {
        g_bump.pass = MovePassSerial;
        g_bump.count = NumGamepieces;
        for (int32_t i = 0; i < TestedUnits(); ++i) g_bump.spots[i] = SpotOf(i);
    } else {
        if (me->index < g_bump.current) return false;
        for (int32_t i = g_bump.current; i < me->index; ++i) g_bump.spots[i] = SpotOf(i);
    }
    g_bump.current = me->index;
#ifndef NDEBUG
    CheckSpots(me);
#endif
    return true;
}

// The bump test against unit i: 1 struck (target and velocity corrected), 0 a wreck touched
// (the move goes on unhindered), -1 no contact.
int32_t BumpInto(VehicleState* vs, int32_t i, float* target, VehicleState** other) {
    Gamepiece* me = vs->owner;
    Gamepiece* gp = GetGamepiece(i);
    VehicleState* o = GetVehicle(gp);
    if (!o || gp == me || (o->flags & VF_CLEARED) || (gp->flags & GPF_NO_COLLISIONS)) return -1;
    const float d[3] = {target[0] - gp->x, target[1] - gp->y, target[2] - gp->z};
    const float dist = Length3(d);
    const float reach = vs->radius + o->radius;
    const bool recorded = i < me->index && gp->last_collided == me->index;
    if (!recorded && !(dist < reach)) return -1;
    if (o->condition == VC_DEAD) {
        WreckTouched(o);
        return 0;
    }
    float n[3] = {0, 0, 1};
    if (dist >= kEps) n[0] = d[0] / dist, n[1] = d[1] / dist, n[2] = d[2] / dist;
    for (int a = 0; a < 3; ++a) target[a] = (&gp->x)[a] + n[a] * reach;
    float push = RelativeSpeed(vs, o) / 2;
    if (push < 1) push = 1;
    for (int a = 0; a < 3; ++a) vs->velocity[a] = n[a] * push;
    if (other) *other = o;
    return 1;
}
}  // namespace

void ResetBumpState() {
    g_bump = BumpState{};
}

KRV_FRAME_CODE int32_t CollideWithUnits(VehicleState* vs, float* target, VehicleState** other) {
    Gamepiece* me = vs->owner;
    if (!SpotsCurrent(me)) {
        for (int32_t i = 0; i < NumGamepieces; ++i)
            if (const int32_t r = BumpInto(vs, i, target, other); r >= 0) return r;
        return 0;
    }
    // The same units in the same order: those whose copies show no contact would show none in
    // their records either. A unit at least the reach away along one axis is no nearer than the
    // reach in the rounded length too (the squares round up or down with the numbers, adding
    // rounds to no less, and the root of a rounded square is the number itself), so the length
    // is only made for those nearer than that; below a reach of 1 squares could underflow.
    const int32_t n = TestedUnits(), index = me->index;
    const float radius = vs->radius;
    for (int32_t i = 0; i < n; ++i) {
        const UnitSpot& s = g_bump.spots[i];
        if (!s.vehicle || i == index) continue;
        const bool recorded = i < index && s.last_collided == index;
        if (!recorded) {
            const float d[3] = {target[0] - s.x, target[1] - s.y, target[2] - s.z};
            const float reach = radius + s.radius;
            if (reach >= 1 && (std::fabs(d[0]) >= reach || std::fabs(d[1]) >= reach || std::fabs(d[2]) >= reach))
                continue;
            if (!(Length3(d) < reach)) continue;
        }
        if (const int32_t r = BumpInto(vs, i, target, other); r >= 0) return r;
    }
    return 0;
}

KRV_FRAME_CODE int32_t CollideWithThings(VehicleState* vs, float* target, PolyObject** thing) {
    int32_t hit = 0;
    VisitPicked(ListNearSectors(target[0], target[2]), kPickThings, [&](PolyObject* o) {
        if (o->collision_type != CT_THING || (o->kind & 0x100)) return true;
        const float d[3] = {target[0] - o->world_centre[0], target[1] - o->world_centre[1],
                            target[2] - o->world_centre[2]};
        const float dist = Length3(d);
        const float reach = o->radius + vs->radius;
        if (!(dist < reach)) return true;
        if ((o->kind & 0xF0) == 0x50) {
            // Loose debris is kicked away and does not stop the walker.
            const bool moving = vs->velocity[0] != 0 || vs->velocity[1] != 0 || vs->velocity[2] != 0;
            if (moving && o->segment) {
                const int32_t piece = LaunchDebris(o->segment, 1);
                if (piece >= 0) {
                    PushDebris(piece, 2 * vs->velocity[0], 2 * vs->velocity[1], 2 * vs->velocity[2]);
                    const Eyepoint* e = ActiveEyepoint;
                    if (e)
                        PlayWorldSound(e->x - o->world_centre[0], e->y - o->world_centre[1],
                                       e->z - o->world_centre[2], 169, 0);
                }
            }
            return true;
        }
        float n[3] = {0, 0, 1};
        if (dist > 0) n[0] = d[0] / dist, n[1] = d[1] / dist, n[2] = d[2] / dist;
        for (int a = 0; a < 3; ++a) target[a] = o->world_centre[a] + n[a] * reach;
        float push = Length3(vs->frame_velocity) / 2;
        if (push < 1) push = 1;
        for (int a = 0; a < 3; ++a) vs->velocity[a] = n[a] * push;
        if (thing) *thing = o;
        hit = 1;
        return false;
    });
    return hit;
}

KRV_FRAME_CODE int32_t CollideVehicle(VehicleState* vs, PolyObject** obstacle, VehicleState** other, float dx,
                                      float dy, float dz, float* target) {
    if (obstacle) *obstacle = nullptr;
    if (other) *other = nullptr;
    if (!vs || !vs->owner) return 0;
    Gamepiece* gp = vs->owner;
    const float d[3] = {dx, dy, dz};
    for (int a = 0; a < 3; ++a) target[a] = (&gp->x)[a] + d[a];
    if (Paused || PauseRequested) return 0;
    if (gp->index != UserGpIdx && vs->condition != VC_NORMAL && vs->condition != VC_DEAD) {
        vs->contacts = 0;
        return 0;
    }
    VehicleState* unit = nullptr;
    if (CollideWithUnits(vs, target, &unit)) {
        gp->last_collided = unit->owner->index;
        if (other) *other = unit;
        return ++vs->contacts;
    }
    PolyObject* thing = nullptr;
    if (CollideWithThings(vs, target, &thing)) {
        if (obstacle) *obstacle = thing;
        return ++vs->contacts;
    }
    if (std::fabs(dx) < kEps && std::fabs(dy) < kEps && std::fabs(dz) < kEps)
        return vs->contacts ? vs->contacts + 1 : 0;
    // A unit whose origin stands lower than its radius above its feet sweeps from one radius
    // up, so that a gentle rise of the ground is walked on rather than struck.
    const float lift = vs->height < vs->radius ? vs->radius - vs->height : 0.0f;
    LineSegment s;
    const float start[3] = {gp->x, gp->y + lift, gp->z};
    const float end[3] = {target[0], target[1] + lift, target[2]};
    InitSegment(&s, start, end);
    NormalizeSegmentPrecise(&s);
    const float length = SegmentLength(&s);
    const float ady = std::fabs(s.dir[1]);
    const float r = vs->height * ady + (1 - ady) * vs->radius;
    SetSegmentLength(&s, length + r);
    PolyObject* hit = nullptr;
    if (SweepWorldForVehicle(&s, &hit)) {
        ++vs->contacts;
        if (obstacle) *obstacle = hit;
        float* n = Collision.collision_normal;
        if (n[0] == 0 && n[1] == 0 && n[2] == 0 && hit) {
            for (int a = 0; a < 3; ++a) n[a] = s.end[a] - hit->world_centre[a];
            NormalizeVector(&n[0], &n[1], &n[2]);
        }
        const float nd = n[0] * s.dir[0] + n[1] * s.dir[1] + n[2] * s.dir[2];
        float m[3];
        for (int a = 0; a < 3; ++a) m[a] = s.dir[a] - 2 * nd * n[a];
        const float fv = Length3(vs->frame_velocity);
        for (int a = 0; a < 3; ++a) vs->velocity[a] = m[a] * (-fv / 4);
        float back = SegmentLength(&s) - r;
        if (back < 0) back = 0;
        SetSegmentLength(&s, back);
        const float remaining = length - back;
        for (int a = 0; a < 3; ++a) target[a] = s.end[a] + (remaining > 0 ? m[a] * remaining / 4 : 0);
        target[1] -= lift;
        return vs->contacts;
    }
    vs->contacts = 0;
    return 0;
}

void CollideGamepieces(VehicleState* vs, VehicleState* other) {
    if (!vs || !other || !CollisionDamageOn()) return;
    const float speed = RelativeSpeed(vs, other);
    if (speed > 2) BumpDamage(vs, other, (speed - 2) / 148 * 3);
}

void BumpDamage(VehicleState* vs, VehicleState* other, float amount) {
    if (!vs || !vs->owner) return;
    const int32_t attacker = other && other->owner ? other->owner->index : -2;
    const float* n = Collision.collision_normal;
    if (n[1] < -0.866f) {
        if (other) {
            const float own = vs->mass > 0 ? float(vs->mass) : 1.0f;
            const float heavier = amount * 2 * float(other->mass) / own;
            if (heavier > amount) amount = heavier;
        }
        DamageSection(attacker, vs, amount, 1);
        return;
    }
    if (n[1] > 0.7071f) {
        DamageSection(attacker, vs, amount / 2, 7);
        DamageSection(attacker, vs, amount / 2, 8);
        return;
    }
    float angle = Atan2Deg(-n[0], -n[2]) - vs->owner->heading - vs->twist.current;
    angle = Fmod(angle, 360.0f);
    if (angle > 180) angle -= 360;
    if (angle < -180) angle += 360;
    int32_t section;
    if (angle > 0)
        section = (angle < 45 || angle > 135) ? 2 : 5;
    else
        section = (angle > -45 || angle < -135) ? 4 : 6;
    DamageSection(attacker, vs, amount, section);
}

void CollideWithObject(VehicleState* vs, PolyObject* object) {
    if (!vs || !vs->owner) return;
    if (NetGame && object && (object->kind & 0xF0) == 0xB0) {
        DamageSection(-2, vs, 50, 7);
        DamageSection(-2, vs, 50, 8);
        SpawnEffectAt(13, object->world_centre[0], object->world_centre[1], object->world_centre[2],
                      vs->owner->index);
        KillGamething(object);
        return;
    }
    const float speed = Length3(vs->frame_velocity);
    if (!(speed > 2)) return;
    const float b = (speed - 2) / 148 * 3;
    if (CollisionDamageOn()) BumpDamage(vs, nullptr, b);
    if (object && (object->kind & 0x200)) DamageGamething(vs->owner, object, b, object->world_centre);
}

void WreckTouched(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    if (NetGame && gp->index != UserGpIdx && vs->condition != VC_DEAD) return;
    if (gp->root_segment) BurnOutObjectTree(gp->root_segment, PartReleased, 1);
    vs->flags |= VF_CLEARED;
    const Eyepoint* e = ActiveEyepoint;
    if (e)
        PlayWorldSound(e->x - gp->x, e->y - gp->y, e->z - gp->z, 169, GetViewMode() == kViewCockpit ? 1 : 0);
}

}  // namespace krv
