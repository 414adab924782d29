// The SDL2 backend on SDL's dummy video driver (no display needed): native events become the
// core's messages, and frames reach the window through their palette or as 16-bit pixels.
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/sdl/sdl_mapping.h"
#include "platform/sdl/sdl_menu.h"
#include "platform/system.h"
#include "platform/window.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using pf::detail::SdlTestEvent;

pf::LResult QuietProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    return pf::DefaultProc(w, msg, wp, lp);
}

class SdlDummy : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        dir_ = krv::test::NewScratchPath("sdl");
        fs::create_directories(dir_);
        pf::SetEnv("KRV_INSTANCE_DIR", dir_.c_str());
        pf::ResetPlatformForTest();
        // The core runs headless (the tests ask for it); its main window receives what the SDL
        // backend queues.
        pf::WindowClass c;
        c.name = "SdlTestClass";
        c.proc = QuietProc;
        pf::RegisterWindowClass(c);
        window_ = pf::CreateMainWindow("SdlTestClass", "SDL test", pf::STYLE_POPUP, 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        ops_ = pf::detail::SdlBackend();
        if (!ops_) GTEST_SKIP() << "SDL's dummy video driver is not available";
        ASSERT_TRUE(ops_->open_window("SDL test", 0, 0, 640, 480, pf::STYLE_POPUP));
        Drain();
    }
    void TearDown() override {
        if (ops_) ops_->close_window();
        pf::ResetPlatformForTest();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Everything the backend has queued, in order.
    std::vector<pf::Message> Drain() {
        ops_->pump_events(false, 0);
        std::vector<pf::Message> out;
        pf::Message m;
        while (pf::Peek(&m, true)) out.push_back(m);
        return out;
    }
    pf::Message One(uint32_t want) {
        for (const pf::Message& m : Drain())
            if (m.message == want) return m;
        ADD_FAILURE() << "no message 0x" << std::hex << want;
        return {};
    }

    fs::path dir_;
    pf::Window window_ = nullptr;
    const pf::detail::BackendOps* ops_ = nullptr;
};

TEST_F(SdlDummy, KeysArriveAsVirtualKeysWithTheirFlags) {
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 79 /* right arrow */, 0x4000004F);
    pf::Message m = One(pf::MSG_KEYDOWN);
    EXPECT_EQ(m.wparam, pf::VK_RIGHT_KEY);
    EXPECT_NE(m.lparam & (1 << 24), 0) << "right arrow lost its extended flag";
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyUp, 79, 0x4000004F);
    m = One(pf::MSG_KEYUP);
    EXPECT_EQ(m.wparam, pf::VK_RIGHT_KEY);
    EXPECT_NE(m.lparam & (1u << 31), 0) << "key up without its transition bit";

    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 4 /* A */, 'a');
    m = One(pf::MSG_KEYDOWN);
    EXPECT_EQ(m.wparam, uint32_t('A'));
    EXPECT_EQ(m.lparam & (1 << 24), 0);
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyUp, 4, 'a');
    Drain();
}

TEST_F(SdlDummy, TextInputGivesEachKeyDownTheLayoutsCharacter) {
    // A German board: the key US boards have ';' on types 'ö'; the text event follows the key.
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 51 /* semicolon */, 0xF6);
    pf::detail::SdlPushTestEvent(SdlTestEvent::Text, 0xF6);
    std::vector<pf::Message> got = Drain();
    ASSERT_EQ(got.size(), 1u) << "the text made a message of its own";
    EXPECT_EQ(got[0].message, pf::MSG_KEYDOWN);
    EXPECT_EQ(got[0].character, 0xF6);
    // The game's translation makes it the character, and records it for the keyboard driver.
    pf::detail::QueueKey(pf::VK_OEM_1_KEY, true, false, false, 0xF6);
    pf::Message m;
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(pf::TypedCharacter(), 0xF6);
    ASSERT_TRUE(pf::Translate(m));
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_CHAR);
    EXPECT_EQ(m.wparam, 0xF6u);
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyUp, 51, 0xF6);
    Drain();

    // The euro sign is 0x80 in the fonts' code.
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 8 /* E */, 'e', KMOD_RALT);
    pf::detail::SdlPushTestEvent(SdlTestEvent::Text, 0x20AC);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].character, 0x80);
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyUp, 8, 'e', KMOD_RALT);
    Drain();

    // A dead key types nothing until the next key; its own key down then says so (0), and
    // translating it makes no character.
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 47 /* [ */, '^');
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].character, 0);
    pf::detail::QueueKey(pf::VK_OEM_4_KEY, true, false, false, 0);
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_FALSE(pf::Translate(m));

    // With Ctrl the key is a command: it keeps its own code and no character of the layout.
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 4 /* A */, 'a', KMOD_LCTRL);
    got = Drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().character, -1);
}

