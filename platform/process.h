// Starting programs: a program file with an argument vector, never through a shell, so no
// argument is ever interpreted; and waiting for one to end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

using ProcessId = int32_t;  // -1: none

// Starts program (a path; not searched in PATH) with args as its arguments (argv[1] ...), in
// working_dir (empty: the current one). The program's argv[0] is its path. -1 on failure.
ProcessId StartProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& working_dir);
// Waits for a program started here; its exit code, or -1 (128 + n when a signal n ended it).
int WaitProgram(ProcessId pid);
// Waits at most timeout_ms; false when it is still running (then *exit_code is untouched).
bool WaitProgramFor(ProcessId pid, uint32_t timeout_ms, int* exit_code);

// The file a loaded module (or the executable) was loaded from, given an address inside it.
std::string ModulePathOf(const void* address);
// Marks a file executable by its owner only (rwx------).
bool MakeOwnerExecutable(const std::string& path);

}  // namespace pf
