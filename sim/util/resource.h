// The resource cache and the project file as the kernel calls them.
#pragma once

#include <cstdint>

namespace krv {

int FirstResource();  // opens the project file
void CachePreloads();
void LastResource();
void FreeResourceCache();
// Fetches a resource by number and four-character type; null when missing. Locked until released.
void* GetResource(int32_t number, const char* type, int32_t* size_out);
void ReleaseResource(int32_t number, const char* type);

}  // namespace krv
