// The SDL backend's translations that need no display: key codes, the letterbox and the
// coordinate mapping through it, joystick values and message-box answers.
#include <SDL2/SDL_joystick.h>
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/sdl/sdl_map.h"

namespace {

using pf::detail::SdlKeyToVk;

// Walks one table through SdlKeyToVk and checks both halves of the result, the code and the
// extended flag. Some rows pair a scancode with a keycode that disagrees with it, to fix which of
// the two wins: the Q position with keycode 'a' must give 'A', while the 1 position with an
// ampersand must still give '1'.
TEST(SdlMap, KeysToVirtualKeys) {
    struct Case {
        int scancode;
        int32_t keycode;
        // Matters to the pad's digit and period rows: KP_8 is VK_NUMPAD0_KEY + 8 with it set and
        // VK_UP_KEY without.
        bool num_lock;
        // Zero is the answer for a key that has no virtual key, as in the volume row.
        uint32_t vk;
        // Tells apart two physical keys that share one virtual key. The main Return and the pad's
        // Enter both give VK_RETURN_KEY, and only the pad's is extended; for the arrows it is the
        // reverse, the cursor block being extended and the pad not.
        bool extended;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, false, 'A', false},
        {SDL_SCANCODE_Z, SDLK_z, false, 'Z', false},
        // A layout that moves letters: the keycode decides, as the virtual key does.
        {SDL_SCANCODE_Q, SDLK_a, false, 'A', false},
        // A letter position whose layout gives no Latin letter keeps its position's letter.
        {SDL_SCANCODE_F, 0x430, false, 'F', false},
        {SDL_SCANCODE_1, SDLK_1, false, '1', false},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, false, '1', false},  // digits by position
        {SDL_SCANCODE_0, SDLK_0, false, '0', false},
        {SDL_SCANCODE_F1, SDLK_F1, false, pf::VK_F1_KEY, false},
        {SDL_SCANCODE_F12, SDLK_F12, false, pf::VK_F12_KEY, false},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, false, pf::VK_LEFT_KEY, true},
        {SDL_SCANCODE_UP, SDLK_UP, false, pf::VK_UP_KEY, true},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, false, pf::VK_RIGHT_KEY, true},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, false, pf::VK_DOWN_KEY, true},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, false, pf::VK_INSERT_KEY, true},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, false, pf::VK_DELETE_KEY, true},
        {SDL_SCANCODE_HOME, SDLK_HOME, false, pf::VK_HOME_KEY, true},
        {SDL_SCANCODE_END, SDLK_END, false, pf::VK_END_KEY, true},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, false, pf::VK_PRIOR_KEY, true},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, false, pf::VK_NEXT_KEY, true},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, true, pf::VK_NUMPAD0_KEY + 8, false},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, true, pf::VK_NUMPAD0_KEY, false},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, pf::VK_DECIMAL_KEY, false},
        // Without num lock the pad is the cursor block, not extended.
        {SDL_SCANCODE_KP_8, SDLK_KP_8, false, pf::VK_UP_KEY, false},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, false, pf::VK_INSERT_KEY, false},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, pf::VK_DELETE_KEY, false},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, pf::VK_RETURN_KEY, true},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, true, pf::VK_DIVIDE_KEY, true},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, true, pf::VK_MULTIPLY_KEY, false},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, true, pf::VK_ADD_KEY, false},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, true, pf::VK_SUBTRACT_KEY, false},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, false, pf::VK_RETURN_KEY, false},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, pf::VK_ESCAPE_KEY, false},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, false, pf::VK_SPACE_KEY, false},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, pf::VK_BACK_KEY, false},
        {SDL_SCANCODE_TAB, SDLK_TAB, false, pf::VK_TAB_KEY, false},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, pf::VK_LSHIFT_KEY, false},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, pf::VK_RSHIFT_KEY, false},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, pf::VK_LCONTROL_KEY, false},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, pf::VK_RCONTROL_KEY, true},
        {SDL_SCANCODE_LALT, SDLK_LALT, false, pf::VK_LMENU_KEY, false},
        {SDL_SCANCODE_RALT, SDLK_RALT, false, pf::VK_RMENU_KEY, true},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, false, pf::VK_OEM_1_KEY, false},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, false, pf::VK_OEM_PLUS_KEY, false},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, false, pf::VK_OEM_COMMA_KEY, false},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, false, pf::VK_OEM_MINUS_KEY, false},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, false, pf::VK_OEM_PERIOD_KEY, false},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, false, pf::VK_OEM_2_KEY, false},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, false, pf::VK_OEM_3_KEY, false},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, false, pf::VK_OEM_4_KEY, false},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, false, pf::VK_OEM_5_KEY, false},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, false, pf::VK_OEM_6_KEY, false},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, false, pf::VK_OEM_7_KEY, false},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, false, pf::VK_PAUSE_KEY, false},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, false, pf::VK_CAPITAL_KEY, false},
        {SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, false, 0, false},  // no code for it
    };
    for (const Case& c : cases) {
        pf::detail::SdlKey k = SdlKeyToVk(c.scancode, c.keycode, c.num_lock);
        // The num lock state is in the message because the pad's 8, 0 and period each appear twice
        // in the table, once for each state.
        EXPECT_EQ(k.vk, c.vk) << "scancode " << c.scancode << " num lock " << c.num_lock;
        EXPECT_EQ(k.extended, c.extended) << "scancode " << c.scancode;
    }
}

