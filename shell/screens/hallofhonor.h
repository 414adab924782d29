// The hall of honor screen (message 1046) and its table.
#pragma once

#include <cstdint>

#include "shell/screens/career.h"

class TMPackDataBaseObj;

namespace krv {

constexpr int kHallEntries = 11;  // the ten stored and the current pilot
struct HonorEntry {
    char name[kPilotNameSize];
    int32_t honor;
};
struct HonorTable {
    HonorEntry entries[kHallEntries] = {};
    int count = 0;
};

// The stored entries of slots 10 on, and the current pilot unless an equal entry stands there.
void CollectHonorEntries(const PilotRecord* roster, const PilotRecord* current, HonorTable* table);
// One pass: each entry swaps with the first later one of greater honor.
void SortHonorEntries(HonorTable* table);
// The first ten entries into slots 10 to 19 (the rest of those slots cleared).
void StoreHonorTable(const HonorTable& table, PilotRecord* roster);
void HallOfHonorScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                               uint32_t code);
void ResetHallOfHonorState();

}  // namespace krv
