// The cockpit controls' bindings: the map writer's blocks, the configuration files and the
// control map read back by the sim's map reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/files.h"
#include "shell/framework/msgbox.h"
#include "shell/screens/controlmap.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/devices.h"
#include "sim/util/tests/resource_fixture.h"
#include "sim/util/world/gamepiece.h"

using namespace krv;

namespace {

// The keyboard and the mouse as their drivers describe them, and one joystick of four axes and
// eight buttons.
const char* const kStickAxes[4] = {"X", "Y", "Z", "R"};
const char* const kStickButtons[8] = {"B1", "B2", "B3", "B4", "B5", "B6", "*B7", ""};
// Kept at file scope because FakeDevice hands out pointers into it. A binding's device field is an
// index here: 0 the keyboard, 1 the mouse, 2 the joystick.
InputDevice Devices[3];
// Lowering this to 2 hides the joystick without touching its description.
int32_t DeviceTotal = 3;
int32_t FakeCount() {
    return DeviceTotal;
}
// Any number outside the present devices gives null, including 2 once the joystick is hidden.
const InputDevice* FakeDevice(int32_t n) {
    return n >= 0 && n < DeviceTotal ? &Devices[n] : nullptr;
}
const ControlDeviceSource kFake = {FakeCount, FakeDevice};

// Gives an empty string when no box was shown, so a search in it fails as an ordinary check and
// back() is not called on an empty list.
std::string LastBox() {
    const auto& boxes = pf::RecordedMessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text;
}

// Gives the key's index from 0, the form a binding stores. The sim's own key numbers start at 1,
// so a test that sets a key there adds one. An unknown name gives -1, the same value that marks an
// unused index.
int32_t Key(const char* name) {
    for (int32_t i = 0; i < kKeyboardKeys; ++i)
        if (std::strcmp(KeyShortNames[i], name) == 0) return i;
    return -1;
}

class ControlMap : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        InputDriverAt(0)->describe(0, &Devices[0]);
        InputDriverAt(1)->describe(0, &Devices[1]);
        Devices[2] = InputDevice{};
        std::snprintf(Devices[2].name, sizeof Devices[2].name, "joystick1");
        std::snprintf(Devices[2].display_name, sizeof Devices[2].display_name, "Gamepad One");
        std::snprintf(Devices[2].type, sizeof Devices[2].type, "joystick");
        Devices[2].axis_count = 4;
        Devices[2].button_count = 8;
        Devices[2].axis_short = {kStickAxes, 4};
        Devices[2].button_short = {kStickButtons, 8};
        DeviceTotal = 3;
        // The device source is set after the reset, and the tests that reset again in mid-run set
        // it again too.
        ResetControlsState();
        SetControlDeviceSource(&kFake);
        pf::ClearRecordedMessageBoxes();
    }
    void TearDown() override {
        SetControlDeviceSource(nullptr);
        ResourceDir::TearDown();
    }
    // Bindings lie page after page in one array, so row 17 of page 1 is at kControlRows + 17. The
    // reference lets a test assign a whole binding in the order kind, device, flags, flags2,
    // index, second index.
    static ControlBinding& Row(int32_t row, int32_t page = 0) {
        return Controls().config.bindings[page * kControlRows + row];
    }
    // Reads temp.map, where WriteControlMap leaves its text.
    static std::string Map() {
        std::vector<uint8_t> b;
        pf::ReadWholeFile("temp.map", &b);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(ControlMap, AnEmptyTableWritesTheHeaderTheFixedKeysAndTheCounts) {
    int32_t analog = -1, discrete = -1;
    ASSERT_TRUE(WriteControlMap(&analog, &discrete));
    EXPECT_EQ(analog, 0);
    // The four are the fixed blocks below, which are written even with nothing bound. Both counts
    // start at -1 here, so a count left unset would show.
    EXPECT_EQ(discrete, 4);
    EXPECT_EQ(Map(),
              "# krvshell CockPit Config generated map file\n"
              "legs_pan_minus {\n\t+ keyboard\tGreyDelete\n}\n"
              "jumpjet_enabled {\n\t+ keyboard\tGreyDelete\n}\n"
              "legs_pan_plus {\n\t+ keyboard\tGreyPageDown\n}\n"
              "jumpjet_enabled {\n\t+ keyboard\tGreyPageDown\n}\n"
              "# analog count = 0\n# discrete count = 4\n");
}

TEST_F(ControlMap, ModifiedAndPlainUsesOfOneButtonExcludeEachOther) {
    // Both rows use the same key. The plain row must get a "- keyboard Control" line, or pressing
    // Ctrl+G would cycle the weapon as well as fire it.
    const int32_t f = Key("G");
    Row(17) = {BIND_BUTTON, 0, BIND_CTRL, 0, f, -1};  // weapon_fire with Ctrl
    Row(18) = {BIND_BUTTON, 0, 0, 0, f, -1};          // weapon_cycle without
    ASSERT_TRUE(WriteControlMap());
    const std::string m = Map();
    EXPECT_NE(m.find("weapon_fire {\n\t+ keyboard\tG\n\t+ keyboard\tControl\n}\n"), std::string::npos) << m;
    EXPECT_NE(m.find("weapon_cycle {\n\t+ keyboard\tG\n\t- keyboard\tControl\n}\n"), std::string::npos) << m;
    EXPECT_EQ(Row(18).flags, 0u) << "the exclusion bits go once the map is written";
}

TEST_F(ControlMap, TwoButtonAxesJumpJetsAndDerivedChannelsWriteTheirBlocks) {
    struct Case {
        int32_t row;
        ControlBinding binding;
        // Each block is searched for after the start of the one before, so their order is checked
        // as well as their presence.
        std::vector<std::string> blocks;  // in order
    };
    const int32_t a = Key("H"), d = Key("J");
    // Inverting a two-button axis swaps which key drives minus and which plus, while inverting a
    // real axis turns its sign to "-". Indexes count from 0, so joystick button 1 is "B2" and axis
    // 2 is "Z". Two of the rows also write a second, derived channel from the same control.
    const std::vector<Case> cases = {
        {1,
         {BIND_TWO_BUTTONS, 0, 0, 0, a, d},
         {"legs_pan_minus {\n\t+ keyboard\tH\n", "legs_pan_plus {\n\t+ keyboard\tJ\n"}},
        {1,
         {BIND_TWO_BUTTONS, 0, BIND_INVERTED, 0, a, d},
         {"legs_pan_plus {\n\t+ keyboard\tH\n", "legs_pan_minus {\n\t+ keyboard\tJ\n"}},
        {15,
         {BIND_BUTTON, 2, 0, 0, 1, -1},
         {"jumpjet_fire_left {\n\t+ joystick1\tB2\n", "jumpjet_enabled {\n\t+ joystick1\tB2\n"}},
        {6,
         {BIND_AXIS, 2, 0, 0, 2, -1},
         {"zoom_factor {\n\t+ joystick1\tZ\n", "track_distance_delta {\n\t- joystick1\tZ\n"}},
        {0, {BIND_AXIS, 1, BIND_INVERTED, 0, 1, -1}, {"throttle {\n\t- mouse\t"}},
    };
    for (const Case& c : cases) {
        // Clears the binding of the case before, whose blocks would otherwise still be in the map.
        ResetControlsState();
        SetControlDeviceSource(&kFake);
        Row(c.row) = c.binding;
        ASSERT_TRUE(WriteControlMap());
        const std::string m = Map();
        size_t at = 0;
        for (const std::string& b : c.blocks) {
            size_t found = m.find(b, at);
            EXPECT_NE(found, std::string::npos)
                << "row " << c.row << ": no \"" << b << "\" after " << at << " in\n"
                << m;
            if (found != std::string::npos) at = found + 1;
        }
    }
}

TEST_F(ControlMap, TooManyControlsAreRefusedAndNothingIsAccepted) {
    // 31 rows on four pages, each bound to a key: 124 button blocks and more.
    for (int32_t p = 0; p < kControlPages; ++p)
        for (int32_t r = 7; r < kControlRowsUsed; ++r) Row(r, p) = {BIND_BUTTON, 0, 0, 0, Key("Z"), -1};
    // Puts a known map in place first, so the test can tell that a refused one leaves inputw.map
    // untouched.
    ASSERT_TRUE(pf::ReplaceFile("inputw.map", "old\n", 4));
    EXPECT_FALSE(AcceptControlMap());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(pf::ReadWholeFile("inputw.map", &kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old\n") << "the map in force stays";
    EXPECT_NE(LastBox().find("that many controls"), std::string::npos);
}

TEST_F(ControlMap, SlotsKeepTheirBytesAndDefaultNamesBecomeCustomNames) {
    FixupBindings(&Controls().config);  // the device table of the devices present, as the page opens
    std::snprintf(Controls().config.name, 64, "Default Config");
    Row(17) = {BIND_BUTTON, 0, BIND_SHIFT, 0, Key("Space"), -1};
    // The slot number picks the file, here config02.cpc, and replaces a default name with a
    // numbered custom one.
    SaveControlConfig(2);
    EXPECT_STREQ(Controls().config.name, "Custom Config #2");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile("wubbo/config02.cpc", &bytes));
    ASSERT_EQ(bytes.size(), size_t(kControlConfigSize));
    // Row 17 of page 0 sits at 320 + 17 x 24: kind 1, device 0, flags 4, flags2 0, index, -1.
    const uint8_t* b = bytes.data() + 320 + 17 * 24;
    // A binding is six 4-byte fields, lowest byte first, and the checks read only that byte. Row
    // 17 begins at 320 + 408 = 728, and the unused second index of -1 shows as 0xFF.
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[8], 4);
    EXPECT_EQ(b[16], uint8_t(Key("Space")));
    EXPECT_EQ(b[20], 0xFF);
    std::snprintf(Controls().config.name, 64, "My Stick");
    SaveControlConfig(3);
    EXPECT_STREQ(Controls().config.name, "My Stick") << "a typed name is kept";
    // Drops the bindings in memory, so the name and key checked next come from the file.
    ResetControlsState();
    SetControlDeviceSource(&kFake);
    LoadControlConfig(2);
    EXPECT_STREQ(Controls().config.name, "Custom Config #2");
    EXPECT_EQ(Row(17).index, Key("Space"));
    EXPECT_EQ(Controls().config_number, 2);
}

TEST_F(ControlMap, AMissingJoystickMovesToAnotherOrIsDropped) {
    // Stored with a "tmaster" stick as device 2; the present stick is of another type.
    ControlConfig c{};
    std::snprintf(c.name, 64, "Old");
    // A device number of -1 marks an entry of the stored table as unused.
    for (auto& d : c.devices) d = {-1, {}};
    c.devices[0] = {0, "keyboard"};
    c.devices[2] = {2, "tmaster"};
    for (int32_t i = 0; i < kControlBindings; ++i) c.bindings[i] = DefaultBinding(i % kControlRows);
    c.bindings[17] = {BIND_BUTTON, 2, 0, 0, 3, -1};
    uint8_t bytes[kControlConfigSize];
    PackControlConfig(c, bytes);
    pf::MakeDirectory("wubbo");
    ASSERT_TRUE(pf::ReplaceFile("wubbo/config00.cpc", bytes, sizeof bytes));
    // Slot -1 loads config00.cpc, the file written just above.
    LoadControlConfig(-1);
    // The stored stick and the present one are both device 2, so this number alone would not show
    // a remap; the message naming the new stick does.
    EXPECT_EQ(Row(17).device, 2) << "remapped to the joystick present";
    EXPECT_NE(LastBox().find("Gamepad One"), std::string::npos);
    EXPECT_TRUE(Controls().selected[2]);
    DeviceTotal = 2;  // now no joystick at all
    ResetControlsState();
    SetControlDeviceSource(&kFake);
    LoadControlConfig(-1);
    EXPECT_EQ(Row(17).device, -1) << "dropped";
    EXPECT_NE(LastBox().find("no longer exists in the system or is not"), std::string::npos);
}

// The map the page writes drives the sim: bound by the sim's reader, the key set on weapon_fire
// fires and the mouse axis set on the throttle is read.
TEST_F(ControlMap, TheWrittenMapIsReadByTheSimsMapReader) {
    // Writes the map and binds it from a cleared state, so the counts belong to that map alone. An
    // ASSERT inside the lambda ends only the lambda, not the test.
    auto bind = [](int32_t* analog, int32_t* discrete) {
        ASSERT_TRUE(WriteControlMap());
        ResetInputDevices();
        ResetInputChannels();
        std::memset(&PlayerControls, 0, sizeof PlayerControls);
        FILE* f = pf::OpenFile("temp.map", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(BindControlMap(f), 1) << "the sim's reader took the whole map";
        std::fclose(f);
        *analog = InputChannelsState.analog_count;
        *discrete = InputChannelsState.discrete_count;
    };
    // The fixed blocks bind channels too, so the counts are compared with those of an empty table
    // and each new binding must add exactly one.
    int32_t base_analog = 0, base_discrete = 0, analog = 0, discrete = 0;
    bind(&base_analog, &base_discrete);
    Row(17) = {BIND_BUTTON, 0, 0, 0, Key("G"), -1};
    Row(0) = {BIND_AXIS, 1, 0, 0, 0, -1};
    bind(&analog, &discrete);
    EXPECT_EQ(analog, base_analog + 1) << "the throttle's mouse axis";
    EXPECT_EQ(discrete, base_discrete + 1) << "weapon_fire's key";
    DeviceSlot* s = InputDeviceSlot(InputDevices.keyboard_slot);
    ASSERT_NE(s, nullptr);
    const int32_t key = Key("G") + 1;  // key numbers count from 1
    // Key number n is bit (n - 1) % 32 of word (n - 1) / 32; number 35 would be bit 2 of word 1.
    s->readings.buttons[(key - 1) / 32] |= 1u << ((key - 1) % 32);
    const int32_t slots = InputDevices.slot_count;
    // With no slots to poll, the key bit set by hand stays in place for PollInputs to work out the
    // channels from. The count is put back right after.
    InputDevices.slot_count = 0;
    PollInputs();
    InputDevices.slot_count = slots;
    EXPECT_EQ(PlayerControls.weapon_fire, 1) << "the key drives the channel it was bound to";
}

TEST_F(ControlMap, DeviceMessagesFitTheirBufferAndCarryTheShellsTitle) {
    ShowDeviceMessage(102, nullptr);
    ASSERT_FALSE(pf::RecordedMessageBoxes().empty());
    EXPECT_EQ(pf::RecordedMessageBoxes().back().caption, kShellBoxTitle);
    char text[kDeviceMessageSize];
    FormatDeviceMessage(100, nullptr, text);
    EXPECT_NE(std::string(text).find("removed from the Cockpit Controls configuration."), std::string::npos)
        << "the longest message is shown whole";
    FormatDeviceMessage(101, "Stick", text);
    EXPECT_NE(std::string(text).find("to the \"Stick\" from"), std::string::npos);
    // A number without a message of its own gives the general text. The rfind at position 0 checks
    // that the message starts with it.
    FormatDeviceMessage(7, nullptr, text);
    EXPECT_EQ(std::string(text).rfind("An input device has caused an undefined error.", 0), 0u);
}

}  // namespace
