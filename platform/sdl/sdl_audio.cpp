// The SDL audio device that the mixer feeds: 16-bit stereo, pulled on SDL's audio thread.
#include <SDL.h>

#include "platform/audio_internal.h"

namespace pf::detail {

namespace {
SDL_AudioDeviceID g_device = 0;
void (*g_fill)(int16_t*, int) = nullptr;

void Pull(void*, Uint8* stream, int len) {
    // len counts bytes, and a stereo frame of two 16-bit samples takes 4: 4096 bytes are 1024
    // frames.
    g_fill(reinterpret_cast<int16_t*>(stream), len / 4);
}
}  // namespace

bool SdlAudioOpen(int rate, void (*fill)(int16_t* out, int frames)) {
    if (g_device) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // Set before the device exists, because Pull calls it without a null check.
    g_fill = fill;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDevicePullFrames;
    want.callback = Pull;
    // With no allowed changes SDL converts to the hardware's format itself, so Pull can rely on
    // 4-byte frames.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void SdlAudioClose() {
    if (!g_device) return;
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace pf::detail
