// The wall clock and the one way out of the process. Headless runs count from a fixed epoch in
// virtual time, so the stamps and seeds taken from the clock repeat from run to run.
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace pf {

namespace {
std::atomic<ExitHook> g_exit_hook{nullptr};
}  // namespace

int64_t WallClockSeconds() {
    if (IsHeadless()) return kHeadlessEpoch + int64_t(TimeMs() / 1000u);
    return int64_t(::time(nullptr));
}

WallTime WallClockTime() {
    time_t t = time_t(WallClockSeconds());
    tm parts{};
    bool ok = IsHeadless() ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
    if (!ok) parts = tm{};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

std::string WallClockText() {
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    WallTime w = WallClockTime();
    char text[40];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[w.weekday % 7],
                  kMonths[(w.month + 11) % 12], w.day, w.hour, w.minute, w.second, w.year);
    return text;
}

void SetExitHook(ExitHook hook) {
    g_exit_hook.store(hook);
}

void ExitProgram(int exit_code) {
    if (ExitHook hook = g_exit_hook.load()) hook(exit_code);
    std::exit(exit_code);
}

}  // namespace pf