TEST_F(SdlDummy, MouseFocusCloseAndPaint) {
    pf::detail::SdlPushTestEvent(SdlTestEvent::MouseMove, 100, 50);
    pf::Message m = One(pf::MSG_MOUSEMOVE);
    EXPECT_EQ(m.lparam, (50 << 16) | 100);
    // A quick second click is a plain button-down: the main window takes no double clicks.
    pf::detail::SdlPushTestEvent(SdlTestEvent::ButtonDown, 10, 20, 1 /* left */);
    m = One(pf::MSG_LBUTTONDOWN);
    EXPECT_EQ(m.lparam, (20 << 16) | 10);
    pf::detail::SdlPushTestEvent(SdlTestEvent::ButtonUp, 10, 20, 3 /* right */);
    One(pf::MSG_RBUTTONUP);

    pf::detail::SdlPushTestEvent(SdlTestEvent::FocusLost);
    EXPECT_EQ(One(pf::MSG_ACTIVATEAPP).wparam, 0u);
    pf::detail::SdlPushTestEvent(SdlTestEvent::FocusGained);
    EXPECT_EQ(One(pf::MSG_ACTIVATEAPP).wparam, 1u);
    pf::detail::SdlPushTestEvent(SdlTestEvent::Exposed);
    One(pf::MSG_PAINT);
    pf::detail::SdlPushTestEvent(SdlTestEvent::Close);
    One(pf::MSG_CLOSE);
}

TEST_F(SdlDummy, FramesShowThroughTheirPaletteOrAs16Bit) {
    int ow, oh;
    pf::detail::SdlOutputSizeForTest(&ow, &oh);
    ASSERT_EQ(ow, 640);
    ASSERT_EQ(oh, 480);
    pf::Frame f;
    f.kind = pf::PixelKind::Indexed8;
    f.width = 640;
    f.height = 480;
    f.pixels.assign(640 * 480, 7);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x) f.pixels[y * 640 + x] = 200;
    f.palette[7] = {10, 20, 30};
    f.palette[200] = {250, 128, 1};
    ops_->present(f);
    uint8_t r, g, b;
    ASSERT_TRUE(pf::detail::SdlReadPixelForTest(100, 240, &r, &g, &b));
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    ASSERT_TRUE(pf::detail::SdlReadPixelForTest(540, 240, &r, &g, &b));
    EXPECT_EQ(r, 250);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 1);

    struct Row {
        pf::PixelKind kind;
        uint16_t word;
        uint8_t r, g, b;
    } rows[] = {
        {pf::PixelKind::Rgb565, 0xF800, 255, 0, 0},
        {pf::PixelKind::Rgb565, 0x07E0, 0, 255, 0},
        {pf::PixelKind::Rgb555, 0x7C00, 255, 0, 0},
        {pf::PixelKind::Rgb555, 0x001F, 0, 0, 255},
    };
    for (const Row& row : rows) {
        pf::Frame h;
        h.kind = row.kind;
        h.width = 320;
        h.height = 240;
        h.pixels.resize(320 * 240 * 2);
        for (size_t i = 0; i < h.pixels.size(); i += 2) {
            h.pixels[i] = uint8_t(row.word);
            h.pixels[i + 1] = uint8_t(row.word >> 8);
        }
        ops_->present(h);
        ASSERT_TRUE(pf::detail::SdlReadPixelForTest(320, 240, &r, &g, &b));
        EXPECT_EQ(r, row.r) << "word 0x" << std::hex << row.word << " (red)";
        EXPECT_EQ(g, row.g) << "word 0x" << std::hex << row.word << " (green)";
        EXPECT_EQ(b, row.b) << "word 0x" << std::hex << row.word << " (blue)";
    }
}

