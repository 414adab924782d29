// The input channels, the devices' key codes and the mapping files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/input.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/devices.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/keycodes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/tests/world_fixture.h"

using namespace krv;

namespace {

// Each test starts with closed devices, empty channels and zeroed PlayerControls, because all of
// these are globals that outlive a single test. ViewCtl and MenuCtl are not cleared here, so a
// test that reads them relies on a poll having written their bytes first.
class Inputs : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        ResetInputDevices();
        ResetInputChannels();
        std::memset(&PlayerControls, 0, sizeof PlayerControls);
        // A fixed value before each test, so that no count left by an earlier one reaches the
        // polls.
        FrameTicks = 3;
    }
    // Binds the text as a control map; the result of the binding.
    int32_t Bind(const std::string& text) {
        FILE* f = std::tmpfile();
        std::fputs(text.c_str(), f);
        // The stream stands at its end after the write, and C requires a repositioning call
        // between writing and reading the same stream.
        std::rewind(f);
        const int32_t r = BindControlMap(f);
        std::fclose(f);
        return r;
    }
    // The keyboard's key n (1..121) held down in its readings.
    static void Hold(int32_t key, bool down = true) {
        // The assertion returns from Hold alone, not from the calling test, and needs a void
        // function to compile.
        DeviceSlot* s = InputDeviceSlot(InputDevices.keyboard_slot);
        ASSERT_NE(s, nullptr);
        // Keys count from 1 and bits from 0, so key n is bit n-1. Key 57 gives 56, which is word
        // 1, bit 24. Key 0 would give a negative shift and must not be passed.
        uint32_t& w = s->readings.buttons[(key - 1) / 32];
        const uint32_t bit = 1u << ((key - 1) % 32);
        w = down ? (w | bit) : (w & ~bit);
    }
    // One poll without the devices' own readings (the test holds the keys).
    static void Poll() {
        // With a count of zero no slot is read, so the bits set by Hold are what the channels see.
        // The real count goes back afterwards for later calls.
        const int32_t slots = InputDevices.slot_count;
        InputDevices.slot_count = 0;
        PollInputs();
        InputDevices.slot_count = slots;
    }
};

