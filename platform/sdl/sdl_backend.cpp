// The SDL2 backend: the one native window, its events turned into the core's messages, the
// presenter (a streaming texture scaled into the window with the aspect kept), message boxes,
// the cursor, the desktop size and joysticks. SDL is called on the main thread only (calls from
// other threads that touch the window are ignored: the core keeps their state), except for the
// message box, which runs on a thread of its own while the main thread keeps the window drawn.
#include <SDL.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/core_internal.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/sdl/sdl_mapping.h"
#include "platform/sdl/sdl_menu.h"

namespace pf::detail {

namespace {

constexpr int kMaxJoysticks = 16;

struct SdlState {
    bool video_ready = false;
    bool joystick_ready = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t texture_format = 0;
    int texture_w = 0, texture_h = 0;
    bool have_frame = false;
    // The client size the game thinks in (640 x 480): mouse coordinates are given in it and
    // every frame is stretched into its letterbox.
    int client_w = 640, client_h = 480;
    SDL_Joystick* joysticks[kMaxJoysticks] = {};
    // Devices SDL knows as game controllers are read through their standard layout.
    SDL_GameController* controllers[kMaxJoysticks] = {};
    // The native client (the canvas) holds the menu bar's rows above the game's client. Canvas
    // coordinates are stretched into the letterbox as a whole.
    int native_w = 640, native_h = 480;
    bool has_menu = false;
    MenuBarDesc menu;
    int open_popup = -1, hot_item = -1;
    bool swallow_up = false;         // a click that closed a popup: its release is the menu's too
    uint32_t game_buttons = 0;       // buttons pressed over the game: their releases go to it
    bool swallow_escape_up = false;  // the Escape that closed a popup: its release too
    int swallow_key_up = -1;         // the scancode of a key the menu took: its release too
    SDL_Texture* bar_texture = nullptr;
    int bar_texture_w = 0;
    SDL_Texture* popup_texture = nullptr;
    int popup_texture_w = 0, popup_texture_h = 0;
    // The presenter: whether a present waits for the display's refresh, the pixels (and the
    // palette) of the frame on show, so that the same frame again costs no upload and no
    // redraw, and when the picture was last shown.
    bool vsync = false;
    std::vector<uint8_t> shown;
    Rgb shown_palette[256];
    PixelKind shown_kind = PixelKind::Indexed8;
    uint32_t last_shown_ms = 0;
    bool redraw_due = false;  // the texture holds colours the window does not show yet
    // The frame's size once one was shown (the canvas takes it), and the window size we last
    // set: a window of another size was resized by the user and keeps that size.
    int frame_w = 0, frame_h = 0;
    int set_w = 0, set_h = 0;
};
SdlState g_sdl;

bool EnsureVideo() {
    if (g_sdl.video_ready) return true;
    // Closing the window is the game's MSG_CLOSE, not the end of SDL.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "platform: SDL video: %s\n", SDL_GetError());
        return false;
    }
    // SDL falls back to drivers that show nothing when the named display cannot be reached;
    // unless asked for by name, that is no display at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "platform: no display could be opened\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    g_sdl.video_ready = true;
    return true;
}

bool EnsureJoysticks() {
    if (g_sdl.joystick_ready) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // without it gamepads are plain joysticks
    g_sdl.joystick_ready = true;
    return true;
}

void CloseJoysticks() {
    for (int i = 0; i < kMaxJoysticks; ++i) {
        if (g_sdl.controllers[i])
            SDL_GameControllerClose(g_sdl.controllers[i]);
        else if (g_sdl.joysticks[i])
            SDL_JoystickClose(g_sdl.joysticks[i]);
        g_sdl.controllers[i] = nullptr;
        g_sdl.joysticks[i] = nullptr;
    }
}

SDL_Joystick* OpenJoystick(int index) {
    if (index < 0 || index >= kMaxJoysticks || !EnsureJoysticks()) return nullptr;
    if (index >= SDL_NumJoysticks()) return nullptr;
    if (!g_sdl.joysticks[index]) {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_IsGameController(index))
            g_sdl.controllers[index] = SDL_GameControllerOpen(index);
        g_sdl.joysticks[index] = g_sdl.controllers[index]
                                     ? SDL_GameControllerGetJoystick(g_sdl.controllers[index])
                                     : SDL_JoystickOpen(index);
    }
    return g_sdl.joysticks[index];
}

// The frame of a style as the core reckons it, so the native window gets the client size the
// host asked for once the frame is taken off.
Rect FrameOf(uint32_t style) {
    return AdjustRectForStyle(Rect{0, 0, 0, 0}, style);
}

bool IsCaptioned(uint32_t style) {
    return (style & STYLE_CAPTION) == STYLE_CAPTION;
}

// The native window's client rectangle for an outer rectangle of a style.
SDL_Rect ClientGeometry(int x, int y, int width, int height, uint32_t style) {
    Rect frame = FrameOf(style);
    SDL_Rect c{x - frame.left, y - frame.top, width - (frame.right - frame.left),
               height - (frame.bottom - frame.top)};
    if (c.w <= 0 || c.h <= 0) c = SDL_Rect{x, y, width, height};
    return c;
}

int BarHeight() {
    return g_sdl.has_menu ? kMenuBarHeight : 0;
}

// The game's client is the canvas less the bar, as a classic window's client is less its menu.
void SetCanvasSize(int w, int h) {
    g_sdl.native_w = w;
    g_sdl.native_h = h;
    g_sdl.client_w = w;
    g_sdl.client_h = h - BarHeight() > 0 ? h - BarHeight() : h;
}

void UpdateMenuTextures();

// A client rectangle of the frame's size plus a classic window's frame border: the game sized
// an outer rectangle for a frame and gave it a style without the border (the plug-in display).
bool SizedForBorder(int cw, int ch, int fw, int fh) {
    const Rect border = FrameOf(STYLE_CAPTION);
    return fw > 0 && fh > 0 && cw - fw == border.right - border.left && ch - fh == border.bottom - border.top;
}

