// SimMain: the start-up of one mission in its fixed order (each step traced by name), the frame
// loop, and the teardown that writes the result files and destroys the heap.
#include "sim/util/main/simmain.h"

#include <cstring>
#include <string>

#include "platform/system.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/ddraw.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/gamma.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/scene/subview.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/graphics/world/sky.h"
#include "sim/graphics/world/statics.h"
#include "sim/graphics/world/weather.h"
#include "sim/net/network.h"
#include "sim/units/trace.h"
#include "sim/units/units.h"
#include "sim/util/kernel/cddrive.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/main/console.h"
#include "sim/util/main/screenshot.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/voicefile.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/persist.h"
#include "sim/util/world/world.h"

namespace krv {

// Runs one mission per call: the run flags go back to their starting values, start-up brings the
// modules up in a fixed order, frames run until EndCounter reaches 3, and teardown writes the
// results before the heap goes. The flags defined here are shared by the steps, so an early
// choice, such as the plug-in's, steers the display set-up much later. Start-up can leave by
// AbandonStartup, which stops modules without writing results, or by ReportFatal. Hooks hear about
// finished steps by name, which makes the step names and their order part of what a caller sees.
pf::Window SimWindow = nullptr;
void* SimInstance = nullptr;
void* NetSessionRecord = nullptr;
int32_t NetGame = 0, NetRole = 0;
int32_t EndCounter = 0, CloseRequested = 0, QuitToDesktop = 0;
uint32_t MissionState = 0;
int32_t AppActive = 0, DisplayLive = 0, DisplayStarted = 0, CursorShown = 0;
int32_t Use3DRenderer = 1, PluginDisplay = 0, RefreshModeChoice = -1, ProfileModes = 1;
int32_t Paused = 0, PauseRequested = 0, StartWaitDeadline = 0;
int32_t DrawWidth = 0, DrawHeight = 0;

namespace {
// Byte offsets into the session record, which is handled as raw bytes. The name starts at 58 and
// takes at most 255 characters, so its last one lies at 57 + 255 = 312 and the forced zero at 313.
constexpr size_t kSessionPlayerCount = 6;
constexpr size_t kSessionGameName = 58;
constexpr size_t kSessionNameEnd = 313;  // forced to 0: the name holds at most 255 characters
constexpr int kMenuOrder[] = {4, 5, 1, 7, 8, 3};

// ResetSimState leaves the hooks alone, so hooks set before RunSimMain stay in force for the run.
SimHooks g_hooks{};
bool g_have_hooks = false;
pf::DisplayObject* g_host_display = nullptr;

// Steps that do not fit the SIM_STEP macro, such as the menu and objective loops, call this
// themselves once their whole loop is over.
void Done(const char* step) {
    if (g_have_hooks && g_hooks.after_step) g_hooks.after_step(step, g_hooks.user);
}

// Each step: its trace line just before it, then the hook once it is done.
#define SIM_STEP(name, call)         \
    do {                             \
        DebugLog("%s", name "()\n"); \
        call;                        \
        SupAnimTick();               \
        Done(name);                  \
    } while (0)

// The cursor is governed by a counter, not a flag: each call lowers it by one and returns the new
// value, and the cursor is hidden once that is negative. From 1 this takes two calls, returning 0
// and then -1. The guard ends the loop after 64 calls if the counter never gets there.
void HideCursor() {
    for (int guard = 0; guard < 64 && pf::ShowCursor(false) >= 0; ++guard) {
    }
}
// Raises the counter at least once, even when it already stands at count, because the test needs
// the value the call returns. Teardown asks for 1, so a counter of -1 goes through 0 to 1 and the
// loop stops.
void ShowCursorAtLeast(int count) {
    for (int guard = 0; guard < 64 && pf::ShowCursor(true) < count; ++guard) {
    }
}

// The run stops during start-up. The host unloads the library next, so everything started so
// far is stopped (the timer first: it calls into this library) and the heap goes. Every step
// is harmless for a module that never started.
int32_t AbandonStartup() {
    // An early return is the sim's answer to a missing display or command line; one that an
    // allocation failure caused must not end as a success.
    CheckAllocationFailures();
    StopSupAnim();
    LastClock();
    StopAudioCallbacks();
    FreeMenuRequests();
    LastResource();
    ShutdownRender();
    CloseInputDevices();
    CloseTrace();
    FreeRasterPlugin();
    FreeAnimFrames();
    LastNetwork();
    CloseSimLog();
    DestroySimHeap();
    // NetSessionRecord may be a block SetUpNetSession took from the heap that has just been
    // destroyed. It is cleared with the other two so that no stale pointer is left for later code
    // to follow.
    SimSettings = nullptr;
    OptionBytes = nullptr;
    NetSessionRecord = nullptr;
    // The same value RunSimMain returns for a mission that ended without QuitToDesktop.
    return 0;
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter. The
// shifts are done unsigned because a top byte of 0x80 or more would not fit a signed int. The
// bytes 04 01 00 00 give 4 + 256 = 260.
int32_t LE32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Afterwards the record and LiveSettings hold the same values, whichever side they came from: a
// result of 1 copies the file's record to LiveSettings, any other fills the record from
// LiveSettings. ReportFatal must not return here, since rec is dereferenced right after it.
void ReadSettingsAtStart() {
    SoundConfig* rec = nullptr;
    int r = ReadSettingsFile("krvsnd.cfg", &rec);
    if (!rec) ReportFatal(17, "%s", "krvsnd.cfg");
    if (r == 1)
        LiveSettings = *rec;
    else
        *rec = LiveSettings;
    SimSettings = rec;
    SetGammaCurve(rec->brightness);
}

// Does nothing unless NetGame is set. Without a game name the player gets index 0 and role 0, and
// NetGame keeps its value. With a name, NetGame is replaced by the count in the record: a count of
// 4 makes it 4, while a record allocated here is all zero and makes it 0. Callers must therefore
// test NetGame again after this call.
void SetUpNetSession() {
    if (!NetGame) return;
    if (!NetSessionRecord) {
        NetSessionRecord = heap_calloc(kNetSessionSize);
        if (!NetSessionRecord) ReportFatal(9, "Insufficient memory available.");
    }
    if (!NetGameName) {
        UserGpIdx = 0;
        NetRole = 0;
        ClockMode = 0;
    } else {
        auto* rec = static_cast<uint8_t*>(NetSessionRecord);
        std::strncpy(reinterpret_cast<char*>(rec + kSessionGameName), NetGameName, 255);
        rec[kSessionNameEnd] = 0;
        NetGame = LE32(rec + kSessionPlayerCount);
    }
}

// LockBuffer reports success as 0. The tests run left to right, so an inactive program or a
// missing device fails before the device is called.
bool LockFrame() {
    return AppActive && CurDisplayDevice && CurDisplayDevice->LockBuffer() == 0;
}
void PresentFrame() {
    if (CurRefreshMode) CurRefreshMode->present();
}

// The 768 zero bytes are 256 black palette triples, written before the fill. False means no memory
// or no lock, and RunSimMain then abandons the start-up. The block is freed on both paths after
// the allocation.
bool BlankFrame() {
    auto* black = static_cast<uint8_t*>(heap_calloc(768));
    if (!black) return false;
    if (CurDisplayDevice) CurDisplayDevice->WritePaletteEntries(0, 256, black, 1);
    // Clip corners are inclusive, hence the -1: a 640 x 480 mode is filled from 0,0 to 639,479.
    ClipWindow whole{&ScreenView, 0, 0, DrawModeWidth - 1, DrawModeHeight - 1};
    if (!LockFrame()) {
        DebugLog("Varlo Blackout: LockDisplayBuffer failed.\n");
        heap_free(black);
        return false;
    }
    GFX_FillWindow16(&whole, GFX_GetColor16(0));
    PresentFrame();
    PresentFrame();
    heap_free(black);
    return true;
}

// A window on a 256-colour desktop takes the default palette slot as it is, without a fade.
void WriteRestPalette() {
    int number = PaletteSlots[PALETTE_DEFAULT_SLOT];
    if (number <= 0 || !CurDisplayDevice) return;
    int32_t size = 0;
    auto* data = static_cast<const uint8_t*>(GetResource(number, "PAL", &size));
    // A resource shorter than PALETTE_BYTES is not written, as 256 entries would be read past its
    // end. It is still released below, because a fetched resource stays locked until then.
    if (data && size >= PALETTE_BYTES) CurDisplayDevice->WritePaletteEntries(0, 256, data, 1);
    if (data) ReleaseResource(number, "PAL");
}

// What the display layer and the palettes need of the kernel.
void WireDisplayServices() {
    // The callbacks capture nothing and look at the globals when they are called. That is why they
    // can be wired before the heap, the resources and a display device exist.
    DisplayHooks hooks;
    hooks.log = [](const char* line) { DebugLog("%s", line); };
    hooks.messageBox = [](const char* text) { ShowMessageBox("%s", text); };
    hooks.pauseClock = [](int32_t on) { pause_timer(kGameBank, on); };
    hooks.isPaused = []() -> int32_t { return Paused; };
    hooks.isMenuOpen = []() -> int32_t { return MenuActive; };
    // Passed by address, so the changes RunSimMain makes to the flag after wiring are seen through
    // the same pointer.
    hooks.use3DRenderer = &Use3DRenderer;
    SetDisplayHooks(hooks);
    PaletteServices services{};
    services.get_palette = [](int number, size_t* size) -> const uint8_t* {
        int32_t n = 0;
        auto* data = static_cast<const uint8_t*>(GetResource(number, "PAL", &n));
        if (size) *size = data ? size_t(n) : 0;
        return data;
    };
    services.release_palette = [](int number) { ReleaseResource(number, "PAL"); };
    services.write_palette_gamma = [](const uint8_t* palette) {
        if (CurDisplayDevice) CurDisplayDevice->WritePaletteGamma(palette);
    };
    services.palette_fade = [](const uint8_t* palette, int steps) -> int {
        return CurDisplayDevice ? CurDisplayDevice->PaletteFade(palette, steps) : -1;
    };
    services.frame_ticks = []() -> int { return FrameTicks; };
    services.alloc = [](size_t size) { return heap_alloc(size); };
    services.free = [](void* block) { heap_free(block); };
    SetPaletteServices(services);
}

}  // namespace

// The plug-in's device block for the frame (its viewport record is RenderContext).
void StartRasterDevice() {
    // ScreenView holds the last valid column and row, the context wants sizes, so 1 is taken off
    // here and added back there. An 800 x 600 mode gives 799 and 599, then 800 and 600 again.
    // DrawModeWidth and DrawModeHeight must be those of the final mode, so this runs after the
    // second InitDrawMode.
    ScreenView.maxX = DrawModeWidth - 1;
    ScreenView.maxY = DrawModeHeight - 1;
    RenderContext = RenderContextRecord{1, ScreenView.maxX + 1, ScreenView.maxY + 1, 0, 0, 0, ScreenView.maxX,
                                        ScreenView.maxY};
    RasterDeviceBlock block{};
    block.context = &RenderContext;
    block.word1 = 8;
    block.flags = 0x202;
    block.word4 = 3;
    block.fog_color = FogColourWord();
    block.near_plane = 1.0f;
    block.far_plane = 50000.0f;
    // A surface plug-in draws on the DirectDraw device's own surfaces (both null when another
    // device holds the display, as for a plug-in that owns it).
    block.ddraw_object = DDRAW_Object();
    block.word10 = 512;
    block.draw_surface = DDRAW_DrawSurface();
    block.width = DrawModeWidth;
    block.height = DrawModeHeight;
    block.word17 = 0xFFFF;
    block.window = SimWindow;
    RasterFirstDevice(&block);
}

namespace {

// KRV_RESOLUTION picks the mission's frame: "800x600" or "1024x768"; anything else keeps 640 x 480.
void ChooseFrameSize(int32_t* width, int32_t* height) {
    // The outputs are written only on an exact match, so the caller must set its default first;
    // "800X600" changes nothing. The comma puts both assignments under the one if.
    std::string value;
    if (!pf::GetEnv("KRV_RESOLUTION", &value)) return;
    if (value == "800x600") *width = 800, *height = 600;
    else if (value == "1024x768") *width = 1024, *height = 768;
}

bool ManyColoursOrFullScreen() {
    // False only for a window on a desktop of 8 bits or fewer. The answer is used twice: for the
    // StartSupAnim argument and for the choice between StartPalettes and WriteRestPalette.
    return pf::ScreenBitsPerPixel() > 8 || WindowMode == 1;
}

// The result files are written while the heap still stands, and DestroySimHeap follows the module
// shutdowns because those may still hand blocks back. A new shutdown step that touches heap memory
// belongs before it.
void Teardown() {
    ReloadDefaultPalette();
    if (LockFrame()) {
        GFX_FillWindow16(&MainView, GFX_GetColor16(0));
        EndRenderFrame();
    }
    pf::Message m;
    // Takes the waiting messages off the queue without dispatching them, so old input is dropped
    // before the window is told that the loop has ended.
    while (pf::Peek(&m, true)) {
    }
    if (SimWindow) pf::Send(SimWindow, kMsgSimLoopEnded, 0, 0);
    SaveCombatStats();
    WriteBackMeks();
    SaveSalvage();
    LastClassFunctions();
    LastAudio();
    FreeMenuRequests();
    LastClock();
    LastResource();
    ShutdownRender();
    CloseInputDevices();
    CloseTrace();
    FreeRasterPlugin();
    FreeAnimFrames();
    LastNetwork();
    if (SimLogEnabled) CloseSimLog();
    DebugLog("Calling EndTheMission()\n");
    UpdateMissionTime();
    WriteMissionResult();
    DestroySimHeap();
    SimSettings = nullptr;
    OptionBytes = nullptr;
    NetSessionRecord = nullptr;
    // Undoes the HideCursor of the start-up.
    ShowCursorAtLeast(1);
}
}  // namespace

// The struct is copied, so the caller's may go away afterwards. The user pointer inside it is
// passed on as it is and must stay valid until the hooks are removed.
void SetSimHooks(const SimHooks* hooks) {
    g_have_hooks = hooks != nullptr;
    g_hooks = hooks ? *hooks : SimHooks{};
}

KRV_LOOP_CODE void NotifyFrameHook(int32_t frame) {
    if (g_have_hooks && g_hooks.after_frame) g_hooks.after_frame(frame, g_hooks.user);
}

void ResetSimState() {
    // The host loads the library once per mission, but a reload need not give fresh statics:
    // every module starts from its load-time values here.
    if (ClockStarted) LastClock();
    // A heap left by a run that never reached its teardown goes here, after the clock, whose timer
    // calls into this library. Both come before the resets below, which overwrite the modules'
    // state.
    if (SimHeap) DestroySimHeap();
    // These values repeat the initialisers at the top. A flag added there needs its line here too,
    // or it carries over from one mission to the next.
    SimWindow = nullptr;
    SimInstance = nullptr;
    NetSessionRecord = nullptr;
    NetGame = NetRole = 0;
    EndCounter = CloseRequested = QuitToDesktop = 0;
    MissionState = 0;
    AppActive = DisplayLive = DisplayStarted = CursorShown = 0;
    Use3DRenderer = 1;
    PluginDisplay = 0;
    RefreshModeChoice = -1;
    ProfileModes = 1;
    Paused = PauseRequested = StartWaitDeadline = 0;
    DrawWidth = DrawHeight = 0;
    ResetDisplayLayer();
    ResetRasterPlugin();
    ResetGammas();
    ResetPalettes();
    ResetRenderSettings();
    ResetLightsState();
    ResetRenderState();
    ResetShadingState();
    ResetAnimState();
    ResetParticleState();
    ResetWeatherState();
    ResetSubViewState();
    ResetPipelineState();
    ResetProjectionState();
    UserDown = 0;
    ResetUnitsState();
    ResetCameraState();
    UserGpIdx = 0;
    NumGamepieces = 0;
    WinnerGpIdx = -1;
    ResetDebugState();
    ResetErrorState();
    ResetSwitches();
    ResetSettingsState();
    ResetClockState();
    ResetStaticPools();
    ResetTimedCallbacks();
    ResetCockpitState();
    ResetFrameLoopState();
    ResetLayoutState();
    ResetSkyGroundState();
    ResetGroundSpotState();
    ResetResourceState();
    ResetWorldState();
    ResetDeduState();
    ResetPersistState();
    ResetVoiceFileState();
    ResetConsoleState();
    ResetCdDriveState();
    ResetScreenshotState();
    ResetAnimTracks();
    ResetAudioState();
}

int32_t RunSimMain(void* instance, const char* command_line, void* net_session, pf::Window main_window,
                   pf::DisplayObject* host_display) {
    // Must come first, as it clears the window, instance and session pointers that are stored
    // next.
    ResetSimState();
    // 1-3: window, desktop, heap, environment.
    SimWindow = main_window;
    SimInstance = instance;
    g_host_display = host_display;
    NetSessionRecord = net_session;
    RecordDesktopSize();
    WireDisplayServices();
    if (!CreateSimHeap()) ReportFatal(9, "Insufficient memory available.");
    std::string dir;
    if (pf::GetEnv("IRONSTRIDE", &dir)) SetSaveDirectory(dir.c_str());
    pf::SetEnv("FX_GLIDE_NO_SPLASH", "1");

    // 4-6: settings, switches, log.
    ReadSettingsAtStart();
    char mission_name[kMissionNameSize];
    int32_t first_word = 0, second_word = 1;
    if (!ParseSimCommandLine(command_line, &first_word, &second_word, mission_name)) return AbandonStartup();
    // The chosen size waits until the second InitDrawMode; the loading window below is opened at
    // 640 x 480 whatever is picked here.
    DrawWidth = 640;
    DrawHeight = 480;
    ChooseFrameSize(&DrawWidth, &DrawHeight);
    if (SimLogEnabled) OpenSimLog();

    // 7-10: plug-in choice, draw target, the loading window.
    const RasterPluginChoice* choice = FindRasterPlugin("dllfile.ini");
    // Device 1 leaves Use3DRenderer as it is. Device 2 sets PluginDisplay and clears
    // Use3DRenderer, which is set again just before the real display opens. No choice, or any
    // other device, clears Use3DRenderer and leaves PluginDisplay at 0.
    if (choice && choice->device == 2) PluginDisplay = 1;
    if (Use3DRenderer && (!choice || choice->device != 1)) Use3DRenderer = 0;
    if (!InitRenderTarget()) ReportFatal(80, nullptr);
    if (!InitDrawMode(4, 0, &ScreenView, 640, 480, 0)) return AbandonStartup();
    if (SimWindow) {
        pf::Send(SimWindow, kMsgSimDisplayOpen, 0, 0);
        pf::Send(SimWindow, pf::MSG_ACTIVATEAPP, 1, 0);
    }

    // 11-14: network record, option bytes, network start.
    SetUpNetSession();
    // Chosen after SetUpNetSession, which may have changed NetGame.
    const char* option_file = NetGame ? "KRVNET.CFG" : "krvdif.cfg";
    if (ReadOptionBytes(option_file, &OptionBytes) != 1) ReportFatal(17, "%s", option_file);
    SIM_STEP("FirstNetwork", FirstNetwork(NetSessionRecord));
    if (UserGpIdx < 0) ReportFatal(20, "Bad UserGpIdx");
    RemoveSalvageFile();

    // 15-24: clock, loading pictures, resources, pools, gamma, random, audio, render.
    SIM_STEP("FirstClock", FirstClock());
    {
        // NetGame counts one higher while StartSupAnim runs if the host passed a session and the
        // count is 0 or 1: 1 becomes 2 and then 1 again, while 3 stays 3. The parameter is tested,
        // not NetSessionRecord, which may by now be a block made here. Subtracting keeps any
        // change the step itself makes to NetGame.
        int32_t raised = (net_session && NetGame <= 1) ? 1 : 0;
        NetGame += raised;
        SIM_STEP("StartSupAnim", StartSupAnim(ManyColoursOrFullScreen() ? 1 : 0));
        NetGame -= raised;
    }
    SIM_STEP("FirstResource", FirstResource());
    SIM_STEP("InitStaticMem", InitStaticMem(mission_name));
    SIM_STEP("generate_gammas", generate_gammas());
    SIM_STEP("InitRandom", InitRandom(0));
    SIM_STEP("FirstAudio", FirstAudio());
    SIM_STEP("FirstRender", FirstRender());
    SIM_STEP("ResetClocks", ResetClocks());
    DebugLog("WinMain(1): pause_timer(TRUE)");
    // The game bank is held from here on; nothing later in this function releases it.
    pause_timer(kGameBank, 1);

    // 25-29: tables, the world, what depends on it.
    SIM_STEP("FirstShots", FirstShots());
    SIM_STEP("ZeroGamethings", ZeroGamethings());
    SIM_STEP("ZeroChunx", ZeroChunx());
    InitLights();
    InitWeather();
    SIM_STEP("LoadWorld", LoadWorld(mission_name));
    if (NumGamepieces < 1) ReportFatal(33, "No gamepiece found in mission");
    SIM_STEP("CollectMissionAudio", CollectMissionAudio());
    SIM_STEP("SetRes", SetRes());
    SIM_STEP("FirstEnvironment", FirstEnvironment());
    SIM_STEP("FirstStaticCache", FirstStaticCache());
    SIM_STEP("CachePreloads", CachePreloads());
    SIM_STEP("AfterWorldLoader", AfterWorldLoader());
    SIM_STEP("FirstGPAnim", FirstGPAnim());
    SIM_STEP("FirstEyepoint", FirstEyepoint());
    SIM_STEP("FirstInputs", FirstInputs());
    LoadSkyGround(mission_name);

    // 30-36: menus, objectives, external control, class and AI start, loading pictures end.
    SIM_STEP("FirstMenu", FirstMenu());
    DebugLog("RegisterMenu()...\n");
    for (int id : kMenuOrder) RegisterMenu(id);
    Done("RegisterMenu");
    DebugLog("DoFirstObjtv()...\n");
    for (int32_t i = 0; i < NumObjtvSets(); ++i) DoFirstObjtv(ObjtvSet(i), i);
    Done("DoFirstObjtv");
    if (NetGameName) {
        DebugLog("FirstExternalCtrl()\n");
        if (FirstExternalCtrl() == 0) {
            // An EndCounter of 3 already meets the frame loop's end condition. The remaining
            // start-up steps and the teardown still run, so the modules are started and stopped in
            // pairs.
            CloseRequested = 1;
            EndCounter = 3;
        }
        Done("FirstExternalCtrl");
    }
    if (NetGame) {
        MissionState = 2;
        pause_timer(kGameBank, 1);
    } else {
        MissionState = 3;
    }
    SIM_STEP("UpdateGeoCache", UpdateGeoCache());
    InitGroundSpots();
    SIM_STEP("FirstClassFunctions", FirstClassFunctions());
    OpenTrace();
    SIM_STEP("FirstAI", FirstAI());
    SIM_STEP("SecondRender", SecondRender());
    SIM_STEP("FirstPerfSetting", FirstPerfSetting());
    if (DebugMode) SIM_STEP("SimEntranceDbug", SimEntranceDbug(mission_name, 0));
    SIM_STEP("StopSupAnim", StopSupAnim());

    // 37-44: blank frame, palettes, the real display.
    if (!BlankFrame()) return AbandonStartup();
    ApplyCustomLogos();
    InitParticleEmitters();
    // SIM_STEP can stand before an else without braces because its do-while(0) body forms one
    // statement with the semicolon.
    if (ManyColoursOrFullScreen())
        SIM_STEP("StartPalettes", StartPalettes(0));
    else
        WriteRestPalette();
    DisplayLive = 1;
    DebugLog("InitDrawMode()\n");
    // Without a renderer or plug-in the defaults stay: choice -1 with ProfileModes 1. The renderer
    // takes choice 0 without profiling. The plug-in block comes second so that its choice 5 wins,
    // and it sets the device before InitDrawMode is called.
    if (Use3DRenderer) {
        RefreshModeChoice = 0;
        ProfileModes = 0;
    }
    if (PluginDisplay) {
        Use3DRenderer = 1;
        ProfileModes = 0;
        RefreshModeChoice = 5;
        CurDisplayDevice = &PluginDevice;
    }
    // The host's display is put on the normal level for the mission and back to exclusive full
    // screen at the end. The AbandonStartup exits lie before this line, so they have no level to
    // restore.
    if (host_display) pf::SetCooperativeLevel(host_display, SimWindow, pf::COOP_NORMAL);
    if (!InitDrawMode(RefreshModeChoice, ProfileModes, &ScreenView, DrawWidth, DrawHeight, 0))
        ReportFatal(80, "Error profiling video modes.");
    Done("InitDrawMode");
    if (Use3DRenderer && DrawWidth >= 640) StartRasterDevice();
    HideCursor();
    CursorShown = 0;
    DisplayStarted = 1;
    LoadAnimFrames();
    ServiceNetwork(0);
    WinnerGpIdx = -1;
    PutCombatWinner(-1);

    // A block refused during start-up that no step reported ends the run here, with its name.
    CheckAllocationFailures();

    // 45: the mission.
    while (EndCounter < 3) RunFrame();

    // Nor does a mission whose play lost a block end in a success with results.
    CheckAllocationFailures();
    Teardown();
    // Read after Teardown, so a QuitToDesktop set while the window handles the end message still
    // gives 255.
    int32_t result = QuitToDesktop ? 255 : 0;
    if (host_display)
        pf::SetCooperativeLevel(host_display, SimWindow, pf::COOP_FULLSCREEN | pf::COOP_EXCLUSIVE);
    g_host_display = nullptr;
    return result;
}

}  // namespace krv
