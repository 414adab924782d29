// The shell's key buffer and text entry, fed by scripted key events through ShellWindowProc.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/input.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"
#include "sim/cockpit/cockpit.h"

using namespace krv;

namespace {

class ShellKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetPlatformForTest();
        pf::RegisterWindowClass({"KeyTest", ShellWindowProc, 0, 0});
        ShellWindow = pf::CreateMainWindow("KeyTest", "Keys", pf::STYLE_POPUP, 0, 0, 640, 480);
        ASSERT_NE(ShellWindow, nullptr);
        Shell = ShellRunState{};
        ResetShellKeys();
    }
    void TearDown() override {
        DestroyShellKeys();
        pf::ResetPlatformForTest();
        ShellWindow = nullptr;
    }
    // Every key code the driver queued, in order, after the script ran through the window.
    static std::vector<uint16_t> Drain() {
        std::vector<uint16_t> codes;
        pf::Message m;
        for (int i = 0; i < 10000 && !pf::ScriptFinished(); ++i)
            if (pf::Peek(&m, true)) pf::Dispatch(m);
        while (pf::Peek(&m, true)) pf::Dispatch(m);
        for (uint16_t c; (c = PopKeyEvent()) != 0;) codes.push_back(c);
        return codes;
    }
};

TEST_F(ShellKeysTest, ScriptedKeysQueueOnPressWithModifierBits) {
    struct Case {
        const char* script;
        uint16_t code;
    } cases[] = {
        {"key press A\n", 'a'},
        {"key down SHIFT\nkey press A\nkey up SHIFT\n", 0x261},
        {"key down CONTROL\nkey down ALT\nkey press Q\nkey up ALT\nkey up CONTROL\n", 0x571},
        {"key press F1\n", 0xB1},
        {"key press NUMPAD8\n", 0xC6},
        {"key press ESCAPE\n", 0x1B},
    };
    for (const auto& c : cases) {
        StartKeyboard();
        ASSERT_TRUE(pf::AddScriptText(c.script)) << c.script;
        std::vector<uint16_t> codes = Drain();
        ASSERT_EQ(codes.size(), 1u) << c.script;
        EXPECT_EQ(codes[0], c.code) << c.script;
    }
}

TEST_F(ShellKeysTest, KeyDownQueuesBeforeRelease) {
    ASSERT_TRUE(pf::AddScriptText("key down B\n"));
    EXPECT_EQ(Drain(), std::vector<uint16_t>{'b'});
    // The sim's policy: the key counts when it comes up.
    SetKeyQueueOnDown(false);
    ASSERT_TRUE(pf::AddScriptText("key down C\n"));
    EXPECT_TRUE(Drain().empty());
    ASSERT_TRUE(pf::AddScriptText("key up C\n"));
    EXPECT_EQ(Drain(), std::vector<uint16_t>{'c'});
}

TEST_F(ShellKeysTest, FullQueueDropsTheOldest) {
    std::string script;
    for (int i = 0; i < 64; ++i) script += std::string("key press ") + char('A' + i % 26) + "\n";
    ASSERT_TRUE(pf::AddScriptText(script));
    std::vector<uint16_t> codes = Drain();
    ASSERT_EQ(codes.size(), 63u);
    EXPECT_EQ(codes.front(), 'b');  // the first key went
    EXPECT_EQ(codes.back(), uint16_t('a' + 63 % 26));
}

TEST_F(ShellKeysTest, PollUpperCasesShiftAndReportsEscape) {
    ASSERT_TRUE(
        pf::AddScriptText("key down SHIFT\nkey press A\nkey up SHIFT\nkey down CONTROL\nkey press X\n"
                          "key up CONTROL\nkey press ESCAPE\n"));
    struct Want {
        int32_t result, key;
    } want[] = {{1, 'A'}, {1, 'x'}, {3, 27}};
    for (const auto& w : want) {
        int32_t r = 0;
        for (int i = 0; i < 10000 && (r = ShellKeys.Poll()) == 0; ++i) {
        }
        EXPECT_EQ(r, w.result) << "key " << w.key;
        EXPECT_EQ(ShellKeys.LastKey(), w.key);
        EXPECT_EQ(ShellKeys.KeySeen(), 1u);
    }
}

