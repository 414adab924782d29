// Least form of the AI's answer to the threat warning: no unit targets anyone yet.
#include "sim/audio/audio.h"

namespace krv {

bool UnitThreatens(int32_t, int32_t, float*) {
    return false;
}

}  // namespace krv
