// Stars (the groups of units of one side), their formations and the side tables.
#pragma once

#include <cstdint>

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
int32_t GetGamepieceSide(int32_t gp);
int32_t GetGamethingSide(int32_t gt);

}  // namespace krv
