// The debug console and overlays.
#pragma once

#include <cstdint>

namespace krv {

void SimEntranceDbug(const char* mission_name, int32_t flag);
void AdvanceConsoleCursor(const char* text);

}  // namespace krv
