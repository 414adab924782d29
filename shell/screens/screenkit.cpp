#include "shell/screens/screenkit.h"

#include "shell/framework/database.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/screens/briefing.h"
#include "shell/screens/clanbase.h"
#include "shell/screens/debriefing.h"
#include "shell/screens/hallofhonor.h"
#include "shell/screens/holoproj.h"
#include "shell/screens/mainmenu.h"
#include "shell/screens/missionscene.h"
#include "shell/screens/movielists.h"
#include "shell/screens/roster.h"
#include "shell/screens/staging.h"

namespace krv {

SoundSample* LoadScreenSample(int32_t item) {
    if (!Shell.sound_db || !ShellAudio.system) return nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (Shell.sound_db->GetDBItem(item, &data, &size) != 0 || !data) return nullptr;
    return new SoundSample(ShellAudio.system, data, size);
}

void FreeScreensState() {
    FreeMainMenuState();
}

void ResetScreensState() {
    ResetMainMenuState();
    ResetRosterScreenState();
    ResetClanBaseState();
    ResetStagingState();
    ResetDebriefingState();
    ResetHallOfHonorState();
    ResetMissionSceneState();
    ResetBriefingState();
    ResetHoloProjectorState();
    ResetMovieListState();
}

}  // namespace krv