// Runs EditLine until the script is used up; returns the step results that were not 0.
std::vector<int32_t> EditAll(const char* script, char* out, int32_t upper) {
    EXPECT_TRUE(pf::AddScriptText(script));
    std::vector<int32_t> steps;
    for (int i = 0; i < 20000; ++i) {
        int32_t r = ShellKeys.EditLine(out, upper);
        if (r) steps.push_back(r);
        if (pf::ScriptFinished() && !ShellKeys.KeySeen()) break;
    }
    return steps;
}

TEST_F(ShellKeysTest, EditLineTypesDeletesAndStopsAtTheLimit) {
    char out[16] = "unchanged";
    ShellKeys.Reset(4);  // three characters and the NUL
    EditAll(
        "key press A\nkey press B\nkey press BACK\nkey press C\nkey press D\nkey press E\n"
        "key down ALT\nkey press F\nkey up ALT\n",
        out, 0);
    EXPECT_STREQ(ShellKeys.Text(), "acd");
    EXPECT_EQ(ShellKeys.Length(), 3);
    EXPECT_STREQ(out, "unchanged");
    EditAll("key press ESCAPE\n", out, 0);
    EXPECT_STREQ(out, "unchanged");
    EditAll("key press RETURN\n", out, 0);
    EXPECT_STREQ(out, "acd");
    ShellKeys.Reset(8);
    EditAll("key press BACK\nkey press Q\nkey press W\nkey press RETURN\n", out, 1);
    EXPECT_STREQ(out, "QW");
}

// A font whose glyphs are 8 pixels wide and cannot draw 'z'.
int32_t Width8(void*, uint8_t ch) {
    return ch == 'z' ? 0 : 8;
}
int Shown = 0, Hidden = 0;
std::string LastShown;
void Show(void*, const char* text, int32_t, int32_t, const uint8_t*) {
    ++Shown;
    LastShown = text;
}
void Hide(void*) {
    ++Hidden;
}

TEST_F(ShellKeysTest, TextEntryEndsOnEnterEscapeAndRefusesWhatDoesNotFit) {
    TextEntryFont font;
    font.glyph_width = Width8;
    font.show = Show;
    font.hide = Hide;
    struct Case {
        const char* script;
        const char* start;
        int32_t max_chars, max_width;
        int32_t result;
        const char* text;
    } cases[] = {
        {"key press A\nkey press B\nkey press RETURN\n", "x", 10, 640, 1, "xab"},
        {"key press A\nkey press ESCAPE\n", "keep", 10, 640, 0, "keep"},
        {"key press BACK\nkey press BACK\nkey press BACK\nkey press C\nkey press RETURN\n", "ab", 10, 640, 1,
         "c"},
        // 'z' has no glyph, the fourth character is past the count
        {"key press Z\nkey press A\nkey press B\nkey press C\nkey press D\nkey press RETURN\n", "", 3, 640, 1,
         "abc"},
        // with the cursor 8 pixels per character: a third character reaches 32
        {"key press A\nkey press B\nkey press C\nkey press RETURN\n", "", 10, 32, 1, "ab"},
    };
    for (const auto& c : cases) {
        pf::ClearScript();
        ResetShellKeys();
        Shown = Hidden = 0;
        ASSERT_TRUE(pf::AddScriptText(c.script)) << c.script;
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.start);
        EXPECT_EQ(EnterTextModal(&font, 10, 20, text, nullptr, c.max_chars, c.max_width), c.result)
            << c.script;
        EXPECT_STREQ(text, c.text) << c.script;
        EXPECT_EQ(Hidden, 1) << c.script;
        EXPECT_GE(Shown, 1) << c.script;
    }
    EXPECT_EQ(LastShown.back(), '_');
}