// The frame is scaled by the smaller of the two ratios and centred. For 320 x 200 in 1000 x 700
// these are 3.125 and 3.5, so the picture is 1000 x 625; 75 rows are left over, and halving rounds
// down, so y is 37 and the lower bar gets the 38th row.
TEST(SdlMap, LetterboxKeepsTheAspect) {
    struct Case {
        int out_w, out_h, frame_w, frame_h;
        // The expected picture inside the output: its top left corner, then its size. An output
        // with no width must give four zeros, not an empty strip centred at y = 240.
        int x, y, w, h;
    };
    const Case cases[] = {
        {640, 480, 640, 480, 0, 0, 640, 480},
        {800, 480, 640, 480, 80, 0, 640, 480},     // bars left and right
        {640, 600, 640, 480, 0, 60, 640, 480},     // bars above and below
        {1920, 1080, 640, 480, 240, 0, 1440, 1080},
        {1280, 960, 640, 480, 0, 0, 1280, 960},
        {1000, 700, 320, 200, 0, 37, 1000, 625},
        {0, 480, 640, 480, 0, 0, 0, 0},            // nothing to draw into
    };
    for (const Case& c : cases) {
        // The output size comes first and the frame size second. All four are plain integers, so a
        // swapped pair would compile and merely give a wrong rectangle.
        pf::detail::SdlRect r = pf::detail::SdlLetterbox(c.out_w, c.out_h, c.frame_w, c.frame_h);
        std::string where = std::to_string(c.out_w) + "x" + std::to_string(c.out_h);
        EXPECT_EQ(r.x, c.x) << where;
        EXPECT_EQ(r.y, c.y) << where;
        EXPECT_EQ(r.w, c.w) << where;
        EXPECT_EQ(r.h, c.h) << where;
    }
}

// Checks window to frame on known points, then the two directions against each other. Only window
// and output sizes are set here; the expected values rest on a 640 x 480 frame.
TEST(SdlMap, WindowToFrameThroughTheLetterbox) {
    pf::detail::SdlView wide;  // 800 x 480 window, 640 x 480 frame: 80-pixel bars
    // The win_ sizes are the units the mouse is reported in, the out_ sizes are the pixels drawn
    // into. They are equal here and differ in the next view.
    wide.win_w = wide.out_w = 800;
    wide.win_h = wide.out_h = 480;
    pf::detail::SdlView hidpi = wide;  // the same window on a screen of twice the density
    // Only the output doubles, so the mouse units stay 800 x 480. Window x 400 is output pixel
    // 800; the bar is now 160 pixels and the scale 2, so the frame x is (800 - 160) / 2 = 320.
    hidpi.out_w = 1600;
    hidpi.out_h = 960;
    pf::detail::SdlView big;  // 1920 x 1080 fullscreen
    // The scale is 1080 / 480 = 2.25 and the picture 1440 wide, which leaves bars of 240. Window x
    // 1679 gives 1439 / 2.25 = 639.6, rounded down to 639, the last column.
    big.win_w = big.out_w = 1920;
    big.win_h = big.out_h = 1080;
    struct Case {
        const pf::detail::SdlView* view;
        int wx, wy;
        int32_t fx, fy;
    };
    const Case cases[] = {
        {&wide, 80, 0, 0, 0},     {&wide, 400, 240, 320, 240}, {&wide, 719, 479, 639, 479},
        {&wide, 10, 100, 0, 100}, {&wide, 790, 100, 639, 100},  // bars clamp to the edge
        {&hidpi, 400, 240, 320, 240}, {&hidpi, 80, 0, 0, 0},
        {&big, 240, 0, 0, 0},     {&big, 960, 540, 320, 240},  {&big, 1679, 1079, 639, 479},
    };
    for (const Case& c : cases) {
        // No expected value is negative, so an output that the call left unwritten fails the
        // check.
        int32_t fx = -1, fy = -1;
        pf::detail::SdlWindowToFrame(*c.view, c.wx, c.wy, &fx, &fy);
        EXPECT_EQ(fx, c.fx) << "window " << c.wx << "," << c.wy << " of " << c.view->win_w;
        EXPECT_EQ(fy, c.fy) << "window " << c.wx << "," << c.wy << " of " << c.view->win_w;
    }
    // Back and forth gives the same frame pixel, in every view.
    for (const pf::detail::SdlView* v : {&wide, &hidpi, &big}) {
        // Both edges with their neighbours, and the two columns either side of the middle, where a
        // rounding slip of one pixel would show.
        for (int32_t fx : {0, 1, 319, 320, 638, 639}) {
            // The picture fills the height in all three views, so y is scaled but has no bar to
            // cross.
            for (int32_t fy : {0, 239, 479}) {
                int wx, wy;
                int32_t bx, by;
                // The window point has to fall inside the frame pixel's own span. In the 1920 x
                // 1080 view frame x 1 starts at 240 + 2.25 = 242.25; rounding down to 242 would
                // read back as 2 / 2.25, which is pixel 0, so 243 or 244 is needed.
                pf::detail::SdlFrameToWindow(*v, fx, fy, &wx, &wy);
                pf::detail::SdlWindowToFrame(*v, wx, wy, &bx, &by);
                EXPECT_EQ(bx, fx) << "frame " << fx << "," << fy << " via " << wx << "," << wy;
                EXPECT_EQ(by, fy) << "frame " << fx << "," << fy << " via " << wx << "," << wy;
            }
        }
    }
}

