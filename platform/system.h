// Process-level services: backend start-up, loadable modules, private heaps, the environment,
// time, sleeping and periodic timers on their own threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pf {

// ---- backend -------------------------------------------------------------------------------
// The backend is picked once per process: headless when KRV_HEADLESS=1 or no display exists,
// else SDL2. Every other call starts it on first use; the host may call it first to be explicit.
// The thread that starts it is the main thread: the only one that pumps the backend, shows
// frames and (headless) delivers the event script.
enum class Backend { Sdl, Headless };
Backend StartPlatform();
Backend CurrentBackend();
bool IsHeadless();
// Tests only: drops every queued message, recorded box, frame and script, and the main window.
void ResetPlatformForTest();

// ---- modules -------------------------------------------------------------------------------
// Windows file names: "KRVSHELL.DLL" -> libkrvshell.so beside the executable (or in the folder
// named by KRV_MODULE_DIR), "soft.dll" -> libsoft.so / soft.so. Paths are used as given.
struct ModuleRec;
using Module = ModuleRec*;
Module LoadModule(const char* file_name);
void* ModuleSymbol(Module m, const char* name);
void FreeModule(Module m);
// The function a code address lies in, for diagnostics ("krv::CreatePolyObject(...)" or, when
// the symbol is not exported, the module and offset).
std::string CodeAddressName(const void* address);
std::string ExecutableDir();

// ---- private heaps -------------------------------------------------------------------------
struct HeapRec;
using Heap = HeapRec*;
Heap HeapCreate(size_t initial_size, size_t maximum_size /* 0: growable */);
void* HeapAlloc(Heap h, size_t size, bool zero);
void* HeapRealloc(Heap h, void* p, size_t size);
bool HeapFree(Heap h, void* p);
size_t HeapSize(Heap h, const void* p);  // (size_t)-1 for a block not of this heap
size_t HeapBlockCount(Heap h);
void HeapDestroy(Heap h);  // frees every block still allocated
// Tests: the n-th allocation from now (on any heap, HeapCreate included) fails; -1 turns it off.
void HeapFailAfter(int n);

// ---- environment ---------------------------------------------------------------------------
// Returns false when the variable is not set.
bool GetEnv(const char* name, std::string* value);
void SetEnv(const char* name, const char* value);

// ---- processors ----------------------------------------------------------------------------
// How many processors this process may run on (its affinity mask, so a pinned run counts only
// the processors it was given); at least 1.
int ProcessorCount();

// ---- time ----------------------------------------------------------------------------------
// Milliseconds since the platform started (timeGetTime's role). Headless runs use virtual time,
// which moves only through Sleep, AdvanceTime, the event script, and each presented frame.
uint32_t TimeMs();
uint64_t PerfCounter();
uint64_t PerfFrequency();
void Sleep(uint32_t ms);  // headless: advances virtual time by max(ms, 1)
// Microseconds of real time, in headless runs too: for measuring the program itself (a
// benchmark's timings), never for anything the game does.
uint64_t RealTimeMicros();
void AdvanceTime(uint32_t ms);  // headless only: moves virtual time and fires due timers
// Headless only: with on, virtual time keeps with the wall clock from now on (an advance that
// gets ahead waits for real time, one that falls behind catches up), for runs that talk to
// other processes in real time.
void PaceHeadlessTime(bool on);

// ---- wall clock ----------------------------------------------------------------------------
// The date and time of day, for stamps and seeds. Headless runs read a fixed epoch plus the
// virtual time (in UTC, so no time zone enters), which keeps their files equal from run to run.
constexpr int64_t kHeadlessEpoch = 810128440;  // Sun Sep  3 11:40:40 1995 UTC
struct WallTime {
    int year, month, day;      // month 1..12, day 1..31
    int hour, minute, second;  // 0..23, 0..59, 0..60
    int weekday;               // 0 Sunday .. 6 Saturday
};
int64_t WallClockSeconds();  // seconds since 1970-01-01 00:00 UTC
WallTime WallClockTime();    // local time (headless: UTC)
// "Sun Sep  3 11:40:40 1995": the classic 24-character form (without a newline).
std::string WallClockText();

// ---- ending the process --------------------------------------------------------------------
// Every exit of the game goes here, so a test or an embedding host sees it. The hook is told the
// code first; a hook that returns is followed by the exit all the same.
using ExitHook = void (*)(int exit_code);
void SetExitHook(ExitHook hook);  // null removes it
[[noreturn]] void ExitProgram(int exit_code);

// ---- periodic timers -----------------------------------------------------------------------
// A callback at rate_num / rate_den calls per second on a thread of its own (the sound
// library's 182 Hz timer is 1193180 / 6556). Stop joins the thread: after it returns the
// callback is not running and will not run again. Headless: callbacks fire from AdvanceTime
// on the thread that moves virtual time.
struct TimerRec;
using Timer = TimerRec*;
using TimerCallback = void (*)(void* user);
Timer TimerStart(uint32_t rate_num, uint32_t rate_den, TimerCallback cb, void* user);
void TimerStop(Timer t);

}  // namespace pf
