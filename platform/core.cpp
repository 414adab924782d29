// The platform core: backend choice, the main window, the message queue, key and mouse state,
// the cursor count and the single-instance lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/core_internal.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"

namespace pf {

// The SDL backend lives in its own file; a build without it still links and runs headless.
namespace detail {
__attribute__((weak)) const BackendOps* SdlBackend() {
    return nullptr;
}
}  // namespace detail

struct WindowRec {
    std::string class_name;
    std::string title;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    Rect rect;
    bool minimized = false;
    std::atomic<bool> destroyed{false};  // read by threads that post
    WindowRec* next_dead = nullptr;
};

namespace {

std::once_flag g_start_once;
// Set as DoStart returns: once it is, StartPlatform is one load. call_once itself sets up two
// thread-local pointers through the thread-local lookup and calls pthread_once, several times
// a frame from the clock, the pump and the present.
std::atomic<bool> g_started{false};
// Atomic: the backend may fall back to headless when the first window cannot be opened.
std::atomic<Backend> g_backend{Backend::Headless};
std::atomic<const detail::BackendOps*> g_ops{nullptr};
bool g_window_ever_opened = false;
std::thread::id g_main_thread;

std::mutex g_class_lock;
std::map<std::string, WindowClass> g_classes;

WindowRec* g_main = nullptr;
WindowRec* g_dead_windows = nullptr;  // a chain through next_dead (no destructor at exit)
int g_instance_fd = -1;

std::mutex g_queue_lock;
std::condition_variable g_queue_wake;
std::deque<Message> g_queue;
bool g_paint_pending = false;
uint32_t g_message_time = 0;
// Message::character of the last key down taken (main thread; atomic for the odd other reader).
std::atomic<int32_t> g_typed_character{-1};

std::atomic<int> g_cursor_count{0};
std::atomic<int32_t> g_mouse_x{0}, g_mouse_y{0};
std::atomic<uint32_t> g_mouse_buttons{0};
std::atomic<uint32_t> g_mouse_pressed{0};  // presses since the last MouseButtonsLatched
std::atomic<uint8_t> g_key_down[256];
std::atomic<uint8_t> g_key_toggle[256];
uint8_t g_key_seen[256];  // main thread: key state as of the last key message taken

void DoStart() {
    g_main_thread = std::this_thread::get_id();
    std::string v;
    bool want_headless = (GetEnv("KRV_HEADLESS", &v) && v == "1") ||
                         (!GetEnv("DISPLAY", nullptr) && !GetEnv("WAYLAND_DISPLAY", nullptr));
    const detail::BackendOps* sdl = want_headless ? nullptr : detail::SdlBackend();
    if (sdl && sdl->start && !sdl->start()) {
        std::fprintf(stderr, "platform: no display could be opened; running headless\n");
        sdl = nullptr;
    }
    if (sdl) {
        g_backend = Backend::Sdl;
        g_ops = sdl;
    } else {
        g_backend = Backend::Headless;
        g_ops = detail::HeadlessBackend();
    }
    if (g_backend == Backend::Headless) detail::LoadScriptFromEnvironment();
    g_started.store(true, std::memory_order_release);
}

const detail::BackendOps* Ops() {
    StartPlatform();
    return g_ops;
}

uint32_t PackPoint(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

void PushMessage(Window w, uint32_t msg, WParam wp, LParam lp, bool front = false, int32_t character = -1) {
    Message m;
    m.character = character;
    m.window = w;
    m.message = msg;
    m.wparam = wp;
    m.lparam = lp;
    m.time = TimeMs();
    m.x = g_mouse_x;
    m.y = g_mouse_y;
    {
        std::lock_guard<std::mutex> lk(g_queue_lock);
        if (front)
            g_queue.push_front(m);
        else
            g_queue.push_back(m);
    }
    g_queue_wake.notify_all();
}

std::string InstanceLockPath(const char* class_name) {
    std::string dir;
    if (!GetEnv("KRV_INSTANCE_DIR", &dir) || dir.empty()) {
        if (!GetEnv("XDG_RUNTIME_DIR", &dir) || dir.empty()) {
            dir = "/tmp/krv-" + std::to_string(getuid());
            mkdir(dir.c_str(), 0700);
        }
    }
    uint32_t h = 2166136261u;  // FNV-1a of the class name
    for (const char* p = class_name ? class_name : ""; *p; ++p)
        h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
    char name[64];
    std::snprintf(name, sizeof name, "/krv-window-%08x.lock", h);
    return dir + name;
}

// Takes one message off the queue (caller holds no lock).
bool PopMessage(Message* out, bool remove) {
    std::lock_guard<std::mutex> lk(g_queue_lock);
    if (g_queue.empty()) {
        if (!g_paint_pending || !g_main) return false;
        // A paint request is delivered only when nothing else waits, as a window system does.
        Message m;
        m.window = g_main;
        m.message = MSG_PAINT;
        m.time = TimeMs();
        if (remove) g_paint_pending = false;
        *out = m;
        return true;
    }
    *out = g_queue.front();
    if (remove) g_queue.pop_front();
    return true;
}

void NoteTaken(const Message& m) {
    g_message_time = m.time;
    if (m.message >= MSG_KEYDOWN && m.message <= MSG_KEYLAST)
        g_typed_character = (m.message == MSG_KEYDOWN || m.message == MSG_SYSKEYDOWN) ? m.character : -1;
    if (m.message >= MSG_KEYDOWN && m.message <= MSG_KEYLAST && m.wparam < 256) {
        if (m.message == MSG_KEYDOWN || m.message == MSG_SYSKEYDOWN) g_key_seen[m.wparam] = 1;
        if (m.message == MSG_KEYUP || m.message == MSG_SYSKEYUP) g_key_seen[m.wparam] = 0;
    }
}

}  // namespace

// ---- backend ---------------------------------------------------------------------------------

Backend StartPlatform() {
    if (!g_started.load(std::memory_order_acquire)) std::call_once(g_start_once, DoStart);
    return g_backend;
}
Backend CurrentBackend() {
    return StartPlatform();
}
bool IsHeadless() {
    return StartPlatform() == Backend::Headless;
}

namespace detail {
const BackendOps* ActiveBackend() {
    return Ops();
}
bool OnMainThread() {
    StartPlatform();
    return std::this_thread::get_id() == g_main_thread;
}
void PumpBackend(bool wait, uint32_t timeout_ms) {
    if (!OnMainThread()) return;
    FlushPendingPresent();
    Ops()->pump_events(wait, timeout_ms);
    FlushPendingPresent();
}
bool QueueIsEmpty() {
    std::lock_guard<std::mutex> lk(g_queue_lock);
    return g_queue.empty();
}

void DispatchWhileModal() {
    // While a modal box is open the owner window still gets its posted and paint messages, as
    // a modal loop dispatches them; keyboard and mouse input waits in the queue for the game.
    for (;;) {
        Message m;
        bool found = false;
        {
            std::lock_guard<std::mutex> lk(g_queue_lock);
            for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
                bool input = (it->message >= MSG_KEYDOWN && it->message <= MSG_KEYLAST) ||
                             (it->message >= MSG_MOUSEMOVE && it->message <= MSG_MBUTTONDBLCLK) ||
                             it->message == MSG_QUIT;
                if (!input) {
                    m = *it;
                    g_queue.erase(it);
                    found = true;
                    break;
                }
            }
            if (!found && g_paint_pending && g_main) {
                g_paint_pending = false;
                m.window = g_main;
                m.message = MSG_PAINT;
                found = true;
            }
        }
        if (!found) return;
        Dispatch(m);
    }
}
}  // namespace detail

// ---- windows ---------------------------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& cls) {
    if (!cls.name) return false;
    std::lock_guard<std::mutex> lk(g_class_lock);
    g_classes[cls.name] = cls;
    return true;
}

