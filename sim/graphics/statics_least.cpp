// Least form of the static world objects.
#include "sim/graphics/statics.h"

namespace krv {

void FirstStaticCache() {}
void UpdateGeoCache() {}
void SetDestroyedStaticOption(int32_t) {}

}  // namespace krv
