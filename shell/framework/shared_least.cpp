// Least forms of the kernel code the shell shares with the sim (CD drive, keyboard driver)
// until those modules are on main.
#include "shell/framework/least.h"

namespace krv {

int FindCdDrive() { return 0; }

void PumpKeyMessages(pf::Window, uint32_t, pf::WParam, pf::LParam) {}

}  // namespace krv