// The plug-in display sizes its window for a frame border that its style does not draw: the
// drawing area is still exactly the frame, unscaled; a window resized by its user shows the
// frame scaled with its aspect kept.
TEST_F(SdlDummy, TheDrawingAreaIsExactlyTheFrame) {
    ops_->set_placement(0, 0, 646, 505, pf::STYLE_POPUP);
    pf::Frame f;
    f.kind = pf::PixelKind::Rgb565;
    f.width = 640;
    f.height = 480;
    f.pixels.resize(640 * 480 * 2);
    for (int i = 0; i < 640 * 480; ++i) {
        const uint16_t word = (i % 640) % 2 == 0 ? 0xF800 : 0x001F;  // red and blue columns
        f.pixels[size_t(i) * 2] = uint8_t(word);
        f.pixels[size_t(i) * 2 + 1] = uint8_t(word >> 8);
    }
    struct Probe {
        int x, y;
        uint8_t r, b;
    };
    auto check = [&](const char* what, int want_w, int want_h, std::initializer_list<Probe> probes) {
        ops_->present(f);
        int ow = 0, oh = 0;
        pf::detail::SdlOutputSizeForTest(&ow, &oh);
        EXPECT_EQ(ow, want_w) << what;
        EXPECT_EQ(oh, want_h) << what;
        for (const Probe& p : probes) {
            uint8_t r, g, b;
            ASSERT_TRUE(pf::detail::SdlReadPixelForTest(p.x, p.y, &r, &g, &b)) << what;
            // Unscaled pixels are exact; scaled ones may be smoothed a little at their edges.
            const int slack = want_w == 640 ? 0 : 24;
            EXPECT_NEAR(r, p.r, slack) << what << ": red at " << p.x << "," << p.y;
            EXPECT_NEAR(b, p.b, slack) << what << ": blue at " << p.x << "," << p.y;
        }
    };
    check("frame border", 640, 480, {{0, 0, 255, 0}, {1, 0, 0, 255}, {638, 479, 255, 0}, {639, 479, 0, 255}});
    // Presented again unchanged: nothing is drawn anew and the picture stays.
    check("same frame", 640, 480, {{0, 0, 255, 0}, {1, 0, 0, 255}});
    if (!pf::detail::SdlResizeForTest(1280, 960)) GTEST_SKIP() << "the dummy driver does not resize";
    f.pixels[0] ^= 1;  // a new frame
    check("twice the size", 1280, 960, {{1, 0, 255, 0}, {2, 0, 0, 255}, {1279, 959, 0, 255}});
    ASSERT_TRUE(pf::detail::SdlResizeForTest(1280, 480));
    f.pixels[0] ^= 1;
    check("wider", 1280, 480, {{100, 240, 0, 0}, {320, 240, 255, 0}, {321, 240, 0, 255}, {1200, 240, 0, 0}});
}

TEST_F(SdlDummy, BoxWithoutAScreenTakesTheFirstButton) {
    EXPECT_EQ(ops_->message_box("text", "caption", pf::MB_RETRYCANCEL_BUTTONS), pf::ANSWER_RETRY);
    EXPECT_EQ(ops_->message_box("text", "caption", pf::MB_YESNO_BUTTONS), pf::ANSWER_YES);
    EXPECT_GT(ops_->screen_width(), 0);
    EXPECT_GE(ops_->joystick_count(), 0);
    pf::JoystickCaps caps;
    EXPECT_FALSE(ops_->joystick_caps(99, &caps));
}

pf::MenuBarDesc TestBar() {
    pf::MenuBarDesc bar;
    pf::MenuPopupDesc file;
    file.label = "&File";
    auto item = [](uint32_t id, const char* label, bool greyed, bool checked) {
        pf::MenuItemDesc d;
        d.id = id;
        d.label = label;
        d.greyed = greyed;
        d.checked = checked;
        return d;
    };
    file.items.push_back(item(100, "&Open", false, false));
    pf::MenuItemDesc sep;
    sep.separator = true;
    file.items.push_back(sep);
    file.items.push_back(item(101, "&Greyed", true, false));
    file.items.push_back(item(102, "&Checked", false, true));
    bar.popups.push_back(file);
    pf::MenuPopupDesc off;
    off.label = "&Off";
    off.greyed = true;
    off.items.push_back(item(200, "&Never", false, false));
    bar.popups.push_back(off);
    return bar;
}

