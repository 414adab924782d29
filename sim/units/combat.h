// The damage, weapons, aiming, AI and network operations that the vehicle's motion and systems
// steps call (the ones not yet built are least forms in units_least.cpp).
#pragma once

#include <cstdint>

#include "sim/util/kernel/math3d.h"

namespace krv {

struct Gamepiece;
struct VehicleState;
struct PolyObject;
struct Segment;

// Damage: armour first, then internal structure, of section 1 .. 8.
void DamageSection(int32_t attacker, VehicleState* vs, float amount, int32_t section);
void DamageGamething(Gamepiece* by, PolyObject* object, float amount, const float* at);
void KillGamething(PolyObject* object);
void DestroyGamepiece(int32_t attacker, VehicleState* vs);
void ApplyCriticalHit(int32_t attacker, VehicleState* vs, int32_t section, int32_t slot, int32_t flag);
void EjectOrSelfDestruct(VehicleState* vs, int32_t eject);
// Weapons.
void UpdateWeapons(VehicleState* vs);
void ResetWeapons(VehicleState* vs);
void CycleWeapon(VehicleState* vs);
void CycleWeaponGroup(VehicleState* vs);
void JettisonAmmo(VehicleState* vs);
// Aiming.
void TraceReticleRay(VehicleState* vs);
void BuildAimRay(Gamepiece* gp, LineSegment* ray, float torso_pitch);
float GetAimRange(Gamepiece* gp);
void UpdateMissileLock(VehicleState* vs);
float TiltAimStep(Gamepiece* gp, int32_t target, int32_t flag);
// AI and targets.
void UpdateUnitAI(Gamepiece* gp);
void InitUnitAI(Gamepiece* gp);
float FlightHeightStep(Gamepiece* gp, float y);
int32_t AvoidObstacles(Gamepiece* gp);
// Network.
void SendCollision(int32_t other, const float* normal);
// Debris.
void PushDebris(int32_t piece, float vx, float vy, float vz);
void SpawnMuzzleEffect(Gamepiece* gp, int32_t kind);
void ObjtvDestroyedHook(Gamepiece* gp);

}  // namespace krv
