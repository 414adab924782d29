// Nav points placed by units.
#include "sim/cockpit/navpoints.h"

#include <cstring>

#include "sim/cockpit/objectives.h"
#include "sim/units/ai.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
// The low status bit marks a nav point that belongs to a unit; DeleteNavpoint refuses a record
// without it.
constexpr uint16_t kOwnedByUnit = 0x0001;
constexpr uint16_t kPlacedByUnit = 0x0400;
constexpr float kPlacedRadius = 3000.0f;

// A nav-point reference above the deleted index moves down with the records.
void ShiftDown(uint16_t* ref, int32_t deleted) {
    // With index 4 deleted, 0x107 becomes 0x106, while 0x102 and references of other kinds stay as
    // they are.
    if (*ref < 0x1000 && (*ref & 0xF00) == 0x100 && (*ref & 0xFF) > deleted) --*ref;
}
}  // namespace

int32_t AddNavpoint(int32_t owner, float x, float y, float z) {
    // A negative count means nav points are disabled, so it is refused just like a full table.
    if (NumNavPoints < 0 || NumNavPoints >= kMaxNavPoints) return -1;
    NavPoint& n = NavPoints[NumNavPoints];
    std::memset(&n, 0, sizeof n);
    n.active = 1;
    // The owner is kept as a gamepiece reference, unit 5 as 0x205, and DeleteNavpoint compares the
    // same form.
    n.owner = 0x200 | owner;
    const Gamepiece* gp = GetGamepiece(owner);
    n.star = gp ? gp->star : 0;
    n.radius = kPlacedRadius;
    n.x = x, n.y = y, n.z = z;
    n.status = kPlacedByUnit | kOwnedByUnit;
    std::strcpy(n.name, "!");
    return NumNavPoints++;
}

int32_t DeleteNavpoint(int32_t owner, uint16_t reference) {
    const int32_t i = reference & 0xFF;
    if (reference >= 0x1000 || (reference & 0xF00) != 0x100 || i >= NumNavPoints) return -1;
    if (!(NavPoints[i].status & kOwnedByUnit) || NavPoints[i].owner != (0x200 | owner)) return -1;
    // With 5 records and index 1 deleted, the 3 records behind it move down, and the freed last
    // slot is cleared below.
    std::memmove(&NavPoints[i], &NavPoints[i + 1], sizeof(NavPoint) * size_t(NumNavPoints - i - 1));
    --NumNavPoints;
    std::memset(&NavPoints[NumNavPoints], 0, sizeof(NavPoint));
    // Stored references hold table indexes, so they must follow the records that have just moved.
    for (int32_t g = 0; g < NumGamepieces && g < kMaxGamepieces; ++g) {
        Gamepiece* gp = GetGamepiece(g);
        AIBlock* a = GetAIBlock(g);
        if (!gp || !a) continue;
        ShiftDown(&a->current_goal, i);
        ShiftDown(&a->target_goal, i);
        ShiftDown(&a->anchor, i);
        if (g != UserGpIdx) ShiftDown(&gp->target_ref, i);
    }
    return NumNavPoints;
}

}  // namespace krv
