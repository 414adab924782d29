// The SDL2 backend's conversions, which need no display: keys to virtual keys with the extended
// flag, the letterbox and mouse mapping, joystick axes and hats.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/sdl/sdl_mapping.h"

namespace {

using pf::detail::KeyMapping;

// SDL scancodes are the USB HID usage numbers, which SDL keeps fixed.
enum : int {
    // Letters run in alphabetical order, so Z is 4 + 25 = 29.
    SC_A = 4,
    SC_Z = 29,
    // The digit row starts at 1 and ends with 0, so 0 is nine after 1 and needs its own treatment
    // in any arithmetic on the position.
    SC_1 = 30,
    SC_0 = 39,
    SC_RETURN = 40,
    SC_ESCAPE = 41,
    SC_SEMICOLON = 51,
    SC_F1 = 58,
    SC_F12 = 69,
    SC_PRINTSCREEN = 70,
    SC_INSERT = 73,
    SC_HOME = 74,
    SC_PAGEUP = 75,
    SC_DELETE = 76,
    SC_END = 77,
    SC_PAGEDOWN = 78,
    SC_RIGHT = 79,
    SC_LEFT = 80,
    SC_DOWN = 81,
    SC_UP = 82,
    SC_NUMLOCK = 83,
    SC_KP_DIVIDE = 84,
    SC_KP_MULTIPLY = 85,
    SC_KP_ENTER = 88,
    // The pad repeats that order: 1 to 9 are 89 to 97, then comes 0 at 98. KP_5 is 89 + 4 = 93.
    SC_KP_1 = 89,
    SC_KP_5 = 93,
    SC_KP_8 = 96,
    SC_KP_0 = 98,
    SC_KP_PERIOD = 99,
    // The right-hand modifiers sit four above their left-hand twins: 224 + 4 = 228 for control.
    SC_LCTRL = 224,
    SC_LSHIFT = 225,
    SC_LALT = 226,
    SC_RCTRL = 228,
    SC_RSHIFT = 229,
    SC_RALT = 230,
    SC_UNKNOWN = 0,
};

// Feeds each row to SdlKeyToVirtualKey and checks the code and the flag separately. The letter
// rows show the keycode winning while it is a Latin letter and the position taking over when it is
// not.
TEST(SdlMapping, KeysBecomeVirtualKeysWithTheExtendedFlag) {
    struct Row {
        int scancode;
        // Zero in the rows for keys that type no letter, which shows that the scancode alone is
        // enough to settle them.
        int32_t keycode;
        bool numlock;
        uint32_t vk;
        // The flag keeps the cursor block and the pad apart: SC_END and SC_KP_1 without num lock
        // both give VK_END_KEY, and only the first is extended.
        bool extended;
    } rows[] = {
        {SC_A, 'a', false, 'A', false},
        {SC_Z, 'z', false, 'Z', false},
        {SC_Z, 'y', false, 'Y', false},          // a German layout: the letter follows the layout
        {SC_SEMICOLON, 'm', false, 'M', false},  // a French layout's M
        {SC_A, 0x444, false, 'A', false},        // a Cyrillic layout falls back to the position
        {SC_1, '&', false, '1', false},          // the digit row by position
        {SC_0, '0', false, '0', false},
        {SC_RETURN, '\r', false, pf::VK_RETURN_KEY, false},
        {SC_KP_ENTER, 0, false, pf::VK_RETURN_KEY, true},
        {SC_ESCAPE, 27, false, pf::VK_ESCAPE_KEY, false},
        {SC_SEMICOLON, ';', false, pf::VK_OEM_1_KEY, false},
        {SC_F1, 0, false, pf::VK_F1_KEY, false},
        {SC_F12, 0, false, pf::VK_F12_KEY, false},
        {SC_PRINTSCREEN, 0, false, pf::VK_SNAPSHOT_KEY, true},
        {SC_INSERT, 0, false, pf::VK_INSERT_KEY, true},
        {SC_DELETE, 0, false, pf::VK_DELETE_KEY, true},
        {SC_HOME, 0, false, pf::VK_HOME_KEY, true},
        {SC_END, 0, false, pf::VK_END_KEY, true},
        {SC_PAGEUP, 0, false, pf::VK_PRIOR_KEY, true},
        {SC_PAGEDOWN, 0, false, pf::VK_NEXT_KEY, true},
        {SC_LEFT, 0, false, pf::VK_LEFT_KEY, true},
        {SC_RIGHT, 0, false, pf::VK_RIGHT_KEY, true},
        {SC_UP, 0, false, pf::VK_UP_KEY, true},
        {SC_DOWN, 0, false, pf::VK_DOWN_KEY, true},
        {SC_NUMLOCK, 0, false, pf::VK_NUMLOCK_KEY, true},
        {SC_KP_DIVIDE, 0, false, pf::VK_DIVIDE_KEY, true},
        {SC_KP_MULTIPLY, 0, false, pf::VK_MULTIPLY_KEY, false},
        {SC_KP_1, 0, true, pf::VK_NUMPAD0_KEY + 1, false},
        {SC_KP_1, 0, false, pf::VK_END_KEY, false},  // the pad's End is not the extended one
        {SC_KP_8, 0, false, pf::VK_UP_KEY, false},
        {SC_KP_5, 0, false, 0x0C, false},
        {SC_KP_0, 0, true, pf::VK_NUMPAD0_KEY, false},
        {SC_KP_PERIOD, 0, true, pf::VK_DECIMAL_KEY, false},
        {SC_KP_PERIOD, 0, false, pf::VK_DELETE_KEY, false},
        {SC_LCTRL, 0, false, pf::VK_LCONTROL_KEY, false},
        {SC_RCTRL, 0, false, pf::VK_RCONTROL_KEY, true},
        {SC_LALT, 0, false, pf::VK_LMENU_KEY, false},
        {SC_RALT, 0, false, pf::VK_RMENU_KEY, true},
        {SC_LSHIFT, 0, false, pf::VK_LSHIFT_KEY, false},
        {SC_RSHIFT, 0, false, pf::VK_RSHIFT_KEY, false},
        {SC_UNKNOWN, 0, false, 0, false},
    };
    for (const Row& r : rows) {
        KeyMapping m = pf::detail::SdlKeyToVirtualKey(r.scancode, r.keycode, r.numlock);
        // All three inputs are printed because scancodes repeat in the table with a different
        // keycode or num lock state.
        EXPECT_EQ(m.vk, r.vk) << "scancode " << r.scancode << " keycode " << r.keycode << " numlock "
                              << r.numlock;
        EXPECT_EQ(m.extended, r.extended) << "scancode " << r.scancode << " (extended flag)";
    }
}

// Fits a 640 x 480 client area into several outputs, then uses the 1920 x 1080 fit to map points
// in both directions, and ends with an output of no size.
TEST(SdlMapping, LetterboxKeepsTheAspectAndMapsTheMouse) {
    struct Row {
        int out_w, out_h, x, y, w, h;
    } rows[] = {
        {640, 480, 0, 0, 640, 480},
        {1920, 1080, 240, 0, 1440, 1080},  // bars left and right
        {640, 800, 0, 160, 640, 480},      // bars above and below
        {1281, 960, 0, 0, 1280, 960},      // the odd pixel goes to the bar
    };
    for (const Row& r : rows) {
        // The client size comes first here and the output size second. For 1281 x 960 one column
        // is left over; half of it rounds down to 0, so the picture starts at x 0 and the spare
        // column is on the right.
        pf::detail::Letterbox b = pf::detail::FitLetterbox(640, 480, r.out_w, r.out_h);
        EXPECT_EQ(b.x, r.x) << r.out_w << "x" << r.out_h << " (x)";
        EXPECT_EQ(b.y, r.y) << r.out_w << "x" << r.out_h << " (y)";
        EXPECT_EQ(b.w, r.w) << r.out_w << "x" << r.out_h << " (w)";
        EXPECT_EQ(b.h, r.h) << r.out_w << "x" << r.out_h << " (h)";
    }
    // The scale is 2.25 and the picture covers output x 240 to 1679.
    pf::detail::Letterbox box = pf::detail::FitLetterbox(640, 480, 1920, 1080);
    int32_t cx, cy;
    pf::detail::OutputToClient(box, 640, 480, 240, 0, &cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    // (960 - 240) / 2.25 = 320 and 540 / 2.25 = 240, the middle of the client area.
    pf::detail::OutputToClient(box, 640, 480, 960, 540, &cx, &cy);
    EXPECT_EQ(cx, 320);
    EXPECT_EQ(cy, 240);
    // The axes are held separately: x 10 lies left of the picture and becomes 0, while y 1079 is
    // inside it and gives 479.6, rounded down to 479.
    pf::detail::OutputToClient(box, 640, 480, 10, 1079, &cx, &cy);  // in the bar: held at the edge
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 479);
    pf::detail::OutputToClient(box, 640, 480, 1919, 5, &cx, &cy);
    EXPECT_EQ(cx, 639);
    // A warp lands where the mouse then reads the same point.
    for (int32_t p : {0, 1, 319, 638, 639}) {
        int ox, oy;
        // Three quarters of p keeps y within the 480 rows, as 639 gives 479. Client x 319 starts
        // at output 240 + 717.75 = 957.75, so the warp must go to 958 or 959; 957 would read back
        // as 318.
        pf::detail::ClientToOutput(box, 640, 480, p, p * 3 / 4, &ox, &oy);
        pf::detail::OutputToClient(box, 640, 480, ox, oy, &cx, &cy);
        EXPECT_EQ(cx, p) << "client x " << p;
        EXPECT_EQ(cy, p * 3 / 4) << "client y " << p * 3 / 4;
    }
    // An output of no size gives a box with no width to scale by, and the mapping must still
    // answer. The loop left cx at 639, so the 0 below cannot be a leftover.
    pf::detail::Letterbox empty = pf::detail::FitLetterbox(640, 480, 0, 0);
    pf::detail::OutputToClient(empty, 640, 480, 5, 5, &cx, &cy);
    EXPECT_EQ(cx, 0);
}

TEST(SdlMapping, JoystickAxesAndHats) {
    EXPECT_EQ(pf::detail::JoystickAxisToWord(-32768), 0u);
    EXPECT_EQ(pf::detail::JoystickAxisToWord(0), 32767u);
    EXPECT_EQ(pf::detail::JoystickAxisToWord(32767), 65535u);
    // Together with the next line this holds the centre exactly: one step either way must already
    // leave 32767.
    EXPECT_LT(pf::detail::JoystickAxisToWord(-1), 32767u);
    EXPECT_GT(pf::detail::JoystickAxisToWord(1), 32767u);
    struct Row {
        // Direction bits written out: 1 up, 2 right, 4 down, 8 left. So 6 is right and down,
        // 13500, and 0 is centred.
        uint8_t hat;
        int32_t pov;
    } rows[] = {{0, -1},    {1, 0},      {3, 4500},  {2, 9000}, {6, 13500},
                {4, 18000}, {12, 22500}, {8, 27000}, {9, 31500}};
    for (const Row& r : rows) EXPECT_EQ(pf::detail::JoystickHatToPov(r.hat), r.pov) << "hat " << int(r.hat);
}

TEST(SdlMapping, IndexedRowsGoThroughThePalette) {
    // A full 256 entries, so that any byte in a row is a valid index.
    uint32_t lut[256];
    // The three low bytes grow at different rates, so entries differ and swapped channels would
    // show: entry 7 is 0x070E15.
    for (int i = 0; i < 256; ++i) lut[i] = 0x010203u * uint32_t(i);
    const uint8_t src[4] = {0, 1, 255, 7};
    // Entry 0 of the table is also 0, so the other three pixels are the ones that reveal a pixel
    // left unwritten.
    uint32_t dst[4] = {};
    pf::detail::ConvertIndexedRow(src, 4, lut, dst);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], lut[src[i]]) << "pixel " << i;
}

}  // namespace
