// Least form of the units services: no projectiles, effects or debris yet; the combat
// statistics record is cleared at start-up and written at the end.
#include <cstring>

#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/settings.h"

namespace krv {

ViewState OrdinanceEyepoint = {};

void IntegrateAxis(float* position, float* velocity, float acceleration, int32_t ticks) {
    float t = float(ticks);
    *position += t * (*velocity + acceleration * t / 2.0f);
    *velocity += acceleration * t;
}
ViewState* GetOrdinanceEyepoint() {
    return OrdinanceEyepoint.valid ? &OrdinanceEyepoint : nullptr;
}

void FirstShots() {
    std::memset(CombatStats, 0, sizeof CombatStats);
}
void ZeroChunx() {}
void UpdateShots() {}
void UpdateEffects() {}
void UpdateChunx() {}
int SaveCombatStats() {
    return WriteCarRecord("KRVCAR.CFG", CombatStats);
}
void PreloadWeaponSounds() {}

// Damage without critical hits or destruction yet: armour first, then internal structure.
void DamageSection(int32_t, VehicleState* vs, float amount, int32_t section) {
    if (!vs || section < 1 || section > kBodySections || !(amount > 0)) return;
    BodySection& b = vs->sections[section - 1];
    const float armour = b.front < amount ? b.front : amount;
    b.front -= armour;
    amount -= armour;
    b.internal -= b.internal < amount ? b.internal : amount;
    b.flags |= 0x8000;
}
void DamageGamething(Gamepiece*, PolyObject*, float, const float*) {}
void KillGamething(PolyObject*) {}
void DestroyGamepiece(int32_t attacker, VehicleState* vs) {
    if (!vs || !vs->owner) return;
    vs->condition = VC_DEAD;
    vs->timer = 0;
    vs->owner->flags |= GPF_DESTROYED;
    vs->owner->killer = attacker;
}
void ApplyCriticalHit(int32_t, VehicleState*, int32_t, int32_t, int32_t) {}
void EjectOrSelfDestruct(VehicleState* vs, int32_t eject) {
    if (!vs) return;
    if (eject) {
        vs->condition = VC_EJECTED;
        vs->timer = 0;
    } else {
        DestroyGamepiece(vs->owner ? vs->owner->index : -1, vs);
    }
}
void UpdateWeapons(VehicleState*) {}
void ResetWeapons(VehicleState*) {}
void CycleWeapon(VehicleState*) {}
void CycleWeaponGroup(VehicleState*) {}
void JettisonAmmo(VehicleState*) {}
void TraceReticleRay(VehicleState*) {}
// The aim ray runs from the eye (or the unit) along the torso's heading and pitch.
void BuildAimRay(Gamepiece* gp, LineSegment* ray, float torso_pitch) {
    float start[3] = {gp->x, gp->y, gp->z};
    if (gp->eye_segment) GetSegmentWorldPosition(gp->eye_segment, &start[0], &start[1], &start[2]);
    const float heading = gp->heading + gp->torso_twist;
    const float c = SinDeg(torso_pitch + 90.0f);
    const float dir[3] = {SinDeg(heading) * c, -SinDeg(torso_pitch), SinDeg(heading + 90.0f) * c};
    InitSegmentDir(ray, start, dir, GetAimRange(gp));
}
float GetAimRange(Gamepiece* gp) {
    return gp ? float(gp->aim_range_smoothed.current) : 50000.0f;
}
void UpdateMissileLock(VehicleState*) {}
float TiltAimStep(Gamepiece*, int32_t, int32_t) {
    return 0;
}
float FlightHeightStep(Gamepiece*, float y) {
    return y;
}
int32_t AvoidObstacles(Gamepiece*) {
    return 0;
}
void SendCollision(int32_t, const float*) {}
void PushDebris(int32_t, float, float, float) {}
void SpawnMuzzleEffect(Gamepiece*, int32_t) {}
void ObjtvDestroyedHook(Gamepiece*) {}

// No effects or debris pieces yet.
void SpawnEffectAt(int32_t, float, float, float, int32_t) {}
int32_t LaunchDebris(Segment*, int32_t) {
    return 0;
}

// No flying debris yet: a thrown-off part drops at once.
void BurnOutObject(Segment* s, void (*end)(Segment*), int32_t) {
    DetachSegment(s);
    if (end) end(s);
}
void BurnOutObjectTree(Segment* s, void (*end)(Segment*), int32_t id_flag) {
    if (!s) return;
    BurnOutObjectTree(s->first_child, end, id_flag);
    BurnOutObjectTree(s->next_sibling, end, id_flag);
    BurnOutObject(s, end, id_flag);
}

}  // namespace krv
