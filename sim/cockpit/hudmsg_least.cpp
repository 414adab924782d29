// Least form of the HUD message lines: nothing is drawn yet, every notice counts as shown.
#include "sim/cockpit/hudmsg.h"

namespace krv {

int ShowMessage(const char*, int32_t, int32_t, int32_t) { return 1; }

}  // namespace krv
