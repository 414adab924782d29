// Least form of the 2D layout.
#include "sim/graphics/layout.h"
#include "sim/graphics/projection.h"

namespace krv {

int32_t ResIndex = 1;
void SetRes() {
    SelectViewWindow(0);
    SetupProjection(ActiveEyepoint);
    BuildCameraMatrix(ActiveEyepoint);
    ProjectionDirty = 0;
}

}  // namespace krv