TEST_F(ShellKeysTest, TextEntryTakesTheKeyboardLayoutsCharacters) {
    TextEntryFont font;
    font.glyph_width = Width8;
    font.show = Show;
    font.hide = Hide;
    // A German board: the key with Z on it types 'y', AltGr+Q '@'; the key US boards have ';' on
    // types 'ö', beyond what an entry line takes (32 to 127), and its own ';' does not stand in;
    // a dead key types nothing itself.
    ASSERT_TRUE(pf::AddScriptText("key press Z y\nkey down 0xA5\nkey press Q @\nkey up 0xA5\n"
                                  "key press 0xBA 0xF6\nkey press 0xDD none\nkey press X\nkey press RETURN\n"));
    char text[16] = "";
    EXPECT_EQ(EnterTextModal(&font, 0, 0, text, nullptr, 10, 640), 1);
    EXPECT_STREQ(text, "y@x");
}

TEST_F(ShellKeysTest, TextEntryEndsWithTheTextOnAQuit) {
    TextEntryFont font;
    font.glyph_width = Width8;
    ASSERT_TRUE(pf::AddScriptText("key press A\nclose\n"));
    char text[8] = "";
    EXPECT_EQ(EnterTextModal(&font, 0, 0, text, nullptr, 200, 640), 0);
    EXPECT_STREQ(text, "a");  // the cursor is gone
}

}  // namespace

namespace {

// A second run starts with an empty line and queue and the shell's press policy, whatever the
// first one left behind.
TEST_F(ShellKeysTest, ShellEntryResetsTheKeys) {
    ShellKeys.SetText(16, "left over");
    SetKeyQueueOnDown(false);
    ASSERT_TRUE(pf::AddScriptText("key press A\n"));
    Drain();
    ASSERT_TRUE(pf::AddScriptText("key down B\nkey up B\n"));
    pf::Message m;
    for (int i = 0; i < 1000 && !pf::ScriptFinished(); ++i)
        if (pf::Peek(&m, true)) pf::Dispatch(m);
    ResetShellStatics();
    EXPECT_STREQ(ShellKeys.Text(), "");
    EXPECT_EQ(ShellKeys.Length(), 0);
    EXPECT_EQ(ShellKeys.LastKey(), 0);
    EXPECT_EQ(PopKeyEvent(), 0);
    ShellWindow = pf::MainWindow();
    ASSERT_TRUE(pf::AddScriptText("key down C\n"));
    EXPECT_EQ(Drain(), std::vector<uint16_t>{'c'});
}

}  // namespace

namespace {

TEST_F(ShellKeysTest, AnEntryLineTakesTheCharactersOfTheKeyboardLayout) {
    // Key downs as the SDL backend queues them with text input on: each with the character the
    // layout typed ('ö' on the key US boards have ';' on, '@' with AltGr, a dead key's nothing,
    // then the composed 'ê'); a key without one keeps its own character.
    struct Key {
        uint32_t vk;
        int32_t character;
    } keys[] = {{pf::VK_OEM_1_KEY, 0xF6}, {'Q', '@'}, {pf::VK_OEM_6_KEY, 0}, {'E', 0xEA}, {'X', -1}};
    ShellKeys.Reset(32);
    pf::detail::QueueKey(pf::VK_RMENU_KEY, true, true, false);
    for (const Key& k : keys) {
        pf::detail::QueueKey(k.vk, true, false, false, k.character);
        pf::detail::QueueKey(k.vk, false, false, false);
        if (k.vk == 'Q') pf::detail::QueueKey(pf::VK_RMENU_KEY, false, true, false);
        pf::Message m;
        while (pf::Peek(&m, true)) pf::Dispatch(m);
        while (ShellKeys.EditLine(nullptr, 0) != 0 || ShellKeys.KeySeen()) {
        }
    }
    EXPECT_EQ(std::string(ShellKeys.Text()), "\xF6@\xEAx");
}

}  // namespace
