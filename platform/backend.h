// Inside the platform layer only: what a backend (SDL2 or headless) supplies to the common core,
// and what the core offers the backends. Game code never includes this file.
//
// The core (platform/*.cpp) owns the message queue, key and mouse state, the cursor count, the
// presenter's frame hand-over (frames may arrive from any thread; the core gives them to the
// backend on the main thread at the next pump), recorded message boxes, virtual time and the
// event script. A backend owns only what touches the native system.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/window.h"

namespace pf {
struct MenuBarDesc;
}

namespace pf::detail {

struct BackendOps {
    const char* name;
    bool (*open_window)(const char* title, int x, int y, int width, int height, uint32_t style);
    void (*close_window)();
    void (*set_placement)(int x, int y, int width, int height, uint32_t style);
    void (*set_title)(const char* title);
    void (*show_window)(int show_command);
    // Turns native events into messages through the Queue* calls below. With wait set it blocks
    // until at least one event arrived or timeout_ms passed.
    void (*pump_events)(bool wait, uint32_t timeout_ms);
    // Main thread only: shows a finished frame (indexed frames carry their palette). Called
    // under the presenter's lock: it must not call back into the presenter.
    void (*present)(const Frame& frame);
    void (*set_fullscreen)(bool on);
    // Blocks until answered; keeps dispatching the main window's messages while open.
    int (*message_box)(const char* text, const char* caption, uint32_t flags);
    void (*show_cursor)(bool visible);
    void (*warp_cursor)(int32_t x, int32_t y);
    void (*clip_cursor)(bool on);
    int (*screen_width)();
    int (*screen_height)();
    int (*joystick_count)();
    bool (*joystick_caps)(int index, JoystickCaps* out);
    bool (*joystick_read)(int index, JoystickState* out);
    // Optional (may be null): readies the native system once, at StartPlatform; false makes the
    // process run headless. A first window that cannot be opened also falls back to headless.
    bool (*start)();
    // Optional (may be null): the main window's menu bar changed (null: it has none now). The
    // bar takes kMenuBarHeight of the native client above the frame. Main thread only.
    void (*set_menu)(const MenuBarDesc* bar);
};

// platform/sdl. Null when the native video system cannot start (StartPlatform then runs
// headless); a build without it links a weak stand-in that returns null.
const BackendOps* SdlBackend();
const BackendOps* HeadlessBackend();  // platform/headless
const BackendOps* ActiveBackend();    // the one StartPlatform picked

// Core services for the backends. Key events take a virtual-key code; the core keeps the key
// state, builds the classic lParam (repeat, scan code, extended, previous state, transition)
// and posts MSG_KEYDOWN / MSG_KEYUP (MSG_SYSKEY* while Alt is held) to the main window.
// character: Message::character of a key down (the layout's character when the backend has text
// input, 0 until the text arrives); AttachTypedCharacter gives it to the last such key down still
// queued, and returns false when there is none.
void QueueKey(uint32_t vk, bool down, bool extended, bool repeat, int32_t character = -1);
bool AttachTypedCharacter(int32_t character);
void QueueChar(uint32_t ch);
void QueueMouseMove(int32_t x, int32_t y);  // client coordinates of the 640 x 480 frame
void QueueMouseButton(int button /* 0 left, 1 right, 2 middle */, bool down, bool double_click, int32_t x,
                      int32_t y);
void QueueActivate(bool active);  // MSG_ACTIVATEAPP
void QueueClose();                // MSG_CLOSE to the main window
void QueuePaint();                // MSG_PAINT, coalesced
void QueueCommand(uint32_t id);   // MSG_COMMAND from a menu

}  // namespace pf::detail
