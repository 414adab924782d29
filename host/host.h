// korva: the game host. Checks the desktop and that it runs once, opens the main window, then runs
// the shell library and the sim library in turn, forwarding the main window's messages to the
// library that is running.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/window.h"

// Class name, title and the caption of every host message box.
inline constexpr const char kHostClassName[] = "Frostmark Cobaltine..";
inline constexpr int kHostWidth = 640;
inline constexpr int kHostHeight = 480;
// The parameter file the shell writes before a mission: the host reads only the sim command
// line out of it.
inline constexpr const char kParamFileName[] = "krvprm.cfg";
inline constexpr int kParamFileSize = 836;
inline constexpr int kParamCmdlineOffset = 576;
inline constexpr int kParamCmdlineSize = 260;
static_assert(kParamCmdlineOffset + kParamCmdlineSize <= kParamFileSize);

// RunShell / RunSim result when the library, its entry or its window procedure is missing.
inline constexpr int32_t kRunMissing = -1;

int HostMain(void* instance, void* prev_instance, const char* cmdline, int show_command);
pf::Window CreateMainWindow(void* instance, int width, int height, int icon_flag);
bool IsAlreadyRunning();
int DeleteLogoFiles();
int32_t RunShell(pf::Window window, const char* mode, int32_t show);
int32_t RunSim(pf::Window window, const char* cmdline, void* net_session, int32_t show);
pf::LResult HostWindowProc(pf::Window window, uint32_t msg, pf::WParam wp, pf::LParam lp);

// The procedure messages are forwarded to now (null between runs).
pf::WindowProc CurrentLibraryProc();
// Tests only: forgets the registered class, the procedures and the display object.
void ResetHostForTest();
// argv[1..] joined by single blanks: the program's command line as one text ("korva ''" gives
// the empty text, "korva ' '" a blank, which is not empty).
std::string JoinCommandLine(int argc, const char* const* argv);
