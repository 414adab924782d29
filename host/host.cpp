// The host's operations: start-up checks, the main window, the shell / sim loop and the
// forwarding window procedure.
#include "host/host.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/entries.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/netplay.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// The host's messages, word for word as the players have always seen them.
constexpr const char kMsgColourDepth[] =
    "Your Display Properties setting must be set to a 256-color pallette.  Please change your "
    "settings and restart the game.";
constexpr const char kMsgAlreadyRunning[] = "Frostmark is already running.";
constexpr const char kMsgDllsNotFound[] =
    "One or more DLLs not found. Please reinstall IRONSTRIDE 2: Vantari.";
constexpr const char kMsgMissingComponents[] =
    "Frostmark is unable to locate necessary program components.  Please check the \"Start In:\" "
    "directory specified in you Frostmark shortcut, or reinstall Frostmark.";
constexpr const char kMsgParamOpen[] = "Error opening Ironstride 2 parameter file.";
constexpr const char kMsgParamRead[] = "Error reading Ironstride 2 parameter file.";

constexpr const char kLogoPattern[] = "KRVLOGO?.CEL";
constexpr uint32_t kHostClassStyle = 0x1003;  // CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNWINDOW
constexpr int kIconMain = 110;
constexpr int kIconAlternate = 108;
constexpr int kShowDefault = 10;
constexpr int kExitFailure = 1;

// The procedure the main window's messages go to while a library runs; null between runs.
pf::WindowProc g_current_proc = nullptr;
// The procedures last found in each library (informational once the library is freed).
pf::WindowProc g_shell_proc = nullptr;
pf::WindowProc g_sim_proc = nullptr;
bool g_class_registered = false;
pf::DisplayObject* g_display = nullptr;

// Every host box: no owner, the class name as caption, the stop icon.
void ShowHostMessage(const char* text) {
    pf::ShowMessageBox(nullptr, text, kHostClassName, pf::MB_OK_ONLY | pf::MB_ICON_HAND);
}

int FailWithMessage(const char* text) {
    ShowHostMessage(text);
    return kExitFailure;
}

// Gathering the players for KRV_NET waits this long for the others before giving up.
constexpr uint32_t kNetGatherMs = 60000;

// The session record handed to every mission of this run, null without KRV_NET. A text that
// is no session form, or players that do not all come, end the program with the reason.
const uint8_t* GatherNetSession(uint8_t record[pf::NS_SIZE], std::string* failure) {
    std::string text;
    if (!pf::GetEnv("KRV_NET", &text) || text.empty()) return nullptr;
    pf::NetSpec spec;
    if (!pf::ParseNetSpec(text, &spec, failure)) return nullptr;
    pf::DebugOutput("Gathering the network players...\n");
    if (!pf::OpenNetSession(spec, kNetGatherMs, record, failure)) return nullptr;
    return record;
}

// The display object both libraries get as their last argument; the sim relies on it never
// being null, so it is made on first use even when a run is started without HostMain.
pf::DisplayObject* HostDisplay() {
    if (!g_display) g_display = pf::CreateDisplayObject();
    return g_display;
}

void TraceResult(const char* who, int32_t result) {
    char line[64];
    std::snprintf(line, sizeof line, "Returned from %s, retval=%d.\n", who, result);
    pf::DebugOutput(line);
}

// Reads the sim command line out of the parameter file the shell wrote. 0 when read, else the
// message to show.
const char* ReadSimCommandLine(char* cmdline, size_t cmdline_size) {
    FILE* f = pf::OpenFile(kParamFileName, "rb");
    if (!f) return kMsgParamOpen;
    std::vector<uint8_t> buffer(kParamFileSize);
    size_t blocks = std::fread(buffer.data(), kParamFileSize, 1, f);
    std::fclose(f);
    if (blocks != 1) return kMsgParamRead;
    // The text is meant to be NUL-terminated inside its 260 bytes; a file without the NUL is cut
    // there instead of read past the record.
    size_t n = strnlen(reinterpret_cast<const char*>(buffer.data() + kParamCmdlineOffset), kParamCmdlineSize);
    if (n >= cmdline_size) n = cmdline_size - 1;
    std::memcpy(cmdline, buffer.data() + kParamCmdlineOffset, n);
    cmdline[n] = '\0';
    return nullptr;
}

}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

pf::WindowProc CurrentLibraryProc() {
    return g_current_proc;
}

void ResetHostForTest() {
    g_current_proc = g_shell_proc = g_sim_proc = nullptr;
    g_class_registered = false;
    if (g_display) pf::ReleaseDisplayObject(g_display);
    g_display = nullptr;
}

pf::LResult HostWindowProc(pf::Window window, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    if (g_current_proc) return g_current_proc(window, msg, wp, lp);
    return pf::DefaultProc(window, msg, wp, lp);
}

bool IsAlreadyRunning() {
    // The lock is taken first, in one step: looking for another copy and then claiming would let
    // two copies started together both pass. A lock that cannot be taken refuses the start.
    return !pf::ClaimInstance(kHostClassName, kHostClassName);
}

int DeleteLogoFiles() {
    int deleted = 0;
    for (const std::string& name : pf::FindFiles(kLogoPattern))
        if (pf::DeleteFile(name)) ++deleted;
    return deleted;
}

