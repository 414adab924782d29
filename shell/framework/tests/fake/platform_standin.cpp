// A small in-process stand-in for the platform core, for the shell's tests only while the real
// core is not built: one window, a message queue, heaps on malloc, plain files, recorded boxes,
// virtual time and the headless event script (wait, frames, post, command, close, activate,
// deactivate, answer). The test CMakeLists drops it once platform/headless has sources.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"

namespace pf {

// Runs the platform's calls inside the test process on variables at namespace scope, with one
// window and one message queue. Script events enter the queue only when it is empty, pumped by
// Peek without waiting and by WaitMsg and GetMsg with waiting. Time is virtual: it moves when a
// frame is presented, or when a waiting caller skips a script delay. Heaps remember their live
// blocks, which gives the block count and lets a heap be destroyed with blocks still in it.
struct WindowRec {
    WindowProc proc = nullptr;
};
struct HeapRec {
    std::set<void*> blocks;
};

namespace {

// The meaning of a, b and c depends on the verb: milliseconds for wait, a count for frames, the
// button for answer, and message, wparam and lparam for post. Numbers left out of the line stay 0.
struct ScriptEvent {
    std::string verb;
    long a = 0, b = 0, c = 0;
    uint32_t due_time = 0;
    uint64_t due_frames = 0;
};

std::map<std::string, WindowProc> Classes;
WindowRec TheWindow;
bool WindowOpen = false;
std::deque<Message> Queue;
std::vector<RecordedBox> Boxes;
std::vector<std::string> DebugLines;
std::map<std::string, uint32_t> Settings;
std::deque<ScriptEvent> Script;
bool CloseAtEnd = false;
// Makes the close at the script's end a single event, even if the queue runs empty again later.
bool ClosedAtEnd = false;
int PendingAnswer = 0;
uint32_t Now = 0;
uint64_t Presents = 0;
int CursorCount = 0;
int FailAfter = -1;
uint32_t HoldTime = 0;     // time base of the next wait
uint64_t HoldFrames = 0;   // frame base of the next frames count

// Counts down across heap creation, allocation and reallocation alike. With FailAfter at 2, two
// requests succeed, the third fails, and -1 then switches the failures off again.
bool AllocationFails() {
    if (FailAfter < 0) return false;
    if (FailAfter == 0) {
        FailAfter = -1;
        return true;
    }
    --FailAfter;
    return false;
}

void Push(Window w, uint32_t msg, WParam wp, LParam lp) { Queue.push_back({w, msg, wp, lp, Now, 0, 0}); }

// Delivers the next script event when its time or frame count has come (or at once when the
// caller would otherwise wait for ever).
void PumpScript(bool waiting) {
    // Stops as soon as an event has queued a message, so the program handles each one before the
    // next is delivered. An answer queues nothing, and the loop goes straight on to the following
    // event.
    while (Queue.empty() && !Script.empty()) {
        ScriptEvent& e = Script.front();
        if (e.verb == "wait") {
            // The delay counts from the moment the event reaches the front: wait 100 at time 32
            // holds later events until 132.
            HoldTime = Now + static_cast<uint32_t>(e.a);
            Script.pop_front();
            continue;
        }
        if (e.verb == "frames") {
            HoldFrames = Presents + static_cast<uint64_t>(e.a);
            Script.pop_front();
            continue;
        }
        // Both holds must have passed. A polling caller returns and tries again later, but a
        // waiting one presents no frames meanwhile, so the clock jumps to the due time and the
        // frame count is waived.
        if (Now < HoldTime || Presents < HoldFrames) {
            if (!waiting) return;
            if (Now < HoldTime) Now = HoldTime;
            HoldFrames = Presents;
        }
        // Copied because e refers to the front element, which pop_front destroys.
        ScriptEvent ev = e;
        Script.pop_front();
        Window w = WindowOpen ? &TheWindow : nullptr;
        if (ev.verb == "answer") PendingAnswer = static_cast<int>(ev.a);
        else if (ev.verb == "post") Push(w, static_cast<uint32_t>(ev.a), static_cast<WParam>(ev.b), ev.c);
        else if (ev.verb == "command") Push(w, MSG_COMMAND, static_cast<WParam>(ev.a), 0);
        else if (ev.verb == "close") Push(w, MSG_CLOSE, 0, 0);
        else if (ev.verb == "activate") Push(w, MSG_ACTIVATEAPP, 1, 0);
        else if (ev.verb == "deactivate") Push(w, MSG_ACTIVATEAPP, 0, 0);
    }
    if (Queue.empty() && Script.empty() && CloseAtEnd && !ClosedAtEnd && WindowOpen &&
        (waiting || (Now >= HoldTime && Presents >= HoldFrames))) {
        ClosedAtEnd = true;
        Push(&TheWindow, MSG_CLOSE, 0, 0);
    }
}

}  // namespace

Backend StartPlatform() { return Backend::Headless; }
Backend CurrentBackend() { return Backend::Headless; }
bool IsHeadless() { return true; }
// The clock and the frame count run on across a reset, so the holds are moved up to their present
// values. Window classes, settings and a pending allocation failure are kept too.
void ResetPlatformForTest() {
    Queue.clear();
    Boxes.clear();
    DebugLines.clear();
    Script.clear();
    CloseAtEnd = ClosedAtEnd = false;
    PendingAnswer = 0;
    WindowOpen = false;
    TheWindow = WindowRec{};
    CursorCount = 0;
    HoldTime = Now;
    HoldFrames = Presents;
}

bool RegisterWindowClass(const WindowClass& cls) {
    Classes[cls.name ? cls.name : ""] = cls.proc;
    return true;
}
Window CreateMainWindow(const char* class_name, const char*, uint32_t, int, int, int, int) {
    if (WindowOpen) return nullptr;
    // A class that was never registered yields a null procedure; Send and Dispatch then return 0.
    TheWindow.proc = Classes[class_name ? class_name : ""];
    WindowOpen = true;
    return &TheWindow;
}
Window MainWindow() { return WindowOpen ? &TheWindow : nullptr; }
// Sends no message. TheWindow is static, so messages still in the queue keep a valid pointer.
void DestroyMainWindow() { WindowOpen = false; }
bool SetWindowPlacement(Window, int, int, int, int, uint32_t) { return true; }
Rect WindowRect(Window) { return {0, 0, 640, 480}; }
Rect AdjustRectForStyle(Rect r, uint32_t) { return r; }
void ShowMainWindow(Window, int) {}
WindowProc WindowProcedure(Window w) { return w ? w->proc : nullptr; }

bool Post(Window w, uint32_t msg, WParam wp, LParam lp) {
    Push(w, msg, wp, lp);
    return true;
}
void PostQuit(int exit_code) { Push(nullptr, MSG_QUIT, static_cast<WParam>(exit_code), 0); }
// Calls the procedure directly, ahead of whatever is queued.
LResult Send(Window w, uint32_t msg, WParam wp, LParam lp) { return w && w->proc ? w->proc(w, msg, wp, lp) : 0; }
bool Peek(Message* out, bool remove) {
    // Pumping here lets a loop that just polls move the script forward.
    PumpScript(false);
    if (Queue.empty()) return false;
    *out = Queue.front();
    if (remove) Queue.pop_front();
    return true;
}
int GetMsg(Message* out) {
    WaitMsg();
    Peek(out, true);
    return out->message == MSG_QUIT ? 0 : 1;
}
void WaitMsg() {
    PumpScript(true);
    if (Queue.empty() && WindowOpen) Push(&TheWindow, MSG_CLOSE, 0, 0);  // nothing left: end the run
}
bool Translate(const Message&) { return false; }
LResult Dispatch(const Message& m) { return m.window && m.window->proc ? m.window->proc(m.window, m.message, m.wparam, m.lparam) : 0; }
LResult DefaultProc(Window, uint32_t, WParam, LParam) { return 0; }
uint32_t MessageTime() { return Now; }
void ValidateWindow(Window) {}
int ScreenWidth() { return 1920; }
int ScreenHeight() { return 1080; }
int ScreenBitsPerPixel() { return 8; }
int ShowCursor(bool show) { return show ? ++CursorCount : --CursorCount; }
void CursorPos(int32_t* x, int32_t* y) { *x = *y = 0; }
void SetCursorPos(int32_t, int32_t) {}
void ClipCursorToWindow(bool) {}

Heap HeapCreate(size_t, size_t) { return AllocationFails() ? nullptr : new HeapRec; }
void* HeapAlloc(Heap h, size_t size, bool zero) {
    if (!h || AllocationFails()) return nullptr;
    // A request for 0 bytes still gets a one-byte block, so null means failure alone.
    void* p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (p) h->blocks.insert(p);
    return p;
}
void* HeapRealloc(Heap h, void* p, size_t size) {
    if (!h || AllocationFails()) return nullptr;
    // The old pointer leaves the set before realloc can free it. If realloc fails, the old block
    // is still alive and goes back in, so that HeapFree and HeapDestroy can find it.
    h->blocks.erase(p);
    void* q = std::realloc(p, size ? size : 1);
    h->blocks.insert(q ? q : p);
    return q;
}
bool HeapFree(Heap h, void* p) {
    // The set decides ownership: null, a block of another heap or one already freed returns false
    // and is left alone.
    if (!h || !h->blocks.erase(p)) return false;
    std::free(p);
    return true;
}
size_t HeapBlockCount(Heap h) { return h ? h->blocks.size() : 0; }
void HeapDestroy(Heap h) {
    if (!h) return;
    for (void* p : h->blocks) std::free(p);
    delete h;
}
void HeapFailAfter(int n) { FailAfter = n; }

bool GetEnv(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = v;
    return true;
}
void SetEnv(const char*, const char*) {}
uint32_t TimeMs() { return Now; }

// Turns mek\a.mek into mek/a.mek; letter case is kept.
std::string ResolvePath(const std::string& name) {
    std::string p = name;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}
FILE* OpenFile(const std::string& name, const char* mode) { return std::fopen(ResolvePath(name).c_str(), mode); }
bool FileExists(const std::string& name) { return std::filesystem::exists(ResolvePath(name)); }
bool DeleteFile(const std::string& name) { return std::filesystem::remove(ResolvePath(name)); }
bool ReplaceFile(const std::string& name, const void* data, size_t size) {
    // Writing beside the target and renaming at the end keeps the old file whole if the write
    // fails.
    std::string tmp = ResolvePath(name) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write, and its failure to flush
    // counts as well.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, ResolvePath(name), ec);
    return ok && !ec;
}
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out) {
    FILE* f = OpenFile(name, "rb");
    if (!f) return false;
    out->clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}