struct Point {
    int x, y;
};
Point Centre(const pf::detail::MenuRect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

class SdlMenu : public SdlDummy {
protected:
    void Click(Point p) {
        pf::detail::SdlPushTestEvent(SdlTestEvent::ButtonDown, p.x, p.y, 1);
        pf::detail::SdlPushTestEvent(SdlTestEvent::ButtonUp, p.x, p.y, 1);
    }
    // The commands and mouse messages a click made.
    std::vector<pf::Message> ClickAndDrain(Point p) {
        Click(p);
        std::vector<pf::Message> out;
        for (const pf::Message& m : Drain())
            if (m.message == pf::MSG_COMMAND || m.message == pf::MSG_LBUTTONDOWN ||
                m.message == pf::MSG_LBUTTONUP)
                out.push_back(m);
        return out;
    }
    uint32_t PixelAt(int x, int y) {
        std::vector<uint32_t> argb;
        int w = 0, h = 0;
        if (!pf::detail::SdlReadBackForTest(&argb, &w, &h) || x >= w || y >= h) return 0;
        return argb[size_t(y) * w + x] & 0xFFFFFF;
    }
    pf::MenuBarDesc bar_ = TestBar();
};

TEST_F(SdlMenu, ChosenItemsQueueTheirCommandAndGreyedOnesNothing) {
    ASSERT_NE(ops_->set_menu, nullptr);
    ops_->set_menu(&bar_);
    Drain();
    Point file = Centre(pf::detail::MenuTitleRect(bar_, 0));
    auto item = [&](int i) { return Centre(pf::detail::MenuItemRect(bar_, 0, i, 640)); };

    // Opening the popup reaches the game as nothing; choosing an item is one MSG_COMMAND.
    EXPECT_TRUE(ClickAndDrain(file).empty()) << "the title click reached the game";
    std::vector<pf::Message> got = ClickAndDrain(item(0));
    ASSERT_EQ(got.size(), 1u) << "one command and no button messages";
    EXPECT_EQ(got[0].message, uint32_t(pf::MSG_COMMAND));
    EXPECT_EQ(got[0].wparam, 100u);

    // Greyed items and separators choose nothing and leave the popup open.
    ClickAndDrain(file);
    EXPECT_TRUE(ClickAndDrain(item(2)).empty()) << "a greyed item queued something";
    EXPECT_TRUE(ClickAndDrain(item(1)).empty()) << "a separator queued something";
    got = ClickAndDrain(item(3));
    ASSERT_EQ(got.size(), 1u) << "the popup closed on a greyed item";
    EXPECT_EQ(got[0].wparam, 102u);

    // Escape closes the popup and is not the game's key.
    ClickAndDrain(file);
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, 41 /* escape */, 27);
    pf::detail::SdlPushTestEvent(SdlTestEvent::KeyUp, 41, 27);
    for (const pf::Message& m : Drain())
        EXPECT_TRUE(m.message != pf::MSG_KEYDOWN && m.message != pf::MSG_KEYUP) << "escape reached the game";
    EXPECT_EQ(ClickAndDrain(item(0)).size(), 2u) << "the popup stayed open after escape";

    // A click beside an open popup only closes it; the next one is the game's again.
    ClickAndDrain(file);
    EXPECT_TRUE(ClickAndDrain({600, 400}).empty()) << "the closing click reached the game";
    got = ClickAndDrain({600, 400});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].lparam, ((400 - pf::kMenuBarHeight) << 16) | 600) << "not relative to the frame";

    // A greyed popup does not open: its place stays the game's.
    Point off = Centre(pf::detail::MenuTitleRect(bar_, 1));
    EXPECT_TRUE(ClickAndDrain(off).empty());
    got = ClickAndDrain({off.x, pf::kMenuBarHeight + 10});
    ASSERT_EQ(got.size(), 2u) << "a greyed popup opened";
    EXPECT_EQ(got[0].message, uint32_t(pf::MSG_LBUTTONDOWN));
}