// The centre must land on 32767, which a plain shift by 32768 would miss by one. The lower half
// therefore spreads 32768 steps over 32767 values, and the upper half 32767 steps over 32768.
TEST(SdlMap, JoystickValues) {
    EXPECT_EQ(pf::detail::SdlAxisToRange(-32768), 0u);
    EXPECT_EQ(pf::detail::SdlAxisToRange(0), 32767u);
    EXPECT_EQ(pf::detail::SdlAxisToRange(32767), 65535u);
    uint32_t last = 0;
    // The counter is an int because an int16_t could not pass 32767 to end the loop. The last
    // value sampled is 32707, so the top end rests on the separate check for 32767.
    for (int v = -32768; v <= 32767; v += 97) {  // rises, never past the range
        uint32_t r = pf::detail::SdlAxisToRange(static_cast<int16_t>(v));
        EXPECT_GE(r, last) << "axis " << v;
        EXPECT_LE(r, 65535u) << "axis " << v;
        last = r;
    }
    struct Case {
        uint8_t hat;
        // Hundredths of a degree, clockwise from up, with -1 for a centred hat.
        int32_t pov;
    };
    // A hat value is a set of direction bits, and a diagonal is two of them together: right and up
    // give 4500, halfway between 0 and 9000.
    const Case hats[] = {{SDL_HAT_CENTERED, -1}, {SDL_HAT_UP, 0},          {SDL_HAT_RIGHTUP, 4500},
                         {SDL_HAT_RIGHT, 9000},  {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},
                         {SDL_HAT_LEFTDOWN, 22500}, {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500}};
    // The cast makes the message print a number, since a uint8_t would be streamed as a character.
    for (const Case& c : hats) EXPECT_EQ(pf::detail::SdlHatToPov(c.hat), c.pov) << "hat " << int(c.hat);
}

// Cancel is the answer wherever the box has such a button. Without one, a lone OK answers OK and a
// yes/no box answers No.
TEST(SdlMap, BoxClosedWithoutAButtonGetsTheEscapeAnswer) {
    // The icon flag shares the word with the button set, so it has to be ignored when the buttons
    // are picked out.
    EXPECT_EQ(pf::detail::SdlBoxEscapeAnswer(pf::MB_OK_ONLY | pf::MB_ICON_HAND), pf::ANSWER_OK);
    EXPECT_EQ(pf::detail::SdlBoxEscapeAnswer(pf::MB_OKCANCEL_BUTTONS), pf::ANSWER_CANCEL);
    EXPECT_EQ(pf::detail::SdlBoxEscapeAnswer(pf::MB_YESNO_BUTTONS | pf::MB_ICON_QUESTION), pf::ANSWER_NO);
    EXPECT_EQ(pf::detail::SdlBoxEscapeAnswer(pf::MB_YESNOCANCEL_BUTTONS), pf::ANSWER_CANCEL);
    EXPECT_EQ(pf::detail::SdlBoxEscapeAnswer(pf::MB_RETRYCANCEL_BUTTONS), pf::ANSWER_CANCEL);
}

}  // namespace
