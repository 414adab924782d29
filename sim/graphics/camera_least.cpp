// Least form of the camera.
#include "sim/graphics/camera.h"

namespace krv {

int32_t InCockpitView = 0;
int32_t CockpitEyePlaced = 0;
void ResetCameraState() { InCockpitView = CockpitEyePlaced = 0; }
void FirstEyepoint() {}
void UpdateEyepoint() {}

}  // namespace krv
