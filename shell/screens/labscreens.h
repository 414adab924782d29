// The screens and pages of the lab, the trials and the options: combat variables, training,
// instant action, the dedu lab and the cockpit controls page. Their entries are the shell's
// (shell/framework/least.h); these are what tests and the shell's reset reach.
#pragma once

#include <cstdint>

class TMPackDataBaseObj;

namespace krv {

void CombatVariablesMenuFunction(uint32_t active);
// The page's copy of the settings record, as it would be stored on closing.
const uint32_t* CombatPageSettings();

void TrainingScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                            uint32_t code);
// The six training missions of a mode (0 or 1); null outside.
const char* TrainingMissionName(uint32_t mode, int32_t index);

// Instant action: the nine scenes, the scene draw (0 to 8, each of 0..88 in tens, 89 too), the
// member label of a catalogue row ("[none]" for none).
constexpr int32_t kInstantSceneCount = 9;
extern const char* const kInstantScenes[kInstantSceneCount];
int32_t DrawInstantScene();
class TextSprite;
void DescribeCatalogueDedu(TextSprite** label, int32_t index, int32_t x, int32_t y, const uint8_t* map);
void InstantActionScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                                 uint32_t code);

// The dedu lab: the variant shown and the save step of a user variant (1 done or refused for
// lack of a slot, 0 refused by the rules or by a failed write, which keeps the edit mode).
void DeduLabScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                           uint32_t code);
const char* LabShownVariant();
// Shows a catalogue row's chassis with the variant of a slot (0-99 stock, 100-199 user; a free
// slot shows the stock variant 0), the variants listed from the project file and "mek".
void SelectLabChassis(int32_t chassis, int32_t slot);
int32_t SaveUserVariant();
// A chassis' variants by slot: 0-99 its stock variants in the project file (slot 0 always),
// 100-199 the user variants in "mek"; a slot without one is empty.
constexpr int32_t kDeduVariantSlots = 200;
void ListDeduVariants(const char* code, char (*variants)[13]);

// What a screen still holds when the shell ends with it up (or enters it again unleft).
void FreeLabScreenState();
void FreeTrainingState();
void FreeInstantActionState();
// All three, as each of them enters: a screen that was never left (a posted screen message
// took over) gives back what it held before another screen clears the text layers.
void FreeLabScreensLeftovers();

void CockpitControlsMenuFunction(uint32_t active);
void FreeControlsPageState();

// Each module's state as at load (the shell's entry).
void ResetCombatPageState();
void ResetTrainingState();
void ResetInstantActionState();
void ResetLabScreenState();
void ResetControlsPageState();

}  // namespace krv