TEST_F(SdlMenu, TheFrameLiesBelowTheBarAndTheGameSeesItsOwnCoordinates) {
    ops_->set_menu(&bar_);
    pf::Frame f;
    f.kind = pf::PixelKind::Indexed8;
    f.width = 640;
    f.height = 480;
    f.pixels.assign(640 * 480, 7);
    f.palette[7] = {10, 20, 30};
    ops_->present(f);
    EXPECT_EQ(PixelAt(630, 5), 0xC0C0C0u) << "the bar's face";
    EXPECT_EQ(PixelAt(100, 240), 0x0A141Eu) << "the frame";
    bool ink = false;
    pf::detail::MenuRect t = pf::detail::MenuTitleRect(bar_, 0);
    for (int y = 0; y < pf::kMenuBarHeight && !ink; ++y)
        for (int x = t.x; x < t.x + t.w && !ink; ++x) ink = PixelAt(x, y) == 0;
    EXPECT_TRUE(ink) << "no letter drawn in the first title";

    Click(Centre(t));
    Drain();
    pf::detail::MenuRect box = pf::detail::MenuPopupRect(bar_, 0, 640);
    EXPECT_NE(PixelAt(box.x + box.w / 2, box.y + box.h - 3), 0x0A141Eu) << "the open popup is not drawn";

    pf::detail::SdlPushTestEvent(SdlTestEvent::MouseMove, 300, 20 + 100);
    EXPECT_EQ(Drain().size(), 0u) << "a move over an open popup's frame reached the game";
    Click({600, 400});
    Drain();
    pf::detail::SdlPushTestEvent(SdlTestEvent::MouseMove, 300, pf::kMenuBarHeight + 100);
    EXPECT_EQ(One(pf::MSG_MOUSEMOVE).lparam, (100 << 16) | 300);

    // Without the bar the frame has the whole window again.
    ops_->set_menu(nullptr);
    Drain();
    EXPECT_EQ(PixelAt(630, 5), 0x0A141Eu) << "the bar stayed";
    pf::detail::SdlPushTestEvent(SdlTestEvent::ButtonDown, 10, 5, 1);
    EXPECT_EQ(One(pf::MSG_LBUTTONDOWN).lparam, (5 << 16) | 10);
    pf::detail::SdlPushTestEvent(SdlTestEvent::ButtonUp, 10, 5, 1);
    Drain();
}

TEST_F(SdlMenu, TheKeyboardOpensMovesThroughAndChoosesFromThePopups) {
    ops_->set_menu(&bar_);
    Drain();
    const uint16_t alt = KMOD_LALT;
    // A key press (down and up) with modifiers; what of it reached the game as messages.
    auto press = [&](int scancode, int32_t sym, uint16_t mod = 0) {
        pf::detail::SdlPushTestEvent(SdlTestEvent::KeyDown, scancode, sym, mod);
        pf::detail::SdlPushTestEvent(SdlTestEvent::KeyUp, scancode, sym, mod);
        std::vector<pf::Message> out;
        for (const pf::Message& m : Drain())
            if (m.message == pf::MSG_COMMAND || m.message == pf::MSG_KEYDOWN || m.message == pf::MSG_KEYUP)
                out.push_back(m);
        return out;
    };
    const int kF = 9, kC = 6, kO = 18, kDown = 81, kUp = 82, kReturn = 40;
    auto command = [](const std::vector<pf::Message>& got) {
        return got.size() == 1 && got[0].message == uint32_t(pf::MSG_COMMAND) ? int(got[0].wparam) : -1;
    };
    const struct {
        const char* what;
        std::vector<std::pair<int, int32_t>> keys;  // after Alt+F
        int command;
    } kCases[] = {
        {"Return takes the first item", {{kReturn, SDLK_RETURN}}, 100},
        {"Down steps over the separator to a greyed item: Return chooses nothing",
         {{kDown, SDLK_DOWN}, {kReturn, SDLK_RETURN}},
         -1},
        {"Down twice reaches the last item", {{kDown, SDLK_DOWN}, {kDown, SDLK_DOWN}, {kReturn, SDLK_RETURN}}, 102},
        {"Up from the top goes round to the last", {{kUp, SDLK_UP}, {kReturn, SDLK_RETURN}}, 102},
        {"an item's letter chooses it", {{kC, 'c'}}, 102},
    };
    for (const auto& c : kCases) {
        EXPECT_TRUE(press(kF, 'f', alt).empty()) << c.what << ": Alt+F reached the game";
        std::vector<pf::Message> got;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            got = press(c.keys[i].first, c.keys[i].second);
            if (i + 1 < c.keys.size()) {
                EXPECT_TRUE(got.empty()) << c.what << ": a key in the popup reached the game";
            }
        }
        EXPECT_EQ(command(got), c.command) << c.what;
        press(41, 27);  // Escape: whatever is still open closes
    }
    // A greyed popup's letter opens nothing: the key is the game's; without Alt a letter too.
    EXPECT_FALSE(press(kO, 'o', alt).empty()) << "Alt+O opened the greyed popup";
    EXPECT_FALSE(press(kF, 'f').empty()) << "F without Alt was taken by the menu";
    EXPECT_EQ(command(press(kReturn, SDLK_RETURN)), -1) << "Return without an open popup chose something";
}

}  // namespace
