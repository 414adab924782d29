// Least forms of the framework objects that later modules build: sound and music do nothing.
#include "shell/framework/least.h"
#include "shell/framework/shell.h"

namespace krv {

void LoadRenderConfig() {}
void SaveRenderConfig() {}
void RunRenderDialog(void*, pf::Window) {}
bool CreateShellSound() {
    return false;
}
void DestroyShellSound() {}
SoundSample* CurrentTypingSound() {
    return nullptr;
}
void PlayShellSample(SoundSample*, int32_t) {}
void StopShellSample(SoundSample*) {}
bool ShellSamplePlaying(SoundSample*) {
    return false;
}
bool ShellSoundExists() {
    return false;
}
void CloseShellDigitalDriver() {}
void ServeShellSound() {}
void AutoAdjustForMission(const char*) {}
int RunMovieOptionsDialog(void*, pf::Window) {
    return 0;
}

ShellMusic* CreateShellMusic(TMPackDataBaseObj*, uint32_t) {
    return nullptr;
}
void DestroyShellMusic(ShellMusic*) {}
void StartShellMusic(ShellMusic*) {}
void StopShellMusic(ShellMusic*) {}
bool ShellMusicPlaying(ShellMusic*) {
    return false;
}

}  // namespace krv
