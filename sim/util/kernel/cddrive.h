// The game CD: the drive whose root holds the marker file, shared by the sim (voice files,
// loading pictures, CD audio) and the shell.
#pragma once

#include <cstdint>

namespace krv {

// The drive letter of the game CD, or 0. A letter once found stays for the run; without one
// every call looks again.
int FindCdDrive();
// The CD's ordinal among the CD-ROM drives in letter order (from 1), or 0 without a CD.
int GetCdDriveOrdinal();
// The load-time state (nothing found); each library calls it at its entry.
void ResetCdDriveState();

}  // namespace krv
