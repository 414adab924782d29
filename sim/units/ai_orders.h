// The player's orders to the star-mates: selection and order keys, and what the command menu
// reads and calls.
#pragma once

#include <cstdint>

#include "sim/units/ai_tables.h"

namespace krv {

struct Gamepiece;

constexpr int kOrderCodes = 8;        // "Change Formation" .. "No Cmd"
constexpr int kFormationChoices = 7;  // "Echelon Left" .. "No Formation"
extern const char* const kOrderNames[kOrderCodes];
extern const char* const kFormationNames[kFormationChoices];
extern const char* const kStarmateStatus[kAIStates + 1];  // by AI state + 1, 0 no such star-mate

void ResetOrderState();  // the order slots and the selection as at library load

int32_t FindStarmate(int32_t slot);  // the player's star member of that slot, -1 none
int32_t StarmateCount();
int32_t StarmatePresent(int32_t slot);
int32_t IssueStarmateOrder(int32_t slot, int32_t state);  // nonzero when given
int32_t PropagateOrder(Gamepiece* player, uint16_t addressee, int32_t state, uint16_t goal);

void SelectStarmate(int32_t sel);
int32_t CurrentStarmateSelection();
void OrderStarmateAttack();
void OrderStarmateFlee();
void OrderStarmateDefend();
void OrderStarmateJoin();
void OrderStarmateEngage();
void OrderStarmateShutdown();
void OrderSkyfallStrike();
void OrderSkyfallStrikeJoin();
// The selection and order game keys (codes 25 .. 36): 1 when the code was one of them.
int32_t StarmateCommand(int32_t command);

// The command menu's callbacks.
int32_t GetOrderSlot(int32_t index);
int32_t GetStarFormationEntry();
void SetStarFormationEntry(int32_t index);
int32_t GetStarmateStatus(int32_t slot);
const char* GetStarmateTargetName(int32_t slot);
void SetOrderAttack(int32_t slot);
void SetOrderEngage(int32_t slot);
void SetOrderJoin(int32_t slot);
void SetOrderDefend(int32_t slot);
void SetOrderDisengage(int32_t slot);
void SetOrderShutdown(int32_t slot);
void OrderOrFormation(int32_t order, int32_t slot);

}  // namespace krv
