// Debug output: the formatted trace and its five back-ends (nothing, the monochrome text screen,
// the debugger, a message box, "debug.log"), and the information box. Shared with the shell.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/window.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

namespace {
// Formats messages into a bounded line and hands them to one selected back-end. WriteDebugOutput
// and DebugLog both end in SendDebugLine, which switches on the mode kept by SetDebugOutputMode.
// The monochrome back-end is a buffer in memory that MonoScreenRow and DumpMonoScreen read back as
// text. ShowMessageBox ignores the mode.
constexpr const char* kDebugBoxTitle = "DEBUG Message";
constexpr const char* kInfoBoxTitle = "Vantari' Legacy Message";

int g_mode = DEBUG_OUT_NONE;
// Two bytes per cell, the character first. MonoPrint writes only the characters; the second bytes
// keep the value from ClearMono.
uint8_t g_mono[kMonoRows * kMonoRowBytes];
pf::Window g_box_owner = nullptr;  // nothing in the sim sets it, so mode 3 shows nothing

void ClearMono() {
    for (int i = 0; i < kMonoRows * kMonoCols; ++i) {
        g_mono[2 * i] = ' ';
        g_mono[2 * i + 1] = 0x07;
    }
}

void MonoPrint(const char* line) {
    size_t n = std::strlen(line);
    size_t pos = 0;
    // The body runs at least once, so an empty line still scrolls in a blank row. Text longer than
    // kMonoCols continues on further rows.
    do {
        std::memmove(g_mono, g_mono + kMonoRowBytes, (kMonoRows - 1) * kMonoRowBytes);
        uint8_t* bottom = g_mono + (kMonoRows - 1) * kMonoRowBytes;
        // After the scroll the bottom row still holds its old text, which a shorter line would
        // leave showing.
        for (int c = 0; c < kMonoCols; ++c) bottom[2 * c] = ' ';
        for (int c = 0; c < kMonoCols && pos < n; ++c, ++pos) bottom[2 * c] = uint8_t(line[pos]);
    } while (pos < n);
}

// The result depends on the back-end: the text length, the box's answer, what fputs returns, or 0
// when nothing was shown.
int SendDebugLine(const char* line) {
    switch (g_mode) {
        case DEBUG_OUT_MONO:
            MonoPrint(line);
            return int(std::strlen(line));
        case DEBUG_OUT_DEBUGGER:
            pf::DebugOutput(line);
            return int(std::strlen(line));
        case DEBUG_OUT_BOX:
            if (g_box_owner)
                return pf::ShowMessageBox(g_box_owner, line, kDebugBoxTitle, pf::MB_ICON_ASTERISK);
            return 0;
        case DEBUG_OUT_FILE: {
            // Opening and closing for each message leaves nothing buffered between calls. No
            // newline is added, so the caller's format must bring its own.
            FILE* f = pf::OpenFile("debug.log", "a");
            if (!f) return 0;
            int r = std::fputs(line, f);
            std::fflush(f);
            std::fclose(f);
            return r;
        }
        default:
            return 0;
    }
}

}  // namespace

void ResetDebugState() {
    g_mode = DEBUG_OUT_NONE;
    ClearMono();
    g_box_owner = nullptr;
}

int SetDebugOutputMode(int mode) {
    // A mode out of range returns 2 and leaves the current one in force.
    if (mode < 0 || mode > 4) return 2;
    g_mode = mode;
    return 0;
}

int DebugOutputMode() {
    return g_mode;
}

int WriteDebugOutput(const char* format, ...) {
    char line[kDebugLineSize];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to kDebugLineSize - 1 characters and still terminated.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    return SendDebugLine(line);
}

void DebugLog(const char* format, ...) {
    char line[kDebugLineSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // The formatted text goes on as it is, never as a format of its own.
    SendDebugLine(line);
}

int ShowMessageBox(const char* format, ...) {
    char line[kDebugLineSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    pf::DebugOutput(line);
    return pf::ShowMessageBox(pf::MainWindow(), line, kInfoBoxTitle, pf::MB_ICON_ASTERISK);
}

// Points at the live buffer, so later output shows through it.
const uint8_t* MonoScreen() {
    return g_mono;
}

std::string MonoScreenRow(int row) {
    std::string s;
    // A row out of range gives the same empty string as a blank row.
    if (row < 0 || row >= kMonoRows) return s;
    for (int c = 0; c < kMonoCols; ++c) s.push_back(char(g_mono[row * kMonoRowBytes + 2 * c]));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool DumpMonoScreen(const char* path) {
    FILE* f = pf::OpenFile(path, "w");
    if (!f) return false;
    // Blank rows are written too, so line positions in the file match screen rows.
    for (int r = 0; r < kMonoRows; ++r) std::fprintf(f, "%s\n", MonoScreenRow(r).c_str());
    std::fclose(f);
    return true;
}

}  // namespace krv
