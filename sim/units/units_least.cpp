// Least form of the units services not built yet: effects, debris and burn-outs, gamething
// damage and the network collision message.
#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/settings.h"

namespace krv {

void ZeroChunx() {}
void UpdateEffects() {}
void UpdateChunx() {}
void PreloadWeaponSounds() {}

void DamageGamething(Gamepiece*, PolyObject*, float, const float*) {}
void KillGamething(PolyObject*) {}
void SendCollision(int32_t, const float*) {}
void PushDebris(int32_t, float, float, float) {}
void SpawnMuzzleEffect(Gamepiece*, int32_t) {}
void SpawnEffect(int32_t, PolyObject*, int32_t, const float*, const float*) {}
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
