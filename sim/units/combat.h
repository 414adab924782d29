// The damage, weapons, aiming, projectile and network operations that the vehicle's motion and
// systems steps call, and the mission-wide combat state they share (the AI, network and debris
// operations not yet built are least forms in units_least.cpp).
#pragma once

#include <cstdint>

#include "sim/graphics/scene/projection.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/math3d.h"

namespace krv {

struct Gamepiece;
struct PolyObject;
struct Segment;
struct WeaponType;

constexpr int kProjectiles = 255;
constexpr int32_t kDetonate = 0x8000;  // in Projectile::active: explode at the next update
constexpr float kAimRayLength = 150000.0f;
constexpr int32_t kLockTicks = 362;
constexpr float kLockCone = 16.0f;
// A structure or armour critical slot passes the hit on to another slot of its section; a
// section made only of such slots would pass it on without end, so the passes are bounded.
constexpr int32_t kMaxCriticalRerolls = 12;

// End-word bits of a projectile.
enum : int32_t {
    PE_UNIT = 0x100,
    PE_THING = 0x200,
    PE_GROUND = 0x400,
    PE_HEAVY = 0x1000,
    PE_VITAL = 0x2000,
    PE_PLAYER = 0x4000,
};
// Target kinds.
enum : int32_t { TK_GAMEPIECE = 0x200, TK_GAMETHING = 0x400 };

struct Projectile {
    int32_t kind = -1;  // -1: slot without object
    int32_t flags = 0;
    int32_t end_word = -1;
    float velocity[3] = {};
    float acceleration[3] = {};
    float previous[3] = {};
    int32_t age = 0;
    int32_t life = 0;
    float spiral_angle = 0;
    Segment* segment = nullptr;
    int32_t target_index = 0;
    int32_t target_kind = 0;
    int32_t active = 0;
    int32_t held = 0;
    int32_t owner = 0;
    float damage = 0;
    float hit_heat = 0;
    int32_t followed = 0;
    float intercept = -1.0f;
    int32_t light = -1;
    int32_t ground_spot = -1;
};

// Every mission-wide value of the combat code as at library load.
struct CombatState {
    int32_t chain_fire_mode = 1;
    int32_t first_shot_of_burst = 0;
    int32_t fired_marks[kWeaponSlots] = {};
    int32_t net_fire_request[kWeaponSlots] = {};
    Projectile projectiles[kProjectiles];
    // A bit per projectile slot launched since its last reset (LaunchedShot, ResetProjectile):
    // the flight pass visits those only, a few among the 255 records.
    uint64_t launched[(kProjectiles + 63) / 64] = {};
    int32_t followed_shot = -1;        // the projectile the ordnance camera follows
    int32_t player_last_missile = -1;  // the player's last launched missile
    int32_t last_attacker = -1;
    int32_t kill_score = 0;
    // Each unit's kill score, counted alike on every machine (the network score list): +1 for a
    // dedu of another team, -1 for one of its own.
    int32_t unit_kill_score[kMaxGamepieces] = {};
    int32_t auto_eject = 1;
    int32_t cockpit_flash = 0;  // a request for the HUD's palette flash
    PolyObject* crosshair_object = nullptr;
};
extern CombatState Combat;
void ResetCombatState();

// Damage: armour first, then internal structure, of section 1 .. 8 (bit 0x8000: from behind).
void DamageSection(int32_t attacker, VehicleState* vs, float amount, int32_t location);
void DamageGamething(Gamepiece* by, PolyObject* object, float amount, const float* at);
void KillGamething(PolyObject* object);
void DestroyGamepiece(int32_t attacker, VehicleState* vs);
BodySection* ApplyCriticalHit(int32_t attacker, VehicleState* vs, int32_t section, int32_t slot,
                              int32_t quiet);
void DestroyDeduSection(int32_t attacker, VehicleState* vs, int32_t section);
void DestroySectionCascade(int32_t attacker, VehicleState* vs, int32_t section, int32_t at_load);
void DestroySectionItems(int32_t attacker, VehicleState* vs, int32_t section);
void EjectOrSelfDestruct(VehicleState* vs, int32_t eject);
// Weapons.
void UpdateWeapons(VehicleState* vs);
void ResetWeapons(VehicleState* vs);
void StartBurst(VehicleState* vs, int32_t slot);
void NextWeaponInGroup(VehicleState* vs, int32_t fall_back);
void CycleWeapon(VehicleState* vs);
void CycleWeaponGroup(VehicleState* vs);
int32_t SelectGroup(VehicleState* vs, int32_t group);
int32_t IsSelectedReady(VehicleState* vs);
void SetSlotGroup(VehicleState* vs, int32_t slot, int32_t group);
void FireSelectedGroup(VehicleState* vs);
void FireAllWeapons(VehicleState* vs);
void FireQueuedWeapons(VehicleState* vs);
int32_t JettisonAmmo(VehicleState* vs);
// Aiming.
PolyObject* TraceReticleRay(VehicleState* vs);
void TorsoForward(Gamepiece* gp, float* x, float* y, float* z);
void BuildAimRay(Gamepiece* gp, LineSegment* ray, float torso_pitch);
float GetAimRange(Gamepiece* gp);
void GetAimDirection(Gamepiece* gp, float* x, float* y, float* z);
void GetMuzzlePosition(Gamepiece* gp, float* x, float* y, float* z);
void LaunchProjectile(Gamepiece* gp, Segment* s, float dx, float dy, float dz, int32_t scatter,
                      const WeaponType* row);
void UpdateMissileLock(VehicleState* vs);
float TiltAimStep(Gamepiece* gp, float elevation, int32_t jitter);
// A shot's light: the palette colour of a glowing projectile model (its first polygon coloured
// per vertex) over 128, else a dim grey.
void ShotLightColour(const Segment* s, float* r, float* g, float* b);
// Projectiles.
void ResetProjectile(int32_t i);
// Slot i is flying from now on (its active word set by the launch).
void LaunchedShot(int32_t i);
void UpdateShot(int32_t i);
void HomeShot(Projectile* p, float x, float y, float z);
int32_t IsMissileKind(int32_t kind);
void ToggleAMS();
int32_t SelectOrdinanceEyepoint();
int32_t AmsIntercept(Gamepiece* gp, const WeaponType* row, int32_t slot);
// Statistics: +1 on the 16-bit counter at offset.
void CountCombat(size_t offset);
// AI and targets.
void UpdateUnitAI(Gamepiece* gp);
void InitUnitAI(Gamepiece* gp);
float FlightHeightStep(Gamepiece* gp, float y);
int32_t AvoidObstacles(Gamepiece* gp);
void NoteAttack(int32_t victim, int32_t attacker);  // the victim takes the attacker as its goal
void NoteHitLanded(int32_t shooter, int32_t victim);  // counts a shot's hit on another side's unit
// The nav point a star's current objective sends it to, -1 when it goes to none.
int32_t StarGotoNavPoint(int32_t star);
// Network: a bump into a remote player's dedu (by player slot) goes to that player.
void SendCollision(int32_t other, const float* normal);
// Brings a destroyed unit back whole at its slot (force: also one that is not destroyed); 1 done.
int32_t RegenerateGamepiece(int32_t index, int32_t force);
// Debris.
void PushDebris(int32_t piece, float vx, float vy, float vz);
void SpawnMuzzleEffect(Gamepiece* gp, int32_t kind);
void SpawnEffect(int32_t owner, PolyObject* object, int32_t end_word, const float* at, const float* back);
void ObjtvDestroyedHook(Gamepiece* gp);

}  // namespace krv
