// Least form of the units services: no projectiles, effects or debris yet; the combat
// statistics record is cleared at start-up and written at the end.
#include "sim/units/units.h"
#include <cstring>
#include "sim/util/settings.h"

namespace krv {

int32_t QuadtreesDisabled = 0;

void FirstShots() { std::memset(CombatStats, 0, sizeof CombatStats); }
void ZeroChunx() {}
void FirstGPAnim() {}
void FirstAI() {}
void UpdateShots() {}
void UpdateEffects() {}
void UpdateChunx() {}
int SaveCombatStats() { return WriteCarRecord("KRVCAR.CFG", CombatStats); }
void DisableQuadtrees() { QuadtreesDisabled = 1; }
void PreloadWeaponSounds() {}
int LoadAITables() { return 1; }
void RefreshSectorLinks(int32_t) {}

}  // namespace krv
