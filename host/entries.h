// The entries the host looks up in the two game libraries, by name, after loading them. The shell
// and the sim include this file so that their definitions are checked against what the host
// calls. Every argument keeps its place from the 32-bit original; the ignored ones stay.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/display.h"
#include "platform/window.h"

#define KRV_ENTRY extern "C" __attribute__((visibility("default")))

// instance: the library's own module; mode: "intro" on the first run, "sim" after a mission.
// Returns 3 to start a mission, 255 to end the program.
using ShellMainEntry = int32_t (*)(void* instance, int32_t unused2, const char* mode, int32_t unused4,
                                   pf::Window window, pf::DisplayObject* display);
// cmdline: the mission and its switches; net_session: null for a single-player run.
// Returns 255 when the player quit to the desktop, 0 to go back to the shell.
using SimMainEntry = int32_t (*)(void* instance, int32_t unused2, const char* cmdline, void* net_session,
                                 int32_t unused5, pf::Window window, pf::DisplayObject* display);

KRV_ENTRY int32_t ShellMain(void* instance, int32_t unused2, const char* mode, int32_t unused4,
                            pf::Window window, pf::DisplayObject* display);
KRV_ENTRY pf::LResult ShellWindowProc(pf::Window window, uint32_t msg, pf::WParam wp, pf::LParam lp);
KRV_ENTRY int32_t SimMain(void* instance, int32_t unused2, const char* cmdline, void* net_session,
                          int32_t unused5, pf::Window window, pf::DisplayObject* display);
KRV_ENTRY pf::LResult SimWindowProc(pf::Window window, uint32_t msg, pf::WParam wp, pf::LParam lp);

// The pointer types the host calls through are the declared ones: a parameter changed on one
// side only does not compile (and a definition that differs from these declarations is a
// conflicting declaration of a C function).
static_assert(std::is_same_v<decltype(&ShellMain), ShellMainEntry>);
static_assert(std::is_same_v<decltype(&SimMain), SimMainEntry>);
static_assert(std::is_same_v<decltype(&ShellWindowProc), pf::WindowProc>);
static_assert(std::is_same_v<decltype(&SimWindowProc), pf::WindowProc>);

// The names the host looks up.
inline constexpr const char kShellLibrary[] = "KRVSHELL.DLL";
inline constexpr const char kShellEntryName[] = "ShellMain";
inline constexpr const char kShellProcName[] = "ShellWindowProc";
inline constexpr const char kSimLibrary[] = "VOVIRA.DLL";
inline constexpr const char kSimEntryName[] = "SimMain";
inline constexpr const char kSimProcName[] = "SimWindowProc";
