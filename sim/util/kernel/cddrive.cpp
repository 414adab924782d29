// The CD drive locator: the first CD-ROM drive, in the order the system lists them, whose root
// holds "INSTALL\KVEX.DRV".
#include "sim/util/kernel/cddrive.h"

#include "platform/drives.h"
#include "platform/files.h"

namespace krv {

namespace {
constexpr uint32_t kDriveListSize = 105;  // 26 entries of "X:\" and a NUL, then a final NUL
int g_cd_letter = 0;
int g_cd_ordinal = 0;
}  // namespace

void ResetCdDriveState() {
    g_cd_letter = 0;
    g_cd_ordinal = 0;
}

int FindCdDrive() {
    if (g_cd_letter) return g_cd_letter;
    char drives[kDriveListSize] = {};
    uint32_t length = pf::GetLogicalDriveStrings(kDriveListSize, drives);
    g_cd_ordinal = 0;
    if (length == 0 || length >= kDriveListSize) return 0;
    char marker[] = " :INSTALL\\KVEX.DRV";
    for (const char* d = drives; d < drives + length && *d; d += 4) {
        if (pf::GetDriveType(d) != pf::DRIVE_CDROM) continue;
        ++g_cd_ordinal;
        marker[0] = d[0];
        if (pf::FileExists(marker)) {
            g_cd_letter = static_cast<unsigned char>(d[0]);
            return g_cd_letter;
        }
    }
    g_cd_ordinal = 0;
    return 0;
}

int GetCdDriveOrdinal() {
    if (!g_cd_ordinal) FindCdDrive();
    return g_cd_ordinal;
}

}  // namespace krv
