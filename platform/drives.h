// Logical drives as the game names them ("C:\", "D:\", ...). Linux has no drive letters: C: is
// the root of the file system and the letters from D: on are the configured disc roots, each
// reported as a CD-ROM drive:
//   1. the folders listed in KRV_CD_ROOT (separated by ':'), in that order;
//   2. every folder inside the mount parents listed in KRV_CD_MOUNTS (separated by ':'; unset:
//      /media, /media/$USER, /run/media/$USER, /mnt), each parent's folders in name order.
// A name that starts with a known letter and a colon ("D:\INSTALL\KVEX.DRV") resolves under that
// drive's root through ResolvePath. The letters follow the last listing, so a drive keeps its
// letter for as long as the set of mounts stays the same.
#pragma once

#include <cstdint>
#include <string>

namespace pf {

enum : int32_t {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// Fills buffer with "C:\", NUL, "D:\", NUL, ..., and a final NUL; returns the characters
// written without the final NUL, or, when size is too small, the size needed (nothing written).
// Every call lists the drives afresh.
uint32_t GetLogicalDriveStrings(uint32_t size, char* buffer);
// The type of the drive whose root is "X:\" (or "X:"); DRIVE_NO_ROOT_DIR for an unknown letter.
int32_t GetDriveType(const char* root);
// The folder a drive letter stands for, "" for an unknown letter.
std::string DriveRoot(char letter);

// Replaces the environment's configuration (tests, a settings dialog). Null for either falls
// back to its environment variable; "" means none.
void SetDriveConfig(const char* cd_roots, const char* mount_parents);

}  // namespace pf
