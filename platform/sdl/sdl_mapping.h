// Pure conversions the SDL2 backend makes (no display needed, so tests call them directly):
// SDL keys to virtual-key codes, the letterbox of the frame in the window, joystick values.
#pragma once

#include <cstdint>
#include <vector>

namespace pf::detail {

struct KeyMapping {
    uint32_t vk = 0;  // 0: a key the game has no code for
    bool extended = false;
};
// scancode and keycode are SDL_Scancode / SDL_Keycode values; numlock the state of the lock.
KeyMapping SdlKeyToVirtualKey(int scancode, int32_t keycode, bool numlock);

// Where a client of client_w x client_h lands in an output of out_w x out_h, aspect kept.
struct Letterbox {
    int x = 0, y = 0, w = 0, h = 0;
};
Letterbox FitLetterbox(int client_w, int client_h, int out_w, int out_h);
// Output pixel -> client coordinate (clamped to the client) and back.
void OutputToClient(const Letterbox& box, int client_w, int client_h, int ox, int oy, int32_t* cx,
                    int32_t* cy);
void ClientToOutput(const Letterbox& box, int client_w, int client_h, int32_t cx, int32_t cy, int* ox,
                    int* oy);

uint32_t JoystickAxisToWord(int16_t value);  // -32768..32767 -> 0..65535, 0 -> 32767
int32_t JoystickHatToPov(uint8_t hat);       // hundredths of a degree clockwise from up, -1 centred

// Indexed row -> 32-bit XRGB through a palette of 8-bit components.
void ConvertIndexedRow(const uint8_t* src, int width, const uint32_t* lut, uint32_t* dst);

// Tests only (SDL's dummy video driver needs no display): feed native events through SDL's own
// queue, and read back what the presenter drew.
enum class SdlTestEvent {
    KeyDown,
    KeyUp,
    MouseMove,
    ButtonDown,
    ButtonUp,
    FocusGained,
    FocusLost,
    Close,
    Exposed,
    KeyRepeat /* a key down of the keyboard's own repeat */,
    Text /* a text event: a = the Unicode code point typed */
};
void SdlPushTestEvent(SdlTestEvent kind, int a = 0, int32_t b = 0, int c = 0);  // key: scancode, keycode, mod
bool SdlReadPixelForTest(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b);     // output pixel
void SdlOutputSizeForTest(int* w, int* h);
// The whole output as 0xAARRGGBB, drawn afresh from the last frame (SDL_RenderReadPixels reads
// the picture being drawn, which after a present is undefined on some renderers).
bool SdlReadBackForTest(std::vector<uint32_t>* argb, int* w, int* h);
// Sets the native window's size (as the user dragging its border would) and waits briefly for
// the window system to apply it.
bool SdlResizeForTest(int w, int h);

}  // namespace pf::detail
