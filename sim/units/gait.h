// Gaits, step sounds, the cockpit shake and the explosions around a dying vehicle.
#pragma once

#include <cstdint>

namespace krv {

struct AnimStateBlock;
struct Gamepiece;
struct VehicleState;

constexpr int kGaitSoundSlots = 60;
extern int32_t LastGaitSound[kGaitSoundSlots];
extern const int32_t GaitSounds[16];
// The throttle value at or below which a unit stands.
constexpr float kStandingGait = 0.01611328125f;

void FirstGPAnim();
void ResetGait(Gamepiece* gp);
void ResetGaitSpeed(Gamepiece* gp);
void RegenerateGait(Gamepiece* gp);
void UpdateGait(Gamepiece* gp);
void StepWalkCycle(Gamepiece* gp);
void DriveWalkAnimation(Gamepiece* gp, AnimStateBlock* b);
void GaitSound(Gamepiece* gp, const int32_t* table, const float* offset);
void CameraShake(float x, float y, float z);
void LandingShock(VehicleState* vs, float vy);
void SpawnDeathExplosions(VehicleState* vs);
void ThrowVehicleApart(VehicleState* vs);

}  // namespace krv
