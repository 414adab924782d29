// Least form of the units services not built yet: regeneration.
#include "sim/units/combat.h"
#include "sim/units/units.h"

namespace krv {

void ObjtvDestroyedHook(Gamepiece*) {}

// No regeneration yet: a destroyed unit stays down.
int32_t RegenerateGamepiece(int32_t, int32_t) {
    return 0;
}

}  // namespace krv