// Such a rectangle's drawing area is the frame itself (no menu bar), centred where it was, so
// the frame shows unscaled instead of stretched over the border's pixels.
SDL_Rect FrameGeometry(SDL_Rect c) {
    if (g_sdl.has_menu || !SizedForBorder(c.w, c.h, g_sdl.frame_w, g_sdl.frame_h)) return c;
    return SDL_Rect{c.x + (c.w - g_sdl.frame_w) / 2, c.y + (c.h - g_sdl.frame_h) / 2, g_sdl.frame_w,
                    g_sdl.frame_h};
}

void SetWindowSize(int w, int h) {
    SDL_SetWindowSize(g_sdl.window, w, h);
    g_sdl.set_w = w;
    g_sdl.set_h = h;
}

void ApplyGeometry(int x, int y, int width, int height, uint32_t style) {
    SDL_Rect c = FrameGeometry(ClientGeometry(x, y, width, height, style));
    SetCanvasSize(c.w, c.h);
    UpdateMenuTextures();
    SDL_SetWindowBordered(g_sdl.window, IsCaptioned(style) ? SDL_TRUE : SDL_FALSE);
    SetWindowSize(c.w, c.h);
    SDL_SetWindowPosition(g_sdl.window, c.x, c.y);
}

Letterbox CurrentLetterbox() {
    int ow = 0, oh = 0;
    if (!g_sdl.renderer || SDL_GetRendererOutputSize(g_sdl.renderer, &ow, &oh) != 0) return {};
    return FitLetterbox(g_sdl.native_w, g_sdl.native_h, ow, oh);
}

// Window coordinates are in points; the renderer's output may be in finer pixels.
void WindowToOutputScale(float* sx, float* sy) {
    *sx = *sy = 1.0f;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(g_sdl.window, &ww, &wh);
    if (!g_sdl.renderer || SDL_GetRendererOutputSize(g_sdl.renderer, &ow, &oh) != 0 || ww <= 0 || wh <= 0)
        return;
    *sx = float(ow) / float(ww);
    *sy = float(oh) / float(wh);
}

// Window point -> canvas coordinate (the bar's rows first, then the game's client).
void WindowToCanvas(int wx, int wy, int32_t* cx, int32_t* cy) {
    float sx, sy;
    WindowToOutputScale(&sx, &sy);
    OutputToClient(CurrentLetterbox(), g_sdl.native_w, g_sdl.native_h, int(wx * sx), int(wy * sy), cx, cy);
}

void CanvasToGame(int32_t* y) {
    *y -= BarHeight();
    if (*y < 0) *y = 0;
}

// A canvas rectangle in output pixels; neighbours share their edges, so no seam shows.
SDL_Rect CanvasToOutput(const Letterbox& box, int x, int y, int w, int h) {
    int nw = g_sdl.native_w > 0 ? g_sdl.native_w : 1, nh = g_sdl.native_h > 0 ? g_sdl.native_h : 1;
    int x0 = box.x + x * box.w / nw, y0 = box.y + y * box.h / nh;
    int x1 = box.x + (x + w) * box.w / nw, y1 = box.y + (y + h) * box.h / nh;
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

void Draw() {
    SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_sdl.renderer);
    Letterbox box = CurrentLetterbox();
    if (g_sdl.have_frame && g_sdl.texture) {
        SDL_Rect dst = CanvasToOutput(box, 0, BarHeight(), g_sdl.client_w, g_sdl.client_h);
        // A full-size frame under a bar that took rows off the client (the full-screen window)
        // keeps its scale and loses its bottom rows, as the classic client is cut by its menu.
        SDL_Rect src{0, 0, g_sdl.texture_w, g_sdl.texture_h};
        if (BarHeight() > 0 && g_sdl.texture_w == g_sdl.client_w && g_sdl.texture_h > g_sdl.client_h)
            src.h = g_sdl.client_h;
        // Whole multiples stay sharp; other scales are smoothed so that text keeps even strokes.
        bool whole = dst.w % src.w == 0 && dst.h % src.h == 0 && dst.w / src.w == dst.h / src.h;
        SDL_SetTextureScaleMode(g_sdl.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, &src, &dst);
    }
    if (g_sdl.has_menu && g_sdl.bar_texture) {
        SDL_Rect dst = CanvasToOutput(box, 0, 0, g_sdl.native_w, kMenuBarHeight);
        SDL_RenderCopy(g_sdl.renderer, g_sdl.bar_texture, nullptr, &dst);
        if (g_sdl.open_popup >= 0 && g_sdl.popup_texture) {
            MenuRect r = MenuPopupRect(g_sdl.menu, g_sdl.open_popup, g_sdl.native_w);
            SDL_Rect pd = CanvasToOutput(box, r.x, r.y, r.w, r.h);
            SDL_RenderCopy(g_sdl.renderer, g_sdl.popup_texture, nullptr, &pd);
        }
    }
}

void DestroyMenuTextures() {
    if (g_sdl.bar_texture) SDL_DestroyTexture(g_sdl.bar_texture);
    if (g_sdl.popup_texture) SDL_DestroyTexture(g_sdl.popup_texture);
    g_sdl.bar_texture = g_sdl.popup_texture = nullptr;
    g_sdl.bar_texture_w = g_sdl.popup_texture_w = g_sdl.popup_texture_h = 0;
}

