// Mission scene set-up from the mission description resource.
#include "shell/screens/missionscene.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "shell/framework/anim.h"
#include "shell/framework/projobj.h"
#include "shell/screens/starcfg.h"

namespace krv {

// At most 15 characters are ever copied in after clearing, so the name always ends in a zero.
char StartupScreenName[kStartupScreenNameSize] = {};
int32_t PlanetIndex = 0;

namespace {

constexpr uint32_t kSdscFixed = 16;    // skill, tonnage, count, maximum
constexpr uint32_t kVariantName = 16;  // char[16] per member

// The body of a chunk (after its 8-byte head) and its size, or null.
const uint8_t* Body(const uint8_t* chunk, uint32_t* size) {
    // Null passes straight through, so a chunk search can be wrapped in this call and tested once.
    // In that case size keeps its old value.
    if (!chunk) return nullptr;
    // The stored length includes the 8-byte head: 40 means a body of 32. A length below 8 gives
    // size 0 instead of wrapping around to a huge number.
    uint32_t length = pf::LoadU32(chunk + 4);
    *size = length >= 8 ? length - 8 : 0;
    return chunk + 8;
}

}  // namespace

// A body shorter than the four fixed values is ignored and the star stays as it was.
void SetupStarFromBwd(int block, const uint8_t* body, uint32_t body_size) {
    if (!body || body_size < kSdscFixed) return;
    const uint32_t tonnage = pf::LoadU32(body + 4), count = pf::LoadU32(body + 8);
    uint32_t maximum = pf::LoadU32(body + 12);
    // Only the names the record holds are read; ConfigureStar cuts the counts to three.
    const uint32_t held = (body_size - kSdscFixed) / kVariantName;
    // A body of 60 bytes holds (60 - 16) / 16 = 2 whole names, so a stated maximum of 5 drops to
    // 2.
    if (maximum > held) maximum = held;
    if (maximum > uint32_t(kStarMaxMembers)) maximum = uint32_t(kStarMaxMembers);
    // SetStarMember takes no block number, so the block must be configured before its names are
    // set.
    ConfigureStar(block, 0, int(maximum), int(count), int(tonnage));
    for (uint32_t n = 0; n < maximum; ++n) {
        // One byte more than the record's field, all zero, so a name that fills its 16 characters
        // is still terminated.
        char name[kVariantName + 1] = {};
        std::memcpy(name, body + kSdscFixed + n * kVariantName, kVariantName);
        SetStarMember(int(n), name, nullptr, nullptr);
    }
    ConfigureStar(block, 0, int(maximum), int(count), int(tonnage));
}

void SetupMissionScene(const char* mission, int with_stars, int with_planet) {
    if (!mission || !ShellProject) return;
    char name[64];
    std::snprintf(name, sizeof name, "%sbrf2", mission);
    // From here on every path must reach the ReleaseByName at the end, so nothing in between
    // returns early.
    if (!ShellProject->LoadBwd(name)) return;
    const uint8_t* resource = ShellProject->loaded;
    uint32_t size = 0;
    if (const uint8_t* sups = Body(ShellProjectFile::FindTaggedChunk(resource, SHELL_TAG_SUPS, nullptr), &size)) {
        std::memset(StartupScreenName, 0, sizeof StartupScreenName);
        std::memcpy(StartupScreenName, sups, size < kStartupScreenNameSize - 1 ? size : kStartupScreenNameSize - 1);
    }
    if (with_stars) {
        // The first SDSC record is the friendly star, block 0. The search then goes on from it,
        // and the second record is the enemy star, block 1; without a first, no second is looked
        // for.
        const uint8_t* first = ShellProjectFile::FindTaggedChunk(resource, SHELL_TAG_SDSC, nullptr);
        if (const uint8_t* body = Body(first, &size)) {
            SetupStarFromBwd(0, body, size);
            const uint8_t* second = ShellProjectFile::FindTaggedChunk(resource, SHELL_TAG_SDSC, first);
            if (const uint8_t* enemy = Body(second, &size)) {
                SetupStarFromBwd(1, enemy, size);
                // The enemy record's first value, its skill, is kept apart because
                // SetupStarFromBwd does not read it.
                if (size >= 4) EnemySkillBase = int32_t(pf::LoadU32(enemy));
            }
        }
    }
    // Done whether or not stars were read, so that block 0 and not the enemy's block is the last
    // one configured.
    ConfigureStar(0, -1, -1, -1, -1);
    SetStarMember(0, nullptr, nullptr, nullptr);
    if (with_planet) {
        if (const uint8_t* pdsc = Body(ShellProjectFile::FindTaggedChunk(resource, SHELL_TAG_PDSC, nullptr), &size);
            pdsc && size >= 4) {
            // The record counts planets from 1: 12 gives index 11 and the picture "aplan12". A
            // number outside 1 to 12 falls back to index 0 and "aplan01".
            int32_t index = int32_t(pf::LoadU32(pdsc)) - 1;
            PlanetIndex = index >= 0 && index <= 11 ? index : 0;
            char picture[16];
            std::snprintf(picture, sizeof picture, "aplan%02d", PlanetIndex + 1);
            StartAnimation(0, picture, 156, 52, 66, 0);
        }
    }
    // The chunk bodies used above point into the loaded resource, so it is released only after the
    // last of them has been read.
    ShellProject->ReleaseByName(name, ShellProject->name_table, "BWD");
}

const char* MissionSceneText() {
    return StartupScreenName;
}

void ResetMissionSceneState() {
    std::memset(StartupScreenName, 0, sizeof StartupScreenName);
    PlanetIndex = 0;
}

}  // namespace krv
