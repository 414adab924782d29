// Weak stand-ins for the platform-core services a headless mission needs (the message queue and
// the one window, private heaps, virtual time with its periodic timers, the presenter's frame
// count, the display object), so the sim runs and is tested before the full core is in. Any
// real definition in the platform library replaces the stand-in; remove this file then.
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"

// Simulates the platform core in memory, with weak symbols that give way at link time to ordinary
// definitions. Virtual time stands still until AdvanceTime moves it, which Sleep, a wait on an
// empty queue and each presented frame do, and which runs the due timer callbacks on the calling
// thread. Messages enter through Post, leave through Peek or GetMsg, and reach the window
// procedure by way of Dispatch and Send. The state is file-wide, and much of it is guarded by one
// lock.
#define KRV_STANDIN __attribute__((weak))

namespace pf {

struct WindowRec {
    WindowProc proc = nullptr;
};
struct HeapRec {
    std::map<void*, size_t> blocks;
};
struct TimerRec {
    // The rate is num / den calls per second. fired counts the calls made since start_us, so
    // rounding does not add up from call to call.
    uint32_t num = 0, den = 1;
    uint64_t fired = 0;
    uint64_t start_us = 0;
    TimerCallback cb = nullptr;
    void* user = nullptr;
};

namespace {
// Recursive because timer callbacks run while AdvanceTime holds it, and a callback may call Post
// or TimerStart on the same thread.
std::recursive_mutex g_lock;
WindowRec g_window;
bool g_window_open = false;
std::map<std::string, WindowProc> g_classes;
std::deque<Message> g_queue;
uint32_t g_message_time = 0;
uint64_t g_time_us = 0;  // virtual time
std::vector<TimerRec*> g_timers;
int g_cursor_count = 0;
uint64_t g_presents = 0;
uint32_t g_frame_ms = 16;
std::vector<std::string> g_debug;
int g_fail_after = -1;

// Counts down to a single failure: after HeapFailAfter(2) two calls pass, the third fails, and the
// countdown is then off at -1.
bool FailNow() {
    if (g_fail_after < 0) return false;
    if (g_fail_after == 0) {
        g_fail_after = -1;
        return true;
    }
    --g_fail_after;
    return false;
}

// Fires every timer call that is due by now: calls at start + k * den / num seconds.
void FireTimers() {
    // Walks a copy of the list, so a callback that starts a timer does not upset the loop; this
    // pass does not visit the new one.
    for (TimerRec* t : std::vector<TimerRec*>(g_timers)) {
        // The division rounds down: at 60/1, 50000 us after the start, 50000 * 60 / 1000000 gives
        // 3 calls due. Several calls may be caught up in one pass, with the clock already at its
        // new value.
        uint64_t due = (g_time_us - t->start_us) * t->num / (uint64_t(t->den) * 1000000u);
        while (t->fired < due) {
            // Counted before the call, so a callback that advances time itself does not get the
            // same call again from the nested pass.
            ++t->fired;
            t->cb(t->user);
        }
    }
}
}  // namespace

// Virtual time, running timers and registered window classes carry over a reset.
KRV_STANDIN void ResetPlatformForTest() {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    ClearRecordedMessageBoxes();
    ClearScript();
    g_window_open = false;
    g_window = WindowRec{};
    g_queue.clear();
    g_cursor_count = 0;
    g_presents = 0;
    g_debug.clear();
    g_fail_after = -1;
}

// ---- time ----------------------------------------------------------------------------------
KRV_STANDIN uint32_t TimeMs() { return uint32_t(g_time_us / 1000); }
KRV_STANDIN void AdvanceTime(uint32_t ms) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_time_us += uint64_t(ms) * 1000;
    FireTimers();
}
// Sleep(0) still moves the clock by 1 ms, so a loop that polls with it makes progress.
KRV_STANDIN void Sleep(uint32_t ms) { AdvanceTime(ms ? ms : 1); }
KRV_STANDIN uint64_t PerfCounter() { return g_time_us; }
KRV_STANDIN uint64_t PerfFrequency() { return 1000000; }

KRV_STANDIN Timer TimerStart(uint32_t rate_num, uint32_t rate_den, TimerCallback cb, void* user) {
    // A zero rate_den would make FireTimers divide by zero. The first call comes one full period
    // after the start, not at once.
    if (!cb || rate_num == 0 || rate_den == 0) return nullptr;
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    auto* t = new TimerRec{rate_num, rate_den, 0, g_time_us, cb, user};
    g_timers.push_back(t);
    return t;
}
KRV_STANDIN void TimerStop(Timer t) {
    if (!t) return;
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    for (size_t i = 0; i < g_timers.size(); ++i)
        if (g_timers[i] == t) g_timers.erase(g_timers.begin() + long(i));
    delete t;
}