TEST_F(Inputs, KeySequencesSumTheirParts) {
    // A modifier adds its own amount to the key's code: Ctrl 0x100, Shift 0x200, Alt 0x400.
    // ALT+CTRL+q is thus 0x400 + 0x100 + 0x71 = 0x571. Letters fold to lower case, so shift+A
    // equals SHIFT+a. The plus sign joins the parts and cannot stand for itself, hence the word
    // PLUS and the -1 for a bare "+".
    struct Case {
        const char* text;
        int32_t code;
    } cases[] = {
        {"SHIFT+a", 0x261}, {"shift+A", 0x261}, {"CTRL+PAUSE", 0x2FF},
        {"F1", 0xB1},       {"F12", 0xBC},      {"ALT+CTRL+q", 0x571},
        {"POUND", 0x23},    {"PLUS", 0x2B},     {"ESC", 0x1B},
        {"x", 'x'},         {"+", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKeySequence(c.text), c.code) << c.text;
}

TEST_F(Inputs, PauseIsNeverReadAsCtrlWithAKey) {
    // Pause is 0x1FF, which already contains Ctrl's bit 0x100, so masking bits would misread it as
    // Ctrl with 0xFF. Ctrl+Pause sums to 0x2FF, where that bit is clear and Shift's is set. Both
    // functions therefore have to treat Pause apart from the other keys.
    EXPECT_EQ(KeyOfCode(kKeyPause), kKeyPause);
    EXPECT_EQ(ModifiersOfCode(kKeyPause), 0) << "Pause alone carries no Ctrl";
    EXPECT_EQ(KeyOfCode(kKeyPause + kKeyCtrl), kKeyPause);
    EXPECT_EQ(ModifiersOfCode(kKeyPause + kKeyCtrl), kKeyCtrl);
    EXPECT_EQ(KeyOfCode('q' + kKeyCtrl), 'q');
    EXPECT_EQ(ModifiersOfCode('q' + kKeyCtrl + kKeyAlt), kKeyCtrl + kKeyAlt);
    EXPECT_EQ(TypedKeyCode(pf::VK_PAUSE_KEY), kKeyPause);
    EXPECT_EQ(TypedKeyCode(pf::VK_F1_KEY), 0xB1);
    EXPECT_EQ(TypedKeyCode(0x68), 0xC6) << "the keypad's 8 is Up";
    // Typed letters come out in lower case like parsed ones, so both sides meet at the same table
    // index.
    EXPECT_EQ(TypedKeyCode('A'), 'a');
}

TEST_F(Inputs, GamekeyLinesBindOrFailWithTheirError) {
    struct Case {
        const char* line;
        int32_t code;     // key code bound
        int32_t command;  // command bound there
    } cases[] = {
        {"THROTTLE_FULL 0", '0', 58},
        {"throttle_full 0", '0', 58},  // the same key to the same command again
        {"EXIT_SIM CTRL+q", 0x171, 113},
        {"PAUSE_GAME CTRL+PAUSE", 0x2FF, 112},
    };
    // The presets go straight into the table, indexed by key code. A preset key accepts a line
    // that names the same command, as EXIT_SIM does below, and refuses a different one.
    InputChannelsState.gamekeys[0x20] = kAdvanceViewpointCommand;
    InputChannelsState.gamekeys[0x171] = kExitSimCommand;
    for (const Case& c : cases) {
        EXPECT_EQ(BindGamekeyLine(c.line), 1) << c.line;
        EXPECT_EQ(GamekeyForKey(uint16_t(c.code)), c.command) << c.line;
    }
    // The highest code is Pause with all three modifiers, 0x1FF + 0x700 = 0x8FF. The next one has
    // no entry and has to read as 0, no command.
    EXPECT_EQ(GamekeyForKey(0x8FF + 1), 0) << "beyond the table";
    // The errors: Ctrl+Q is preset, a name the table lacks, a line of one word.
    KRV_EXPECT_FATAL(17, BindGamekeyLine("TOGGLE_HUD CTRL+q"));
    // The message is checked before the next fatal call replaces it.
    EXPECT_NE(std::string(LastErrorText()).find("multiple defines 'TOGGLE_HUD CTRL+q' "), std::string::npos);
    KRV_EXPECT_FATAL(17, BindGamekeyLine("NO_SUCH_COMMAND a"));
    EXPECT_NE(std::string(LastErrorText()).find("no gamekey NO_SUCH_COMMAND"), std::string::npos);
    KRV_EXPECT_FATAL(17, BindGamekeyLine("TOGGLE_HUD"));
    EXPECT_NE(std::string(LastErrorText()).find("read error"), std::string::npos);
}

TEST_F(Inputs, ControlMapBlocksBindChannelsAndCountTheirLines) {
    const std::string map =
        "# a comment line, counted\n"
        "\n"
        "weapon_fire { # a comment after the head\n"
        "\t+ keyboard\tSpace\n"
        "}\n"
        "throttle_plus {\n"
        "\t+ keyboard\t*W\n"
        "}\n"
        "autopilot {\n"
        "\t+ keyboard\t*Q\n"
        "}\n"
        "menu_enter {\n"
        "}\n";
    ASSERT_EQ(Bind(map), 1);
    EXPECT_EQ(InputChannelsState.line, 13);
    // The four blocks each count as one discrete channel, including menu_enter, which has no chord
    // at all.
    EXPECT_EQ(InputChannelsState.discrete_count, 4);
    EXPECT_EQ(InputChannelsState.analog_count, 1) << "the throttle key steps the throttle channel";
    // Space is key 57: held, weapon_fire is set every frame.
    Hold(57);
    Poll();
    EXPECT_EQ(PlayerControls.weapon_fire, 1);
    EXPECT_EQ(MenuCtl.menu_enter, 1) << "a block without chord lines is always held";
    Poll();
    EXPECT_EQ(PlayerControls.weapon_fire, 1);
    // Q (key 16) held: the pressed-once autopilot byte is set in one frame only.
    Hold(16);
    Poll();
    EXPECT_EQ(PlayerControls.autopilot, 1);
    Poll();
    EXPECT_EQ(PlayerControls.autopilot, 0);
    // The release needs a poll of its own. Without it the channel would never see the key up, and
    // the second press would look like one long hold.
    Hold(16, false);
    Poll();
    Hold(16);
    Poll();
    EXPECT_EQ(PlayerControls.autopilot, 1) << "released and pressed again";
}

TEST_F(Inputs, HoldingTheThrottleKeyRunsTheThrottleToItsEndAndItStaysThere) {
    ASSERT_EQ(Bind("throttle_plus {\n+ keyboard *W\n}\nthrottle_minus {\n+ keyboard *S\n}\n"), 1);
    Poll();
    // The channel's -0x10000..0x10000 maps onto -120..1082. The reset lies 13085 of 131072 steps
    // up, 13085 * 1202 / 131072 = 119.996, which gives -0.004 and rounds down to -1.
    EXPECT_EQ(PlayerControls.throttle * 65536.0f, 0 * 0 - 1) << "the reset value (-52451) writes -1/65536";
    Hold(17);
    for (int i = 0; i < 30; ++i) Poll();
    EXPECT_EQ(PlayerControls.throttle, 1082.0f / 65536.0f) << "at its end";
    Hold(17, false);
    for (int i = 0; i < 5; ++i) Poll();
    EXPECT_EQ(PlayerControls.throttle, 1082.0f / 65536.0f) << "an absolute channel stays";
    Hold(31);
    // The same number of polls has to cover the whole span of 1202, from 1082 down to -120.
    for (int i = 0; i < 30; ++i) Poll();
    EXPECT_EQ(PlayerControls.throttle, -120.0f / 65536.0f);
}

// Each poll clears the flag byte of every discrete channel of the three blocks, and a bound key
// sets its own again while it is held; the analog values stay.
TEST_F(Inputs, EveryPollClearsEveryFlagByteAndAHeldKeySetsItsOwn) {
    ASSERT_EQ(Bind("weapon_fire {\n+ keyboard Space\n}\n"), 1);
    // Frame 0 has the key up, so even the bound byte must be cleared. Frame 1 has it down.
    for (int frame = 0; frame < 2; ++frame) {
        // Every flag starts at 1, so a byte that the poll skipped would show up as still set.
        for (const InputChannel& ch : InputChannels)
            if (ch.kind != CH_ANALOG) *ChannelByte(&ch) = 1;
        ViewCtl.pilot_pan = 12;
        Hold(57, frame == 1);
        Poll();
        for (const InputChannel& ch : InputChannels) {
            if (ch.kind == CH_ANALOG) continue;
            const bool held = frame == 1 && std::string(ch.name) == "weapon_fire";
            EXPECT_EQ(*ChannelByte(&ch), held ? 1 : 0) << ch.name << " frame " << frame;
        }
        EXPECT_EQ(ViewCtl.pilot_pan, 12) << "frame " << frame;
    }
}

// Controls bound one after another, their chords of none to three keys, some of them to be up:
// each byte follows its own chord alone, whatever its neighbours' chords hold.
TEST_F(Inputs, EachControlReadsItsOwnChordAmongItsNeighbours) {
    // The two glance_left blocks share one byte, and either chord is enough to set it: with W and
    // E both down the first fails, yet Tab still sets it. A chord made only of a key to be up, as
    // in glance_down, holds while nothing is pressed.
    ASSERT_EQ(Bind("weapon_fire {\n+ keyboard *Q\n}\n"
                   "glance_left {\n+ keyboard *W\n- keyboard *E\n}\n"
                   "glance_right {\n+ keyboard *R\n+ keyboard *T\n+ keyboard Y\n}\n"
                   "glance_up {\n}\n"
                   "glance_down {\n- keyboard *Q\n}\n"
                   "glance_left {\n+ keyboard Tab\n}\n"),
              1);
    // Blocks are counted, not names, so the repeated glance_left makes six.
    ASSERT_EQ(InputChannelsState.discrete_count, 6);
    // Q 16, W 17, E 18, R 19, T 20, Y 21, Tab 15.
    struct Case {
        std::vector<int32_t> held;
        uint8_t fire, left, right, up, down;
    } cases[] = {
        {{}, 0, 0, 0, 1, 1},
        {{16}, 1, 0, 0, 1, 0},
        {{17}, 0, 1, 0, 1, 1},
        {{17, 18}, 0, 0, 0, 1, 1},
        {{15, 17, 18}, 0, 1, 0, 1, 1},
        {{19, 20}, 0, 0, 0, 1, 1},
        {{19, 20, 21}, 0, 0, 1, 1, 1},
        {{16, 17, 19, 20, 21}, 1, 1, 1, 1, 0},
        {{15}, 0, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Held bits stay from case to case, so every key used here is let go first.
        for (int32_t key = 15; key <= 21; ++key) Hold(key, false);
        for (int32_t key : c.held) Hold(key);
        Poll();
        const std::string keys = ::testing::PrintToString(c.held);
        EXPECT_EQ(PlayerControls.weapon_fire, c.fire) << keys;
        EXPECT_EQ(ViewCtl.glance_left, c.left) << keys;
        EXPECT_EQ(ViewCtl.glance_right, c.right) << keys;
        EXPECT_EQ(ViewCtl.glance_up, c.up) << keys;
        EXPECT_EQ(ViewCtl.glance_down, c.down) << keys;
    }
}

TEST_F(Inputs, TheMiddleOfAChannelWritesItsMidValue) {
    const InputChannel* throttle = FindInputChannel("THROTTLE");
    ASSERT_NE(throttle, nullptr);
    EXPECT_EQ(NormalisedReset(throttle), -52451);
    EXPECT_EQ(NormalisedReset(FindInputChannel("zoom_factor")), -0x10000);
    EXPECT_EQ(NormalisedReset(FindInputChannel("torso_pan")), 0);
    AnalogSink s{};
    float f = 0;
    // A sink built by hand with the throttle's numbers: the range is 1082 - (-120) = 1202 and the
    // lower end is in 16.16 fixed point. A value of 0 is halfway, -120 + 601 = 481, and 0x20000 is
    // clamped to the upper end.
    s.sink = &f;
    s.range = 1202;
    s.fixed_min = -120 << 16;
    s.scale_shift = 16;
    for (auto [value, want] : {std::pair{0, 481}, {0x10000, 1082}, {-0x10000, -120}, {0x20000, 1082}}) {
        s.value = value;
        WriteSinkFloat(&s);
        EXPECT_EQ(f, float(want) / 65536.0f) << "value " << value;
    }
}

TEST_F(Inputs, ControlMapErrorsNameTheLine) {
    struct Case {
        const char* map;
        const char* text;
    } cases[] = {
        {"\nno_such_channel {\n}\n", "input mapping error: line 2, bad field \"no_such_channel\""},
        {"torso_pan {\n", "input mapping error: line 1, unexpected EOF"},
        {"torso_pan {\n+ mouse\n}\n", "input mapping error: line 2, read error - \"torso_pan\""},
        {"weapon_fire {\n+ keyboard Space\n+ keyboard Space\n+ keyboard Space\n+ keyboard Space\n"
         "+ keyboard Space\n+ keyboard Space\n+ keyboard Space\n+ keyboard Space\n+ keyboard Space\n}\n",
         "input mapping error: line 10, chord too big - \"+ keyboard Space\""},
        {"torso_pan {\n+ keyboard Left\n}\n", "No input channel \"Left\". Line 2"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The case before stopped in the middle of its map, so each one needs a fresh state.
        ResetInputDevices();
        ResetInputChannels();
        // Made before the jump point: a fatal error jumps past the temporary's destructor.
        const std::string map = cases[i].map;
        KRV_EXPECT_FATAL(17, Bind(map));
        EXPECT_NE(std::string(LastErrorText()).find(cases[i].text), std::string::npos) << LastErrorText();
    }
}

TEST_F(Inputs, TheShippedMapsBindTheControlsAndEveryCommand) {
    pf::ClearRecordedMessageBoxes();
    const std::string dir = std::string(KRV_SOURCE_DIR) + "/tools/content/input/";
    // The maps are bound one on top of another with no reset between them, so their bindings add
    // up.
    for (const char* name : {"inputw.map", "wubbo/keyboard.std", "wubbo/mouse.std"}) {
        FILE* f = std::fopen((dir + name).c_str(), "r");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(BindControlMap(f), 1) << name;
        std::fclose(f);
    }
    EXPECT_TRUE(pf::RecordedMessageBoxes().empty()) << "every key and button exists";
    // W (17) and the up arrow (95) both push the throttle, A (30) turns left, D (32) right.
    Hold(95);
    for (int i = 0; i < 30; ++i) Poll();
    // The upper end is 1082 / 65536 = 0.01651, so this bound is met only close to full throttle.
    EXPECT_GT(PlayerControls.throttle, 0.016f);
    Hold(30);
    Poll();
    EXPECT_LT(PlayerControls.legs_pan_delta, 0);
    // Key 30 is let go first, so that the sign read next comes from key 32 alone.
    Hold(30, false);
    Hold(32);
    Poll();
    EXPECT_GT(PlayerControls.legs_pan_delta, 0);
    // The gamekey map binds every command of the table on some key.
    FILE* g = std::fopen((dir + "gamekey.map").c_str(), "r");
    ASSERT_NE(g, nullptr);
    char line[256];
    while (ReadMapLine(line, sizeof line, g)) ASSERT_EQ(BindGamekeyLine(line), 1) << line;
    std::fclose(g);
    for (const GamekeyCommand& c : GamekeyCommands) {
        bool bound = false;
        // The table leads from key to command, so finding a command's key means walking the codes
        // until the first match.
        for (int32_t k = 0; k < kGamekeyCodes && !bound; ++k) bound = GamekeyForKey(uint16_t(k)) == c.code;
        EXPECT_TRUE(bound) << c.name;
    }
}

TEST_F(Inputs, JoystickAxesHaveADeadZoneAndTheRightTypes) {
    EXPECT_EQ(JoystickAxisValue(32768 + 4096, 32768, 4096, 2.0f), 0) << "within a sixteenth";
    // The output counts from the edge of the dead zone, not from the centre: one step beyond it
    // gives 1 * 2 = 2, with no jump.
    EXPECT_EQ(JoystickAxisValue(32768 + 4097, 32768, 4096, 2.0f), 2);
    EXPECT_EQ(JoystickAxisValue(65535, 32768, 4096, 2.0f), (32767 - 4096) * 2) << "from the dead zone's edge";
    EXPECT_EQ(JoystickAxisValue(0, 32768, 4096, 2.0f), -(32768 - 4096) * 2);
    // Uncapped this would be (100000 - 32768 - 4096) * 2 = 126272.
    EXPECT_EQ(JoystickAxisValue(100000, 32768, 4096, 2.0f), 0x10000) << "capped";
    EXPECT_STREQ(ClassifyJoystick("Microsoft SideWinder", false, false, false, 2), "sidewind");
    EXPECT_STREQ(ClassifyJoystick("Pad", true, false, true, 4), "fltstick");
    EXPECT_STREQ(ClassifyJoystick("Pad", false, true, true, 4), "tmaster");
    EXPECT_STREQ(ClassifyJoystick("Pad", true, true, true, 8), "sidewind");
    // The same arguments as the line above but for the name, which therefore takes precedence over
    // the flags and the count.
    EXPECT_STREQ(ClassifyJoystick("Head Tracker", true, true, true, 8), "tracker");
    EXPECT_STREQ(ClassifyJoystick("Gamepad", false, false, false, 10), "joystick");
}

TEST_F(Inputs, AMissingDeviceIsReportedOnceAndTheMissionGoesOn) {
    pf::ClearRecordedMessageBoxes();
    EXPECT_EQ(GetInputDevice("joystick2"), -1);
    // A different missing device also fails, but adds no second box.
    EXPECT_EQ(GetInputDevice("joystick3"), -1);
    ASSERT_EQ(pf::RecordedMessageBoxes().size(), 1u) << "one box per mission";
    EXPECT_NE(pf::RecordedMessageBoxes()[0].text.find("\"joystick2\" does not exist"), std::string::npos);
    EXPECT_EQ(GetInputDevice("joystick2"), -1) << "asked again: not tried again";
}

// The shipped maps name no joystick: one that is attached opens by itself; with none attached
// (as headless) nothing opens and no box comes, while a map that names one still reports it.
TEST_F(Inputs, AnAttachedJoystickOpensUnaskedAndAMissingOneStaysQuiet) {
    pf::ClearRecordedMessageBoxes();
    EXPECT_EQ(OpenAttachedJoystick(), pf::JoystickCount() > 0 ? 0 : -1);
    EXPECT_EQ(OpenAttachedJoystick(), pf::JoystickCount() > 0 ? 0 : -1) << "asked again";
    EXPECT_TRUE(pf::RecordedMessageBoxes().empty()) << "no device box for a joystick nobody named";
    // This part runs only where no joystick is attached. It also shows that the quiet attempts
    // above did not use up the mission's one box.
    if (pf::JoystickCount() == 0) {
        EXPECT_EQ(GetInputDevice("joystick1"), -1);
        EXPECT_EQ(pf::RecordedMessageBoxes().size(), 1u) << "a map that names it is told";
    }
}

TEST_F(Inputs, TheKeyQueueHoldsSixtyThreeCodesAndDropsTheOldest) {
    // The loop does by hand what a key press does to the ring. One of the 64 places stays free, so
    // that equal indices can mean empty. With both starting at 0, the 64th code would bring write
    // round to read, so read moves on and code 1 is lost. Codes start at 1 because 0 is the answer
    // for an empty queue.
    for (int i = 1; i <= 64; ++i) {
        InputDevices.queue[InputDevices.write] = uint16_t(i);
        const int next = (InputDevices.write + 1) % 64;
        if (next == InputDevices.read) InputDevices.read = (InputDevices.read + 1) % 64;
        InputDevices.write = next;
    }
    EXPECT_EQ(PopKeyEvent(), 2) << "the first was dropped";
    // The count starts at 1 for the code popped just above; codes 3 to 64 add the other 62.
    int n = 1;
    while (PopKeyEvent()) ++n;
    EXPECT_EQ(n, 63);
}

}  // namespace
