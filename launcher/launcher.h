// The patch launcher: runs the numbered entries of its command line ("/0:", "/1:", ...) one
// after another, each to its end, so patches install in order once the game has let go.
#pragma once

#include <string>
#include <vector>

// One entry as found in the command line: the program and the rest of its command text.
struct LauncherEntry {
    std::string program;
    std::vector<std::string> args;
    std::string command_text;  // from the program's name up to the next key, as written
};

enum : int { LAUNCHER_MAX_FIELD = 259 };  // a program path or an argument

// 1: entry n found and usable; 0: no key for n (the list ends); -1: the key is there but the
// entry is unusable (an unclosed quote, a field too long): it is skipped.
int FindLauncherEntry(const char* command_line, int n, LauncherEntry* out);

// Runs entry after entry through run (which starts the program and waits for it); returns 0.
using LauncherRunFn = int (*)(const LauncherEntry& e, void* user);
int LauncherMain(const char* command_line, LauncherRunFn run, void* user);
// The program's own runner: start, then wait.
int LauncherRunProgram(const LauncherEntry& e, void* user);
