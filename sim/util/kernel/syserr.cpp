// The sim log and the numbered errors (the module the crash reports name as
// sim\util\syserr).
#include "sim/util/kernel/syserr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/render.h"
#include "sim/net/network.h"
#include "sim/units/units.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/main/console.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {
constexpr const char* kWarningPrefix = "\nFMK VOVIRA.EXE - warning";
constexpr const char* kFatalPrefix = "\nFMK VOVIRA.EXE - fatal error";
constexpr const char* kFatalBoxTitle = "Ironstride2 Fatal Error";
constexpr const char* kLogDate = "$Date: 1995/09/03 11:40:40 $";

// The module's state as at library load; ResetErrorState returns to it.
struct ErrorState {
    FILE* log = nullptr;  // "krv.log" while it is open
    int last_error = 0;
    char error_text[1024] = {};  // "#<code>: " and the text
    char error_line[1024] = {};  // prefix, blank, text and newline
};
ErrorState g_err;

// "Sun Sep  3 11:40:40 1995\n": the classic 24-character form with its newline.
void DateText(char out[32]) {
    std::snprintf(out, 32, "%s\n", pf::WallClockText().c_str());
}
}  // namespace

void ResetErrorState() {
    if (g_err.log) std::fclose(g_err.log);
    g_err = ErrorState{};
}

int OpenSimLog() {
    if (g_err.log) std::fclose(g_err.log);
    g_err.log = pf::OpenFile("krv.log", "w");
    if (!g_err.log) return 0;
    char date[32];
    DateText(date);
    std::fprintf(g_err.log, "KRV.EXE %s  %s \n", kLogDate, date);
    std::fflush(g_err.log);
    return 1;
}

int SimLogPrint(const char* text) {
    if (!g_err.log || !SimLogEnabled || !text) return 0;
    std::fputs(text, g_err.log);
    std::fflush(g_err.log);
    return 1;
}

int CloseSimLog() {
    if (!g_err.log) return 0;
    char date[32];
    DateText(date);
    std::fprintf(g_err.log, "\nend of KRV  %s\n", date);
    std::fclose(g_err.log);
    g_err.log = nullptr;
    return 1;
}

bool SimLogIsOpen() {
    return g_err.log != nullptr;
}

const char* WriteErrorLine(const char* prefix, const char* text) {
    std::snprintf(g_err.error_line, sizeof g_err.error_line, "%s %s\n", prefix, text);
    SimLogPrint(g_err.error_line);
    AdvanceConsoleCursor(g_err.error_line);
    return g_err.error_line;
}

void ReportWarning(const char* text) {
    WriteErrorLine(kWarningPrefix, text);
    g_err.last_error = 0;
}

namespace {
void FormatErrorText(int code, const char* format, va_list ap) {
    int n = std::snprintf(g_err.error_text, sizeof g_err.error_text, "#%d: ", code);
    if (format && n >= 0 && size_t(n) < sizeof g_err.error_text)
        std::vsnprintf(g_err.error_text + n, sizeof g_err.error_text - size_t(n), format, ap);
}

// What the code's class decides, once the text is made and the code remembered.
void ActOnError(int code) {
    g_err.last_error = code;
    switch (ClassOfError(code)) {
        case ErrorClass::Warning:
            ReportWarning(g_err.error_text);
            return;
        case ErrorClass::Ignored:
        case ErrorClass::OutOfRange:
            return;
        case ErrorClass::Fatal:
            FatalError(code, g_err.error_text);
        case ErrorClass::FatalAfterCleanup:
            ShutdownAfterError();
            FatalError(code, g_err.error_text);
    }
}
}  // namespace

void ReportError(int code, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatErrorText(code, format, ap);
    va_end(ap);
    ActOnError(code);
}

void ReportFatal(FatalCode code, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatErrorText(code.code, format, ap);
    va_end(ap);
    ActOnError(code.code);
    std::abort();  // not reached: a fatal code's path ends the process
}

void ReportWarningCode(WarningCode code, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatErrorText(code.code, format, ap);
    va_end(ap);
    ActOnError(code.code);
}

int LastErrorCode() {
    return g_err.last_error;
}
const char* LastErrorText() {
    return g_err.error_text;
}

void ShutdownAfterError() {
    // The clock and the audio callbacks stop first: they run on another thread and must not
    // meet a resource cache that is being freed.
    LastClock();
    StopAudioCallbacks();
    FreeNotedBwdFiles();
    FreeWorldTables();
    FreeResourceCache();
    LastNetwork();
    CloseInputDevices();
    // The log stays open for the fatal line; FatalError closes it once that is written.
    ShutdownRender();
}

void SetFatalExitHook(FatalExitHook hook) {
    pf::SetExitHook(hook);
}

void FatalError(int code, const char* text) {
    (void)code;
    // No crash reporter is linked in: the report stays in the local log.
    char report[1100];
    std::snprintf(report, sizeof report, "\nassertion report: sim\\util\\syserr line 298: %s", text);
    SimLogPrint(report);
    LastClock();
    StopAudioCallbacks();
    ShutdownRender();
    const char* line = WriteErrorLine(kFatalPrefix, text);
    CloseInputDevices();
    for (int guard = 0; guard < 64 && pf::ShowCursor(true) < 0; ++guard) {
    }
    if (SimWindow) pf::ShowMainWindow(SimWindow, 6);
    pf::ShowMessageBox(SimWindow, line, kFatalBoxTitle, pf::MB_ICON_HAND | pf::MB_TASK_MODAL);
    DebugLog("%s", line);
    CloseSimLog();
    pf::ExitProgram(255);
}

}  // namespace krv
