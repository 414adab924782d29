// The screen and menu function slots, and the screen music tables.
#include "shell/framework/screenfn.h"

#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/least.h"
#include "shell/framework/movies.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {

// Holds the two callback slots that the main loop runs for each frame, and owns the shell's one
// piece of background music. An open menu page takes the frame ahead of the screen, whose
// animations are then not served either. After a screen switch, SelectScreenMusic looks up the
// message and the shell mode in a table and keeps, replaces or stops the music. The music object
// has to be released before the shell's heap goes.
ScreenFunction CurrentScreen = nullptr;
MenuFunction CurrentMenu = nullptr;

// Music entries by screen message - 1030 (messages 1030 .. 1047), one table per shell mode.
constexpr uint32_t kStop = 1u << 29;       // stop the music
constexpr uint32_t kStopFirst = 1u << 28;  // stop the current music, then start the number
constexpr uint32_t kMusicBase = 8;         // music n is database item n + 8
constexpr int kMusicEntries = 18;
// An entry of 0 leaves whatever is playing alone. Example: mode 1 with message 1030 gives 42, so
// database item 50.
constexpr uint32_t kMusicByMode[3][kMusicEntries] = {
    // mode 0: the career
    {0, 0, 0, 0, kStop, 0, 0, 0, kStop, 0, kStop, 0, 0, 0, 0, kStop, kStop, 0},
    // mode 1: the clan hall
    {42, 41, 0, 0, kStop, 41, 0, 37, kStop, 42, kStop, 42, 41, 42, 43, kStop, kStop, 0},
    // mode 2 and any other
    {0, 0, 0, 0, kStop, 0, 0, 0, kStop, 0, kStop, 0, 0, 0, 0, kStop, kStop, 0},
};

ShellMusic* ScreenMusic = nullptr;
uint32_t MusicItem = 0;

void DropMusic() {
    if (ScreenMusic) {
        StopShellMusic(ScreenMusic);
        DestroyShellMusic(ScreenMusic);
        ScreenMusic = nullptr;
    }
}

}  // namespace

void RegisterScreenFunction(ScreenFunction fn) {
    CurrentScreen = fn;
}

// A mismatch leaves the slot as it is, so a late call for an old screen cannot drop its successor.
void UnregisterScreenFunction(ScreenFunction fn) {
    if (CurrentScreen == fn)
        CurrentScreen = nullptr;
    else
        DebugLog("UnregisterScreenFunction: pointer mismatch!\n");
}

void RegisterMenuFunction(MenuFunction fn) {
    CurrentMenu = fn;
}

void UnregisterMenuFunction(MenuFunction fn) {
    if (CurrentMenu == fn)
        CurrentMenu = nullptr;
    else
        DebugLog("UnregisterMenuFunction: pointer mismatch!\n");
}

ScreenFunction CurrentScreenFunction() {
    return CurrentScreen;
}
MenuFunction CurrentMenuFunction() {
    return CurrentMenu;
}

void RunScreenFunction() {
    if (CurrentMenu) {
        CurrentMenu(1);
    } else if (CurrentScreen) {
        CurrentScreen(Shell.graphics_db, &Shell.screen.mode, &Shell.screen.sub_mode, &Shell.screen.argument,
                      SHELL_MSG_FRAME);
        ServeAnimations();
    }
}

void CloseMenuFunction() {
    if (CurrentMenu) CurrentMenu(0);
}

void SelectScreenMusic(uint32_t message, uint32_t mode) {
    // The movie messages 1048 to 1050 also arrive here and leave the music as it is.
    if (message < SHELL_MSG_FIRST_SCREEN || message >= SHELL_MSG_FIRST_SCREEN + kMusicEntries) return;
    uint32_t entry = kMusicByMode[mode < 2 ? mode : 2][message - SHELL_MSG_FIRST_SCREEN];
    if (entry == 0) return;
    if (entry & kStop) {
        DropMusic();
        MusicItem = 0;
        return;
    }
    if (entry & kStopFirst) DropMusic();
    uint32_t item = (entry & 0xFFFFFFu) + kMusicBase;
    // Two screens that share a number, such as 1030 and 1041 in mode 1, carry the tune on without
    // a restart.
    if (ScreenMusic && ShellMusicPlaying(ScreenMusic) && MusicItem == item) return;
    DropMusic();
    // Recorded even if creation fails; the next switch with a number tries again because
    // ScreenMusic is null.
    MusicItem = item;
    ScreenMusic = CreateShellMusic(Shell.graphics_db, item);
    if (ScreenMusic) StartShellMusic(ScreenMusic);
}

uint32_t CurrentScreenMusicItem() {
    return MusicItem;
}

void StartScreenMusic() {
    if (ScreenMusic) StartShellMusic(ScreenMusic);
}

// Keeps the object, so that StartScreenMusic can play it again on activation.
void StopScreenMusic() {
    if (ScreenMusic) StopShellMusic(ScreenMusic);
}

void FreeScreenMusic() {
    DropMusic();
    MusicItem = 0;
}

void ResetScreenFunctions() {
    CurrentScreen = nullptr;
    CurrentMenu = nullptr;
    ScreenMusic = nullptr;  // the previous run's heap is gone with it
    MusicItem = 0;
}

}  // namespace krv