Window CreateMainWindow(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                        int height) {
    StartPlatform();
    if (g_main && !g_main->destroyed) return nullptr;
    WindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> lk(g_class_lock);
        auto it = g_classes.find(class_name ? class_name : "");
        if (it == g_classes.end()) return nullptr;
        proc = it->second.proc;
    }
    if (!Ops()->open_window(title ? title : "", x, y, width, height, style)) {
        // A display that cannot show even the first window: go on headless rather than fail.
        if (g_backend != Backend::Sdl || g_window_ever_opened) return nullptr;
        std::fprintf(stderr, "platform: the window could not be opened; running headless\n");
        g_ops = detail::HeadlessBackend();
        g_backend = Backend::Headless;
        detail::LoadScriptFromEnvironment();
        if (!Ops()->open_window(title ? title : "", x, y, width, height, style)) return nullptr;
    }
    g_window_ever_opened = true;
    // A destroyed window's record is kept, so a message still queued for it can never be
    // mistaken for one of the new window that might otherwise get the same address.
    if (g_main) {
        g_main->next_dead = g_dead_windows;
        g_dead_windows = g_main;
    }
    g_main = new WindowRec;
    g_main->class_name = class_name;
    g_main->title = title ? title : "";
    g_main->proc = proc;
    g_main->style = style;
    g_main->rect = {x, y, x + width, y + height};

    // The lock that tells another process this window exists; the title is written inside.
    if (g_instance_fd < 0) ClaimInstance(class_name, g_main->title.c_str());
    return g_main;
}

