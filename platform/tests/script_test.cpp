// The headless event script: input with its lParam bits, close, answers, waits and frame gates
// in virtual time, and the rule that a blocked headless loop always ends.
#include "platform/script.h"

#include "pf_fixture.h"
#include "platform/core_internal.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/input.h"

using namespace pf;

namespace {

// Feeds text scripts to the headless platform and checks the messages, answers and files they
// produce. AddScriptText only appends events; they are delivered as Peek, GetMsg or WaitMsg looks
// for messages, and waits move the virtual clock instead of sleeping. Frame gates open by
// presented frames, or are taken as passed when a blocking call would otherwise hang. A window is
// opened before messages are taken, while message boxes draw their answers from the script without
// one.
class Script : public pftest::Platform {};

// A 3 x 2 frame presented, for the png verb to save.
void PresentSmallFrame() {
    // The tests look only at the saved file's length, so the palette may stay all zero.
    uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    Rgb pal[256] = {};
    PresentIndexed(px, 3, 2, 3, pal);
}

// Uses EXPECT because an ASSERT cannot return from a function with a result; on an empty queue the
// test is marked failed and carries on with a message that was never filled.
Message Next() {
    Message m;
    EXPECT_TRUE(Peek(&m, true));
    return m;
}

TEST_F(Script, KeysCarryTheClassicLParamBits) {
    Window w = OpenWindow();
    ASSERT_TRUE(
        AddScriptText("key down ESCAPE\n"
                      "key down escape   # a held key repeats\n"
                      "key up 27\n"
                      "key down ALT\n"
                      "key press F4\n"
                      "key up ALT\n"));
    // The lParam holds the repeat count in the low word, the scan code in bits 16 to 23, then Alt
    // held (bit 29), previously down (30) and being released (31). So 0xE03E0001 is F4, scan code
    // 0x3E, released with Alt held. Alt's own release lacks bit 29, since Alt is no longer down by
    // then. Six script lines give seven events because a press is a down and an up.
    struct Want {
        uint32_t msg;
        WParam vk;
        uint32_t lparam;
    } want[] = {
        {MSG_KEYDOWN, VK_ESCAPE_KEY, 0x00010001u},
        {MSG_KEYDOWN, VK_ESCAPE_KEY, 0x40010001u},     // previous state: down
        {MSG_KEYUP, VK_ESCAPE_KEY, 0xC0010001u},       // transition and previous state
        {MSG_SYSKEYDOWN, VK_MENU_KEY, 0x20380001u},    // Alt: context code
        {MSG_SYSKEYDOWN, VK_F1_KEY + 3, 0x203E0001u},  // F4 with Alt held
        {MSG_SYSKEYUP, VK_F1_KEY + 3, 0xE03E0001u},
        {MSG_SYSKEYUP, VK_MENU_KEY, 0xC0380001u},
    };
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
        Message m = Next();
        EXPECT_EQ(m.window, w) << "event " << i;
        EXPECT_EQ(m.message, want[i].msg) << "event " << i;
        EXPECT_EQ(m.wparam, want[i].vk) << "event " << i;
        // Only the low 32 bits are compared, so sign extension of a value with bit 31 set does not
        // matter.
        EXPECT_EQ(static_cast<uint32_t>(m.lparam), want[i].lparam)
            << "event " << i << std::hex << " lParam 0x" << m.lparam;
    }
    EXPECT_TRUE(ScriptFinished());
    Message m;
    EXPECT_FALSE(Peek(&m, true));
}

TEST_F(Script, KeyStateFollowsTheMessagesTaken) {
    OpenWindow();
    ASSERT_TRUE(AddScriptText("key down SPACE\nkey up SPACE\n"));
    // Key state changes as each message is taken, not when the script is added, so the checks sit
    // between the two calls. Bit 0x8000 means down, bit 1 toggled.
    Next();
    EXPECT_TRUE(KeyState(VK_SPACE_KEY) & 0x8000);
    EXPECT_TRUE(AsyncKeyState(VK_SPACE_KEY) & 0x8000);
    EXPECT_EQ(KeyState(VK_SPACE_KEY) & 1, 1);  // toggled by the press
    Next();
    EXPECT_FALSE(KeyState(VK_SPACE_KEY) & 0x8000);
}

