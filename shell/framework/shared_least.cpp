// Least form of the kernel code the shell shares with the sim (the CD drive locator) until that
// module is on main. The keyboard driver's message pump is the sim cockpit's, shared.
#include "shell/framework/least.h"

namespace krv {

int FindCdDrive() { return 0; }

}  // namespace krv
