// Least form of the debug console.
#include "sim/util/console.h"

namespace krv {

void SimEntranceDbug(const char*, int32_t) {}
void AdvanceConsoleCursor(const char*) {}

}  // namespace krv
