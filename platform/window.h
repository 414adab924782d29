// Windows and the message queue: the one main window of the process, window procedures, and a
// thread message queue with the classic post / send / peek / get / wait / dispatch operations.
// Message numbers keep the values the game's window procedures compare against.
#pragma once

#include <cstdint>

namespace pf {

struct WindowRec;
using Window = WindowRec*;  // null: no window (a thread message)

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using WindowProc = LResult (*)(Window, uint32_t msg, WParam, LParam);

// Message numbers.
enum : uint32_t {
    MSG_NULL = 0x0000,
    MSG_CREATE = 0x0001,
    MSG_DESTROY = 0x0002,
    MSG_MOVE = 0x0003,
    MSG_SIZE = 0x0005,
    MSG_ACTIVATE = 0x0006,
    MSG_SETFOCUS = 0x0007,
    MSG_KILLFOCUS = 0x0008,
    MSG_PAINT = 0x000F,
    MSG_CLOSE = 0x0010,
    MSG_QUIT = 0x0012,
    MSG_ERASEBKGND = 0x0014,
    MSG_SHOWWINDOW = 0x0018,
    MSG_ACTIVATEAPP = 0x001C,
    MSG_SETCURSOR = 0x0020,
    MSG_WINDOWPOSCHANGING = 0x0046,
    MSG_WINDOWPOSCHANGED = 0x0047,
    MSG_NCMOUSEMOVE = 0x00A0,
    MSG_KEYDOWN = 0x0100,  // first keyboard message
    MSG_KEYUP = 0x0101,
    MSG_CHAR = 0x0102,
    MSG_DEADCHAR = 0x0103,
    MSG_SYSKEYDOWN = 0x0104,
    MSG_SYSKEYUP = 0x0105,
    MSG_SYSCHAR = 0x0106,
    MSG_SYSDEADCHAR = 0x0107,
    MSG_KEYLAST = 0x0108,
    MSG_COMMAND = 0x0111,
    MSG_SYSCOMMAND = 0x0112,
    MSG_TIMER = 0x0113,
    MSG_MOUSEMOVE = 0x0200,  // first mouse message
    MSG_LBUTTONDOWN = 0x0201,
    MSG_LBUTTONUP = 0x0202,
    MSG_LBUTTONDBLCLK = 0x0203,
    MSG_RBUTTONDOWN = 0x0204,
    MSG_RBUTTONUP = 0x0205,
    MSG_RBUTTONDBLCLK = 0x0206,
    MSG_MBUTTONDOWN = 0x0207,
    MSG_MBUTTONUP = 0x0208,
    MSG_MBUTTONDBLCLK = 0x0209,  // last mouse message
    MSG_QUERYNEWPALETTE = 0x030F,
    MSG_PALETTECHANGED = 0x0311,
    MSG_USER = 0x0400,
};

// Mouse-message wParam key bits.
enum : uint32_t {
    MK_LBUTTON_BIT = 0x01,
    MK_RBUTTON_BIT = 0x02,
    MK_SHIFT_BIT = 0x04,
    MK_CONTROL_BIT = 0x08,
    MK_MBUTTON_BIT = 0x10
};

struct Message {
    Window window = nullptr;
    uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    uint32_t time = 0;     // milliseconds of the platform clock when posted
    int32_t x = 0, y = 0;  // cursor position when posted
    // A key down: the character the keyboard layout typed with it (Windows-1252), 0 when it
    // typed none (a dead key, a key without a character), -1 when the backend does not know.
    int32_t character = -1;
};

// Window styles the game asks for (numbers as the original uses them).
enum : uint32_t {
    STYLE_POPUP = 0x80000000u,
    STYLE_CAPTION = 0x00C00000u,
    STYLE_SYSMENU = 0x00080000u,
    STYLE_MINIMIZEBOX = 0x00020000u,
    STYLE_VISIBLE = 0x10000000u,
};

struct WindowClass {
    const char* name = nullptr;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    int icon = 0;  // icon resource number, informational
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The size and placement of a window: WindowPos is what MSG_WINDOWPOSCHANGING's lParam points to.
struct WindowPos {
    Window window = nullptr;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t flags = 0;
};

bool RegisterWindowClass(const WindowClass& cls);
// Creates the main window (the platform keeps one real window; a second create returns null).
Window CreateMainWindow(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                        int height);
Window MainWindow();
void DestroyMainWindow();
bool SetWindowPlacement(Window w, int x, int y, int width, int height, uint32_t style);
Rect WindowRect(Window w);
Rect AdjustRectForStyle(Rect r, uint32_t style);  // grows a client rectangle by the frame of a style
void ShowMainWindow(Window w, int show_command);  // 0 hide, 1 normal, 6 minimise, 10 default
bool IsMinimized(Window w);
void SetWindowTitle(Window w, const char* title);
// The icon the main window shows: size x size RGBA pixels, rows top down.
const uint8_t* WindowIcon(int* size);
// Takes the single-instance lock of a window class at once (the main window takes it too when
// it is created): false when another process holds it or it cannot be taken.
bool ClaimInstance(const char* class_name, const char* title);
// True when a main window of this class and title exists in another process.
bool FindOtherWindow(const char* class_name, const char* title);
// The procedure that receives the main window's messages (swapped by the host between runs).
WindowProc WindowProcedure(Window w);

// Queue: post appends, send calls the window procedure at once (synchronously).
bool Post(Window w, uint32_t msg, WParam wp, LParam lp);
void PostQuit(int exit_code);  // a thread message MSG_QUIT with wparam = exit code
LResult Send(Window w, uint32_t msg, WParam wp, LParam lp);
// Peek, GetMsg and WaitMsg first let the backend turn pending events into messages (on the
// main thread; other threads only see what was posted). A paint request is delivered only when
// nothing else is queued. Headless, a wait never blocks for ever: see platform/script.h.
bool Peek(Message* out, bool remove);  // false when the queue is empty after pumping events
int GetMsg(Message* out);              // blocks; 0 on MSG_QUIT, 1 otherwise
void WaitMsg();                        // blocks until the queue holds a message
// Posts MSG_CHAR (MSG_SYSCHAR for a system key) for a key down that makes a character; the
// character is the next message taken, before anything queued after the key.
bool Translate(const Message& m);
LResult Dispatch(const Message& m);  // calls the window procedure of m.window
// The default handling: MSG_CLOSE destroys the main window (its procedure gets MSG_DESTROY
// first, synchronously; afterwards posts to it fail and MainWindow() is null); MSG_PAINT
// validates; MSG_ERASEBKGND returns 1; everything else returns 0.
LResult DefaultProc(Window w, uint32_t msg, WParam wp, LParam lp);
uint32_t MessageTime();         // time of the last message taken from the queue
void ValidateWindow(Window w);  // the pending paint request is satisfied

// Screen and cursor.
int ScreenWidth();
int ScreenHeight();
int ScreenBitsPerPixel();   // the desktop's depth as the host sees it: 8 unless set (KRV_DESKTOP_BPP)
int ShowCursor(bool show);  // returns the new display count; the cursor shows while it is >= 0
void CursorPos(int32_t* x, int32_t* y);
void SetCursorPos(int32_t x, int32_t y);
void ClipCursorToWindow(bool on);

}  // namespace pf
