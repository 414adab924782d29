// The frame loop, the sim's window procedure, the per-frame message pump and the pause logic.
#include <cstddef>

#include "platform/window.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/graphics/world/statics.h"
#include "sim/graphics/world/weather.h"
#include "sim/net/network.h"
#include "sim/units/animators.h"
#include "sim/units/collide.h"
#include "sim/units/sectors.h"
#include "sim/units/trace.h"
#include "sim/units/units.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
constexpr uint32_t kRunningBit = 0x80000000u;
constexpr int32_t kPauseMenu = 4;
constexpr int32_t kPauseSound = 215;
constexpr int32_t kUnpauseSound = 349;
constexpr int32_t kPausePictureBase = 67;  // SHP resource, plus the art resolution index

int32_t g_frames = 0;
int32_t g_close_seen = 0;
int32_t g_wait_started = 0;
ClipWindow g_pause_rect;  // computed on the pause picture's first use
int32_t g_pause_rect_set = 0;

void HideCursorNow() {
    for (int guard = 0; guard < 64 && pf::ShowCursor(false) >= 0; ++guard) {
    }
    CursorShown = 0;
}
void ShowCursorNow() {
    for (int guard = 0; guard < 64 && pf::ShowCursor(true) < 0; ++guard) {
    }
    CursorShown = 1;
}
KRV_LOOP_CODE bool IsMouseMessage(uint32_t m) {
    return m >= pf::MSG_MOUSEMOVE && m <= pf::MSG_MBUTTONDBLCLK;
}
KRV_LOOP_CODE bool PauseMenuOpen() {
    return GetMenuState(kPauseMenu) == 1;
}

void StepSimulation(bool running) {
    PrefetchFrameCode();
    // The mission list's walk comes first: its nodes, then the members and segments that the
    // moves read, and the terrain they walk on. (What the track runs read is not asked for:
    // noting it as they ran cost the step more than the misses it saved.)
    PrefetchMissionCallbacks();
    PrefetchSectorMembers();
    PrefetchTerrainRuns();
    RunTimedCallbacks(&MissionCallbacks);
    if (running) MoveGamepieces();
    UpdateShots();
    UpdateGamepieceSystems();
    RunPlayerCommands();
    UpdateEyepoint();
    UpdateEffects();
    UpdateChunx();
    UpdateParticleEmitters();
    UpdateWeather();
    UpdateGroundSpots();
    AgeLights();
    if (running) UpdateGeoCache();
    AdvanceBitmapAnims();
}

void DrawSceneLayer() {
    InSceneRender = 1;
    DrawFlatQuad(&MainView, int32_t(FogRGB[0]), int32_t(FogRGB[1]), int32_t(FogRGB[2]));
    if (RenderSettings.frame) RenderSettings.frame();
    if (void* cd = PlayerClassData()) UpdateHudPanels(cd);
    RasterRenderRefresh();
    InSceneRender = 0;
    FogEnabled = 1;
}

void DrawFlatLayer() {
    // An inactive application's frame counts as not locked: simulated, not presented.
    if (!AppActive || !CurDisplayDevice || CurDisplayDevice->LockBuffer() != 0) return;
    if (void* cd = PlayerClassData()) UpdateHudPanels(cd);
    DrawPlayerCockpit();
    UpdateMenus();
    DrawMessageLines();
    if (Paused && PauseRequested) DrawPausePicture();
    EndRenderFrame();
}

void RequestClose() {
    CloseRequested = 1;
    EndCounter += 2;
}

// ---- window procedure: one row per message (or message range) ----------------------------
using MessageHandler = bool (*)(pf::Window, uint32_t, pf::WParam, pf::LParam, pf::LResult*);
// A handler returns false to leave the message to the default procedure.