Window MainWindow() {
    return g_main && !g_main->destroyed ? g_main : nullptr;
}

void DestroyMainWindow() {
    if (!g_main || g_main->destroyed) return;
    Ops()->close_window();
    g_main->destroyed = true;
    if (g_instance_fd >= 0) {
        close(g_instance_fd);
        g_instance_fd = -1;
    }
}

bool SetWindowPlacement(Window w, int x, int y, int width, int height, uint32_t style) {
    if (!w || w != g_main) return false;
    // The window procedure may overrule the placement, as a window system lets it.
    WindowPos pos{w, x, y, width, height, 0};
    if (w->proc) w->proc(w, MSG_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&pos));
    w->style = style;
    w->rect = {pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    Ops()->set_placement(pos.x, pos.y, pos.cx, pos.cy, style);
    return true;
}

Rect WindowRect(Window w) {
    return w ? w->rect : Rect{};
}

Rect AdjustRectForStyle(Rect r, uint32_t style) {
    // A captioned window gets a classic frame: 3-pixel borders and a 19-pixel caption.
    if (style & STYLE_CAPTION) {
        r.left -= 3;
        r.right += 3;
        r.top -= 3 + 19;
        r.bottom += 3;
    }
    return r;
}

void ShowMainWindow(Window w, int show_command) {
    if (!w) return;
    w->minimized = (show_command == 6 || show_command == 2 || show_command == 7);
    Ops()->show_window(show_command);
}

bool IsMinimized(Window w) {
    return w && w->minimized;
}

void SetWindowTitle(Window w, const char* title) {
    if (!w) return;
    w->title = title ? title : "";
    Ops()->set_title(w->title.c_str());
}

bool ClaimInstance(const char* class_name, const char* title) {
    if (g_instance_fd >= 0) return true;
    std::string path = InstanceLockPath(class_name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Another copy holds the lock for as long as it runs; a probe of FindOtherWindow holds a
    // shared lock only for a moment, so a refusal is tried again a few times before it counts.
    bool locked = false;
    for (int attempt = 0; attempt < 5 && !locked; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            locked = true;
        else if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        else
            usleep(10000);
    }
    if (!locked) {
        close(fd);
        return false;
    }
    // "<pid>\n<title>": the owner's process, so it can tell its own window from another's.
    std::string content = std::to_string(getpid()) + "\n" + (title ? title : "");
    if (ftruncate(fd, 0) == 0) {
        ssize_t n = write(fd, content.data(), content.size());
        (void)n;
    }
    g_instance_fd = fd;
    return true;
}

bool FindOtherWindow(const char* class_name, const char* title) {
    std::string path = InstanceLockPath(class_name);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
    bool match = false;
    if (held) {
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf - 1);
        buf[n > 0 ? n : 0] = '\0';
        const char* nl = std::strchr(buf, '\n');
        long owner = std::atol(buf);
        // Our own window is not "another" one.
        match = nl && owner != static_cast<long>(getpid()) && (!title || std::strcmp(nl + 1, title) == 0);
    } else {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return match;
}

WindowProc WindowProcedure(Window w) {
    return w ? w->proc : nullptr;
}

// ---- queue -----------------------------------------------------------------------------------

bool Post(Window w, uint32_t msg, WParam wp, LParam lp) {
    if (w && (w != g_main || w->destroyed)) return false;
    PushMessage(w, msg, wp, lp);
    return true;
}

void PostQuit(int exit_code) {
    PushMessage(nullptr, MSG_QUIT, static_cast<WParam>(exit_code), 0);
}

LResult Send(Window w, uint32_t msg, WParam wp, LParam lp) {
    if (!w || w != g_main || w->destroyed || !w->proc) return 0;
    // A key sent past the queue carries no character of the layout.
    if (msg >= MSG_KEYDOWN && msg <= MSG_KEYLAST) g_typed_character = -1;
    return w->proc(w, msg, wp, lp);
}

bool Peek(Message* out, bool remove) {
    detail::PumpBackend(false, 0);
    Message m;
    if (!PopMessage(&m, remove)) return false;
    if (remove) NoteTaken(m);
    if (out) *out = m;
    return true;
}

int GetMsg(Message* out) {
    Message m;
    for (;;) {
        if (Peek(&m, true)) break;
        WaitMsg();
    }
    if (out) *out = m;
    return m.message == MSG_QUIT ? 0 : 1;
}

void WaitMsg() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(g_queue_lock);
            if (!g_queue.empty() || (g_paint_pending && g_main)) return;
        }
        if (detail::OnMainThread()) {
            if (IsHeadless()) {
                // Headless: the script supplies events; when it has nothing left the idle rule
                // makes sure a blocked loop still ends (see platform/script.h).
                detail::PumpBackend(true, 10);
                if (ScriptFinished()) {
                    // Another thread may be about to post: give it a moment of real time.
                    std::unique_lock<std::mutex> lk(g_queue_lock);
                    if (g_queue.empty()) g_queue_wake.wait_for(lk, std::chrono::milliseconds(1));
                    if (!g_queue.empty()) return;
                }
                detail::HeadlessIdle();
                continue;
            }
            detail::PumpBackend(true, 50);
        } else {
            std::unique_lock<std::mutex> lk(g_queue_lock);
            g_queue_wake.wait_for(lk, std::chrono::milliseconds(50));
        }
    }
}

