// Voice files of the mission.
#pragma once

#include <cstdint>

namespace krv {

void CollectMissionAudio();

}  // namespace krv
