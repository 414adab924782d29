// The SDL2 backend: the one real window, its events, the presenter's output, message boxes,
// the cursor and joysticks. Every SDL call is made on the main thread, except the message box,
// which runs on a thread of its own so that the main thread keeps the window drawn meanwhile.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/core_internal.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_map.h"

namespace pf {

namespace {

constexpr int kMaxJoysticks = 16;

bool g_sdl_ready = false;
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
uint32_t g_texture_format = 0;
int g_texture_w = 0, g_texture_h = 0;
int g_frame_w = 640, g_frame_h = 480;  // the last frame's size: the mouse's coordinate space
bool g_active = false;                 // the application as the game was last told
std::vector<uint32_t> g_convert;       // an indexed frame through its palette

SDL_Joystick* g_sticks[kMaxJoysticks] = {};
int g_stick_count = 0;
bool g_sticks_dirty = true;

bool EnsureSdl(uint32_t subsystems) {
    if (!g_sdl_ready) {
        // Ctrl-C and termination signals keep their usual meaning; the compositor may not
        // switch a desktop off for us; a fullscreen window stays when focus moves away.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_Init(SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            return false;
        }
        g_sdl_ready = true;
    }
    if (SDL_WasInit(subsystems) != subsystems && SDL_InitSubSystem(subsystems) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// The client size a placement asks for: a captioned window's numbers include the classic frame.
void ClientSize(int width, int height, uint32_t style, int* cw, int* ch) {
    if (style & STYLE_CAPTION) {
        Rect frame = AdjustRectForStyle(Rect{}, style);
        width -= frame.right - frame.left;
        height -= frame.bottom - frame.top;
    }
    *cw = width > 0 ? width : 640;
    *ch = height > 0 ? height : 480;
}

detail::SdlView CurrentView() {
    detail::SdlView v;
    if (g_window) SDL_GetWindowSize(g_window, &v.win_w, &v.win_h);
    if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &v.out_w, &v.out_h);
    v.frame_w = g_frame_w;
    v.frame_h = g_frame_h;
    return v;
}

void Draw(bool present) {
    if (!g_renderer) return;
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    if (g_texture) {
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(g_renderer, &out_w, &out_h);
        detail::SdlRect r = detail::SdlLetterbox(out_w, out_h, g_texture_w, g_texture_h);
        // Whole multiples stay sharp; other scales are smoothed so that text keeps even strokes.
        bool whole = r.w % g_texture_w == 0 && r.h % g_texture_h == 0 && r.w / g_texture_w == r.h / g_texture_h;
        SDL_SetTextureScaleMode(g_texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(g_renderer, g_texture, nullptr, &dst);
    }
    if (present) SDL_RenderPresent(g_renderer);
}

void DropTexture() {
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = nullptr;
    g_texture_format = 0;
    g_texture_w = g_texture_h = 0;
}

// ---- window ----------------------------------------------------------------------------------

bool SdlOpen(const char* title, int x, int y, int width, int height, uint32_t style) {
    if (g_window || !EnsureSdl(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK)) return g_window != nullptr;
    int cw, ch;
    ClientSize(width, height, style, &cw, &ch);
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (style & STYLE_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    // The classic default position (CW_USEDEFAULT) and anything far off the desktop: let the
    // window system place it.
    bool place = x > -16384 && x < 16384 && y > -16384 && y < 16384;
    if (place && (style & STYLE_CAPTION)) {
        Rect frame = AdjustRectForStyle(Rect{}, style);
        x -= frame.left;
        y -= frame.top;
    }
    g_window = SDL_CreateWindow(title, place ? x : SDL_WINDOWPOS_UNDEFINED, place ? y : SDL_WINDOWPOS_UNDEFINED,
                                cw, ch, flags);
    if (!g_window) {
        std::fprintf(stderr, "SDL: cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
    if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_renderer) {
        std::fprintf(stderr, "SDL: cannot create a renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        return false;
    }
    // The game reads keys as virtual keys and makes its characters itself.
    SDL_StopTextInput();
    g_frame_w = 640;
    g_frame_h = 480;
    g_active = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    Draw(true);
    return true;
}

void SdlClose() {
    DropTexture();
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    if (g_window) SDL_DestroyWindow(g_window);
    g_renderer = nullptr;
    g_window = nullptr;
    g_active = false;
}

void SdlPlace(int x, int y, int width, int height, uint32_t style) {
    if (!g_window || !detail::OnMainThread()) return;
    int cw, ch;
    ClientSize(width, height, style, &cw, &ch);
    SDL_SetWindowBordered(g_window, (style & STYLE_POPUP) ? SDL_FALSE : SDL_TRUE);
    if (style & STYLE_CAPTION) {
        Rect frame = AdjustRectForStyle(Rect{}, style);
        x -= frame.left;
        y -= frame.top;
    }
    SDL_SetWindowSize(g_window, cw, ch);
    SDL_SetWindowPosition(g_window, x, y);
}

void SdlTitle(const char* title) {
    if (g_window && detail::OnMainThread()) SDL_SetWindowTitle(g_window, title ? title : "");
}

void SdlShow(int show_command) {
    if (!g_window || !detail::OnMainThread()) return;
    if (show_command == 0) {
        SDL_HideWindow(g_window);
    } else if (show_command == 6 || show_command == 2 || show_command == 7) {
        SDL_MinimizeWindow(g_window);
    } else {
        SDL_ShowWindow(g_window);
        if (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(g_window);
    }
}

// ---- events ----------------------------------------------------------------------------------

void NoteActive(bool active) {
    if (active == g_active) return;
    g_active = active;
    detail::QueueActivate(active);
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: NoteActive(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: NoteActive(false); break;
    case SDL_WINDOWEVENT_CLOSE: detail::QueueClose(); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        Draw(true);
        detail::QueuePaint();
        break;
    default: break;
    }
}

void HandleEvent(const SDL_Event& e) {
    uint32_t ours = g_window ? SDL_GetWindowID(g_window) : 0;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.windowID == ours) HandleWindowEvent(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        detail::SdlKey k = detail::SdlKeyToVk(e.key.keysym.scancode, e.key.keysym.sym,
                                              (e.key.keysym.mod & KMOD_NUM) != 0);
        if (k.vk) detail::QueueKey(k.vk, e.type == SDL_KEYDOWN, k.extended, e.key.repeat != 0);
        break;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        int32_t fx, fy;
        detail::SdlWindowToFrame(CurrentView(), e.motion.x, e.motion.y, &fx, &fy);
        detail::QueueMouseMove(fx, fy);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                     : e.button.button == SDL_BUTTON_MIDDLE                                        ? 2
                                                                                                   : -1;
        if (button < 0) break;
        int32_t fx, fy;
        detail::SdlWindowToFrame(CurrentView(), e.button.x, e.button.y, &fx, &fy);
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Every second click of a run is a double click, as the classic queue reports it.
        bool twice = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        detail::QueueMouseButton(button, down, twice, fx, fy);
        break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED: g_sticks_dirty = true; break;
    default: break;  // text input is not used: Translate makes the characters
    }
}

void SdlPump(bool wait, uint32_t timeout_ms) {
    if (!g_sdl_ready || !detail::OnMainThread()) return;
    SDL_Event e;
    if (wait && SDL_WaitEventTimeout(&e, static_cast<int>(std::min<uint32_t>(timeout_ms, 0x7FFFFFFF))))
        HandleEvent(e);
    while (SDL_PollEvent(&e)) HandleEvent(e);
}

// ---- presenting ------------------------------------------------------------------------------

void SdlPresent(const Frame& f) {
    if (!g_renderer || f.width <= 0 || f.height <= 0) return;
    size_t px = static_cast<size_t>(f.width) * f.height;
    uint32_t format = f.kind == PixelKind::Indexed8 ? SDL_PIXELFORMAT_ARGB8888
                      : f.kind == PixelKind::Rgb565 ? SDL_PIXELFORMAT_RGB565
                                                    : SDL_PIXELFORMAT_RGB555;
    if (f.pixels.size() < px * (f.kind == PixelKind::Indexed8 ? 1 : 2)) return;
    if (!g_texture || g_texture_format != format || g_texture_w != f.width || g_texture_h != f.height) {
        DropTexture();
        g_texture = SDL_CreateTexture(g_renderer, format, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
        if (!g_texture) {
            std::fprintf(stderr, "SDL: cannot create a %dx%d texture: %s\n", f.width, f.height, SDL_GetError());
            return;
        }
        g_texture_format = format;
        g_texture_w = f.width;
        g_texture_h = f.height;
    }
    g_frame_w = f.width;
    g_frame_h = f.height;
    if (f.kind == PixelKind::Indexed8) {
        uint32_t lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = 0xFF000000u | (uint32_t(f.palette[i].r) << 16) | (uint32_t(f.palette[i].g) << 8) | f.palette[i].b;
        g_convert.resize(px);
        for (size_t i = 0; i < px; ++i) g_convert[i] = lut[f.pixels[i]];
        SDL_UpdateTexture(g_texture, nullptr, g_convert.data(), f.width * 4);
    } else {
        // The frame's 16-bit pixels are little-endian, as SDL's packed formats are here.
        SDL_UpdateTexture(g_texture, nullptr, f.pixels.data(), f.width * 2);
    }
    Draw(true);
}

void SdlFullscreen(bool on) {
    if (!g_window || !detail::OnMainThread()) return;
    SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Draw(true);
}

// ---- message boxes ---------------------------------------------------------------------------

int SdlBox(const char* text, const char* caption, uint32_t flags) {
    EnsureSdl(0);
    SDL_MessageBoxButtonData buttons[3];
    int n = 0;
    auto add = [&](int answer, const char* label) {
        buttons[n].flags = 0;
        buttons[n].buttonid = answer;
        buttons[n].text = label;
        ++n;
    };
    switch (flags & 0xF) {
    case MB_OKCANCEL_BUTTONS: add(ANSWER_OK, "OK"); add(ANSWER_CANCEL, "Cancel"); break;
    case 2: add(3, "Abort"); add(ANSWER_RETRY, "Retry"); add(5, "Ignore"); break;
    case MB_YESNOCANCEL_BUTTONS: add(ANSWER_YES, "Yes"); add(ANSWER_NO, "No"); add(ANSWER_CANCEL, "Cancel"); break;
    case MB_YESNO_BUTTONS: add(ANSWER_YES, "Yes"); add(ANSWER_NO, "No"); break;
    case MB_RETRYCANCEL_BUTTONS: add(ANSWER_RETRY, "Retry"); add(ANSWER_CANCEL, "Cancel"); break;
    default: add(ANSWER_OK, "OK"); break;
    }
    int escape = detail::SdlBoxEscapeAnswer(flags);
    buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    for (int i = 0; i < n; ++i)
        if (buttons[i].buttonid == escape) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

    uint32_t icon = flags & 0xF0;
    SDL_MessageBoxData data{};
    data.flags = (icon == MB_ICON_HAND ? SDL_MESSAGEBOX_ERROR
                  : icon == MB_ICON_EXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION) |
                 SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = g_window;
    data.title = caption;
    data.message = text;
    data.numbuttons = n;
    data.buttons = buttons;

    int pressed = -1;
    if (!detail::OnMainThread() || !g_window) {
        if (SDL_ShowMessageBox(&data, &pressed) != 0) {
            std::fprintf(stderr, "[msgbox] %s: %s\n", caption, text);
            return buttons[0].buttonid;
        }
        return pressed >= 0 ? pressed : escape;
    }

    // The box runs on its own thread; meanwhile the window is kept drawn and frames presented
    // from other threads are shown. Input and other events stay in SDL's queue and reach the
    // game after the box, so none is lost; moving focus to the box is no deactivation.
    std::atomic<bool> done{false};
    int result = 0;
    std::thread box([&] {
        result = SDL_ShowMessageBox(&data, &pressed);
        done = true;
    });
    while (!done) {
        SDL_PumpEvents();
        SDL_Event e[16];
        int got;
        while ((got = SDL_PeepEvents(e, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0) {
            for (int i = 0; i < got; ++i) {
                uint8_t what = e[i].window.event;
                if (what == SDL_WINDOWEVENT_FOCUS_GAINED || what == SDL_WINDOWEVENT_FOCUS_LOST) continue;
                if (what == SDL_WINDOWEVENT_CLOSE) {
                    detail::QueueClose();
                    continue;
                }
                HandleEvent(e[i]);
            }
        }
        detail::FlushPendingPresent();
        SDL_Delay(10);
    }
    box.join();
    if (result != 0) {
        std::fprintf(stderr, "[msgbox] %s: %s\n", caption, text);
        return buttons[0].buttonid;
    }
    return pressed >= 0 ? pressed : escape;
}

// ---- cursor ----------------------------------------------------------------------------------

void SdlCursor(bool visible) {
    if (g_sdl_ready && detail::OnMainThread()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWarp(int32_t x, int32_t y) {
    if (!g_window || !detail::OnMainThread()) return;
    int wx, wy;
    detail::SdlFrameToWindow(CurrentView(), x, y, &wx, &wy);
    SDL_WarpMouseInWindow(g_window, wx, wy);
}

void SdlClip(bool on) {
    if (g_window && detail::OnMainThread()) SDL_SetWindowGrab(g_window, on ? SDL_TRUE : SDL_FALSE);
}

int DesktopSize(bool width) {
    if (!detail::OnMainThread() && !g_sdl_ready) return width ? 640 : 480;
    if (!EnsureSdl(SDL_INIT_VIDEO)) return width ? 640 : 480;
    int display = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return width ? 640 : 480;
    return width ? mode.w : mode.h;
}
int SdlWidth() { return DesktopSize(true); }
int SdlHeight() { return DesktopSize(false); }

// ---- joysticks -------------------------------------------------------------------------------

void RefreshSticks() {
    if (!g_sticks_dirty) return;
    g_sticks_dirty = false;
    for (SDL_Joystick*& j : g_sticks) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
    g_stick_count = 0;
    int n = std::min(SDL_NumJoysticks(), kMaxJoysticks);
    for (int i = 0; i < n; ++i) {
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (j) g_sticks[g_stick_count++] = j;
    }
}

int SdlJoyCount() {
    if (!detail::OnMainThread() && !g_sdl_ready) return 0;
    if (detail::OnMainThread()) {
        if (!EnsureSdl(SDL_INIT_JOYSTICK)) return 0;
        RefreshSticks();
    }
    return g_stick_count;
}

SDL_Joystick* Stick(int index) {
    if (detail::OnMainThread() && g_sdl_ready) RefreshSticks();
    return index >= 0 && index < g_stick_count ? g_sticks[index] : nullptr;
}

bool SdlJoyCaps(int index, JoystickCaps* out) {
    SDL_Joystick* j = Stick(index);
    if (!j) return false;
    *out = JoystickCaps{};
    const char* name = SDL_JoystickName(j);
    std::snprintf(out->name, sizeof out->name, "%s", name ? name : "Joystick");
    out->axes = std::clamp(SDL_JoystickNumAxes(j), 0, 6);
    out->buttons = std::clamp(SDL_JoystickNumButtons(j), 0, 32);
    out->has_pov = SDL_JoystickNumHats(j) > 0;
    return true;
}

bool SdlJoyRead(int index, JoystickState* out) {
    SDL_Joystick* j = Stick(index);
    if (!j) return false;
    if (detail::OnMainThread()) SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(j)) return false;
    *out = JoystickState{};
    int axes = std::min(SDL_JoystickNumAxes(j), 6);
    for (int a = 0; a < 6; ++a) out->axis[a] = a < axes ? detail::SdlAxisToRange(SDL_JoystickGetAxis(j, a)) : 32767;
    int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    out->pov = SDL_JoystickNumHats(j) > 0 ? detail::SdlHatToPov(SDL_JoystickGetHat(j, 0)) : -1;
    return true;
}

const detail::BackendOps kSdl = {
    "sdl", SdlOpen, SdlClose, SdlPlace, SdlTitle, SdlShow, SdlPump, SdlPresent, SdlFullscreen, SdlBox,
    SdlCursor, SdlWarp, SdlClip, SdlWidth, SdlHeight, SdlJoyCount, SdlJoyCaps, SdlJoyRead,
};

}  // namespace

namespace detail {

const BackendOps* SdlBackend() { return &kSdl; }

bool SdlPushKeyForTest(int scancode, int32_t keycode, uint16_t mod, bool down, bool repeat) {
    if (!g_window) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(g_window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = keycode;
    e.key.keysym.mod = mod;
    return SDL_PushEvent(&e) == 1;
}

bool SdlPushMouseForTest(int kind, int sdl_button, int clicks, int x, int y) {
    if (!g_window) return false;
    SDL_Event e{};
    if (kind == 0) {
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(g_window);
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = kind == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(g_window);
        e.button.button = static_cast<uint8_t>(sdl_button);
        e.button.state = kind == 1 ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = static_cast<uint8_t>(clicks);
        e.button.x = x;
        e.button.y = y;
    }
    return SDL_PushEvent(&e) == 1;
}

bool SdlPushTextForTest(const char* text) {
    if (!g_window || !text) return false;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(g_window);
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return SDL_PushEvent(&e) == 1;
}

bool SdlResizeForTest(int width, int height) {
    if (!g_window || !g_renderer) return false;
    SDL_SetWindowSize(g_window, width, height);
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(g_window, &w, &h);
        if (w == width && h == height) return true;
        SDL_Delay(5);
    }
    return false;
}

bool SdlReadBackForTest(std::vector<uint32_t>* argb, int* width, int* height) {
    if (!g_renderer || !argb) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_renderer, &w, &h);
    if (w <= 0 || h <= 0) return false;
    Draw(false);
    argb->assign(static_cast<size_t>(w) * h, 0);
    bool ok = SDL_RenderReadPixels(g_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(), w * 4) == 0;
    SDL_RenderPresent(g_renderer);
    if (width) *width = w;
    if (height) *height = h;
    return ok;
}

}  // namespace detail
}  // namespace pf
