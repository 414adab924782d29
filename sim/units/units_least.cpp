// Least form of the units services not built yet: the kill hook of the mission objectives.
#include "sim/units/combat.h"
#include "sim/units/units.h"

namespace krv {

void ObjtvDestroyedHook(Gamepiece*) {}

}  // namespace krv
