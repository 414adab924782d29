// Least form of the camera.
#include "sim/graphics/camera.h"

namespace krv {

float ClearColour[3] = {0, 0, 0};
void FirstEyepoint() {}
void UpdateEyepoint() {}

}  // namespace krv
