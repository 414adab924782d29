// Least form of the resource cache and project file: no project file, no resources.
#include "sim/util/resource.h"

namespace krv {

int FirstResource() { return 1; }
void CachePreloads() {}
void LastResource() {}
void FreeResourceCache() {}
void* GetResource(int32_t, const char*, int32_t* size_out) {
    if (size_out) *size_out = 0;
    return nullptr;
}
void ReleaseResource(int32_t, const char*) {}

}  // namespace krv
