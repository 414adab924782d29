// Least form of the after-mission persistence.
#include "sim/util/persist.h"

namespace krv {

void RemoveSalvageFile() {}
void WriteBackMeks() {}
void SaveSalvage() {}

}  // namespace krv
