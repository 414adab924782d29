// Least form of the units services: no projectiles, effects or debris yet; the combat
// statistics record is cleared at start-up and written at the end.
#include <cstring>

#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/units/units.h"
#include "sim/util/kernel/settings.h"

namespace krv {

int32_t QuadtreesDisabled = 0;
int32_t UserDown = 0;
ViewState OrdinanceEyepoint = {};

float GetCellGroundHeight(float, float, float) {
    return 0.0f;
}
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
void FirstGPAnim() {}
void FirstAI() {}
void UpdateShots() {}
void UpdateEffects() {}
void UpdateChunx() {}
int SaveCombatStats() {
    return WriteCarRecord("KRVCAR.CFG", CombatStats);
}
void DisableQuadtrees() {
    QuadtreesDisabled = 1;
}
void PreloadWeaponSounds() {}
int LoadAITables() {
    return 1;
}
void RefreshSectorLinks(int32_t) {}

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
