// The chat line's keys and the code-word recogniser, on the player's own unit and no world.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/devices.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/keycodes.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/projection.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/gamepiece.h"

using namespace krv;

namespace {

class ChatLine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetChatState();
        ResetMessageLines();
        std::memset(static_cast<void*>(&me), 0, sizeof me);
        std::strcpy(me.pilot_name, "Ada");
        me.index = 0;
        GamepieceTable[0] = &me;
        NumGamepieces = 1;
        UserGpIdx = 0;
        std::memset(options, 0, sizeof options);
        OptionBytes = options;
    }
    void TearDown() override {
        GamepieceTable[0] = nullptr;
        NumGamepieces = 0;
        OptionBytes = nullptr;
        ResetChatState();
        ResetMessageLines();
    }
    // Every line the HUD shows now, joined by '|'.
    static std::string Shown() {
        std::string all;
        for (int32_t i = 0; i < 8; ++i)
            if (const char* t = MessageLineText(i)) all += std::string(all.empty() ? "" : "|") + t;
        return all;
    }
    static void Type(const std::string& text) {
        for (char c : text) EXPECT_EQ(ChatKey(uint8_t(c)), 1) << "'" << c << "' consumed";
    }
    Gamepiece me;
    uint8_t options[23];
};

TEST_F(ChatLine, TypesSendsAndCloses) {
    OpenChatLine(-1);
    Type(std::string(41, 'a'));
    EXPECT_EQ(Chat.length, 39) << "the 40th and later characters are dropped but consumed";
    EXPECT_EQ(ChatKey(8), 1);
    EXPECT_EQ(Chat.length, 38) << "Backspace takes the last one";
    EXPECT_EQ(ChatKey(13), 1);
    EXPECT_EQ(Chat.target, 0) << "Enter closes the line";
    EXPECT_EQ(Shown(), "Ada: " + std::string(38, 'a'));

    // Esc drops the line unsent; Enter on an empty line sends it empty.
    ResetMessageLines();
    OpenChatLine(3);
    Type("xyz");
    EXPECT_EQ(ChatKey(27), 1);
    EXPECT_EQ(Chat.target, 0);
    EXPECT_EQ(Chat.length, 0);
    EXPECT_EQ(Shown(), "");
    OpenChatLine(-1);
    EXPECT_EQ(ChatKey(13), 1);
    EXPECT_EQ(Shown(), "Ada: ");
    EXPECT_EQ(ChatKey('a'), 0) << "no line open: nothing consumed";
}

TEST_F(ChatLine, KeysThatGoOnAndShiftedCharacters) {
    OpenChatLine(-1);
    EXPECT_EQ(ChatKey(kKeyCtrl + 'q'), 0) << "Ctrl+Q reaches the key commands";
    EXPECT_EQ(ChatKey(kKeyAlt + 'a'), 0) << "an Alt key is not the line's";
    EXPECT_EQ(ChatKey(0xC6), 1) << "the up arrow's code is a character above 127";
    EXPECT_EQ(ChatKey(9), 0) << "Tab is below 32";
    ChatKey(8);
    struct Case {
        int32_t key;
        char typed;
    };
    const Case cases[] = {{kKeyShift + '1', '!'}, {kKeyShift + '=', '='}, {kKeyShift + 'a', 'A'},
                          {kKeyShift + ';', ':'}, {kKeyShift + '\'', '"'}, {kKeyShift + '`', '~'},
                          {kKeyShift + '0', ')'}, {kKeyShift + '\\', '|'}, {'b', 'b'}};
    for (const Case& c : cases) {
        Chat.length = 0;
        EXPECT_EQ(ChatKey(c.key), 1) << "key " << std::hex << c.key;
        EXPECT_EQ(Chat.text[0], c.typed) << "key " << std::hex << c.key;
    }
    // Ctrl+E and Ctrl+F close a line to all for one side; on a line to one player they go on.
    Chat.length = 0;
    EXPECT_EQ(ChatKey(kKeyCtrl + 'e'), 1);
    EXPECT_EQ(Chat.target, 0);
    OpenChatLine(2);
    EXPECT_EQ(ChatKey(kKeyCtrl + 'f'), 0);
    EXPECT_EQ(Chat.target, 2);
}

TEST_F(ChatLine, CodeWordsNeedAllThreeModifiers) {
    const int32_t all = kKeyCtrl | kKeyShift | kKeyAlt;
    for (char c : std::string("ironhide")) RecogniseCodeWord(c);
    for (char c : std::string("ironhide")) RecogniseCodeWord(kKeyCtrl | kKeyAlt | c);
    EXPECT_EQ(options[1], 0) << "keys without all three modifiers never reach the history";
    for (char c : std::string("xxironhide")) RecogniseCodeWord(all | c);
    EXPECT_EQ(options[1], 1) << "invulnerability on";
    EXPECT_EQ(Shown(), "Invulnerability ON");
    for (char c : std::string("ironhide")) RecogniseCodeWord(all | c);
    EXPECT_EQ(options[1], 0) << "and off again";
    for (char c : std::string("tickrate")) RecogniseCodeWord(all | c);
    EXPECT_EQ(GameKeys.overlays & (1u << 7), 1u << 7) << "the frame-rate overlay";
    GameKeys.overlays = 0;
    for (char c : std::string("unusedc")) RecogniseCodeWord(all | c);
    EXPECT_EQ(Chat.history[kCodeHistory - 1], 'c');
}

