// After-mission persistence: dedu files and the salvage file.
#pragma once

#include <cstdint>

namespace krv {

void RemoveSalvageFile();
void WriteBackMeks();
void SaveSalvage();

}  // namespace krv
