/*
 * Gives the shell's screens their common tools: loading sounds from database items, laying a menu
 * page over a running screen, finding the widget under a point, and freeing or resetting screen
 * state. Opening and closing a menu page form a pair that share one MenuPageFrame, which carries
 * the saved palette and the logo between them. Both sound loaders go through one function and
 * differ only in the database they read.
 */
#include "shell/screens/screenkit.h"

#include <cctype>

#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database.h"
#include "shell/framework/least.h"
#include "shell/framework/menubar.h"
#include "shell/framework/movies.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/screens/briefing.h"
#include "shell/screens/clanbase.h"
#include "shell/screens/controlmap.h"
#include "shell/screens/debriefing.h"
#include "shell/screens/hallofhonor.h"
#include "shell/screens/holoproj.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/mainmenu.h"
#include "shell/screens/missionscene.h"
#include "shell/screens/menupages.h"
#include "shell/screens/movielists.h"
#include "shell/screens/readyroom.h"
#include "shell/screens/roster.h"
#include "shell/screens/staging.h"
#include "shell/screens/starscreen.h"

namespace krv {

namespace {

// Gives null without a database, a sound system or the item, so callers must test the result. A
// sample that is returned belongs to the caller, who deletes it.
SoundSample* LoadSample(TMPackDataBaseObj* db, int32_t item) {
    if (!db || !ShellAudio.system) return nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (db->GetDBItem(item, &data, &size) != 0 || !data) return nullptr;
    return new SoundSample(ShellAudio.system, data, size);
}

}  // namespace

void MakeInkMap(uint8_t map[256], uint8_t ink) {
    // The identity is filled in first and two entries are then replaced: with ink 7, 0 maps to
    // 255, 1 to 7 and 2 still to 2.
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    map[0] = 255;
    map[1] = ink;
}

void OpenMenuPageFrame(MenuPageFrame* page, int32_t picture_item) {
    if (ShellScreenObj) {
        // The palette is copied before the picture is drawn, so the copy is the running screen's
        // own.
        ShellScreenObj->GetPalette(page->palette);
        ShellScreenObj->DrawPicture(picture_item);
        ShellScreenObj->eraseColour = 0;
    }
    page->logo = new Movie("akrlogo1", 120, 4);
}

void CloseMenuPageFrame(MenuPageFrame* page, uint32_t menu_item) {
    SetShellMenuItemGreyed(menu_item, false);
    Shell.menu_page_open = 0;
    // Done ahead of the screen test, because the logo is created even when there is no screen
    // object.
    delete page->logo;
    page->logo = nullptr;
    if (!ShellScreenObj) return;
    ShellScreenObj->eraseColour = -1;
    ShellScreenObj->RestoreRect(0, 0, kShellScreenWidth, kShellScreenHeight);
    ServeAnimations();
    // The old palette returns once the frame is restored and before it is presented, so the screen
    // reappears in its own colours.
    ShellScreenObj->SetPalette(page->palette, 1);
    ShellScreenObj->Present();
    ShellScreenObj->RestoreRect(0, 0, kShellScreenWidth, kShellScreenHeight);
    ServeAnimations();
}

WidgetRecord* WidgetAt(WidgetRecord* table, int32_t x, int32_t y) {
    // The first matching record wins, and one without an action is passed over even if it covers
    // the point. Right and bottom edges are outside: x 10 with width 5 covers 10 to 14.
    for (WidgetRecord* r = table; r && r->x != -1; ++r)
        if (r->action && x >= r->x && x < r->x + r->width && y >= r->y && y < r->y + r->height) return r;
    return nullptr;
}

void FreeLabScreensLeftovers() {
    FreeLabScreenState();
    FreeTrainingState();
    FreeInstantActionState();
}

// The item number counts in the graphics database, while LoadSpokenSample looks in the sound
// database, so the two are not interchangeable.
SoundSample* LoadScreenSample(int32_t item) {
    return LoadSample(Shell.graphics_db, item);
}

SoundSample* LoadSpokenSample(int32_t item) {
    return LoadSample(Shell.sound_db, item);
}

bool SameNoCase(const char* a, const char* b) {
    // Two null pointers count as equal, a null and a string do not.
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    // True only if both strings ended together: "abc" against "ABCD" leaves the loop with D
    // remaining and fails.
    return *a == *b;
}

void FreeScreensState() {
    FreeMainMenuState();
    FreeLabScreensLeftovers();
    FreeStarScreenState();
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
    ResetMenuPagesState();
    ResetReadyRoomState();
    ResetStarScreenState();
    ResetCombatPageState();
    ResetTrainingState();
    ResetInstantActionState();
    ResetLabScreenState();
    ResetControlsPageState();
    ResetControlsState();
}

}  // namespace krv
