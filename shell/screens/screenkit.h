// Small helpers the screens share.
#pragma once

#include <cstdint>

namespace krv {

struct SoundSample;

// A sample of the shell's sound database, or null when the item or the sound system is missing.
SoundSample* LoadScreenSample(int32_t item);

}  // namespace krv