bool Translate(const Message& m) {
    if (m.message != MSG_KEYDOWN && m.message != MSG_SYSKEYDOWN) return false;
    bool shift = (g_key_down[VK_SHIFT_KEY] != 0);
    int ch = CharForKey(static_cast<uint32_t>(m.wparam), shift);
    // The layout's character when the backend knows it: a printable key that typed none (a dead
    // key) makes no character; Enter, Backspace, Tab and Esc keep theirs.
    uint32_t msg = m.message == MSG_KEYDOWN ? MSG_CHAR : MSG_SYSCHAR;
    if (m.character > 0) {
        ch = m.character;
        msg = MSG_CHAR;  // a character with the right Alt (AltGr) is text, not a system key
    } else if (m.character == 0 && ch >= 32) {
        ch = 0;
    }
    if (!ch) return false;
    // The character comes next, before anything queued after the key (as TranslateMessage does).
    PushMessage(m.window, msg, static_cast<WParam>(ch), m.lparam, true);
    return true;
}

LResult Dispatch(const Message& m) {
    // Thread messages (no window) and messages of a window destroyed meanwhile reach no procedure.
    if (!m.window || m.window != g_main || m.window->destroyed || !m.window->proc) return 0;
    return m.window->proc(m.window, m.message, m.wparam, m.lparam);
}

LResult DefaultProc(Window w, uint32_t msg, WParam wp, LParam lp) {
    switch (msg) {
        case MSG_CLOSE:
            // As a window system does: closing destroys the window, which tells its procedure.
            if (w && w == g_main && !w->destroyed) {
                Send(w, MSG_DESTROY, 0, 0);
                DestroyMainWindow();
            }
            return 0;
        case MSG_PAINT:
            ValidateWindow(w);
            return 0;
        case MSG_ERASEBKGND:
            return 1;
        default:
            return 0;
    }
}

uint32_t MessageTime() {
    return g_message_time;
}

void ValidateWindow(Window) {
    std::lock_guard<std::mutex> lk(g_queue_lock);
    g_paint_pending = false;
}

// ---- screen and cursor -----------------------------------------------------------------------

int ScreenWidth() {
    return Ops()->screen_width();
}
int ScreenHeight() {
    return Ops()->screen_height();
}

int ScreenBitsPerPixel() {
    std::string v;
    if (GetEnv("KRV_DESKTOP_BPP", &v) && !v.empty()) return std::atoi(v.c_str());
    return 8;
}

int ShowCursor(bool show) {
    int n = (g_cursor_count += show ? 1 : -1);
    if (detail::OnMainThread()) Ops()->show_cursor(n >= 0);
    return n;
}

void CursorPos(int32_t* x, int32_t* y) {
    if (x) *x = g_mouse_x;
    if (y) *y = g_mouse_y;
}

