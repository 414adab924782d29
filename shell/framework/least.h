// What the shell's spine calls of the career and the screens: their entries.
// Every one is built now in shell/screens; the declarations stay here, where the spine calls them.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "shell/framework/sound.h"  // the sound system, music and samples
#include "shell/screens/missionscene.h"  // SetupMissionScene and the start-up screen name
#include "shell/screens/starcfg.h"    // the star blocks and their operations
#include "sim/util/kernel/cddrive.h"  // FindCdDrive: the sim's locator, shared
#include "sim/util/kernel/syserr.h"

class TMPackDataBaseObj;

namespace krv {

// The key buffer's start and end in a run (keybuf.cpp).
void CreateShellKeys();
void DestroyShellKeys();

// ---- career and screens (shell/screens) ------------------------------------------------------
// The roster and the current pilot live in shell/screens/career.h.
void ReadShellOptionBytes();

void EnterBriefingScreen(TMPackDataBaseObj* db, char* argument, uint32_t mode);
void EnterClanBaseScreen(TMPackDataBaseObj* db, uint32_t mode, uint8_t sub_mode, pf::WParam from);
void EnterDebriefingScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument);
void EnterStagingScreen(TMPackDataBaseObj* db, char** argument, uint32_t mode, uint8_t* sub_mode,
                        pf::WParam from);
void EnterInstantActionScreen(TMPackDataBaseObj* db, char** argument, pf::WParam from);
void EnterMainMenuScreen(TMPackDataBaseObj* db, uint32_t* mode);
void EnterDeduLabScreen(TMPackDataBaseObj* db, uint32_t mode, pf::WParam from);
void EnterTrialSetupScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument, pf::WParam from);
void EnterStarConfigScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument, pf::WParam from);
void EnterPilotRosterScreen(TMPackDataBaseObj* db, uint32_t mode, uint8_t* sub_mode, char** argument);
void EnterTrainingScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument, pf::WParam from);
void EnterHallOfHonorScreen(TMPackDataBaseObj* db);
void EnterPreMissionMovies();
void EnterPostMissionMovies();
void EnterNextMissionMovies();
void EnterPilotStatisticsPage();
void EnterCockpitControlsPage();
void EnterCreditsPage();
void EnterCombatVariablesPage();
void ResetScreensState();  // every built screen's state (shell/screens/screenkit.cpp)
void FreeScreensState();   // what the built screens still hold when the shell ends

}  // namespace krv