// ---- heaps ---------------------------------------------------------------------------------
KRV_STANDIN Heap HeapCreate(size_t, size_t) {
    // Creating a heap uses up the same failure countdown as allocating from one.
    if (FailNow()) return nullptr;
    return new HeapRec;
}
KRV_STANDIN void* HeapAlloc(Heap h, size_t size, bool zero) {
    if (!h || FailNow()) return nullptr;
    // An empty request still takes one byte, to get a distinct pointer, but is recorded with size
    // 0.
    void* p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (p) h->blocks[p] = size;
    return p;
}
KRV_STANDIN bool HeapFree(Heap h, void* p) {
    if (!h || !p) return false;
    auto it = h->blocks.find(p);
    // Only pointers recorded in this heap reach free; a foreign or already freed one returns
    // false.
    if (it == h->blocks.end()) return false;
    h->blocks.erase(it);
    std::free(p);
    return true;
}
KRV_STANDIN void* HeapRealloc(Heap h, void* p, size_t size) {
    if (!h) return nullptr;
    if (!p) return HeapAlloc(h, size, false);
    auto it = h->blocks.find(p);
    if (it == h->blocks.end()) return nullptr;
    void* q = std::realloc(p, size ? size : 1);
    // On failure the old block stays valid and recorded. Only the null-pointer path, through
    // HeapAlloc, takes part in the failure countdown.
    if (!q) return nullptr;
    h->blocks.erase(it);
    h->blocks[q] = size;
    return q;
}
KRV_STANDIN size_t HeapSize(Heap h, const void* p) {
    // size_t(-1) marks an unknown block, since 0 is a valid recorded size.
    if (!h) return size_t(-1);
    auto it = h->blocks.find(const_cast<void*>(p));
    return it == h->blocks.end() ? size_t(-1) : it->second;
}
KRV_STANDIN size_t HeapBlockCount(Heap h) { return h ? h->blocks.size() : 0; }
KRV_STANDIN void HeapDestroy(Heap h) {
    if (!h) return;
    // Blocks still allocated are freed with the heap, so their pointers die here too.
    for (auto& b : h->blocks) std::free(b.first);
    delete h;
}
KRV_STANDIN void HeapFailAfter(int n) { g_fail_after = n; }

// ---- windows and the queue -----------------------------------------------------------------
KRV_STANDIN bool RegisterWindowClass(const WindowClass& cls) {
    if (!cls.name) return false;
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    // Registering a name again replaces its procedure for later windows; an open window keeps the
    // one it was created with.
    g_classes[cls.name] = cls.proc;
    return true;
}
KRV_STANDIN Window CreateMainWindow(const char* class_name, const char*, uint32_t, int, int, int, int) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (g_window_open) return nullptr;
    auto it = g_classes.find(class_name ? class_name : "");
    // An unknown class still opens the window, with a null procedure, and Send then returns 0.
    g_window.proc = it == g_classes.end() ? nullptr : it->second;
    g_window_open = true;
    return &g_window;
}
KRV_STANDIN Window MainWindow() { return g_window_open ? &g_window : nullptr; }
KRV_STANDIN void DestroyMainWindow() { g_window_open = false; }
KRV_STANDIN WindowProc WindowProcedure(Window w) { return w ? w->proc : nullptr; }
KRV_STANDIN LResult DefaultProc(Window, uint32_t, WParam, LParam) { return 0; }
KRV_STANDIN bool Post(Window w, uint32_t msg, WParam wp, LParam lp) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_queue.push_back(Message{w, msg, wp, lp, TimeMs(), 0, 0});
    return true;
}
KRV_STANDIN void PostQuit(int code) { Post(nullptr, MSG_QUIT, WParam(code), 0); }
KRV_STANDIN LResult Send(Window w, uint32_t msg, WParam wp, LParam lp) {
    // Runs the procedure at once on the caller's thread, past the queue and any messages waiting
    // there.
    return (w && w->proc) ? w->proc(w, msg, wp, lp) : 0;
}
KRV_STANDIN bool Peek(Message* out, bool remove) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (g_queue.empty()) return false;
    if (out) *out = g_queue.front();
    // MessageTime follows the message last looked at, even if it was left in the queue.
    g_message_time = g_queue.front().time;
    if (remove) g_queue.pop_front();
    return true;
}
KRV_STANDIN void WaitMsg() {
    // Nothing else can post while the only thread waits: an empty queue would wait forever, so
    // a headless wait moves virtual time on and returns.
    if (g_queue.empty()) AdvanceTime(1);
}
// Each empty pass moves time on by 1 ms, so a timer callback can post the message that ends the
// wait. The 0 for MSG_QUIT is what ends a message loop; out must not be null.
KRV_STANDIN int GetMsg(Message* out) {
    while (!Peek(out, true)) WaitMsg();
    return out->message == MSG_QUIT ? 0 : 1;
}
KRV_STANDIN bool Translate(const Message&) { return false; }
KRV_STANDIN LResult Dispatch(const Message& m) { return Send(m.window, m.message, m.wparam, m.lparam); }
KRV_STANDIN uint32_t MessageTime() { return g_message_time; }
KRV_STANDIN void ValidateWindow(Window) {}
KRV_STANDIN int ShowCursor(bool show) { return g_cursor_count += show ? 1 : -1; }
KRV_STANDIN int ScreenBitsPerPixel() {
    const char* v = std::getenv("KRV_DESKTOP_BPP");
    return v ? std::atoi(v) : 8;
}

