// Static world objects: cache, geometry cache and the destroyed-installation option.
#pragma once

#include <cstdint>

namespace krv {

void FirstStaticCache();
void UpdateGeoCache();
void SetDestroyedStaticOption(int32_t value);

}  // namespace krv