TEST_F(Script, MouseCharPostCommandAndActivation) {
    Window w = OpenWindow();
    ASSERT_TRUE(
        AddScriptText("mouse 100 200\n"
                      "click right 5 6\n"
                      "char q\n"
                      "post 0x401 7 -3\n"
                      "command 42\n"
                      "deactivate\nactivate\n"));
    // Mouse positions pack y into the high word and x into the low one. The button bit in wp is
    // set on the down and already clear on the up.
    struct Want {
        uint32_t msg;
        WParam wp;
        LParam lp;
    } want[] = {
        {MSG_MOUSEMOVE, 0, (200 << 16) | 100},
        {MSG_RBUTTONDOWN, MK_RBUTTON_BIT, (6 << 16) | 5},
        {MSG_RBUTTONUP, 0, (6 << 16) | 5},
        {MSG_CHAR, 'q', 1},
        {MSG_USER + 1, 7, -3},
        {MSG_COMMAND, 42, 0},
        {MSG_ACTIVATEAPP, 0, 0},
        {MSG_ACTIVATEAPP, 1, 0},
    };
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) {
        Message m = Next();
        EXPECT_EQ(m.window, w) << "event " << i;
        EXPECT_EQ(m.message, want[i].msg) << "event " << i;
        EXPECT_EQ(m.wparam, want[i].wp) << "event " << i;
        EXPECT_EQ(m.lparam, want[i].lp) << "event " << i;
    }
    int32_t x, y;
    // The click moved the cursor too, so its 5, 6 replaces the earlier 100, 200.
    CursorPos(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST_F(Script, WaitsAndFrameGatesHoldEventsBackInVirtualTime) {
    OpenWindow();
    SetFrameStepMs(16);
    ASSERT_TRUE(AddScriptText("wait 100\nkey press A\nframes 3\nclose\n"));
    // Adding the script runs none of it; the clock moves only once a message is asked for.
    EXPECT_EQ(TimeMs(), 0u);
    Message m = Next();
    EXPECT_EQ(m.message, MSG_KEYDOWN);
    EXPECT_EQ(m.time, 100u);  // the wait ran before the key
    EXPECT_EQ(Next().message, MSG_KEYUP);

    uint8_t px[4] = {};
    Rgb pal[256];
    // The Peek comes before each frame, so the gate is found shut after 0, 1 and 2 frames, and the
    // third one opens it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Peek(&m, true)) << "the gate opened after " << i << " frames";
        PresentIndexed(px, 2, 2, 2, pal);
    }
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_CLOSE);
    // The wait gives 100 and the three frames 16 each: 148 in all.
    EXPECT_EQ(TimeMs(), 100u + 3 * 16);
    EXPECT_TRUE(ScriptFinished());
}

TEST_F(Script, AnswersGoToMessageBoxesInTurnThenTheFirstButton) {
    ASSERT_TRUE(AddScriptText("answer 7\nanswer 2\n"));
    EXPECT_EQ(ShowMessageBox(nullptr, "Save?", "Cap", MB_YESNO_BUTTONS), ANSWER_NO);
    EXPECT_EQ(ShowMessageBox(nullptr, "Go?", "Cap", MB_OKCANCEL_BUTTONS), ANSWER_CANCEL);
    // Answers used up: the first button of each kind.
    struct {
        uint32_t flags;
        int answer;
    } cases[] = {{MB_OK_ONLY, ANSWER_OK},
                 {MB_OKCANCEL_BUTTONS, ANSWER_OK},
                 {MB_YESNO_BUTTONS | MB_ICON_QUESTION, ANSWER_YES},
                 {MB_YESNOCANCEL_BUTTONS, ANSWER_YES},
                 {MB_RETRYCANCEL_BUTTONS, ANSWER_RETRY}};
    for (auto& c : cases)
        EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", c.flags), c.answer) << "flags " << c.flags;
    const auto& boxes = RecordedMessageBoxes();
    // Two scripted answers and five defaults are recorded in order, so boxes[4] is the third row
    // of the table.
    ASSERT_EQ(boxes.size(), 7u);
    EXPECT_EQ(boxes[0].caption, "Cap");
    EXPECT_EQ(boxes[0].text, "Save?");
    EXPECT_EQ(boxes[0].answer, ANSWER_NO);
    EXPECT_EQ(boxes[4].flags, MB_YESNO_BUTTONS | MB_ICON_QUESTION);
}

