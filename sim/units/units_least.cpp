// Least form of the units services not built yet: obstacle avoidance, flight height, the
// missiles' tilt aim and the network collision message.
#include "sim/units/combat.h"
#include "sim/units/units.h"

namespace krv {

float TiltAimStep(Gamepiece*, int32_t, int32_t) {
    return 0;
}
float FlightHeightStep(Gamepiece*, float y) {
    return y;
}
int32_t AvoidObstacles(Gamepiece*) {
    return 0;
}
void SendCollision(int32_t, const float*) {}
void ObjtvDestroyedHook(Gamepiece*) {}

}  // namespace krv