bool OnKey(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp, pf::LResult* r) {
    PumpKeyMessages(w, msg, wp, lp);
    *r = 0;
    return true;
}
bool OnDestroy(pf::Window, uint32_t, pf::WParam, pf::LParam, pf::LResult* r) {
    pf::PostQuit(0);
    *r = 0;
    return true;
}
bool OnPaint(pf::Window w, uint32_t, pf::WParam, pf::LParam, pf::LResult* r) {
    if (!DisplayLive || WindowMode != 2) return false;
    if (CurRefreshMode) CurRefreshMode->present();
    pf::ValidateWindow(w);
    *r = 0;
    return true;
}
bool OnActivateApp(pf::Window, uint32_t, pf::WParam wp, pf::LParam, pf::LResult* r) {
    if (CloseRequested) return false;
    AppActive = int32_t(wp);
    if (AppActive == 1) {
        ClearKeyStates();
        if (DisplayStarted) RasterRestoreDevice();
    } else if (DisplayStarted) {
        RasterLostDeviceDisplay();
    }
    *r = 0;
    return true;
}
bool OnClose(pf::Window, uint32_t, pf::WParam, pf::LParam, pf::LResult* r) {
    RequestClose();  // the window stays; the loop ends the mission
    *r = 0;
    return true;
}
bool OnWindowPosChanging(pf::Window, uint32_t, pf::WParam, pf::LParam lp, pf::LResult* r) {
    if (!WindowHoldArmed) return false;
    // The hold ends once the message time passes its end (compared so that the millisecond
    // counter's wrap does not end it early).
    uint32_t t = pf::MessageTime();
    if (int32_t(t - WindowHoldUntil) > 0) {
        WindowHoldArmed = 0;
        return false;
    }
    if (auto* pos = reinterpret_cast<pf::WindowPos*>(lp)) {
        pos->x = WindowRect.x;
        pos->y = WindowRect.y;
        pos->cx = WindowRect.width;
        pos->cy = WindowRect.height;
    }
    *r = 0;
    return true;
}
bool OnNcMouseMove(pf::Window, uint32_t, pf::WParam, pf::LParam, pf::LResult*) {
    if (!CursorShown && WindowMode == 2) ShowCursorNow();
    return false;
}
bool OnMouseMove(pf::Window, uint32_t, pf::WParam, pf::LParam, pf::LResult* r) {
    if (CursorShown && (!Paused || PauseMenuOpen())) HideCursorNow();
    *r = 0;
    return true;
}
bool OnQueryNewPalette(pf::Window, uint32_t, pf::WParam, pf::LParam, pf::LResult* r) {
    if (!CurDisplayDevice) {
        *r = 0;
        return true;
    }
    CurDisplayDevice->WritePaletteEntries(0, 256, CurrentPalette, 1);
    *r = 1;
    return true;
}

struct MessageRow {
    uint32_t first, last;
    MessageHandler handler;
};
const MessageRow kSimMessages[] = {
    {pf::MSG_KEYDOWN, pf::MSG_KEYLAST, OnKey},
    {pf::MSG_DESTROY, pf::MSG_DESTROY, OnDestroy},
    {pf::MSG_PAINT, pf::MSG_PAINT, OnPaint},
    {pf::MSG_ACTIVATEAPP, pf::MSG_ACTIVATEAPP, OnActivateApp},
    {pf::MSG_CLOSE, pf::MSG_CLOSE, OnClose},
    {pf::MSG_WINDOWPOSCHANGING, pf::MSG_WINDOWPOSCHANGING, OnWindowPosChanging},
    {pf::MSG_NCMOUSEMOVE, pf::MSG_NCMOUSEMOVE, OnNcMouseMove},
    {pf::MSG_MOUSEMOVE, pf::MSG_MOUSEMOVE, OnMouseMove},
    {pf::MSG_QUERYNEWPALETTE, pf::MSG_QUERYNEWPALETTE, OnQueryNewPalette},
};
}  // namespace

void ResetFrameLoopState() {
    g_frames = 0;
    g_close_seen = 0;
    g_wait_started = 0;
    g_pause_rect = ClipWindow{};
    g_pause_rect_set = 0;
}

int32_t FramesRun() {
    return g_frames;
}

pf::LResult SimWindowProcedure(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    for (const MessageRow& row : kSimMessages) {
        if (msg < row.first || msg > row.last) continue;
        pf::LResult r = 0;
        if (row.handler(w, msg, wp, lp, &r)) return r;
        break;
    }
    return pf::DefaultProc(w, msg, wp, lp);
}

KRV_LOOP_CODE void PumpSimMessages() {
    if (!AppActive) pf::WaitMsg();  // a background game sleeps until something arrives
    if (CloseRequested) return;
    pf::Message m;
    if (!pf::Peek(&m, true)) return;
    // With the cursor hidden, a run of mouse messages collapses into its last one.
    while (!CursorShown && IsMouseMessage(m.message)) {
        pf::Message next;
        if (!pf::Peek(&next, true)) break;
        m = next;
    }
    if (m.message == pf::MSG_QUIT && m.window) {
        // Counted like a close: a quit that only set the request would leave the pump closed
        // with the counter short of 3, and the mission could never end.
        RequestClose();
        return;
    }
    pf::Translate(m);
    pf::Dispatch(m);
}

