// Least form of the units services not built yet: obstacle avoidance, flight height, the
// missiles' tilt aim and regeneration.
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
void ObjtvDestroyedHook(Gamepiece*) {}

// No regeneration yet: a destroyed unit stays down.
int32_t RegenerateGamepiece(int32_t, int32_t) {
    return 0;
}

}  // namespace krv
