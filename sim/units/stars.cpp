// Stars, formations and sides.
#include "sim/units/stars.h"

#include <cctype>
#include <cstring>

#include "sim/graphics/scene/segment.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// Holds the tables for stars, sides and formations and places a star's members on the map. A
// formation's offsets are copied from Formations into the star's own shape, SetStarLeader shifts
// that copy so that the leader stands at its origin, and PositionStar turns it into world places.
// So the leader's slot and the formation must be set before the leader: choosing a formation
// afterwards brings back the unshifted offsets.
Star Stars[kStars];
int32_t GroupSides[kGroups];
Formation Formations[kMaxFormations];
int32_t NumFormations = 0;
int32_t FormationSlots[64];

namespace {
bool SameName(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        // The cast matters because tolower is undefined for negative char values.
        int ca = std::tolower(uint8_t(a[i])), cb = std::tolower(uint8_t(b[i]));
        if (ca != cb) return false;
        if (!ca) return true;
    }
    return true;
}
}  // namespace

void ResetStarState() {
    std::memset(Stars, 0, sizeof Stars);
    for (Star& s : Stars) {
        // Zero is a real gamepiece index, so an empty place has to be -1.
        s.leader = -1;
        for (int32_t& m : s.members) m = -1;
    }
    std::memset(GroupSides, 0, sizeof GroupSides);
    std::memset(Formations, 0, sizeof Formations);
    NumFormations = 0;
    std::memset(FormationSlots, 0, sizeof FormationSlots);
}

void ResetStars() {
    for (Star& s : Stars) {
        s.leader = -1;
        s.formation = 0;
        s.has_air_strike = 0;
        s.shape = Formations[0];
    }
}

int SetStarFormation(int32_t star, const char* name) {
    if (star < 0 || star >= kStars || !name) return 0;
    for (int32_t i = 0; i < NumFormations && i < kMaxFormations; ++i) {
        if (SameName(Formations[i].name, name, kFormationNameSize)) {
            Stars[star].formation = i;
            Stars[star].shape = Formations[i];
            return 1;
        }
    }
    return 0;
}

int SetFormationSlot(int32_t gp, int32_t slot) {
    if (gp < 0 || gp >= 64 || slot < 0 || slot >= kStarMembers) return 0;
    FormationSlots[gp] = slot;
    if (Gamepiece* p = GamepieceTable[gp]) p->formation_slot = slot;
    return 1;
}

int SetStarLeader(int32_t star, int32_t gp) {
    if (star < 0 || star >= kStars) return 0;
    Star& s = Stars[star];
    if (gp == -1) {
        s.leader = -1;
        return 1;
    }
    if (gp < 0 || gp >= 64 || !GamepieceTable[gp]) return 0;
    s.leader = gp;
    // The slot offsets are kept relative to the leader's own place in the formation.
    int32_t own = FormationSlots[gp];
    // Read before the loop, which overwrites the leader's own entry. With the leader at x 20, a
    // member at 50 ends at 30 and the leader at 0; setting the same leader again then subtracts 0.
    float ox = s.shape.x[own], oz = s.shape.z[own];
    for (int i = 0; i < kStarMembers; ++i) {
        s.shape.x[i] -= ox;
        s.shape.z[i] -= oz;
    }
    return 1;
}

int PositionStar(int32_t star, float x, float y, float z, float heading) {
    if (star < 0 || star >= kStars) return 0;
    const Star& s = Stars[star];
    Gamepiece* leader = (s.leader >= 0 && s.leader < 64) ? GamepieceTable[s.leader] : nullptr;
    if (!leader) return 0;
    // The cosine is taken as the sine of heading + 90. At heading 90 an offset of (10, 20) puts a
    // member at x + 20, z - 10.
    const float sn = SinDeg(heading), cs = SinDeg(heading + 90.0f);
    // The leader is moved as one of the members, so it has to be in this list too.
    for (int32_t m : s.members) {
        Gamepiece* gp = (m >= 0 && m < 64) ? GamepieceTable[m] : nullptr;
        if (!gp) continue;
        // Slot offsets: x to the right, z ahead of the leader.
        const int32_t slot = gp == leader ? -1 : gp->formation_slot;
        const float ox = slot >= 0 && slot < kStarMembers ? s.shape.x[slot] : 0.0f;
        const float oz = slot >= 0 && slot < kStarMembers ? s.shape.z[slot] : 0.0f;
        const float h = slot >= 0 && slot < kStarMembers ? heading + s.shape.heading[slot] : heading;
        gp->x = x + ox * cs + oz * sn;
        gp->y = y;
        gp->z = z - ox * sn + oz * cs;
        gp->heading = h;
        if (Segment* seg = gp->root_segment) {
            SetSegmentPosition(seg, gp->x, gp->y, gp->z);
            SetSegmentAngles(seg, 0, h, 0, 0);
            UpdateSegment(seg);
        }
    }
    return 1;
}

int32_t GetGamethingSide(int32_t gt) {
    if (gt < 0 || gt >= kGamethingSlots) return SIDE_NEUTRAL;
    int32_t a = GamethingTable[gt].affiliation;
    if (a < 0 || a >= kGroups) return SIDE_NEUTRAL;
    return GroupSides[a];
}

}  // namespace krv