void PlayPauseSound() {
    PlaySoundAtRate(kPauseSound, 100, 64, RandomPlaybackRate());
}
void PlayUnpauseSound() {
    PlaySoundAtRate(kUnpauseSound, 100, 64, RandomPlaybackRate());
}

void DrawPausePicture() {
    // The picture stays locked in the cache for the mission; nothing is drawn when it is missing.
    int32_t size = 0;
    auto* shape = static_cast<const uint8_t*>(GetResource(kPausePictureBase + ResIndex, "SHP", &size));
    if (!shape || size <= 0) return;
    if (!g_pause_rect_set) {
        // The whole layout screen, scaled to the screen, then shrunk to the picture around its centre.
        ClipWindow rect{&ScreenView, 0, 0, 319, 199};
        RectToLayout(&rect, &rect);
        ScaleRectToScreen(&rect, &rect);
        ScaleRectByShape(&rect, &g_pause_rect, shape, uint32_t(size), 0);
        g_pause_rect.bitmap = &ScreenView;
        g_pause_rect_set = 1;
    }
    GFX_DrawShape16(&g_pause_rect, shape, uint32_t(size), 0, 0, 0);
}

KRV_LOOP_CODE void UpdatePauseState() {
    bool menu = PauseMenuOpen();
    if (PauseRequested) {
        if (Paused && PauseKeyChannel) {
            PlayUnpauseSound();
            PauseKeyChannel = 0;
            PauseRequested = 0;
        } else if (NetRole || menu) {
            PauseRequested = 0;
        }
    }
    if (!menu && AppActive && !PauseRequested) {
        if (Paused) {
            HideCursorNow();
            DebugLog("WinMain(3): pause_timer(false)");
            pause_timer(kGameBank, 0);
            ResumeAudio();
            LeaveMenuInputs();
            Paused = 0;
        }
        return;
    }
    if (Paused || NetRole) return;  // a network player is never paused
    if (PauseRequested) {
        PlayPauseSound();
        PauseKeyChannel = 0;
    }
    if (!menu && WindowMode != 1) ShowCursorNow();
    DebugLog("WinMain(4): pause_timer(TRUE)");
    pause_timer(kGameBank, 1);
    PauseAudio();
    EnterMenuInputs();
    Paused = 1;
}

KRV_LOOP_CODE void RunFrame() {
    ++g_frames;
    // 1: the start, or the wait for the other players.
    if (MissionState == 3) {
        MissionState |= kRunningBit;
        CombatStats[CS_PLAYER_FATE] = 1;
        StartMissionMusic();
        pause_timer(kGameBank, 0);
        CenterNotice = 0;
    } else if (NetGame && !(MissionState & kRunningBit)) {
        if (!g_wait_started) {
            g_wait_started = 1;
            StartWaitDeadline = NetTime + kTicksPerSecond;
        } else if (NetTime > StartWaitDeadline) {
            CenterNotice = 3;
        }
    }
    bool running = (MissionState & kRunningBit) != 0;
    // 2-5.
    PumpSimMessages();
    ServiceNetwork(0);
    UpdateClock();
    ServiceMusic();
    // 6: a pause key or a menu stops the simulation offline only.
    if ((!PauseRequested && !MenuActive) || NetGame) StepSimulation(running);
    TraceFrame();
    // 7-9.
    PollInputs();
    HandleMenuKeys();
    ProcessGameKeys(0, 0, 0);
    DrawSceneLayer();
    DrawFlatLayer();
    // 10-13. The scene, the HUD and the present have pushed this part's code out.
    PrefetchLoopCode();
    if (running) {
        ServiceVoiceQueue();
        ServiceAudio();
    }
    UpdateTimeOfDay();
    UpdateObjtvs();
    UpdatePauseState();
    if (CloseRequested && !g_close_seen) {
        g_close_seen = 1;
        EndCounter += 1;
        DisplayLive = 0;
    }
    MissionState |= 2;
    NotifyFrameHook(g_frames);
}

}  // namespace krv
