// Least form of the voice-file index.
#include "sim/util/voicefile.h"

namespace krv {

void CollectMissionAudio() {}

}  // namespace krv