// ---- presenter and display object ----------------------------------------------------------
KRV_STANDIN void PresentIndexed(const uint8_t*, int, int, int, const Rgb*) {
    // The pixels are ignored: a frame only counts and takes time, so 60 frames at the default 16
    // ms move the clock by 960 ms.
    ++g_presents;
    AdvanceTime(g_frame_ms);
}
KRV_STANDIN void Present16(const uint16_t*, int, int, int, PixelKind) {
    ++g_presents;
    AdvanceTime(g_frame_ms);
}
KRV_STANDIN uint64_t PresentCount() { return g_presents; }
KRV_STANDIN void SetFrameStepMs(uint32_t ms) { g_frame_ms = ms; }
KRV_STANDIN void SetPresentPalette(int, int, const Rgb*) {}
KRV_STANDIN DisplayObject* CreateDisplayObject() { return new DisplayObject; }
KRV_STANDIN void ReleaseDisplayObject(DisplayObject* d) { delete d; }
KRV_STANDIN int SetCooperativeLevel(DisplayObject* d, Window w, uint32_t flags) {
    if (!d) return -1;
    d->cooperative_level = flags;
    d->cooperative_window = w;
    // Counts every call, even one that sets the same level again.
    ++d->level_changes;
    return 0;
}

// ---- debugger output and files -------------------------------------------------------------
KRV_STANDIN void DebugOutput(const char* text) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_debug.push_back(text ? text : "");
    if (const char* e = std::getenv("KRV_DEBUG_OUTPUT"); e && std::strcmp(e, "1") == 0)
        std::fputs(text ? text : "", stderr);
}
// The reference is to the live list, so later output or a clear changes what the caller sees.
KRV_STANDIN const std::vector<std::string>& RecordedDebugOutput() { return g_debug; }
KRV_STANDIN void ClearRecordedDebugOutput() {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_debug.clear();
}
KRV_STANDIN int64_t FileLength(const std::string& name) {
    struct stat st {};
    // -1 tells a failed lookup from an empty file, which gives 0.
    if (stat(ResolvePath(name).c_str(), &st) != 0) return -1;
    return int64_t(st.st_size);
}

}  // namespace pf

namespace pf {
namespace {
Rect g_window_rect{0, 0, 640, 480};
bool g_fullscreen = false;
}  // namespace
KRV_STANDIN Rect AdjustRectForStyle(Rect r, uint32_t) { return r; }
KRV_STANDIN void SetFullScreen(bool on) { g_fullscreen = on; }
KRV_STANDIN bool IsFullScreen() { return g_fullscreen; }
KRV_STANDIN bool SetWindowPlacement(Window, int x, int y, int width, int height, uint32_t) {
    // Stored as edges, not as a size: x 10 with width 640 gives a right edge of 650.
    g_window_rect = Rect{x, y, x + width, y + height};
    return true;
}
KRV_STANDIN Rect WindowRect(Window) { return g_window_rect; }
KRV_STANDIN std::string WorkingDirectory() {
    // With an error code passed in, a failed lookup gives an empty string instead of an exception.
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}
}  // namespace pf

namespace pf {
KRV_STANDIN bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out) {
    FILE* f = OpenFile(name, "rb");
    if (!f) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were.
    out->clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}
}  // namespace pf
