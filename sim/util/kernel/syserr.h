// The sim's diagnostics: the debug trace with its five output modes, the sim log "krv.log",
// the information box, and the numbered warnings and fatal errors.
#pragma once

#include <cstdint>
#include <string>

namespace krv {

enum : int {
    DEBUG_OUT_NONE = 0,
    DEBUG_OUT_MONO = 1,      // the 80 x 25 monochrome text screen (kept in memory)
    DEBUG_OUT_DEBUGGER = 2,  // the debugger output
    DEBUG_OUT_BOX = 3,       // a message box, when an owner window is set
    DEBUG_OUT_FILE = 4,      // appended to "debug.log"
};
constexpr int kDebugLineSize = 256;
constexpr int kMonoRows = 25;
constexpr int kMonoCols = 80;
constexpr int kMonoRowBytes = kMonoCols * 2;

void ResetDebugState();            // every run starts with mode 0 and a blank text screen
void ResetErrorState();            // no log open, no error recorded
int SetDebugOutputMode(int mode);  // 0, or 2 when mode is not 0..4 (nothing changes)
int DebugOutputMode();
int WriteDebugOutput(const char* format, ...);
void DebugLog(const char* format, ...);
// The information box titled "Vantari' Legacy Message", owned by the main window.
int ShowMessageBox(const char* format, ...);

// The monochrome text screen: 25 rows of 80 {character, attribute} cells.
const uint8_t* MonoScreen();
std::string MonoScreenRow(int row);     // the characters of one row, trailing blanks cut
bool DumpMonoScreen(const char* path);  // the 25 rows as text lines

// The sim log.
int OpenSimLog();
int SimLogPrint(const char* text);
int CloseSimLog();
bool SimLogIsOpen();

// Numbered errors.
enum class ErrorClass { Warning, Ignored, Fatal, FatalAfterCleanup, OutOfRange };
ErrorClass ClassOfError(int code);
void ReportError(int code, const char* format, ...);
void ReportWarning(const char* text);
const char* WriteErrorLine(const char* prefix, const char* text);
int LastErrorCode();
const char* LastErrorText();
void ShutdownAfterError();
[[noreturn]] void FatalError(int code, const char* text);

// What ends the process after a fatal error (std::exit by default). Set for embedding only: a
// hook that returns is followed by std::exit all the same.
using FatalExitHook = void (*)(int exit_code);
void SetFatalExitHook(FatalExitHook hook);

}  // namespace krv
