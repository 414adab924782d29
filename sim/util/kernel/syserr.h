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
int WriteDebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The information box titled "Vantari' Legacy Message", owned by the main window.
int ShowMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The monochrome text screen: 25 rows of 80 {character, attribute} cells.
const uint8_t* MonoScreen();
std::string MonoScreenRow(int row);     // the characters of one row, trailing blanks cut
bool DumpMonoScreen(const char* path);  // the 25 rows as text lines

// The sim log.
int OpenSimLog();
int SimLogPrint(const char* text);
int CloseSimLog();
bool SimLogIsOpen();

// Numbered errors. Each code has one class (which codes are warnings is fixed by the error
// table); a call site that knows its code says by the call it makes whether it comes back:
//   ReportFatal(41, "%s ID %d", name, number);   // never returns
//   ReportWarningCode(44, "%s ID %d", name, number);  // returns
// Both check the code's class at compile time. ReportError is the entry for a code known only
// at run time: it returns for warnings, ignored and unknown codes only.
enum class ErrorClass { Warning, Ignored, Fatal, FatalAfterCleanup, OutOfRange };
inline constexpr int kWarningCodes[] = {1,  8,  10, 18, 22, 23, 29, 30, 31, 32, 37, 39, 40, 44, 45,
                                        46, 47, 48, 49, 50, 51, 52, 54, 55, 56, 61, 70, 71, 75};
inline constexpr int kIgnoredCodes[] = {7, 12, 36};
inline constexpr int kFatalNoCleanupCodes[] = {16, 17, 68, 69, 76, 84};
constexpr ErrorClass ClassOfError(int code) {
    if (code < 1 || code > 84) return ErrorClass::OutOfRange;
    for (int c : kWarningCodes)
        if (c == code) return ErrorClass::Warning;
    for (int c : kIgnoredCodes)
        if (c == code) return ErrorClass::Ignored;
    for (int c : kFatalNoCleanupCodes)
        if (c == code) return ErrorClass::Fatal;
    return ErrorClass::FatalAfterCleanup;
}
constexpr bool IsFatalCode(int code) {
    return ClassOfError(code) == ErrorClass::Fatal || ClassOfError(code) == ErrorClass::FatalAfterCleanup;
}

// A code checked at compile time: a code of the other class does not compile.
struct FatalCode {
    consteval FatalCode(int c) : code(c) {
        if (!IsFatalCode(c)) throw "this code is not fatal: use ReportWarningCode";
    }
    int code;
};
struct WarningCode {
    consteval WarningCode(int c) : code(c) {
        if (IsFatalCode(c) || ClassOfError(c) == ErrorClass::OutOfRange)
            throw "this code is fatal (or not a code): use ReportFatal";
    }
    int code;
};

#define KRV_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
// format may be null: the text is then "#<code>: " alone.
void ReportError(int code, const char* format, ...) KRV_PRINTF(2, 3);
[[noreturn]] void ReportFatal(FatalCode code, const char* format, ...) KRV_PRINTF(2, 3);
void ReportWarningCode(WarningCode code, const char* format, ...) KRV_PRINTF(2, 3);
void ReportWarning(const char* text);
const char* WriteErrorLine(const char* prefix, const char* text);
int LastErrorCode();
const char* LastErrorText();
void ShutdownAfterError();
[[noreturn]] void FatalError(int code, const char* text);

// What ends the process after a fatal error: the platform's exit hook (pf::SetExitHook), kept
// under this name for the sim's callers. A hook that returns is followed by the exit all the same.
using FatalExitHook = void (*)(int exit_code);
void SetFatalExitHook(FatalExitHook hook);

}  // namespace krv
