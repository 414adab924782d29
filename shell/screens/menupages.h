// The pilot statistics page and the credits page: menu pages drawn over the running screen.
#pragma once

#include <cstdint>

namespace krv {

struct PilotRecord;

void EnterPilotStatisticsPage();
void PilotStatisticsMenuFunction(uint32_t active);
// The table's order: higher rank, then higher honor, then the further mission.
bool ComparePilotStanding(const PilotRecord* a, const PilotRecord* b);

constexpr int32_t kCreditLines = 730;
void EnterCreditsPage();
void CreditsMenuFunction(uint32_t code);
const char* CreditLine(int32_t index);  // null for an empty line

void ResetMenuPagesState();

}  // namespace krv