TEST_F(ChatLine, EachRunStartsClosed) {
    OpenChatLine(-1);
    Type("left over");
    Chat.mission_win = 1;
    ResetCockpitState();
    EXPECT_EQ(Chat.target, 0);
    EXPECT_EQ(Chat.length, 0);
    EXPECT_EQ(Chat.text[0], 0);
    EXPECT_EQ(Chat.mission_win, 0);
}

}  // namespace

namespace {

// Keys through the window's queue and the keyboard driver, as the sim's loop takes them, with
// the character the platform's text input gave each key down (-1: none known).
class ChatLayout : public ChatLine {
protected:
    void SetUp() override {
        ChatLine::SetUp();
        pf::ResetPlatformForTest();
        pf::WindowClass c;
        c.name = "ChatLayoutTest";
        c.proc = [](pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) -> pf::LResult {
            PumpKeyMessages(w, msg, wp, lp);
            return 0;
        };
        pf::RegisterWindowClass(c);
        ASSERT_NE(pf::CreateMainWindow("ChatLayoutTest", "chat", pf::STYLE_POPUP, 0, 0, 640, 480), nullptr);
        ResetInputDevices();
    }
    void TearDown() override {
        ResetInputDevices();
        pf::ResetPlatformForTest();
        ChatLine::TearDown();
    }
    // Presses and releases vk; the chat line gets the key code the release queued.
    static int32_t Press(uint32_t vk, int32_t character) {
        pf::detail::QueueKey(vk, true, false, false, character);
        pf::detail::QueueKey(vk, false, false, false);
        pf::Message m;
        while (pf::Peek(&m, true)) pf::Dispatch(m);
        return ChatKey(PopKeyEvent());
    }
};

TEST_F(ChatLayout, TypesTheCharactersOfTheKeyboardLayout) {
    OpenChatLine(-1);
    // The key a US board has ';' on types 'ö' on a German one.
    EXPECT_EQ(Press(pf::VK_OEM_1_KEY, 0xF6), 1);
    // AltGr (the right Alt) with Q types '@': a key with Alt, consumed as text all the same.
    pf::detail::QueueKey(pf::VK_RMENU_KEY, true, true, false);
    EXPECT_EQ(Press('Q', '@'), 1);
    pf::detail::QueueKey(pf::VK_RMENU_KEY, false, true, false);
    // A dead key types nothing itself; the key after it brings the composed character.
    EXPECT_EQ(Press(pf::VK_OEM_6_KEY, 0), 1);
    EXPECT_EQ(Press('E', 0xEA), 1);
    // Without a character from the platform the key's own (US) character still applies.
    EXPECT_EQ(Press(pf::VK_OEM_1_KEY, -1), 1);
    // Keys that type nothing: F1 is taken by the open line, Tab goes on to its command (the
    // user menu) as it does without the layout's characters.
    EXPECT_EQ(Press(pf::VK_F1_KEY, 0), 1);
    EXPECT_EQ(Press(pf::VK_TAB_KEY, 0), 0) << "Tab was swallowed by the chat line";
    EXPECT_EQ(Press(pf::VK_TAB_KEY, -1), 0);
    EXPECT_EQ(std::string(Chat.text), "\xF6@\xEA;");
    // Enter sends it.
    EXPECT_EQ(Press(pf::VK_RETURN_KEY, 0), 1);
    EXPECT_EQ(Shown(), "Ada: \xF6@\xEA;");
}

}  // namespace

namespace {

TEST_F(ChatLine, TheRadarLooksDownFromTheFreeCameraOnlyAfterItsCodeWord) {
    me.x = 100, me.y = 200, me.z = 300;
    MainEyepoint.x = -5, MainEyepoint.y = 7000, MainEyepoint.z = 9;
    const int32_t mode = ViewMode;
    ViewMode = kViewFree;
    float at[3] = {};
    RadarViewPoint(&me, at);
    EXPECT_EQ(at[0], 100) << "the free camera without the code word";
    Chat.radar_free_camera = 1;
    RadarViewPoint(&me, at);
    EXPECT_EQ(at[0], -5);
    EXPECT_EQ(at[1], 7000);
    EXPECT_EQ(at[2], 9);
    ViewMode = kViewChase;
    RadarViewPoint(&me, at);
    EXPECT_EQ(at[2], 300) << "a camera that follows the unit is not free";
    ViewMode = mode;
}

}  // namespace
