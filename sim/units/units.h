// Units and AI as the kernel calls them: start-up of shots, debris, gaits and AI, the per-frame
// steps, and the combat statistics written at the end.
#pragma once

#include <cstdint>

namespace krv {

struct PolyObject;
struct Segment;
struct ViewState;

// 1 from the start of the player's death or ejection sequence until the unit is regenerated.
extern int32_t UserDown;
// The highest ground under the point; 0 when none is found.
float GetCellGroundHeight(float x, float y, float z);
// position += ticks x (velocity + acceleration x ticks / 2); velocity += acceleration x ticks.
void IntegrateAxis(float* position, float* velocity, float acceleration, int32_t ticks);
// The eye behind the player's last projectile still in flight, or null.
ViewState* GetOrdinanceEyepoint();
extern ViewState OrdinanceEyepoint;  // what the projectile code keeps; valid while tracked

void FirstShots();
// The world loader ties a projectile slot to its scene object and kind.
void SetProjectileObject(int32_t slot, int32_t kind, Segment* s);
void ZeroChunx();
void FirstGPAnim();
void FirstAI();
void UpdateShots();
// Asks for the records a unit's think reads field by field (its weapon slots, AI block and
// controls), which the frame's drawing leaves out of the cache.
void PrefetchUnitThinking(int32_t index);
void UpdateEffects();
void UpdateChunx();
int SaveCombatStats();  // writes "KRVCAR.CFG"; 0 or -1
// World files counted by the sizing pass (a list on the sim heap).
int NoteBwdFile(int16_t number, const char* name);  // 1, or 0 after error 66
int FindNotedBwdFile(int16_t number, const char* name);
void FreeNotedBwdFiles();
void ResetNotedBwdFiles();  // forgets the list without freeing (its heap is gone)
void DisableQuadtrees();
// Every module-level value of the units code as at library load.
void ResetUnitsState();
void RefreshSectorLinks(int32_t value);
void PreloadWeaponSounds();  // the weapon and effect sounds, fetched and released
int LoadAITables();          // AIT 1..9, kept locked for the mission

// The sector grid's operations that the scene graph's subtree passes call.
void MakeSectorObjectStatic(PolyObject* o);
void MakeSectorObjectDynamic(PolyObject* o);
PolyObject* HideSectorObject(PolyObject* o);
void ShowSectorObject(PolyObject* o);
void DetachSectorObject(PolyObject* o);
// Flying debris: throws a segment's object off, calling end with the segment when it is done.
void BurnOutObject(Segment* s, void (*end)(Segment*), int32_t id_flag);
void BurnOutObjectTree(Segment* s, void (*end)(Segment*), int32_t id_flag);

}  // namespace krv
