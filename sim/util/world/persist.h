// After-mission persistence: the dedu files of units loaded from the "mek" folder rewritten
// with their battle damage, and the salvage file "salvage.krv" of the units destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/util/world/dedufile.h"

namespace krv {

struct VehicleState;

constexpr size_t kSalvageNameSize = 25;
constexpr size_t kSalvageRecordSize = 1107;
constexpr int kSalvageFillerWords = 96;

// Salvage file offsets within one record.
enum : size_t {
    SALVAGE_NAME = 0,
    SALVAGE_TRAILER = 25,
    SALVAGE_ZERO = 75,  // two zero words
    SALVAGE_SECTIONS = 83,
    SALVAGE_LOADED = 403,
    SALVAGE_FILLER = 723,
};
static_assert(SALVAGE_FILLER + kSalvageFillerWords * 4 == kSalvageRecordSize,
              "a salvage record is 1107 bytes");

void ResetPersistState();  // no salvage records (their heap is gone)
void RemoveSalvageFile();
// A record for a destroyed unit; 1, or 0 when it cannot be allocated.
int AddSalvageRecord(const VehicleState* vs);
int SalvageRecordCount();
int SaveSalvage();
// 1 when "salvage.krv" was written, 0 when there was nothing to write or it could not be.
int WriteSalvageFile();
// The number of dedu files rewritten.
int WriteBackMeks();
// The bytes of a vehicle's dedu file as the rewrite makes them: false when the vehicle was not
// loaded from a loose file.
bool BuildMekFile(const VehicleState* vs, std::vector<uint8_t>* out);
// Rewrites one dedu file whole; 1 written, 0 not a loose-file vehicle or the write failed.
int WriteMekFile(const char* path, const VehicleState* vs);

}  // namespace krv
