// The SDL backend in a real window. Optional: it runs only with KRV_SDL_TEST=1 and a display
// (e.g. under xvfb-run). The suite runs headless, and the backend is chosen once per process, so
// the check runs in a fresh copy of this executable without KRV_HEADLESS.
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_mouse.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/sdl/sdl_mapping.h"
#include "platform/system.h"
#include "platform/window.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace {

// An unset variable counts as no match, and the null test has to come first because a std::string
// cannot be built from a null pointer.
bool EnvIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::string(v) == value;
}

// Forks, then replaces the child with a new run of this executable. The exec is what matters: a
// fork alone would carry over the backend already chosen in this process. The child's exit code is
// the only result that comes back.
TEST(SdlWindow, RealWindowInAChildProcess) {
    if (!EnvIs("KRV_SDL_TEST", "1") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs KRV_SDL_TEST=1 and DISPLAY";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Done between fork and exec, so the change reaches the new program through its inherited
        // environment and leaves the parent's untouched.
        unsetenv("KRV_HEADLESS");
        // Opens the guard at the top of the child test. Without it that test would skip, the run
        // would exit with 0, and the parent would pass with nothing checked.
        setenv("KRV_SDL_CHILD", "1", 1);
        // /proc/self/exe names the running binary wherever it was started from. The filter keeps
        // the child to its own suite, and the cast gives the variadic list a terminator of pointer
        // size.
        execl("/proc/self/exe", "sdl_child", "--gtest_filter=SdlWindowChild.*", static_cast<char*>(nullptr));
        // Reached only when the exec fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the parent, and 127 makes the parent's status check fail.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Must precede the exit code check, since WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

// Adds no handling of its own; the checks take messages straight from the queue with Peek.
pf::LResult QuietProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    return pf::DefaultProc(w, msg, wp, lp);
}

// The next keyboard or mouse message; window-system chatter (focus, paint) is passed over.
bool NextInput(pf::Message* out) {
    // Up to 200 tries with a millisecond's sleep after each, so a missing message costs about a
    // fifth of a second or a little more before the caller fails.
    for (int i = 0; i < 200; ++i) {
        pf::Message m;
        // Peek removes what it returns, so messages that are passed over here are gone for later
        // calls too.
        while (pf::Peek(&m, true)) {
            if ((m.message >= pf::MSG_KEYDOWN && m.message <= pf::MSG_KEYLAST) ||
                (m.message >= pf::MSG_MOUSEMOVE && m.message <= pf::MSG_MBUTTONDBLCLK)) {
                *out = m;
                return true;
            }
        }
        usleep(1000);
    }
    return false;
}

// Empties the queue repeatedly over at least 40 ms, because window events can still arrive after
// it was first found empty. A stray one of the input kind would otherwise be taken by NextInput
// for a test event.
void Drain() {
    pf::Message m;
    for (int i = 0; i < 20; ++i) {
        while (pf::Peek(&m, true)) {
        }
        usleep(2000);
    }
}

// Packs opaque 0xAARRGGBB, the layout that ExpectShown compares and Colour565 also builds.
uint32_t Argb(const pf::Rgb& c) {
    return 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

// Compares the window's pixels with a frame drawn 1:1 at (ox, 0); the rest must be black.
void ExpectShown(const std::vector<uint32_t>& px, int w, int h, int ox, int fw,
                 uint32_t (*expected)(int x, int y), int tolerance) {
    // Stops at five bad pixels, so a wholly wrong picture does not report hundreds of thousands of
    // failures.
    int bad = 0;
    for (int y = 0; y < h && bad < 5; ++y) {
        for (int x = 0; x < w && bad < 5; ++x) {
            // Only x is tested against the frame, so the window must be as tall as the frame, with
            // the picture starting at its top row.
            uint32_t want = (x >= ox && x < ox + fw) ? expected(x - ox, y) : 0xFF000000u;
            uint32_t got = px[static_cast<size_t>(y) * w + x];
            bool same = true;
            // Blue, green and red are compared in turn; the alpha byte is left out.
            for (int s = 0; s < 24; s += 8) {
                int a = (got >> s) & 0xFF, b = (want >> s) & 0xFF;
                if (std::abs(a - b) > tolerance) same = false;
            }
            if (!same) {
                ++bad;
                ADD_FAILURE() << "window pixel " << x << "," << y << ": got " << std::hex << got << " want "
                              << want;
            }
        }
    }
}

// At file scope because ExpectShown takes a plain function pointer, which cannot capture a local
// palette. It must be filled before the frame is presented or compared. Green is 255 - i, so no
// two entries are alike and a wrong index gives a wrong colour.
pf::Rgb g_palette[256];
// Blocks of 40 x 60 pixels, 16 across and 8 down. The last pixel (639, 479) has index 15 + 7 * 16
// = 127, so the frame uses the lower half of the palette.
uint8_t IndexAt(int x, int y) {
    return static_cast<uint8_t>((x / 40) + (y / 60) * 16);
}
uint32_t IndexedColour(int x, int y) {
    return Argb(g_palette[IndexAt(x, y)]);
}
// Red steps every 20 columns, green every 8 rows and blue along the diagonal, so a shifted row or
// a swapped channel shows. Pixel (639, 479) has red 31, green 59 and blue 17, which packs to
// 0xFF71.
uint16_t Pixel565At(int x, int y) {
    uint16_t r = static_cast<uint16_t>((x / 20) & 31), g = static_cast<uint16_t>((y / 8) & 63);
    return static_cast<uint16_t>((r << 11) | (g << 5) | ((x + y) / 64 & 31));
}
// Widens each channel by repeating its top bits in the low ones, so that full scale stays full:
// red 31 becomes 248 | 7 = 255.
uint32_t Colour565(int x, int y) {
    uint16_t p = Pixel565At(x, y);
    uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// The order carries state forward: the palette frame is shown at 640 x 480, the window is widened
// to 800, and the 565 frame and the mouse cases then rely on the 80-pixel bar this leaves.
TEST(SdlWindowChild, PresentsAndMapsInput) {
    if (!EnvIs("KRV_SDL_CHILD", "1")) GTEST_SKIP() << "run by SdlWindow.RealWindowInAChildProcess";
    ASSERT_EQ(pf::StartPlatform(), pf::Backend::Sdl);
    std::string dir = krv::test::NewScratchPath("sdl");
    std::filesystem::create_directories(dir);
    pf::SetEnv("KRV_INSTANCE_DIR", dir.c_str());
    pf::WindowClass c;
    c.name = "SdlTest";
    c.proc = QuietProc;
    ASSERT_TRUE(pf::RegisterWindowClass(c));
    pf::Window w = pf::CreateMainWindow("SdlTest", "SDL backend test", pf::STYLE_POPUP | pf::STYLE_VISIBLE, 0,
                                        0, 640, 480);
    ASSERT_NE(w, nullptr);
    EXPECT_GE(pf::ScreenWidth(), 640);
    // Clears what opening the window queued before anything is checked.
    Drain();

    // An indexed frame, 1:1 in a window of its size.
    for (int i = 0; i < 256; ++i) g_palette[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 29)};
    std::vector<uint8_t> indexed(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) indexed[static_cast<size_t>(y) * 640 + x] = IndexAt(x, y);
    // The fourth argument is the row pitch in bytes: 640 here at one byte a pixel, 640 * 2 for the
    // 16-bit frame further down.
    pf::PresentIndexed(indexed.data(), 640, 480, 640, g_palette);
    std::vector<uint32_t> px;
    int ow = 0, oh = 0;
    ASSERT_TRUE(pf::detail::SdlReadBackForTest(&px, &ow, &oh));
    ASSERT_EQ(ow, 640);
    ASSERT_EQ(oh, 480);
    ExpectShown(px, ow, oh, 0, 640, IndexedColour, 0);

    // A wider window: the frame is centred between black bars, still 1:1.
    ASSERT_TRUE(pf::detail::SdlResizeForTest(800, 480));
    // Nothing is presented after the resize, so the read-back must show the previous frame in its
    // new place.
    ASSERT_TRUE(pf::detail::SdlReadBackForTest(&px, &ow, &oh));
    ASSERT_EQ(ow, 800);
    ExpectShown(px, ow, oh, 80, 640, IndexedColour, 0);

    // A 565 frame goes up as such.
    std::vector<uint16_t> wide(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) wide[static_cast<size_t>(y) * 640 + x] = Pixel565At(x, y);
    pf::Present16(wide.data(), 640, 480, 640 * 2, pf::PixelKind::Rgb565);
    ASSERT_TRUE(pf::detail::SdlReadBackForTest(&px, &ow, &oh));
    // A tolerance of 8 leaves room for another way of widening 5 bits: a bare shift turns 31 into
    // 248, 7 below the 255 expected.
    ExpectShown(px, ow, oh, 80, 640, Colour565, 8);
    Drain();

    // Keys: virtual key, scan code, extended bit, previous state and transition.
    struct KeyCase {
        int scancode;
        int32_t keycode;
        // Carries the num lock state: with KMOD_NUM the pad's 8 must arrive as a digit and not as
        // the up arrow.
        uint16_t mod;
        bool down, repeat;
        // The lparam holds the repeat count in bits 0 to 15, the scan code in 16 to 23, extended
        // in 24, previous state in 30 and transition in 31. Releasing Left gives 0xC14B0001: bits
        // 31, 30 and 24, scan code 0x4B, count 1.
        uint32_t msg, vk, lparam;
    };
    // Right control arrives as the general VK_CONTROL_KEY, and the side survives only in the
    // extended bit: 0x011D0001.
    const KeyCase keys[] = {
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, true, false, pf::MSG_KEYDOWN, pf::VK_LEFT_KEY, 0x014B0001u},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, true, true, pf::MSG_KEYDOWN, pf::VK_LEFT_KEY, 0x414B0001u},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, false, false, pf::MSG_KEYUP, pf::VK_LEFT_KEY, 0xC14B0001u},
        {SDL_SCANCODE_A, SDLK_a, 0, true, false, pf::MSG_KEYDOWN, 'A', 0x001E0001u},
        {SDL_SCANCODE_A, SDLK_a, 0, false, false, pf::MSG_KEYUP, 'A', 0xC01E0001u},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, true, false, pf::MSG_KEYDOWN, pf::VK_CONTROL_KEY, 0x011D0001u},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, false, false, pf::MSG_KEYUP, pf::VK_CONTROL_KEY, 0xC11D0001u},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, true, false, pf::MSG_KEYDOWN, pf::VK_RETURN_KEY,
         0x011C0001u},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, true, false, pf::MSG_KEYDOWN, pf::VK_NUMPAD0_KEY + 8,
         0x00480001u},
    };
    for (const KeyCase& k : keys) {
        using pf::detail::SdlTestEvent;
        // Repeat is tested first because a repeat row also has down set.
        pf::detail::SdlPushTestEvent(k.repeat ? SdlTestEvent::KeyRepeat
                                     : k.down ? SdlTestEvent::KeyDown
                                              : SdlTestEvent::KeyUp,
                                     k.scancode, k.keycode, k.mod);
        pf::Message m;
        ASSERT_TRUE(NextInput(&m)) << "no message for scancode " << k.scancode;
        EXPECT_EQ(m.message, k.msg) << "scancode " << k.scancode;
        EXPECT_EQ(m.wparam, k.vk) << "scancode " << k.scancode;
        EXPECT_EQ(static_cast<uint32_t>(m.lparam), k.lparam)
            << std::hex << "scancode " << std::dec << k.scancode;
        // The characters come from Translate alone: the backend made none.
        pf::Message extra;
        // Besides the check for characters, this leaves the queue empty, so the next case cannot
        // pick up a leftover.
        while (pf::Peek(&extra, true)) {
            EXPECT_NE(extra.message, pf::MSG_CHAR) << "a character was queued";
        }
    }

    using pf::detail::SdlTestEvent;
    // The mouse, from the 800 x 480 window into the frame past the 80-pixel bar.
    struct MouseCase {
        pf::detail::SdlTestEvent kind;
        int button, x, y;
        uint32_t msg;
        int32_t fx, fy;
    };
    // The picture starts at x 80, so 719 is its last column, 639, and 10 lies in the bar and is
    // held at 0.
    const MouseCase mice[] = {
        {SdlTestEvent::MouseMove, 0, 400, 240, pf::MSG_MOUSEMOVE, 320, 240},
        {SdlTestEvent::MouseMove, 0, 10, 100, pf::MSG_MOUSEMOVE, 0, 100},
        {SdlTestEvent::ButtonDown, SDL_BUTTON_LEFT, 180, 50, pf::MSG_LBUTTONDOWN, 100, 50},
        {SdlTestEvent::ButtonUp, SDL_BUTTON_LEFT, 180, 50, pf::MSG_LBUTTONUP, 100, 50},
        {SdlTestEvent::ButtonDown, SDL_BUTTON_RIGHT, 719, 479, pf::MSG_RBUTTONDOWN, 639, 479},
        {SdlTestEvent::ButtonUp, SDL_BUTTON_RIGHT, 719, 479, pf::MSG_RBUTTONUP, 639, 479},
        {SdlTestEvent::ButtonDown, SDL_BUTTON_MIDDLE, 81, 1, pf::MSG_MBUTTONDOWN, 1, 1},
        {SdlTestEvent::ButtonUp, SDL_BUTTON_MIDDLE, 81, 1, pf::MSG_MBUTTONUP, 1, 1},
    };
    for (const MouseCase& c : mice) {
        // The arguments after the kind change meaning with it: position and button for the mouse,
        // scancode, keycode and modifiers for a key.
        pf::detail::SdlPushTestEvent(c.kind, c.x, c.y, c.button);
        pf::Message m;
        ASSERT_TRUE(NextInput(&m)) << "no message for the mouse at " << c.x << "," << c.y;
        EXPECT_EQ(m.message, c.msg) << "mouse at " << c.x << "," << c.y;
        // The position is packed as two signed 16-bit halves, x low and y high: (100, 50) is
        // 0x00320064.
        EXPECT_EQ(static_cast<int16_t>(m.lparam & 0xFFFF), c.fx) << "mouse at " << c.x << "," << c.y;
        EXPECT_EQ(static_cast<int16_t>((m.lparam >> 16) & 0xFFFF), c.fy) << "mouse at " << c.x << "," << c.y;
    }

    pf::DestroyMainWindow();
    std::filesystem::remove_all(dir);
}

}  // namespace