TEST_F(Script, DebugOutputIsRecorded) {
    DebugOutput("Entering Sim...\n");
    DebugOutput(nullptr);
    // The null call adds no entry.
    ASSERT_EQ(RecordedDebugOutput().size(), 1u);
    EXPECT_EQ(RecordedDebugOutput()[0], "Entering Sim...\n");
    ClearRecordedDebugOutput();
    EXPECT_TRUE(RecordedDebugOutput().empty());
}

TEST_F(Script, KeyNamesAndNumbers) {
    OpenWindow();
    // A single digit names the key itself, while a longer number is a key code: "7" is the 7 key
    // but "65" is A. Names ignore case, and the left Control key arrives under the generic code.
    struct {
        const char* name;
        uint32_t vk;
    } cases[] = {{"a", 'A'},
                 {"7", '7'},
                 {"0x1b", VK_ESCAPE_KEY},
                 {"65", 'A'},
                 {"F12", VK_F12_KEY},
                 {"numpad3", VK_NUMPAD0_KEY + 3},
                 {"Return", VK_RETURN_KEY},
                 {"PGDN", VK_NEXT_KEY},
                 {"lcontrol", VK_CONTROL_KEY},
                 {"add", VK_ADD_KEY}};
    for (auto& c : cases) {
        ASSERT_TRUE(AddScriptText(std::string("key down ") + c.name + "\nkey up " + c.name + "\n")) << c.name;
        EXPECT_EQ(Next().wparam, c.vk) << c.name;
        EXPECT_EQ(Next().message, MSG_KEYUP) << c.name;
    }
}

TEST_F(Script, BadLinesAreRefusedWithNothingAppended) {
    // The last entry starts with a valid line; the script must still be empty afterwards, so a
    // text is taken whole or not at all.
    const char* bad[] = {"jump 3\n",       "key sideways A\n", "key down NOSUCHKEY\n", "wait -5\n",
                         "click left 1\n", "click top 1 2\n",  "post 1 2\n",           "wait 10\nframes x\n"};
    for (const char* b : bad) {
        EXPECT_FALSE(AddScriptText(b)) << b;
        EXPECT_TRUE(ScriptFinished()) << b;
    }
    // Reading stops at "end", so the bad line after it is no error. The wait is still pending,
    // which leaves the script unfinished.
    EXPECT_TRUE(AddScriptText("# only a comment\n\n   \nwait 1\nend\nthis line is not read\n"));
    EXPECT_FALSE(ScriptFinished());
}

TEST_F(Script, ScriptFileIsRead) {
    pftest::TempDir dir;
    std::string path = dir.Make("run.txt", "key press B\n");
    ASSERT_TRUE(LoadScriptFile(path));
    // The failed load leaves the earlier script alone: its B still arrives below, although it was
    // loaded before the window existed.
    EXPECT_FALSE(LoadScriptFile(dir.path() + "/missing.txt"));
    OpenWindow();
    EXPECT_EQ(Next().wparam, static_cast<WParam>('B'));
}

TEST_F(Script, ExhaustedScriptClosesOnceWhenAsked) {
    OpenWindow();
    // The close is asked for before there is any script, yet it comes only after both key messages
    // have been taken.
    SetCloseWhenScriptEnds(true);
    ASSERT_TRUE(AddScriptText("key press A\n"));
    Message m;
    ASSERT_EQ(GetMsg(&m), 1);
    EXPECT_EQ(m.message, MSG_KEYDOWN);
    ASSERT_EQ(GetMsg(&m), 1);
    EXPECT_EQ(m.message, MSG_KEYUP);
    ASSERT_EQ(GetMsg(&m), 1);
    EXPECT_EQ(m.message, MSG_CLOSE);
    Dispatch(m);  // the default handling destroys; the procedure posts the quit
    EXPECT_EQ(GetMsg(&m), 0);
    EXPECT_FALSE(Peek(&m, true));  // closed once only
}