std::string WorkingDirectory() { return std::filesystem::current_path().string(); }
bool SetWorkingDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    return !ec;
}

int ShowMessageBox(Window, const char* text, const char* caption, uint32_t flags) {
    // A scripted answer serves one box and is then used up; 0 means there is none. The default
    // follows the button set in the low four bits of flags: yes, retry or OK.
    int answer = PendingAnswer;
    PendingAnswer = 0;
    if (!answer) answer = (flags & 0xF) == MB_YESNO_BUTTONS || (flags & 0xF) == MB_YESNOCANCEL_BUTTONS ? ANSWER_YES
                          : (flags & 0xF) == MB_RETRYCANCEL_BUTTONS                                  ? ANSWER_RETRY
                                                                                                     : ANSWER_OK;
    std::fprintf(stderr, "[msgbox] %s: %s\n", caption ? caption : "", text ? text : "");
    Boxes.push_back({caption ? caption : "", text ? text : "", flags, answer});
    return answer;
}
const std::vector<RecordedBox>& RecordedMessageBoxes() { return Boxes; }
void ClearRecordedMessageBoxes() { Boxes.clear(); }
void DebugOutput(const char* text) { DebugLines.push_back(text ? text : ""); }
const std::vector<std::string>& RecordedDebugOutput() { return DebugLines; }
void ClearRecordedDebugOutput() { DebugLines.clear(); }
bool SettingGetNumber(const char* key, const char* value, uint32_t* out) {
    // Key and value name share one map key, joined by a bar.
    auto it = Settings.find(std::string(key) + "|" + value);
    if (it == Settings.end()) return false;
    *out = it->second;
    return true;
}
bool SettingSetNumber(const char* key, const char* value, uint32_t v) {
    Settings[std::string(key) + "|" + value] = v;
    return true;
}

void PresentIndexed(const uint8_t*, int, int, int, const Rgb*) {
    ++Presents;
    // Each frame lasts 16 ms, so a wait of 100 has passed after seven frames (112 ms).
    Now += 16;
}
void SetPresentPalette(int, int, const Rgb*) {}
void SetFullScreen(bool) {}

bool AddScriptText(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Cuts a comment before the words are split, so a line that is just a comment has no verb
        // and is skipped. The word end stops the reading, and events are appended to those already
        // waiting.
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        ScriptEvent e;
        if (!(words >> e.verb)) continue;
        if (e.verb == "end") break;
        words >> e.a >> e.b >> e.c;
        Script.push_back(e);
    }
    return true;
}
void ClearScript() { Script.clear(); }
// True once the last event has been taken out, even if its message is still queued.
bool ScriptFinished() { return Script.empty(); }
void SetCloseWhenScriptEnds(bool on) { CloseAtEnd = on; }

}  // namespace pf
