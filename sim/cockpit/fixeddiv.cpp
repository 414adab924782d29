// The 16.16 ratio the cockpit layout divides with.
#include "sim/cockpit/cockpit.h"

namespace krv {

// A 64-bit dividend, truncated toward zero. Callers pass a non-zero divisor; 0 gives 0 rather
// than a trap.
int32_t FixedDiv(int32_t a, int32_t b) {
    if (b == 0) return 0;
    return int32_t((int64_t(a) * 65536) / b);
}

}  // namespace krv