TEST_F(Script, AskingAgainArmsTheCloseForTheNextRun) {
    // A front end that follows a mission in the same process: the script was used up and the
    // close given in an earlier run; the next run's own request must close its window again.
    OpenWindow();
    // With nothing scripted, the script counts as used up at once and the first Peek brings the
    // close.
    SetCloseWhenScriptEnds(true);
    Message m;
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_CLOSE);
    EXPECT_FALSE(Peek(&m, true));
    SetCloseWhenScriptEnds(true);
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_CLOSE);
    EXPECT_FALSE(Peek(&m, true));
}

TEST_F(Script, ABlockedLoopThatIgnoresEverythingStillEnds) {
    OpenWindow();
    // Nothing scripted and no close asked for: the idle rule closes, and in the end quits.
    Message m;
    int taken = 0;
    bool closed = false;
    while (GetMsg(&m) != 0) {
        closed = closed || m.message == MSG_CLOSE;
        // A bound on the loop: if messages kept coming without a quit, the test fails at the tenth
        // instead of running on.
        ASSERT_LT(++taken, 10);
    }
    EXPECT_TRUE(closed);
    EXPECT_GT(TimeMs(), 0u);
    // A wait with nothing to come returns too.
    WaitMsg();
    // The wait must leave something to take, not merely return.
    EXPECT_TRUE(Peek(&m, true));
}

TEST_F(Script, BlockingWaitTakesFrameGatesAsPassed) {
    OpenWindow();
    // No frame is presented in this test, so the gate could never open by counting; the blocking
    // wait passes it. The 50 in m.time comes from the wait line alone, as the skipped frames add
    // no time.
    ASSERT_TRUE(AddScriptText("frames 1000\nwait 50\nchar z\n"));
    WaitMsg();
    Message m = Next();
    EXPECT_EQ(m.message, MSG_CHAR);
    EXPECT_EQ(m.time, 50u);
}

// A presented frame must be kept while a "png" event still waits, and only then: the answer
// follows each png appended, delivered, refused with its text, and the script's clearing.
TEST_F(Script, FramesMayBeSavedExactlyWhileAPngEventWaits) {
    pftest::TempDir dir;
    OpenWindow();
    PresentSmallFrame();
    EXPECT_FALSE(detail::ScriptMaySaveFrames()) << "an empty script";
    // The png line is valid by itself, but the bad line after it refuses the whole text.
    ASSERT_FALSE(AddScriptText("png " + dir.path() + "/refused.png\njump 3\n"));
    EXPECT_FALSE(detail::ScriptMaySaveFrames()) << "the png of a refused text was not appended";
    ASSERT_TRUE(AddScriptText("char a\npng " + dir.path() + "/one.png\nchar b\npng " + dir.path() +
                              "/two.png\nchar c\n"));
    EXPECT_TRUE(detail::ScriptMaySaveFrames()) << "two pngs wait";
    EXPECT_EQ(Next().message, MSG_CHAR);
    EXPECT_TRUE(detail::ScriptMaySaveFrames()) << "two pngs wait behind the first char";
    // Reaching the char behind a png means that png was handled on the way, so its file can be
    // checked right after.
    EXPECT_EQ(Next().message, MSG_CHAR);
    EXPECT_GT(FileLength(dir.path() + "/one.png"), 0);
    EXPECT_TRUE(detail::ScriptMaySaveFrames()) << "the second png waits";
    EXPECT_EQ(Next().message, MSG_CHAR);
    EXPECT_GT(FileLength(dir.path() + "/two.png"), 0);
    EXPECT_FALSE(detail::ScriptMaySaveFrames()) << "both pngs were delivered";
    ASSERT_TRUE(AddScriptText("frames 1000\npng " + dir.path() + "/three.png\n"));
    EXPECT_TRUE(detail::ScriptMaySaveFrames()) << "a png behind a frame gate";
    ClearScript();
    EXPECT_FALSE(detail::ScriptMaySaveFrames()) << "the script was cleared";
}

TEST_F(Script, PngVerbWritesTheLastFrame) {
    pftest::TempDir dir;
    OpenWindow();
    PresentSmallFrame();
    std::string path = dir.path() + "/a shot.png";  // the path runs to the end of the line
    ASSERT_TRUE(AddScriptText("png " + path + "\nchar x\n"));
    // Taking the char is what makes the script run the png before it.
    Next();
    EXPECT_GT(FileLength(path), 0);
}

}  // namespace