void SetCursorPos(int32_t x, int32_t y) {
    g_mouse_x = x;
    g_mouse_y = y;
    Ops()->warp_cursor(x, y);
}

void ClipCursorToWindow(bool on) {
    Ops()->clip_cursor(on);
}

// ---- input state -----------------------------------------------------------------------------

int16_t KeyState(uint32_t vk) {
    if (vk >= 256) return 0;
    return static_cast<int16_t>((g_key_seen[vk] ? 0x8000 : 0) | (g_key_toggle[vk] & 1));
}

int16_t AsyncKeyState(uint32_t vk) {
    if (vk >= 256) return 0;
    return static_cast<int16_t>((g_key_down[vk] ? 0x8000 : 0) | (g_key_toggle[vk] & 1));
}

uint32_t ScanCodeForKey(uint32_t vk) {
    // Set-1 scan codes of a US keyboard, enough for the keys the game maps.
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (vk >= 'A' && vk <= 'Z') return letters[vk - 'A'];
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk == '0') return 0x0B;
    if (vk >= VK_F1_KEY && vk <= VK_F1_KEY + 9) return 0x3B + (vk - VK_F1_KEY);
    // The numeric pad shares its scan codes with the cursor block (which is told by the
    // extended bit).
    static const uint8_t pad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= VK_NUMPAD0_KEY && vk <= VK_NUMPAD0_KEY + 9) return pad[vk - VK_NUMPAD0_KEY];
    switch (vk) {
        case VK_ESCAPE_KEY:
            return 0x01;
        case VK_BACK_KEY:
            return 0x0E;
        case VK_TAB_KEY:
            return 0x0F;
        case VK_RETURN_KEY:
            return 0x1C;
        case VK_CONTROL_KEY:
        case VK_LCONTROL_KEY:
        case VK_RCONTROL_KEY:
            return 0x1D;
        case VK_SHIFT_KEY:
        case VK_LSHIFT_KEY:
            return 0x2A;
        case VK_RSHIFT_KEY:
            return 0x36;
        case VK_MENU_KEY:
        case VK_LMENU_KEY:
        case VK_RMENU_KEY:
            return 0x38;
        case VK_SPACE_KEY:
            return 0x39;
        case VK_CAPITAL_KEY:
            return 0x3A;
        case VK_F1_KEY + 10:
            return 0x57;
        case VK_F12_KEY:
            return 0x58;
        case VK_HOME_KEY:
            return 0x47;
        case VK_UP_KEY:
            return 0x48;
        case VK_PRIOR_KEY:
            return 0x49;
        case VK_LEFT_KEY:
            return 0x4B;
        case VK_RIGHT_KEY:
            return 0x4D;
        case VK_END_KEY:
            return 0x4F;
        case VK_DOWN_KEY:
            return 0x50;
        case VK_NEXT_KEY:
            return 0x51;
        case VK_INSERT_KEY:
            return 0x52;
        case VK_DELETE_KEY:
            return 0x53;
        case VK_MULTIPLY_KEY:
            return 0x37;
        case VK_SUBTRACT_KEY:
            return 0x4A;
        case VK_ADD_KEY:
            return 0x4E;
        case VK_DECIMAL_KEY:
            return 0x53;
        case VK_DIVIDE_KEY:
            return 0x35;
        case VK_NUMLOCK_KEY:
            return 0x45;
        case VK_SCROLL_KEY:
            return 0x46;
        case VK_OEM_MINUS_KEY:
            return 0x0C;
        case VK_OEM_PLUS_KEY:
            return 0x0D;
        case VK_OEM_4_KEY:
            return 0x1A;
        case VK_OEM_6_KEY:
            return 0x1B;
        case VK_OEM_1_KEY:
            return 0x27;
        case VK_OEM_7_KEY:
            return 0x28;
        case VK_OEM_3_KEY:
            return 0x29;
        case VK_OEM_5_KEY:
            return 0x2B;
        case VK_OEM_COMMA_KEY:
            return 0x33;
        case VK_OEM_PERIOD_KEY:
            return 0x34;
        case VK_OEM_2_KEY:
            return 0x35;
        default:
            return 0;
    }
}

int32_t TypedCharacter() {
    return g_typed_character;
}

int32_t CodePointToWindows1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int32_t>(cp);
    // The 27 characters that Windows-1252 puts at 0x80 .. 0x9F (five codes there are unused).
    static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int32_t i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == cp) return 0x80 + i;
    return 0;
}

