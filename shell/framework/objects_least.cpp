// Least forms of the framework objects that later modules build: the screen surface presents
// a blank 640 x 480 frame, the databases, sound, fonts, cursor and movies do nothing.
#include <cstring>

#include "platform/display.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {
bool ScreenMade = false;
uint8_t ScreenPixels[kShellScreenWidth * kShellScreenHeight];
pf::Rgb ScreenPalette[256];
}  // namespace

void InitColorMaps() {}
void LoadRenderConfig() {}
void SaveRenderConfig() {}
void RunRenderDialog(void*, pf::Window) {}
TMPackDataBaseObj* OpenShellDatabase(const char*) { return nullptr; }
void CloseShellDatabase(TMPackDataBaseObj*) {}
bool CreateShellSound() { return false; }
void DestroyShellSound() {}
void CreateShellFonts() {}
void CreateShellCursor() {}
void DestroyShellCursor() {}
void UpdateShellCursor() {}
void CreateShellKeys() {}
void DestroyShellKeys() {}
void AutoAdjustForMission(const char*) {}
int RunMovieOptionsDialog(void*, pf::Window) { return 0; }

bool CreateShellScreen() {
    std::memset(ScreenPixels, 0, sizeof ScreenPixels);
    for (auto& c : ScreenPalette) c = pf::Rgb{};
    ScreenMade = true;
    return true;
}
void DestroyShellScreen() { ScreenMade = false; }
bool ShellScreenExists() { return ScreenMade; }
void ShellScreenUploadPalette() {}
void ShellScreenAddDirtyCorners(int, int, int, int) {}
void ShellScreenPresent() {
    if (ScreenMade) pf::PresentIndexed(ScreenPixels, kShellScreenWidth, kShellScreenHeight, kShellScreenWidth, ScreenPalette);
}
void ShellScreenPresent320() {
    if (ScreenMade) pf::PresentIndexed(ScreenPixels, 320, 200, kShellScreenWidth, ScreenPalette);
}
void ShellScreenClearScreen() {
    if (ScreenMade) std::memset(ScreenPixels, 0, sizeof ScreenPixels);
}
void ShellScreenClearBackground() {}

bool PlayFullScreenMovie(const char*, uint32_t, pf::WParam) { return false; }
void EnterMovieScreen(const char*, uint32_t message, pf::WParam wparam) {
    pf::Post(ShellWindow, message, wparam, 0);
}
bool FullScreenMovieRunning() { return false; }
void ResumeFullScreenMovie() {}
void SuspendFullScreenMovie() {}
void FreeAnimationSlot(int) {}
void FreeAllAnimationSlots() {}
void ServeAnimations() {}

ShellMusic* CreateShellMusic(TMPackDataBaseObj*, uint32_t) { return nullptr; }
void DestroyShellMusic(ShellMusic*) {}
void StartShellMusic(ShellMusic*) {}
void StopShellMusic(ShellMusic*) {}
bool ShellMusicPlaying(ShellMusic*) { return false; }

}  // namespace krv