pf::Window CreateMainWindow(void* instance, int width, int height, int icon_flag) {
    (void)instance;
    if (!g_class_registered) {
        pf::WindowClass cls;
        cls.name = kHostClassName;
        cls.proc = HostWindowProc;
        cls.style = kHostClassStyle;
        cls.icon = icon_flag ? kIconAlternate : kIconMain;
        pf::RegisterWindowClass(cls);
        g_class_registered = true;
    }
    int screen_w = pf::ScreenWidth();
    int screen_h = pf::ScreenHeight();
    uint32_t style = pf::STYLE_POPUP;
    int x = 0, y = 0, w = width, h = height;
    // Smaller than the screen: a captioned window centred on it; else a popup covering it.
    if (width < screen_w || height < screen_h) {
        style = pf::STYLE_CAPTION | pf::STYLE_SYSMENU | pf::STYLE_MINIMIZEBOX;
        pf::Rect r = pf::AdjustRectForStyle(pf::Rect{0, 0, width, height}, style);
        w = r.right - r.left;
        h = r.bottom - r.top;
        x = (screen_w - w) / 2;
        y = (screen_h - h) / 2;
    }
    pf::Window window = pf::CreateMainWindow(kHostClassName, kHostClassName, style, x, y, w, h);
    if (!window) return nullptr;
    pf::ShowMainWindow(window, kShowDefault);
    return window;
}

int32_t RunShell(pf::Window window, const char* mode, int32_t show) {
    pf::Module module = pf::LoadModule(kShellLibrary);
    if (!module) {
        ShowHostMessage(kMsgDllsNotFound);
        return kRunMissing;
    }
    auto entry = reinterpret_cast<ShellMainEntry>(pf::ModuleSymbol(module, kShellEntryName));
    auto proc = reinterpret_cast<pf::WindowProc>(pf::ModuleSymbol(module, kShellProcName));
    if (!entry || !proc) {
        pf::FreeModule(module);
        return kRunMissing;
    }
    g_shell_proc = proc;
    pf::DebugOutput("Entering Shell...\n");
    g_current_proc = g_shell_proc;
    int32_t result = entry(module, 0, mode, show, window, HostDisplay());
    g_current_proc = nullptr;
    TraceResult("Shell", result);
    pf::FreeModule(module);
    return result;
}

int32_t RunSim(pf::Window window, const char* cmdline, void* net_session, int32_t show) {
    pf::Module module = pf::LoadModule(kSimLibrary);
    if (!module) return kRunMissing;
    auto entry = reinterpret_cast<SimMainEntry>(pf::ModuleSymbol(module, kSimEntryName));
    auto proc = reinterpret_cast<pf::WindowProc>(pf::ModuleSymbol(module, kSimProcName));
    if (!entry || !proc) {
        pf::FreeModule(module);
        return kRunMissing;
    }
    g_sim_proc = proc;
    pf::DebugOutput("Entering Sim...\n");
    g_current_proc = g_sim_proc;
    int32_t result = entry(module, 0, cmdline, net_session, show, window, HostDisplay());
    g_current_proc = nullptr;
    TraceResult("Sim", result);
    pf::FreeModule(module);
    return result;
}

int HostMain(void* instance, void* prev_instance, const char* cmdline, int show_command) {
    (void)prev_instance;
    (void)show_command;
    if (pf::ScreenBitsPerPixel() != 8) return FailWithMessage(kMsgColourDepth);
    if (IsAlreadyRunning()) return FailWithMessage(kMsgAlreadyRunning);
    // Alone now: a temporary that a killed writer left beside a saved file is stale.
    pf::RemoveLeftoverTemporaries(pf::WorkingDirectory());
    std::string save_dir;
    if (pf::GetEnv("IRONSTRIDE", &save_dir) && !save_dir.empty()) pf::RemoveLeftoverTemporaries(save_dir);

    uint8_t net_record[pf::NS_SIZE];
    std::string net_failure;
    const uint8_t* net = GatherNetSession(net_record, &net_failure);
    if (!net && !net_failure.empty()) return FailWithMessage(net_failure.c_str());
    void* net_session = const_cast<uint8_t*>(net);

    // Any command line at all, even a blank, is a mission to fly at once.
    if (cmdline && cmdline[0] != '\0') {
        pf::Window window = CreateMainWindow(instance, kHostWidth, kHostHeight, 0);
        int32_t r = RunSim(window, cmdline, net_session, 1);
        pf::CloseNetSession();
        return r;
    }

    pf::Window window = CreateMainWindow(instance, kHostWidth, kHostHeight, 0);
    DeleteLogoFiles();
    const char* mode = "intro";
    for (;;) {
        int32_t r = RunShell(window, mode, 1);
        if (r == kRunMissing) return FailWithMessage(kMsgMissingComponents);
        if ((r & 0xFF) == 0xFF) return r;

        char sim_cmdline[kParamCmdlineSize + 1];
        if (const char* failure = ReadSimCommandLine(sim_cmdline, sizeof sim_cmdline))
            return FailWithMessage(failure);
        int32_t s = RunSim(window, sim_cmdline, net_session, 1);
        // The logos the shell wrote for this mission are gone before it runs again.
        DeleteLogoFiles();
        if (s == kRunMissing) return FailWithMessage(kMsgMissingComponents);
        if ((s & 0xFF) == 0xFF) return s;
        mode = "sim";
    }
}
