// Least form of the units services not built yet: obstacle avoidance, flight height, the
// missiles' tilt aim and the stars' objectives (no star is sent to a nav point).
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
int32_t StarGotoNavPoint(int32_t) {
    return -1;
}
void ObjtvDestroyedHook(Gamepiece*) {}

}  // namespace krv
