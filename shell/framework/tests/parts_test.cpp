// The smaller pieces of the spine: krvprm.cfg, the message box, screen music, switches.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dialog.h"
#include "platform/system.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/simparams.h"
#include "sim/util/kernel/syserr.h"

using namespace krv;

// Checks small, separate pieces of the shell through their calls: the packed parameter record, the
// line split of the message box, the music item of a screen, the slot of the screen function, the
// code words and the debug switch. Except for the record, these pieces keep their state in the
// process. The tests therefore start by resetting, clearing or preparing it, and the tables of
// steps run in their written order.
TEST(SimParametersRecord, FieldsSitAtTheirOffsets) {
    SimParameters p;
    p.resume_message = 1035;
    p.mode = 1;
    p.sub_mode = 2;
    p.current_star = 1;
    p.friendly_star[0] = 0xAA;
    p.enemy_star[275] = 0xBB;
    p.instant_scene = 0x01020304;
    p.pilot_index = -1;
    std::strcpy(p.command_line, "m01 -b=");
    uint8_t bytes[SIMPRM_SIZE];
    PackSimParameters(p, bytes);
    // Words are stored low byte first: 1035 is 0x040B, so byte 0 holds 0x0B and byte 1 holds 0x04.
    EXPECT_EQ(bytes[0], 1035 & 0xFF);
    EXPECT_EQ(bytes[1], 1035 >> 8);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes[16], 0xAA);
    // Index 275 lands on byte 567, the last one before instant_scene at 568, so a shift of either
    // field shows up here.
    EXPECT_EQ(bytes[292 + 275], 0xBB);
    EXPECT_EQ(bytes[568], 0x04);
    EXPECT_EQ(bytes[572], 0xFF);
    // Eight bytes for seven characters: the terminating zero is compared too.
    EXPECT_EQ(std::memcmp(bytes + 576, "m01 -b=", 8), 0);
    SimParameters back;
    UnpackSimParameters(bytes, &back);
    EXPECT_EQ(back.resume_message, 1035u);
    EXPECT_EQ(back.instant_scene, 0x01020304u);
    EXPECT_EQ(back.pilot_index, -1);
    EXPECT_STREQ(back.command_line, "m01 -b=");
}

TEST(ShellMessageBoxText, LinesAndButtons) {
    pf::ClearRecordedMessageBoxes();
    struct Case {
        const char* text;
        const char* lines[3];
        bool question;
    } cases[] = {
        {"Embrace cowardice?#Yes|No", {"", "Embrace cowardice?", ""}, true},
        {"Error Writing AutoAdjustment File.#Ok", {"", "Error Writing AutoAdjustment File.", ""}, false},
        {"one|two|three#Ok", {"one", "two", "three"}, false},
        {"one|two|three|four#Ok", {"one", "two", "three"}, false},
        {"no labels", {"", "no labels", ""}, false},
    };
    // The part before '#' is split at '|' into three lines. A single line goes to the middle one,
    // and a fourth is dropped.
    for (const Case& c : cases) {
        EXPECT_EQ(ShellMessageBox(c.text, 1), 0) << c.text;  // the first button: OK or Yes
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(ShellMessageBoxLine(i), c.lines[i]) << c.text << " line " << i;
        EXPECT_EQ(ShellMessageBoxWasQuestion(), c.question) << c.text;
        EXPECT_EQ(pf::RecordedMessageBoxes().back().caption, "IRONSTRIDE 2");
    }
}

TEST(ScreenMusic, ChoosesTheItemOfTheModeTable) {
    ResetScreenFunctions();
    struct Step {
        uint32_t message, mode, item;
    } steps[] = {
        {1031, 1, 49}, {1035, 1, 49}, {1030, 1, 50}, {1033, 1, 50},  // 0: unchanged
        {1038, 1, 0},  {1031, 0, 0},  {1031, 1, 49}, {1044, 1, 51}, {1040, 2, 0}, {1048, 1, 0},
    };
    // There is no reset between steps, so an expected item can come from the step before: 1033
    // still shows the 50 that 1030 chose.
    for (const Step& s : steps) {
        SelectScreenMusic(s.message, s.mode);
        EXPECT_EQ(CurrentScreenMusicItem(), s.item) << "message " << s.message << " mode " << s.mode;
    }
}

TEST(ScreenFunctionSlots, UnregisterMismatchKeepsTheSlot) {
    ResetScreenFunctions();
    // The unary plus turns each lambda into a plain function pointer, which the slot can hold and
    // EXPECT_EQ can compare.
    auto a = +[](TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t) {};
    auto b = +[](TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t) {};
    RegisterScreenFunction(a);
    UnregisterScreenFunction(b);
    EXPECT_EQ(CurrentScreenFunction(), a);
    UnregisterScreenFunction(a);
    EXPECT_EQ(CurrentScreenFunction(), nullptr);
}

TEST(CodeWords, DecodedUpperCaseAndComparedWithoutCase) {
    PrepareCodeWords();
    PrepareCodeWords();  // a second run decodes again, it does not scramble back
    ASSERT_EQ(ShellCodeWordCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const char* w = ShellCodeWord(i);
        // Stops on a short or empty word, for which the letter loop below would pass without
        // testing anything.
        ASSERT_GT(std::strlen(w), 3u) << "word " << i;
        for (const char* c = w; *c; ++c) EXPECT_TRUE(*c >= 'A' && *c <= 'Z') << "word " << i;
        EXPECT_TRUE(IsShellCodeWord(w));
    }
    EXPECT_TRUE(IsShellCodeWord("Kestrel"));
    EXPECT_FALSE(IsShellCodeWord("Kestre"));
    EXPECT_FALSE(IsShellCodeWord(""));
}

TEST(ShellSwitches, PickTheDebugOutputMode) {
    struct Case {
        const char* text;
        int mode;
    } cases[] = {{"intro -X=F", 4}, {"sim -x=m", 1}, {"-X=S intro", 2},
                 {"intro -X=Q", 0}, {"-X= -Y=F", 0}, {"", 0}};
    for (const Case& c : cases) {
        // The mode outlives a call. Without the reset, "intro -X=Q" could still report the 2 of
        // the case before it.
        ResetDebugState();
        ParseShellSwitches(c.text);
        EXPECT_EQ(DebugOutputMode(), c.mode) << c.text;
    }
    ResetDebugState();
}
