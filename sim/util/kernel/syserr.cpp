// The sim log and the numbered errors (the module the crash reports name as
// sim\util\syserr).
#include "sim/util/kernel/syserr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dialog.h"
#include "platform/files.h"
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

FILE* g_log = nullptr;
int g_last_error = 0;
char g_error_text[1024];
char g_error_line[1024];
FatalExitHook g_exit_hook = nullptr;

// "Sun Sep  3 11:40:40 1995\n": the classic 24-character form with its newline.
void DateText(char out[32]) {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    if (const std::tm* p = std::localtime(&now)) tmv = *p;
    if (std::strftime(out, 32, "%a %b %e %H:%M:%S %Y\n", &tmv) == 0) out[0] = 0;
}
}  // namespace

void ResetErrorState() {
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
    g_last_error = 0;
    g_error_text[0] = 0;
    g_error_line[0] = 0;
}

int OpenSimLog() {
    if (g_log) std::fclose(g_log);
    g_log = pf::OpenFile("krv.log", "w");
    if (!g_log) return 0;
    char date[32];
    DateText(date);
    std::fprintf(g_log, "KRV.EXE %s  %s \n", kLogDate, date);
    std::fflush(g_log);
    return 1;
}

int SimLogPrint(const char* text) {
    if (!g_log || !SimLogEnabled || !text) return 0;
    std::fputs(text, g_log);
    std::fflush(g_log);
    return 1;
}

int CloseSimLog() {
    if (!g_log) return 0;
    char date[32];
    DateText(date);
    std::fprintf(g_log, "\nend of KRV  %s\n", date);
    std::fclose(g_log);
    g_log = nullptr;
    return 1;
}

bool SimLogIsOpen() {
    return g_log != nullptr;
}

ErrorClass ClassOfError(int code) {
    static const int kWarnings[] = {1,  8,  10, 18, 22, 23, 29, 30, 31, 32, 37, 39, 40, 44, 45,
                                    46, 47, 48, 49, 50, 51, 52, 54, 55, 56, 61, 70, 71, 75};
    static const int kIgnored[] = {7, 12, 36};
    static const int kFatal[] = {16, 17, 68, 69, 76, 84};
    if (code < 1 || code > 84) return ErrorClass::OutOfRange;
    for (int c : kWarnings)
        if (c == code) return ErrorClass::Warning;
    for (int c : kIgnored)
        if (c == code) return ErrorClass::Ignored;
    for (int c : kFatal)
        if (c == code) return ErrorClass::Fatal;
    return ErrorClass::FatalAfterCleanup;
}

const char* WriteErrorLine(const char* prefix, const char* text) {
    std::snprintf(g_error_line, sizeof g_error_line, "%s %s\n", prefix, text);
    SimLogPrint(g_error_line);
    AdvanceConsoleCursor(g_error_line);
    return g_error_line;
}

void ReportWarning(const char* text) {
    WriteErrorLine(kWarningPrefix, text);
    g_last_error = 0;
}

void ReportError(int code, const char* format, ...) {
    int n = std::snprintf(g_error_text, sizeof g_error_text, "#%d: ", code);
    if (format && n >= 0 && size_t(n) < sizeof g_error_text) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(g_error_text + n, sizeof g_error_text - size_t(n), format, ap);
        va_end(ap);
    }
    g_last_error = code;
    switch (ClassOfError(code)) {
        case ErrorClass::Warning:
            ReportWarning(g_error_text);
            return;
        case ErrorClass::Ignored:
        case ErrorClass::OutOfRange:
            return;
        case ErrorClass::Fatal:
            FatalError(code, g_error_text);
        case ErrorClass::FatalAfterCleanup:
            ShutdownAfterError();
            FatalError(code, g_error_text);
    }
}

int LastErrorCode() {
    return g_last_error;
}
const char* LastErrorText() {
    return g_error_text;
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
    g_exit_hook = hook;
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
    if (g_exit_hook) g_exit_hook(255);
    std::exit(255);
}

}  // namespace krv
