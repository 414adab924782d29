// The 16.16 product the mixer scales volumes with; the layout and the palette fades share it.
#include "sim/audio/audio.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

// Formed in 64 bits; the last bit shifted out is added back, so halves round upward.
KRV_HUD_CODE int32_t ScaleVolume(int32_t a, int32_t b) {
    int64_t p = int64_t(a) * int64_t(b);
    return int32_t(((p >> 15) + 1) >> 1);
}

}  // namespace krv