int CharForKey(uint32_t vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
    if (vk >= VK_NUMPAD0_KEY && vk <= VK_NUMPAD0_KEY + 9) return static_cast<int>('0' + vk - VK_NUMPAD0_KEY);
    switch (vk) {
        case VK_SPACE_KEY:
            return ' ';
        case VK_RETURN_KEY:
            return '\r';
        case VK_BACK_KEY:
            return '\b';
        case VK_TAB_KEY:
            return '\t';
        case VK_ESCAPE_KEY:
            return 0x1B;
        case VK_OEM_MINUS_KEY:
            return shift ? '_' : '-';
        case VK_OEM_PLUS_KEY:
            return shift ? '+' : '=';
        case VK_OEM_4_KEY:
            return shift ? '{' : '[';
        case VK_OEM_6_KEY:
            return shift ? '}' : ']';
        case VK_OEM_1_KEY:
            return shift ? ':' : ';';
        case VK_OEM_7_KEY:
            return shift ? '"' : '\'';
        case VK_OEM_3_KEY:
            return shift ? '~' : '`';
        case VK_OEM_5_KEY:
            return shift ? '|' : '\\';
        case VK_OEM_COMMA_KEY:
            return shift ? '<' : ',';
        case VK_OEM_PERIOD_KEY:
            return shift ? '>' : '.';
        case VK_OEM_2_KEY:
            return shift ? '?' : '/';
        case VK_MULTIPLY_KEY:
            return '*';
        case VK_ADD_KEY:
            return '+';
        case VK_SUBTRACT_KEY:
            return '-';
        case VK_DECIMAL_KEY:
            return '.';
        case VK_DIVIDE_KEY:
            return '/';
        default:
            return 0;
    }
}

uint32_t MouseButtons() {
    return g_mouse_buttons;
}

uint32_t MouseButtonsLatched() {
    return g_mouse_buttons | g_mouse_pressed.exchange(0);
}

int JoystickCount() {
    return Ops()->joystick_count();
}
bool JoystickGetCaps(int index, JoystickCaps* out) {
    return out && Ops()->joystick_caps(index, out);
}
bool JoystickRead(int index, JoystickState* out) {
    return out && Ops()->joystick_read(index, out);
}

// ---- what the backends feed in ---------------------------------------------------------------

