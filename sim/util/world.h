// The world files as the kernel calls them: the sizing pass, the loader and its tables.
#pragma once

#include <cstdint>
#include "sim/util/heap.h"

namespace krv {

// The sizing pass over the mission script: the 10-entry pool budget table, or null.
const WorldBudgetEntry* OpenWorldFile(const char* name);
const char* WorldTagName(uint32_t tag);
void LoadWorld(const char* mission_name);
void AfterWorldLoader();
void FreeWorldTables();

}  // namespace krv
