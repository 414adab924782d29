// Least form of the units services not built yet: the network collision message.
#include "sim/units/combat.h"
#include "sim/units/units.h"

namespace krv {

void SendCollision(int32_t, const float*) {}
void ObjtvDestroyedHook(Gamepiece*) {}

}  // namespace krv
