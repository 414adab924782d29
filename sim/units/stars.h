// Stars (the groups of units of one side), their formations and the side tables.
#pragma once

#include <cstdint>

#include "sim/util/world/gamepiece.h"

namespace krv {

constexpr int kStars = 16;
constexpr int kStarMembers = 8;
constexpr int kAirStrikeSlot = 4;
constexpr int kGroups = 8;
constexpr int kMaxFormations = 32;
constexpr int kFormationNameSize = 16;

enum : int32_t { SIDE_FRIEND = 0, SIDE_ENEMY = 1, SIDE_NEUTRAL = 2 };

struct Formation {
    char name[kFormationNameSize];
    float x[kStarMembers];
    float z[kStarMembers];
    float heading[kStarMembers];
};
static_assert(sizeof(Formation) == 112, "a formation is 112 bytes");

struct Star {
    int32_t leader;  // gamepiece index, -1 none
    int32_t member_count;
    int32_t has_air_strike;
    int32_t group;  // 0..7
    int32_t side;   // SIDE_*
    int32_t order;  // cleared by the star and group-name records
    int32_t formation;
    int32_t members[kStarMembers];  // slot 4 the air-strike unit
    Formation shape;                // the star's own copy of its formation
};

extern Star Stars[kStars];
extern int32_t GroupSides[kGroups];
extern Formation Formations[kMaxFormations];
extern int32_t NumFormations;
extern int32_t FormationSlots[64];  // per gamepiece index

void ResetStarState();  // every table as at library load
void ResetStars();
int SetStarFormation(int32_t star, const char* name);
int SetFormationSlot(int32_t gp, int32_t slot);
int SetStarLeader(int32_t star, int32_t gp);
// Places the leader at (x, y, z) facing heading and the members at their formation places;
// 0 for a star above 15 or without a valid leader.
int PositionStar(int32_t star, float x, float y, float z, float heading);
// Inline: every target test and AI scan asks it.
inline int32_t GetGamepieceSide(int32_t gp) {
    const Gamepiece* p = (gp >= 0 && gp < kGamepieceSlots) ? GamepieceTable[gp] : nullptr;
    if (!p || p->star < 0 || p->star >= kStars) return SIDE_NEUTRAL;
    return Stars[p->star].side;
}
int32_t GetGamethingSide(int32_t gt);
int SetStarFormationIndex(int32_t star, int32_t index);
// The members in action (strict: neither destroyed nor out of action; otherwise not powered
// down either) in member order, the air-strike craft at list entry 4: the regular count.
int32_t StarMembers(int32_t star, int32_t* list, bool strict);
int32_t ChooseNewLeader(int32_t star);    // the new leader, -1 none (the star is then leaderless)
int32_t NumberStarMembers(int32_t star);  // formation slots: the leader 0, the dedus 1.., the craft 4
// A member's place in its star's formation around the leader; 0 for no such gamepiece.
int32_t GetFormationPosition(int32_t index, float* x, float* z, float* heading);

// The AI's side of a star's objectives.
void ResetStarAI();
void ApplyStarObjective(int32_t star);  // the objective code: the star's current objective changed
void StarObjectiveEvent(int32_t star, int16_t message, uint16_t argument);
int32_t HandOutStarObjective(int32_t star);
void GroupObjectiveCheck(int32_t star);  // the star leader's tick
int32_t RequestHelp(int32_t star, uint16_t target);
struct Gamepiece;
void UnitDestroyedAI(Gamepiece* gp);  // the destruction code

}  // namespace krv