namespace detail {

void QueueKey(uint32_t vk, bool down, bool extended, bool repeat, int32_t character) {
    if (vk >= 256) return;
    bool was_down = g_key_down[vk] != 0;
    if (down && !was_down) g_key_toggle[vk] ^= 1;
    g_key_down[vk] = down ? 1 : 0;
    // The generic shift, control and alt keys follow their left and right keys.
    auto follow = [](uint32_t generic, uint32_t l, uint32_t r) {
        g_key_down[generic] = (g_key_down[l] || g_key_down[r]) ? 1 : 0;
    };
    if (vk == VK_LSHIFT_KEY || vk == VK_RSHIFT_KEY) follow(VK_SHIFT_KEY, VK_LSHIFT_KEY, VK_RSHIFT_KEY);
    if (vk == VK_LCONTROL_KEY || vk == VK_RCONTROL_KEY)
        follow(VK_CONTROL_KEY, VK_LCONTROL_KEY, VK_RCONTROL_KEY);
    if (vk == VK_LMENU_KEY || vk == VK_RMENU_KEY) follow(VK_MENU_KEY, VK_LMENU_KEY, VK_RMENU_KEY);

    uint32_t lp = 1u | (ScanCodeForKey(vk) << 16);
    if (extended) lp |= 1u << 24;
    if (was_down || (!down)) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    (void)repeat;
    bool alt = g_key_down[VK_MENU_KEY] != 0;
    bool is_alt_key = (vk == VK_MENU_KEY || vk == VK_LMENU_KEY || vk == VK_RMENU_KEY);
    if (alt) lp |= 1u << 29;  // context code: Alt held
    uint32_t msg;
    if (down)
        msg = (alt || is_alt_key) ? MSG_SYSKEYDOWN : MSG_KEYDOWN;
    else
        msg = (alt || is_alt_key) ? MSG_SYSKEYUP : MSG_KEYUP;
    // Messages carry the generic code for shift, control and alt, as the classic queue does.
    uint32_t wvk = vk;
    if (vk == VK_LSHIFT_KEY || vk == VK_RSHIFT_KEY) wvk = VK_SHIFT_KEY;
    if (vk == VK_LCONTROL_KEY || vk == VK_RCONTROL_KEY) wvk = VK_CONTROL_KEY;
    if (vk == VK_LMENU_KEY || vk == VK_RMENU_KEY) wvk = VK_MENU_KEY;
    if (wvk != vk) g_key_down[wvk] = g_key_down[wvk] || down;
    PushMessage(g_main, msg, wvk, static_cast<LParam>(lp), false, down ? character : -1);
}

bool AttachTypedCharacter(int32_t character) {
    std::lock_guard<std::mutex> lk(g_queue_lock);
    for (auto it = g_queue.rbegin(); it != g_queue.rend(); ++it) {
        if (it->message != MSG_KEYDOWN && it->message != MSG_SYSKEYDOWN) continue;
        if (it->character != 0) return false;  // that key has its character, or has none to get
        it->character = character;
        return true;
    }
    return false;
}

void QueueChar(uint32_t ch) {
    PushMessage(g_main, MSG_CHAR, ch, 1);
}

uint32_t MouseKeyBits() {
    uint32_t b = g_mouse_buttons, bits = 0;
    if (b & 1) bits |= MK_LBUTTON_BIT;
    if (b & 2) bits |= MK_RBUTTON_BIT;
    if (b & 4) bits |= MK_MBUTTON_BIT;
    if (g_key_down[VK_SHIFT_KEY]) bits |= MK_SHIFT_BIT;
    if (g_key_down[VK_CONTROL_KEY]) bits |= MK_CONTROL_BIT;
    return bits;
}

void QueueMouseMove(int32_t x, int32_t y) {
    g_mouse_x = x;
    g_mouse_y = y;
    PushMessage(g_main, MSG_MOUSEMOVE, MouseKeyBits(), static_cast<LParam>(PackPoint(x, y)));
}

void QueueMouseButton(int button, bool down, bool double_click, int32_t x, int32_t y) {
    if (button < 0 || button > 2) return;
    g_mouse_x = x;
    g_mouse_y = y;
    if (down) {
        g_mouse_buttons |= 1u << button;
        g_mouse_pressed |= 1u << button;
    } else {
        g_mouse_buttons &= ~(1u << button);
    }
    static const uint32_t base[3] = {MSG_LBUTTONDOWN, MSG_RBUTTONDOWN, MSG_MBUTTONDOWN};
    uint32_t msg = base[button] + (down ? (double_click ? 2 : 0) : 1);
    PushMessage(g_main, msg, MouseKeyBits(), static_cast<LParam>(PackPoint(x, y)));
}

void QueueActivate(bool active) {
    PushMessage(g_main, MSG_ACTIVATEAPP, active ? 1 : 0, 0);
}
void QueueClose() {
    PushMessage(g_main, MSG_CLOSE, 0, 0);
}
void QueuePaint() {
    std::lock_guard<std::mutex> lk(g_queue_lock);
    g_paint_pending = true;
}
void QueueCommand(uint32_t id) {
    PushMessage(g_main, MSG_COMMAND, id, 0);
}

void ResetCoreForTest() {
    {
        std::lock_guard<std::mutex> lk(g_queue_lock);
        g_queue.clear();
        g_paint_pending = false;
    }
    g_typed_character = -1;
    if (g_main) {
        if (!g_main->destroyed) DestroyMainWindow();
        delete g_main;
        g_main = nullptr;
    }
    while (g_dead_windows) {
        WindowRec* w = g_dead_windows;
        g_dead_windows = w->next_dead;
        delete w;
    }
    g_cursor_count = 0;
    g_mouse_x = 0;
    g_mouse_y = 0;
    g_mouse_buttons = 0;
    g_mouse_pressed = 0;
    for (int i = 0; i < 256; ++i) {
        g_key_down[i] = 0;
        g_key_toggle[i] = 0;
        g_key_seen[i] = 0;
    }
    g_message_time = 0;
}

}  // namespace detail

void ResetPlatformForTest() {
    StartPlatform();
    detail::ResetCoreForTest();
    detail::ResetPresenterForTest();
    detail::ResetDialogsForTest();
    detail::ResetMenuForTest();
    ClearScript();
    ResetVirtualClockForTest();
    HeapFailAfter(-1);
}

}  // namespace pf
