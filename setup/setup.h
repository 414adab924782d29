// The setup front: starts the splash program once (single instance by its window class).
#pragma once

#include <string>

#include "platform/process.h"

// The splash program's window class: while one exists, setup starts nothing.
inline constexpr const char* kSplashClass = "Norvance Splash Class";

// 0 when a splash window is open; else starts "splash.exe" from the "splash" folder beside the
// running program (its working directory set there) and returns 1.
int SetupMain(const char* command_line);
// The same, with the folder that holds "splash" given (tests).
int SetupMainIn(const std::string& program_dir);
// Starts a program by its path, with its arguments as blank-separated words (never through a
// shell), working in the program's folder; nobody waits for it. -1 when nothing started.
pf::ProcessId StartProcess(const char* program, const char* arguments);
