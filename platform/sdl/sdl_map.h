// Inside the platform layer only: the SDL backend's translations that need no display (key codes,
// the letterbox, joystick values), kept apart so that the headless test suite can check them.
#pragma once

#include <cstdint>

namespace pf::detail {

struct SdlKey {
    uint32_t vk = 0;        // 0: a key the game has no code for
    bool extended = false;  // lParam bit 24
};

// An SDL scancode and keycode (the SDL_Scancode / SDL_Keycode values) to a virtual key. Letters
// follow the keyboard layout (the keycode), everything else the key's position (the scancode).
// Without num lock the numeric pad gives the cursor keys, not extended, as a PC keyboard does.
SdlKey SdlKeyToVk(int scancode, int32_t keycode, bool num_lock);

// Where a frame_w x frame_h frame is drawn in an out_w x out_h output, aspect kept, centred.
struct SdlRect {
    int x = 0, y = 0, w = 0, h = 0;
};
SdlRect SdlLetterbox(int out_w, int out_h, int frame_w, int frame_h);

// Window coordinates (points; win_w x win_h) to frame coordinates and back, through the
// letterbox of an out_w x out_h output (pixels; larger than the window on high-DPI screens).
// Points in the bars clamp to the frame's nearest edge.
struct SdlView {
    int win_w = 0, win_h = 0;
    int out_w = 0, out_h = 0;
    int frame_w = 640, frame_h = 480;
};
void SdlWindowToFrame(const SdlView& v, int wx, int wy, int32_t* fx, int32_t* fy);
void SdlFrameToWindow(const SdlView& v, int32_t fx, int32_t fy, int* wx, int* wy);

// A joystick axis (-32768 .. 32767) to 0 .. 65535 with the centre at 32767.
uint32_t SdlAxisToRange(int16_t value);
// An SDL hat mask to a point-of-view angle in hundredths of a degree; -1 when centred.
int32_t SdlHatToPov(uint8_t hat);

// The classic answer for an SDL message-box result: the button ids are the answers already;
// a box closed without a button gets the answer of Escape for its buttons.
int SdlBoxEscapeAnswer(uint32_t flags);

}  // namespace pf::detail