SDL_Texture* MenuTexture(SDL_Texture* old, int old_w, int old_h, int w, int h) {
    if (old && old_w == w && old_h == h) return old;
    if (old) SDL_DestroyTexture(old);
    SDL_Texture* t =
        SDL_CreateTexture(g_sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

// The bar's and the open popup's pixels, drawn again after every change of the menu.
void UpdateMenuTextures() {
    if (!g_sdl.renderer || !g_sdl.has_menu || g_sdl.native_w <= 0) return;
    std::vector<uint32_t> pixels(size_t(g_sdl.native_w) * kMenuBarHeight);
    DrawMenuBarPixels(g_sdl.menu, g_sdl.open_popup, pixels.data(), g_sdl.native_w);
    g_sdl.bar_texture =
        MenuTexture(g_sdl.bar_texture, g_sdl.bar_texture_w, kMenuBarHeight, g_sdl.native_w, kMenuBarHeight);
    g_sdl.bar_texture_w = g_sdl.bar_texture ? g_sdl.native_w : 0;
    if (g_sdl.bar_texture) SDL_UpdateTexture(g_sdl.bar_texture, nullptr, pixels.data(), g_sdl.native_w * 4);
    if (g_sdl.open_popup < 0) return;
    MenuRect r = MenuPopupRect(g_sdl.menu, g_sdl.open_popup, g_sdl.native_w);
    if (r.w <= 0 || r.h <= 0) return;
    pixels.assign(size_t(r.w) * r.h, 0);
    DrawMenuPopupPixels(g_sdl.menu, g_sdl.open_popup, g_sdl.hot_item, pixels.data(), g_sdl.native_w);
    g_sdl.popup_texture =
        MenuTexture(g_sdl.popup_texture, g_sdl.popup_texture_w, g_sdl.popup_texture_h, r.w, r.h);
    g_sdl.popup_texture_w = g_sdl.popup_texture ? r.w : 0;
    g_sdl.popup_texture_h = g_sdl.popup_texture ? r.h : 0;
    if (g_sdl.popup_texture) SDL_UpdateTexture(g_sdl.popup_texture, nullptr, pixels.data(), r.w * 4);
}

void Redraw() {
    if (!g_sdl.renderer) return;
    Draw();
    SDL_RenderPresent(g_sdl.renderer);
    g_sdl.last_shown_ms = SDL_GetTicks();
}

// Milliseconds between two refreshes of the window's display (60 Hz when it does not say).
uint32_t RefreshMs() {
    SDL_DisplayMode mode{};
    const int display = g_sdl.window ? SDL_GetWindowDisplayIndex(g_sdl.window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return uint32_t(1000 / mode.refresh_rate);
    return 16;
}

// The same picture again: nothing is drawn, and the caller waits out the rest of a refresh, as
// a present with vertical sync would, instead of spinning on a still picture.
bool SamePixelsAsShown(const Frame& frame) {
    return g_sdl.have_frame && frame.kind == g_sdl.shown_kind && frame.width == g_sdl.texture_w &&
           frame.height == g_sdl.texture_h && frame.pixels.size() == g_sdl.shown.size() &&
           std::memcmp(frame.pixels.data(), g_sdl.shown.data(), g_sdl.shown.size()) == 0;
}
bool SamePaletteAsShown(const Frame& frame) {
    return frame.kind != PixelKind::Indexed8 ||
           std::memcmp(frame.palette, g_sdl.shown_palette, sizeof g_sdl.shown_palette) == 0;
}

void WaitOutRefresh() {
    const uint32_t period = RefreshMs(), since = SDL_GetTicks() - g_sdl.last_shown_ms;
    if (since < period) SDL_Delay(period - since);
    g_sdl.last_shown_ms = SDL_GetTicks();
}

// A canvas sized for a frame border takes the frame's size (no menu bar): the drawing area is
// exactly the frame, and a window still of the size we gave it is sized to match. A window the
// user resized, or a full-screen one, keeps its size and shows the frame scaled with its
// aspect kept.
void FitCanvasToFrame(int w, int h) {
    g_sdl.frame_w = w;
    g_sdl.frame_h = h;
    if (g_sdl.has_menu || !SizedForBorder(g_sdl.native_w, g_sdl.native_h, w, h)) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(g_sdl.window, &ww, &wh);
    const bool full = (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SetCanvasSize(w, h);
    if (!full && ww == g_sdl.set_w && wh == g_sdl.set_h) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(g_sdl.window, &x, &y);
        SetWindowSize(w, h);
        SDL_SetWindowPosition(g_sdl.window, x + (ww - w) / 2, y + (wh - h) / 2);
    }
}

void DestroyPresenter() {
    DestroyMenuTextures();
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
    g_sdl.texture = nullptr;
    g_sdl.renderer = nullptr;
    g_sdl.texture_format = 0;
    g_sdl.texture_w = g_sdl.texture_h = 0;
    g_sdl.have_frame = false;
    g_sdl.vsync = false;
    g_sdl.redraw_due = false;
    g_sdl.shown.clear();
    g_sdl.frame_w = g_sdl.frame_h = 0;
    g_sdl.set_w = g_sdl.set_h = 0;
}

bool EnsureTexture(uint32_t format, int w, int h) {
    if (g_sdl.texture && g_sdl.texture_format == format && g_sdl.texture_w == w && g_sdl.texture_h == h)
        return true;
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    g_sdl.texture = SDL_CreateTexture(g_sdl.renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!g_sdl.texture) return false;
    g_sdl.texture_format = format;
    g_sdl.texture_w = w;
    g_sdl.texture_h = h;
    return true;
}

void SetWindowIconFromPixels(SDL_Window* window) {
    int size = 0;
    const uint8_t* rgba = WindowIcon(&size);
    // SDL copies the pixels; the surface only borrows them for the call.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), size, size, 32, size * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// ---- backend operations --------------------------------------------------------------------

bool SdlOpenWindow(const char* title, int x, int y, int width, int height, uint32_t style) {
    if (g_sdl.window || !EnsureVideo()) return false;
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (!IsCaptioned(style)) flags |= SDL_WINDOW_BORDERLESS;
    // Placed at creation: some window systems ignore a move before the window is first shown.
    SDL_Rect c = ClientGeometry(x, y, width, height, style);
    g_sdl.window =
        SDL_CreateWindow(title ? title : "", c.x, c.y, c.w > 0 ? c.w : 640, c.h > 0 ? c.h : 480, flags);
    if (!g_sdl.window) {
        std::fprintf(stderr, "platform: SDL window: %s\n", SDL_GetError());
        return false;
    }
    SetWindowIconFromPixels(g_sdl.window);
    SetCanvasSize(c.w > 0 ? c.w : 640, c.h > 0 ? c.h : 480);
    g_sdl.set_w = c.w > 0 ? c.w : 640;
    g_sdl.set_h = c.h > 0 ? c.h : 480;
    // Vertical sync where the display offers it: a present then waits for the refresh instead
    // of drawing frames nobody sees. (The presenter shows a burst of palette writes, as in a
    // fade, no more often than the display refreshes.)
    g_sdl.renderer =
        SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_ACCELERATED);
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
    SDL_RendererInfo info{};
    g_sdl.vsync = g_sdl.renderer && SDL_GetRendererInfo(g_sdl.renderer, &info) == 0 &&
                  (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (!g_sdl.renderer) {
        std::fprintf(stderr, "platform: SDL renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(g_sdl.window);
        g_sdl.window = nullptr;
        return false;
    }
    // Text input gives each key down the character the keyboard layout types with it (the key
    // codes stay those of the keys, for the commands).
    SDL_StartTextInput();
    UpdateMenuTextures();
    // A window created visible is shown at once, as the classic style bit asks.
    if (style & STYLE_VISIBLE) SDL_ShowWindow(g_sdl.window);
    Redraw();
    return true;
}

void SdlCloseWindow() {
    DestroyPresenter();
    if (g_sdl.window) SDL_DestroyWindow(g_sdl.window);
    g_sdl.window = nullptr;
    // The bar belonged to the window.
    g_sdl.has_menu = false;
    g_sdl.menu = MenuBarDesc{};
    g_sdl.open_popup = g_sdl.hot_item = -1;
    g_sdl.swallow_up = g_sdl.swallow_escape_up = false;
    g_sdl.swallow_key_up = -1;
    g_sdl.game_buttons = 0;
}

void SdlSetPlacement(int x, int y, int width, int height, uint32_t style) {
    if (g_sdl.window && OnMainThread()) ApplyGeometry(x, y, width, height, style);
}

void SdlSetTitle(const char* title) {
    if (g_sdl.window && OnMainThread()) SDL_SetWindowTitle(g_sdl.window, title ? title : "");
}

void SdlShowWindow(int show_command) {
    if (!g_sdl.window || !OnMainThread()) return;
    switch (show_command) {
        case 0:
            SDL_HideWindow(g_sdl.window);
            break;  // SW_HIDE
        case 2:
        case 6:
        case 7:
            SDL_MinimizeWindow(g_sdl.window);
            break;  // the minimising ones
        case 3:
            SDL_MaximizeWindow(g_sdl.window);
            break;  // SW_MAXIMIZE
        case 9:
            SDL_RestoreWindow(g_sdl.window);
            break;  // SW_RESTORE
        default:
            // The showing commands also bring a minimised window back (the host restores the
            // window minimised for a fatal error this way).
            SDL_ShowWindow(g_sdl.window);
            if (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(g_sdl.window);
            SDL_RaiseWindow(g_sdl.window);
            break;
    }
}

void ShowMenuChange(int popup, int hot);

bool PopupOpens(int popup);

// The letter after a label's '&' (lower case), or 0.
char Mnemonic(const std::string& label) {
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return char(std::tolower(static_cast<unsigned char>(label[i + 1])));
    }
    return 0;
}

// The next item from `from` in the direction (+1 / -1) that is not a separator, round the
// popup; -1 when it has none.
int NextMenuItem(int popup, int from, int step) {
    const auto& items = g_sdl.menu.popups[size_t(popup)].items;
    const int n = int(items.size());
    for (int k = 1; k <= n; ++k) {
        const int i = ((from + step * k) % n + n) % n;
        if (!items[size_t(i)].separator) return i;
    }
    return -1;
}

// The menu's share of the keyboard, as a classic window's: Alt and a popup's letter opens it;
// in an open popup the arrows move (up and down among the items, left and right to the next
// popup), Return or an item's letter chooses, and every key is the menu's. True when the key
// was the menu's.
bool MenuTakesKey(const SDL_KeyboardEvent& k) {
    if (!g_sdl.has_menu) return false;
    if (k.type == SDL_KEYUP) {
        if (k.keysym.scancode != g_sdl.swallow_key_up) return g_sdl.open_popup >= 0;
        g_sdl.swallow_key_up = -1;
        return true;
    }
    const SDL_Keycode key = k.keysym.sym;
    const char letter = key >= 0 && key < 128 ? char(std::tolower(int(key))) : 0;
    const int popups = int(g_sdl.menu.popups.size());
    if (g_sdl.open_popup < 0) {
        if (!(k.keysym.mod & KMOD_ALT) || (k.keysym.mod & (KMOD_CTRL | KMOD_SHIFT)) || !letter) return false;
        for (int p = 0; p < popups; ++p)
            if (Mnemonic(g_sdl.menu.popups[size_t(p)].label) == letter && PopupOpens(p)) {
                ShowMenuChange(p, NextMenuItem(p, -1, 1));
                g_sdl.swallow_key_up = k.keysym.scancode;
                return true;
            }
        return false;
    }
    const int open = g_sdl.open_popup;
    const auto& items = g_sdl.menu.popups[size_t(open)].items;
    auto choose = [&](int item) {
        if (item < 0 || item >= int(items.size()) || items[size_t(item)].separator || items[size_t(item)].greyed) return;
        const uint32_t id = items[size_t(item)].id;
        ShowMenuChange(-1, -1);
        QueueCommand(id);
    };
    g_sdl.swallow_key_up = k.keysym.scancode;
    switch (key) {
        case SDLK_DOWN:
            ShowMenuChange(open, NextMenuItem(open, g_sdl.hot_item, 1));
            return true;
        case SDLK_UP:
            ShowMenuChange(open, NextMenuItem(open, g_sdl.hot_item < 0 ? 0 : g_sdl.hot_item, -1));
            return true;
        case SDLK_LEFT:
        case SDLK_RIGHT:
            for (int k2 = 1; k2 < popups; ++k2) {
                const int p = ((open + (key == SDLK_RIGHT ? k2 : -k2)) % popups + popups) % popups;
                if (PopupOpens(p)) {
                    ShowMenuChange(p, NextMenuItem(p, -1, 1));
                    break;
                }
            }
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            choose(g_sdl.hot_item);
            return true;
        default:
            break;
    }
    for (int i = 0; letter && i < int(items.size()); ++i)
        if (!items[size_t(i)].separator && Mnemonic(items[size_t(i)].label) == letter) {
            choose(i);
            break;
        }
    return true;
}

void HandleKey(const SDL_KeyboardEvent& k) {
    // Escape closes an open popup and is the menu's, not the game's.
    if (k.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        if (g_sdl.open_popup >= 0 && k.type == SDL_KEYDOWN) {
            ShowMenuChange(-1, -1);
            g_sdl.swallow_escape_up = true;
            return;
        }
        if (g_sdl.swallow_escape_up && k.type == SDL_KEYUP) {
            g_sdl.swallow_escape_up = false;
            return;
        }
    }
    if (MenuTakesKey(k)) return;
    bool numlock = (k.keysym.mod & KMOD_NUM) != 0;
    KeyMapping m = SdlKeyToVirtualKey(k.keysym.scancode, k.keysym.sym, numlock);
    if (m.vk == 0) return;
    // A key typed for text waits for the layout's character, which the text event after it
    // brings; with Ctrl or the left Alt the key is a command and keeps its own code.
    const bool command = (k.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
    const int32_t character = SDL_IsTextInputActive() && !command ? 0 : -1;
    QueueKey(m.vk, k.type == SDL_KEYDOWN, m.extended, k.repeat != 0, character);
}

// The layout's characters of a text event (UTF-8) go to the key down that typed them.
void HandleText(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp = extra == 3 ? cp & 0x07 : extra == 2 ? cp & 0x0F : extra == 1 ? cp & 0x1F : cp;
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) cp = cp << 6 | (*p & 0x3F);
        if (extra > 0) return;  // a broken sequence ends the text
        const int32_t ch = CodePointToWindows1252(cp);
        if (ch < 32 || ch == 127) continue;
        if (!AttachTypedCharacter(ch)) QueueChar(uint32_t(ch));
    }
}

int ButtonIndex(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

void ShowMenuChange(int popup, int hot) {
    if (popup == g_sdl.open_popup && hot == g_sdl.hot_item) return;
    g_sdl.open_popup = popup;
    g_sdl.hot_item = hot;
    UpdateMenuTextures();
    Redraw();
}

bool PopupOpens(int popup) {
    return popup >= 0 && !g_sdl.menu.popups[size_t(popup)].greyed;
}

// The menu's share of the mouse: true when the event was the bar's or an open popup's. A
// chosen item that is not greyed becomes MSG_COMMAND with its id.
bool MenuTakesMouse(bool motion, bool down, int32_t x, int32_t y) {
    if (!g_sdl.has_menu) return false;
    const MenuBarDesc& bar = g_sdl.menu;
    int title = MenuTitleAt(bar, x, y);
    bool in_bar = y < kMenuBarHeight;
    if (g_sdl.open_popup < 0) {
        // Over the bar with no game button held: the bar's (the game never sees its rows).
        if (!in_bar || g_sdl.game_buttons != 0) return false;
        if (!motion && down && PopupOpens(title)) ShowMenuChange(title, -1);
        return true;
    }
    int item = MenuItemAt(bar, g_sdl.open_popup, x, y, g_sdl.native_w);
    if (motion) {
        if (title >= 0 && title != g_sdl.open_popup && PopupOpens(title))
            ShowMenuChange(title, -1);
        else
            ShowMenuChange(g_sdl.open_popup, item);
        return true;
    }
    if (down) {
        if (title == g_sdl.open_popup) {
            ShowMenuChange(-1, -1);
            g_sdl.swallow_up = true;
        } else if (PopupOpens(title)) {
            ShowMenuChange(title, -1);
        } else if (item < 0) {
            ShowMenuChange(-1, -1);  // a click beside the popup only closes it
            g_sdl.swallow_up = true;
        }
        return true;
    }
    if (item >= 0) {
        const MenuItemDesc& chosen = bar.popups[size_t(g_sdl.open_popup)].items[size_t(item)];
        if (chosen.separator || chosen.greyed) return true;  // stays open, as a greyed item does
        uint32_t id = chosen.id;
        ShowMenuChange(-1, -1);
        QueueCommand(id);
    } else if (title < 0) {
        ShowMenuChange(-1, -1);  // released away from the menu: nothing chosen
    }
    return true;
}

void HandleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            QueueActivate(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            QueueActivate(false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            QueueClose();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Redraw();
            QueuePaint();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            // The picture is scaled again at once; the game is asked to paint, as a resized
            // window's client is.
            Redraw();
            QueuePaint();
            break;
        default:
            break;
    }
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            QueueClose();
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(e.key);
            break;
        case SDL_TEXTINPUT:
            HandleText(e.text.text);
            break;
        case SDL_MOUSEMOTION: {
            int32_t x, y;
            WindowToCanvas(e.motion.x, e.motion.y, &x, &y);
            if (MenuTakesMouse(true, false, x, y)) break;
            CanvasToGame(&y);
            QueueMouseMove(x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = ButtonIndex(e.button.button);
            if (button < 0) break;
            int32_t x, y;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            WindowToCanvas(e.button.x, e.button.y, &x, &y);
            if (!down && g_sdl.swallow_up) {
                g_sdl.swallow_up = false;
                break;
            }
            bool held = (g_sdl.game_buttons & (1u << button)) != 0;
            if (!(held && !down) && MenuTakesMouse(false, down, x, y)) break;
            if (down)
                g_sdl.game_buttons |= 1u << button;
            else
                g_sdl.game_buttons &= ~(1u << button);
            CanvasToGame(&y);
            // The main window's class does not ask for double clicks (no CS_DBLCLKS in 0x1003),
            // so a quick second click is one more button-down, as the game has always seen it.
            QueueMouseButton(button, down, false, x, y);
            break;
        }
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            CloseJoysticks();
            break;  // indices moved: reopen on next use
        default:
            break;
    }
}

void SdlPumpEvents(bool wait, uint32_t timeout_ms) {
    if (!g_sdl.video_ready || !OnMainThread()) return;
    if (g_sdl.redraw_due) {
        g_sdl.redraw_due = false;
        Redraw();
    }
    SDL_Event e;
    if (wait) {
        if (!SDL_WaitEventTimeout(&e, int(timeout_ms))) return;
        HandleEvent(e);
    }
    while (SDL_PollEvent(&e)) HandleEvent(e);
}

void SdlPresent(const Frame& frame) {
    if (!g_sdl.renderer || frame.width <= 0 || frame.height <= 0) return;
    uint32_t format = SDL_PIXELFORMAT_RGB888;
    size_t src_pitch = size_t(frame.width);
    if (frame.kind == PixelKind::Rgb565) {
        format = SDL_PIXELFORMAT_RGB565;
        src_pitch = size_t(frame.width) * 2;
    } else if (frame.kind == PixelKind::Rgb555) {
        format = SDL_PIXELFORMAT_RGB555;
        src_pitch = size_t(frame.width) * 2;
    }
    if (frame.pixels.size() < src_pitch * size_t(frame.height)) return;
    const bool same_pixels = SamePixelsAsShown(frame);
    if (same_pixels && SamePaletteAsShown(frame)) {
        WaitOutRefresh();
        return;
    }
    // Palette writes in a burst (a fade) within one refresh: the texture takes the new colours
    // now and the window shows them at the next pump, so a fade does not wait a refresh a step.
    const bool defer = same_pixels && g_sdl.vsync && SDL_GetTicks() - g_sdl.last_shown_ms < RefreshMs();
    FitCanvasToFrame(frame.width, frame.height);
    if (!EnsureTexture(format, frame.width, frame.height)) return;
    void* dst = nullptr;
    int dst_pitch = 0;
    if (SDL_LockTexture(g_sdl.texture, nullptr, &dst, &dst_pitch) != 0) return;
    auto* out = static_cast<uint8_t*>(dst);
    if (frame.kind == PixelKind::Indexed8) {
        uint32_t lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = (uint32_t(frame.palette[i].r) << 16) | (uint32_t(frame.palette[i].g) << 8) |
                     frame.palette[i].b;
        for (int y = 0; y < frame.height; ++y)
            ConvertIndexedRow(frame.pixels.data() + size_t(y) * src_pitch, frame.width, lut,
                              reinterpret_cast<uint32_t*>(out + size_t(y) * dst_pitch));
    } else {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(out + size_t(y) * dst_pitch, frame.pixels.data() + size_t(y) * src_pitch, src_pitch);
    }
    SDL_UnlockTexture(g_sdl.texture);
    g_sdl.have_frame = true;
    g_sdl.shown.assign(frame.pixels.begin(), frame.pixels.end());
    std::memcpy(g_sdl.shown_palette, frame.palette, sizeof g_sdl.shown_palette);
    g_sdl.shown_kind = frame.kind;
    if (defer) {
        g_sdl.redraw_due = true;
        return;
    }
    g_sdl.redraw_due = false;
    Redraw();
}

void SdlSetFullscreen(bool on) {
    if (!g_sdl.window || !OnMainThread()) return;
    SDL_SetWindowFullscreen(g_sdl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Redraw();
}

struct BoxButton {
    int answer;
    const char* label;
};

// The buttons of a box's flags, left to right, and which answer Escape gives.
int ButtonsForFlags(uint32_t flags, BoxButton* out, int* escape_answer) {
    switch (flags & 0xF) {
        case MB_OKCANCEL_BUTTONS:
            out[0] = {ANSWER_OK, "OK"};
            out[1] = {ANSWER_CANCEL, "Cancel"};
            *escape_answer = ANSWER_CANCEL;
            return 2;
        case 2:  // Abort, Retry, Ignore
            out[0] = {3, "Abort"};
            out[1] = {ANSWER_RETRY, "Retry"};
            out[2] = {5, "Ignore"};
            *escape_answer = 3;
            return 3;
        case MB_YESNOCANCEL_BUTTONS:
            out[0] = {ANSWER_YES, "Yes"};
            out[1] = {ANSWER_NO, "No"};
            out[2] = {ANSWER_CANCEL, "Cancel"};
            *escape_answer = ANSWER_CANCEL;
            return 3;
        case MB_YESNO_BUTTONS:
            out[0] = {ANSWER_YES, "Yes"};
            out[1] = {ANSWER_NO, "No"};
            *escape_answer = ANSWER_NO;
            return 2;
        case MB_RETRYCANCEL_BUTTONS:
            out[0] = {ANSWER_RETRY, "Retry"};
            out[1] = {ANSWER_CANCEL, "Cancel"};
            *escape_answer = ANSWER_CANCEL;
            return 2;
        default:
            out[0] = {ANSWER_OK, "OK"};
            *escape_answer = ANSWER_OK;
            return 1;
    }
}

int SdlMessageBox(const char* text, const char* caption, uint32_t flags) {
    BoxButton buttons[3];
    int escape_answer = ANSWER_OK;
    int count = ButtonsForFlags(flags, buttons, &escape_answer);
    SDL_MessageBoxButtonData data[3] = {};
    for (int i = 0; i < count; ++i) {
        data[i].buttonid = buttons[i].answer;
        data[i].text = buttons[i].label;
        if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].answer == escape_answer) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    uint32_t icon = flags & 0xF0;
    SDL_MessageBoxData box = {};
    box.flags = icon == MB_ICON_HAND          ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICON_EXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                              : SDL_MESSAGEBOX_INFORMATION;
    box.window = g_sdl.window;
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.numbuttons = count;
    box.buttons = data;
    int answer = -1;
    int failed = 0;
    if (!g_sdl.window || !OnMainThread()) {
        failed = SDL_ShowMessageBox(&box, &answer);
    } else {
        // The box runs on a thread of its own. Meanwhile the main thread keeps the window drawn,
        // shows frames other threads present (the loading pictures) and dispatches the main
        // window's posted messages; input stays queued and reaches the game once the box is
        // answered, so none is lost. Focus moving to the box and back is no deactivation of the game.
        std::atomic<bool> done{false};
        std::thread asker([&] {
            failed = SDL_ShowMessageBox(&box, &answer);
            done = true;
        });
        SDL_Event e[16];
        while (!done) {
            SDL_PumpEvents();
            int got;
            while ((got = SDL_PeepEvents(e, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0) {
                for (int i = 0; i < got; ++i) {
                    uint8_t what = e[i].window.event;
                    if (what != SDL_WINDOWEVENT_FOCUS_GAINED && what != SDL_WINDOWEVENT_FOCUS_LOST)
                        HandleWindowEvent(e[i].window);
                }
            }
            FlushPendingPresent();
            DispatchWhileModal();
            SDL_Delay(10);
        }
        asker.join();
    }
    if (failed != 0) {
        // No way to ask: say it where it can be read and take the first button.
        std::fprintf(stderr, "[msgbox] %s: %s\n", box.title, box.message);
        return buttons[0].answer;
    }
    return answer < 0 ? escape_answer : answer;  // closed without a button
}

void SdlShowCursor(bool visible) {
    if (g_sdl.video_ready && OnMainThread()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWarpCursor(int32_t x, int32_t y) {
    if (!g_sdl.window || !OnMainThread()) return;
    int ox, oy;
    ClientToOutput(CurrentLetterbox(), g_sdl.native_w, g_sdl.native_h, x, y + BarHeight(), &ox, &oy);
    float sx, sy;
    WindowToOutputScale(&sx, &sy);
    SDL_WarpMouseInWindow(g_sdl.window, int(ox / sx), int(oy / sy));
}

void SdlClipCursor(bool on) {
    if (g_sdl.window && OnMainThread()) SDL_SetWindowGrab(g_sdl.window, on ? SDL_TRUE : SDL_FALSE);
}

bool DesktopMode(SDL_DisplayMode* mode) {
    if (!EnsureVideo()) return false;
    int display = g_sdl.window ? SDL_GetWindowDisplayIndex(g_sdl.window) : 0;
    return SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, mode) == 0;
}

int SdlScreenWidth() {
    SDL_DisplayMode mode;
    return DesktopMode(&mode) ? mode.w : 640;
}

int SdlScreenHeight() {
    SDL_DisplayMode mode;
    return DesktopMode(&mode) ? mode.h : 480;
}

int SdlJoystickCount() {
    if (!EnsureJoysticks()) return 0;
    int n = SDL_NumJoysticks();
    return n < 0 ? 0 : (n > kMaxJoysticks ? kMaxJoysticks : n);
}

bool SdlJoystickCaps(int index, JoystickCaps* out) {
    SDL_Joystick* j = OpenJoystick(index);
    if (!j || !out) return false;
    *out = JoystickCaps{};
    const char* name = SDL_JoystickName(j);
    std::snprintf(out->name, sizeof out->name, "%s", name ? name : "Joystick");
    if (g_sdl.controllers[index]) {
        // A gamepad: both sticks and the triggers as five axes, eleven buttons, the pad as a hat.
        out->axes = 5;
        out->buttons = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER + 1;
        out->has_pov = true;
        return true;
    }
    int axes = SDL_JoystickNumAxes(j);
    int buttons = SDL_JoystickNumButtons(j);
    out->axes = axes < 0 ? 0 : (axes > 6 ? 6 : axes);
    out->buttons = buttons < 0 ? 0 : (buttons > 32 ? 32 : buttons);
    out->has_pov = SDL_JoystickNumHats(j) > 0;
    return true;
}

bool SdlJoystickRead(int index, JoystickState* out) {
    SDL_Joystick* j = OpenJoystick(index);
    if (!j || !out) return false;
    if (OnMainThread()) SDL_JoystickUpdate();
    *out = JoystickState{};
    if (SDL_GameController* c = g_sdl.controllers[index]) {
        const int trigger = int(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) -
                            int(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        const int16_t values[6] = {SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                   SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY),
                                   int16_t(trigger < -32768 ? -32768 : (trigger > 32767 ? 32767 : trigger)),
                                   SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX),
                                   SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY),
                                   0};
        for (int a = 0; a < 6; ++a) out->axis[a] = JoystickAxisToWord(values[a]);
        for (int b = 0; b <= SDL_CONTROLLER_BUTTON_RIGHTSHOULDER; ++b)
            if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(b))) out->buttons |= 1u << b;
        uint8_t hat = SDL_HAT_CENTERED;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        out->pov = JoystickHatToPov(hat);
        return true;
    }
    int axes = SDL_JoystickNumAxes(j);
    for (int a = 0; a < 6; ++a)
        out->axis[a] = a < axes ? JoystickAxisToWord(SDL_JoystickGetAxis(j, a)) : 32767;
    int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    out->pov = SDL_JoystickNumHats(j) > 0 ? JoystickHatToPov(SDL_JoystickGetHat(j, 0)) : -1;
    return true;
}

void SdlSetMenu(const MenuBarDesc* bar) {
    if (!OnMainThread()) return;
    bool had = g_sdl.has_menu;
    g_sdl.has_menu = bar != nullptr;
    g_sdl.menu = bar ? *bar : MenuBarDesc{};
    // An open popup that went away or was greyed closes; one that stays keeps its place.
    int open = g_sdl.open_popup;
    if (open >= int(g_sdl.menu.popups.size()) || (open >= 0 && g_sdl.menu.popups[size_t(open)].greyed))
        open = -1;
    g_sdl.open_popup = open;
    if (open < 0 || g_sdl.hot_item >= int(g_sdl.menu.popups[size_t(open)].items.size())) g_sdl.hot_item = -1;
    if (!g_sdl.has_menu) DestroyMenuTextures();
    if (had != g_sdl.has_menu) SetCanvasSize(g_sdl.native_w, g_sdl.native_h);
    UpdateMenuTextures();
    Redraw();
    if (had != g_sdl.has_menu) QueuePaint();  // the client changed its size
}

const BackendOps kSdlOps = {
    "sdl",         SdlOpenWindow,  SdlCloseWindow,   SdlSetPlacement,  SdlSetTitle,     SdlShowWindow,
    SdlPumpEvents, SdlPresent,     SdlSetFullscreen, SdlMessageBox,    SdlShowCursor,   SdlWarpCursor,
    SdlClipCursor, SdlScreenWidth, SdlScreenHeight,  SdlJoystickCount, SdlJoystickCaps, SdlJoystickRead,
    nullptr,  // start
    SdlSetMenu,
};

}  // namespace

void SdlPushTestEvent(SdlTestEvent kind, int a, int32_t b, int c) {
    SDL_Event e = {};
    uint32_t id = g_sdl.window ? SDL_GetWindowID(g_sdl.window) : 0;
    switch (kind) {
        case SdlTestEvent::KeyDown:
        case SdlTestEvent::KeyRepeat:
        case SdlTestEvent::KeyUp:
            e.type = kind == SdlTestEvent::KeyUp ? SDL_KEYUP : SDL_KEYDOWN;
            e.key.windowID = id;
            e.key.state = kind == SdlTestEvent::KeyUp ? SDL_RELEASED : SDL_PRESSED;
            e.key.repeat = kind == SdlTestEvent::KeyRepeat ? 1 : 0;
            e.key.keysym.scancode = SDL_Scancode(a);
            e.key.keysym.sym = b;
            e.key.keysym.mod = uint16_t(c);
            break;
        case SdlTestEvent::Text: {
            e.type = SDL_TEXTINPUT;
            e.text.windowID = id;
            const uint32_t cp = uint32_t(a);
            char* t = e.text.text;
            if (cp < 0x80) {
                t[0] = char(cp);
            } else if (cp < 0x800) {
                t[0] = char(0xC0 | cp >> 6), t[1] = char(0x80 | (cp & 0x3F));
            } else {
                t[0] = char(0xE0 | cp >> 12), t[1] = char(0x80 | ((cp >> 6) & 0x3F));
                t[2] = char(0x80 | (cp & 0x3F));
            }
            break;
        }
        case SdlTestEvent::MouseMove:
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = id;
            e.motion.x = a;
            e.motion.y = int(b);
            break;
        case SdlTestEvent::ButtonDown:
        case SdlTestEvent::ButtonUp:
            e.type = kind == SdlTestEvent::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = id;
            e.button.button = uint8_t(c);
            e.button.clicks = 2;
            e.button.x = a;
            e.button.y = int(b);
            break;
        default:
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = id;
            e.window.event = kind == SdlTestEvent::FocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                             : kind == SdlTestEvent::FocusLost ? SDL_WINDOWEVENT_FOCUS_LOST
                             : kind == SdlTestEvent::Close     ? SDL_WINDOWEVENT_CLOSE
                                                               : SDL_WINDOWEVENT_EXPOSED;
            break;
    }
    SDL_PushEvent(&e);
}

bool SdlReadPixelForTest(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
    if (!g_sdl.renderer) return false;
    SDL_Rect one{x, y, 1, 1};
    uint32_t pixel = 0;
    if (SDL_RenderReadPixels(g_sdl.renderer, &one, SDL_PIXELFORMAT_RGB888, &pixel, 4) != 0) return false;
    *r = uint8_t(pixel >> 16);
    *g = uint8_t(pixel >> 8);
    *b = uint8_t(pixel);
    return true;
}

void SdlOutputSizeForTest(int* w, int* h) {
    *w = *h = 0;
    if (g_sdl.renderer) SDL_GetRendererOutputSize(g_sdl.renderer, w, h);
}

bool SdlReadBackForTest(std::vector<uint32_t>* argb, int* w, int* h) {
    int ow = 0, oh = 0;
    if (!g_sdl.renderer || !argb || SDL_GetRendererOutputSize(g_sdl.renderer, &ow, &oh) != 0 || ow <= 0 ||
        oh <= 0)
        return false;
    Draw();
    argb->assign(size_t(ow) * oh, 0);
    bool ok =
        SDL_RenderReadPixels(g_sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(), ow * 4) == 0;
    SDL_RenderPresent(g_sdl.renderer);
    *w = ow;
    *h = oh;
    return ok;
}

bool SdlResizeForTest(int w, int h) {
    if (!g_sdl.window) return false;
    SDL_SetWindowSize(g_sdl.window, w, h);
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(g_sdl.window, &ww, &wh);
        if (ww == w && wh == h) return true;
        SDL_Delay(5);
    }
    return false;
}

// A display named in the environment that cannot be opened counts as no display: the core then
// runs headless instead of handing the game a window that does not exist.
const BackendOps* SdlBackend() {
    return EnsureVideo() ? &kSdlOps : nullptr;
}

}  // namespace pf::detail
