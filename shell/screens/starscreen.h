// The star configuration (message 1043), reached by the combat ready room's STAR: the friendly
// star's members in their places, each with its pilot and dedu (chassis and variant), the dedu
// lab for a member, moving a dedu up a place, the formation, and DONE back to the ready room.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

class TextSprite;

// DONE; chassis previous 0-2, next 0-2; variant previous 0-2, next 0-2; dedu lab 0-2; move up
// for members 1 and 2; formation previous, next.
enum : int32_t {
    kStarSpotDone = 0,
    kStarSpotChassisPrevious = 1,
    kStarSpotChassisNext = 4,
    kStarSpotVariantPrevious = 7,
    kStarSpotVariantNext = 10,
    kStarSpotLab = 13,
    kStarSpotMoveUp = 16,  // members 1 and 2
    kStarSpotFormationPrevious = 18,
    kStarSpotFormationNext = 19,
    kStarSpotCount = 20,
};
extern const HotSpotRow kStarScreenRows[kStarSpotCount];

void EnterStarConfigScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument, pf::WParam from);
void StarConfigScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                              uint32_t code);
// The next (step 1) or previous (step -1) variant of member n's chassis (stock, then the user
// variants in "mek"), wrapping; false when the member has no dedu or no other variant.
bool StepStarMemberVariant(int32_t n, int32_t step);
// Member n's dedu trades places with the one of member n - 1 (pilots and callsigns stay);
// false when either has none.
bool MoveStarDeduUp(int32_t n);
// What the screen shows of a member: its pilot line, chassis line and variant line.
struct StarRowText {
    char pilot[64];
    char chassis[64];
    char variant[32];
};
StarRowText DescribeStarRow(int32_t n);
void FreeStarScreenState();
void ResetStarScreenState();

}  // namespace krv
