// ShellMain on the headless backend with scripted events: modes, screen switching, launch,
// quit, close, activation, and two runs in one process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/basic.h"
#include "shell/framework/database_write.h"
#include "shell/framework/menubar.h"
#include "shell/framework/projobj.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/simparams.h"
#include "shell/screens/starcfg.h"
#include "sim/util/resources/resource_writer.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

// Runs the whole of ShellMain against a headless platform and records what happens on the way. Run
// creates the host window, loads a script of events and calls the shell. HostProc passes the
// messages on and keeps notes, while Observe logs each screen entry with its sender. These notes
// live in globals because the callbacks are plain functions. The fixture clears them before each
// test, but Run does not, so a test with several runs clears what it wants to read afresh. Results
// are read after ShellMain has returned, from the notes, the global Shell and the parameter file.
struct Entry {
    uint32_t message;
    pf::WParam from;
    // Lets EXPECT_EQ compare whole lists of entries, sender included.
    bool operator==(const Entry&) const = default;
};
// Found by gtest when a comparison fails, so the report shows message numbers instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.message << " from " << e.from << "}";
}

std::vector<Entry> Entries;
std::vector<uint32_t> HostMessages;   // 1054 / 1056 as the host window sees them
std::vector<int> FramesAtActivation;  // frame count when each MSG_ACTIVATEAPP arrived
int Frames = 0;
bool CountFramesOnMainMenu = false;
int32_t CelAtEntry = -1;  // first byte of CEL 1 as the first screen entry saw it, -1: none
std::vector<pf::MenuBarDesc> BarsAfterCommand;  // the window's bar after each MSG_COMMAND

void CountingScreen(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    if (code == SHELL_MSG_FRAME) {
        ++Frames;
        return;
    }
    pf::Post(ShellWindow, code, SHELL_MSG_MAIN_MENU, 0);
    UnregisterScreenFunction(CountingScreen);
}

void Observe(uint32_t message, pf::WParam from) {
    Entries.push_back({message, from});
    // The entry was added just above, so a size of 1 means the first entry since the list was
    // cleared. Without a krv.prj the load gives null and CelAtEntry stays -1.
    if (Entries.size() == 1 && krv::ShellProject) {
        auto* cel = static_cast<const uint8_t*>(krv::ShellProject->LoadById(1, "CEL"));
        CelAtEntry = cel ? cel[0] : -1;
        // Gives back the lock taken by the load, so the observer leaves no hold on the cache.
        krv::ShellProject->ReleaseById(1, "CEL");
    }
    // Registered from within the entry, so the counting starts with the main menu and ends when
    // the shell tells the screen to go.
    if (message == SHELL_MSG_MAIN_MENU && CountFramesOnMainMenu) RegisterScreenFunction(CountingScreen);
}

// The host's window procedure while the shell runs: everything goes to ShellWindowProc.
pf::LResult HostProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    if (msg == SHELL_MSG_LOOP_ENDED || msg == SHELL_MSG_LOOP_STARTS) HostMessages.push_back(msg);
    // Noted before the shell handles the message, so the number covers exactly the frames up to
    // its arrival.
    if (msg == pf::MSG_ACTIVATEAPP) FramesAtActivation.push_back(Frames);
    pf::LResult r = ShellWindowProc(w, msg, wp, lp);
    // Taken after the shell's handler, because the handler is what changes the bar. The copy is
    // kept since the bar itself goes with the run.
    if (msg == pf::MSG_COMMAND) {
        pf::MenuBarDesc bar;
        pf::GetMenuBar(w, &bar);
        BarsAfterCommand.push_back(bar);
    }
    return r;
}

// Gives each test an empty directory with the files the shell needs to start, and resets the notes
// of the callbacks. TearDown removes the observer first, so nothing is logged while the rest is
// taken down.
class ShellRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = krv::test::NewScratchPath("shell");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_dir_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.string());
        // Points into the scratch directory, so whatever is stored under it disappears with the
        // test.
        pf::SetEnv("KRV_DATA_HOME", (dir_ / "home").string().c_str());
        // The shell cannot start without its two databases; these hold no items.
        std::vector<uint8_t> empty = WriteMPack({});
        ASSERT_TRUE(pf::ReplaceFile("DATABASE.KRV", empty.data(), empty.size()));
        ASSERT_TRUE(pf::ReplaceFile("DBSOUND.KRV", empty.data(), empty.size()));
        Entries.clear();
        HostMessages.clear();
        FramesAtActivation.clear();
        Frames = 0;
        CountFramesOnMainMenu = false;
        CelAtEntry = -1;
        BarsAfterCommand.clear();
        SetScreenEntryObserver(Observe);
    }
    void TearDown() override {
        SetScreenEntryObserver(nullptr);
        pf::ResetPlatformForTest();
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    // One shell run as the host makes it, with a script that closes the window once it ends.
    int32_t Run(const char* mode, const std::string& script) {
        // Drops the window, script and recorded boxes of an earlier run, which is what lets one
        // test call Run several times. The class must then be registered before the window is
        // created, and the script must be in place before ShellMain starts its loop.
        pf::ResetPlatformForTest();
        pf::RegisterWindowClass({"KorvaTest", HostProc, 0, 0});
        pf::Window w = pf::CreateMainWindow("KorvaTest", "Ironstride 2", pf::STYLE_POPUP, 0, 0, 640, 480);
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(pf::AddScriptText(script));
        // A run that does not launch or quit would otherwise wait for ever once the script is used
        // up. It is also why many tests expect SHELL_RESULT_QUIT without an explicit close.
        pf::SetCloseWhenScriptEnds(true);
        return ShellMain(nullptr, 0, mode, 0, w, nullptr);
    }

    static void WriteParameters(uint32_t resume, uint32_t mode, const char* command_line) {
        SimParameters p;
        p.resume_message = resume;
        p.mode = mode;
        // Fixed at 3 so that later checks can tell a value taken from this file from one the shell
        // sets itself.
        p.sub_mode = 3;
        std::snprintf(p.command_line, sizeof p.command_line, "%s", command_line);
        uint8_t bytes[SIMPRM_SIZE];
        PackSimParameters(p, bytes);
        ASSERT_TRUE(pf::ReplaceFile(kSimParametersFile, bytes, sizeof bytes));
    }

    // Answers false for a missing file and for one that is too short. The size is set only if the
    // file could be read, so callers start it at 0.
    static bool ReadParameters(SimParameters* p, size_t* size) {
        std::vector<uint8_t> bytes;
        if (!pf::ReadWholeFile(kSimParametersFile, &bytes)) return false;
        *size = bytes.size();
        if (bytes.size() < SIMPRM_SIZE) return false;
        UnpackSimParameters(bytes.data(), p);
        return true;
    }

    std::filesystem::path dir_;
    std::string old_dir_;
};

}  // namespace

TEST_F(ShellRun, IntroEntersTheMainMenuAndCloseEndsWith255) {
    EXPECT_EQ(Run("intro", "frames 3\nclose\n"), SHELL_RESULT_QUIT);
    ASSERT_FALSE(Entries.empty());
    // At start-up the main menu names itself as sender, which sets this entry apart from a return
    // from another screen.
    EXPECT_EQ(Entries[0], (Entry{SHELL_MSG_MAIN_MENU, SHELL_MSG_MAIN_MENU}))
        << "no intro movie: 1038 at once";
    EXPECT_EQ(HostMessages, (std::vector<uint32_t>{SHELL_MSG_LOOP_STARTS, SHELL_MSG_LOOP_ENDED}));
    EXPECT_FALSE(pf::FileExists(kSimParametersFile)) << "a close writes no parameter file";
    EXPECT_EQ(ShellHeap, nullptr) << "the heap is gone after the run";
    EXPECT_EQ(CurrentScreenFunction(), nullptr) << "the teardown aborted the screen";
    EXPECT_EQ(Shell.cursor_hidden, 0u) << "hidden at start-up, shown by the main menu";
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.width, kShellScreenWidth) << "the screen surface presented";
    EXPECT_EQ(f.height, kShellScreenHeight);
}

TEST_F(ShellRun, SimModeResumesAtTheSavedScreen) {
    // The combat ready room (a staging screen without briefing pages would launch at once).
    WriteParameters(SHELL_MSG_READY_ROOM, 1, "m05 -b=Dusk -of=2");
    EXPECT_EQ(Run("sim", "frames 2\n"), SHELL_RESULT_QUIT);
    ASSERT_FALSE(Entries.empty());
    EXPECT_EQ(Entries[0], (Entry{SHELL_MSG_READY_ROOM, SHELL_MSG_LAUNCH})) << "resume message with wParam 1040";
    for (const Entry& e : Entries) EXPECT_NE(e.message, SHELL_MSG_MAIN_MENU) << "no intro after a mission";
    // Shell is global and keeps its screen fields after the run, so they can still be read here.
    EXPECT_EQ(Shell.screen.mode, 1u);
    EXPECT_EQ(Shell.screen.sub_mode, 3u);
    ASSERT_NE(Shell.screen.argument, nullptr);
    EXPECT_STREQ(Shell.screen.argument, "m05") << "cut at the first blank";
    EXPECT_EQ(Shell.cursor_hidden, 0u) << "cursor shown after a mission";
}

TEST_F(ShellRun, SimModeWithoutAWholeParameterFileComesUpAtTheMainMenu) {
    // Size 0 stands for no file at all, and the other size is one byte short of a whole record.
    // Both must be treated alike.
    for (size_t size : {size_t(0), size_t(SIMPRM_SIZE - 1)}) {
        Entries.clear();
        pf::DeleteFile(kSimParametersFile);
        if (size) {
            std::vector<uint8_t> bytes(size, 0);
            ASSERT_TRUE(pf::ReplaceFile(kSimParametersFile, bytes.data(), bytes.size()));
        }
        EXPECT_EQ(Run("sim", "frames 2\n"), SHELL_RESULT_QUIT);
        ASSERT_FALSE(Entries.empty()) << "file of " << size << " bytes: the screen stayed black";
        EXPECT_EQ(Entries[0], (Entry{SHELL_MSG_MAIN_MENU, SHELL_MSG_LAUNCH})) << "file of " << size << " bytes";
    }
}

TEST_F(ShellRun, PostedScreenMessageReachesTheEntryWithThePostersId) {
    // A post line gives the message, then the sender as wParam, then lParam. So "post 1039 1035 0"
    // asks for screen 1039 on behalf of 1035, and that pair is what the observer should see.
    EXPECT_EQ(Run("intro", "frames 2\npost 1039 1035 0\nframes 2\npost 1044 1031 0\nframes 2\n"),
              SHELL_RESULT_QUIT);
    EXPECT_EQ(Entries, (std::vector<Entry>{{SHELL_MSG_MAIN_MENU, SHELL_MSG_MAIN_MENU},
                                           {SHELL_MSG_DEDU_LAB, SHELL_MSG_STAGING},
                                           {SHELL_MSG_TRAINING, SHELL_MSG_CLAN_BASE}}));
}

TEST_F(ShellRun, LaunchWritesTheParameterFileAndEndsWith3) {
    // Where the sim returns to depends on who asked for the launch: staging comes back to itself,
    // the other two senders come back to the debriefing.
    struct Case {
        pf::WParam from;
        uint32_t resume;
    } cases[] = {{SHELL_MSG_STAGING, SHELL_MSG_STAGING},
                 {SHELL_MSG_DEDU_LAB, SHELL_MSG_DEBRIEFING},
                 {SHELL_MSG_PRE_MOVIES, SHELL_MSG_DEBRIEFING}};
    for (const Case& c : cases) {
        // Written anew for each case, because the launch before it replaced the file.
        WriteParameters(SHELL_MSG_READY_ROOM, 0, "m07 -b=");
        // The 50 frames leave the launch time to finish. Once the script ends the window is
        // closed, and the run would count as a quit.
        std::string script = "frames 2\npost 1040 " + std::to_string(c.from) + " 0\nframes 50\n";
        EXPECT_EQ(Run("sim", script), SHELL_RESULT_LAUNCH) << "from " << c.from;
        SimParameters p;
        size_t size = 0;
        ASSERT_TRUE(ReadParameters(&p, &size));
        EXPECT_EQ(size, SIMPRM_SIZE);
        // The file began with the ready room as resume message, so this also proves that the
        // launch rewrote it.
        EXPECT_EQ(p.resume_message, c.resume) << "from " << c.from;
        EXPECT_EQ(p.mode, 0u);
        EXPECT_EQ(p.sub_mode, 3u);
        EXPECT_EQ(p.pilot_index, -1);
        // The friendly formation follows; the enemy block is empty, so no enemy switch.
        EXPECT_STREQ(p.command_line, "m07 -b= -of=echelonl") << "from " << c.from;
        // The host reads the command line at its fixed offset.
        std::vector<uint8_t> raw;
        // Read raw, without the unpacking function, so that an error shared by packing and
        // unpacking cannot hide a shifted field.
        pf::ReadWholeFile(kSimParametersFile, &raw);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + 576)), "m07 -b= -of=echelonl");
        // Past its end the field is zero, so two launches alike write one file.
        for (size_t i = 576 + std::strlen("m07 -b= -of=echelonl"); i < raw.size(); ++i)
            ASSERT_EQ(raw[i], 0) << "byte " << i << " from " << c.from;
    }
}

// The roster's code-word flag is the one the writer reads: " -x" follows the scene text.
void SetExtraOnMainMenu(uint32_t message, pf::WParam from) {
    // Logs the entry as usual and then sets the switch from inside the run. Setting it before Run
    // would be useless, as a new run clears it.
    Observe(message, from);
    if (message == SHELL_MSG_MAIN_MENU) SetSimExtraSwitch();
}

TEST_F(ShellRun, TheExtraSwitchSetForTheRunIsWritten) {
    SetScreenEntryObserver(SetExtraOnMainMenu);
    EXPECT_EQ(Run("intro", "frames 2\npost 1040 1044 0\nframes 5\n"), SHELL_RESULT_LAUNCH);
    SimParameters p;
    size_t size = 0;
    ASSERT_TRUE(ReadParameters(&p, &size));
    // The leading blank is where the mission name would stand. With none chosen, the text starts
    // with the switches.
    EXPECT_STREQ(p.command_line, " -b= -x") << "no mission chosen; training: no formation switches";
    // Back to the plain observer, so the second run does not set the switch and must not inherit
    // it.
    SetScreenEntryObserver(Observe);
    EXPECT_EQ(Run("intro", "frames 2\npost 1040 1044 0\nframes 5\n"), SHELL_RESULT_LAUNCH);
    ASSERT_TRUE(ReadParameters(&p, &size));
    EXPECT_EQ(std::string(p.command_line).find(" -x"), std::string::npos) << "a new run starts without it";
}

TEST_F(ShellRun, StandAloneRunResumesInsteadOfLaunching) {
    // An empty mode means there is no host to start the sim. The launch request therefore ends
    // neither the run nor in a parameter file.
    EXPECT_EQ(Run("", "frames 2\npost 1040 1035 0\nframes 3\n"), SHELL_RESULT_QUIT);
    EXPECT_FALSE(pf::FileExists(kSimParametersFile));
    // Staging asks for a launch, and the shell answers by entering staging again with the launch
    // as sender. This sender keeps staging from launching once more, and it goes on to the main
    // menu instead of looping.
    EXPECT_EQ(Entries, (std::vector<Entry>{{SHELL_MSG_MAIN_MENU, SHELL_MSG_MAIN_MENU},
                                           {SHELL_MSG_LAUNCH, SHELL_MSG_STAGING},
                                           {SHELL_MSG_STAGING, SHELL_MSG_LAUNCH},
                                           {SHELL_MSG_MAIN_MENU, SHELL_MSG_STAGING}}))
        << "staging without briefing pages launches at once, but not again on the way back";
    EXPECT_EQ(Shell.cd_path[0], 0) << "no CD path in a stand-alone run";
    EXPECT_EQ(Shell.music_enabled, 0u);
}

TEST_F(ShellRun, FleeCommandAbortsTheScreenAndQuits) {
    // The answer is queued before the command because the box opens while the command is handled.
    // 6 is the platform's code for Yes.
    EXPECT_EQ(Run("intro", "frames 2\nanswer 6\ncommand 40003\nframes 20\n"), SHELL_RESULT_QUIT);
    ASSERT_FALSE(pf::RecordedMessageBoxes().empty());
    EXPECT_EQ(pf::RecordedMessageBoxes()[0].text, "Embrace cowardice?");
    EXPECT_EQ(Entries.back(), (Entry{SHELL_MSG_QUIT, SHELL_MSG_MAIN_MENU})) << "the screen posts 1026 itself";
    SimParameters p;
    size_t size = 0;
    // Unlike a plain close, leaving by the menu writes the parameter file, with the quit message
    // and a command for the host.
    ASSERT_TRUE(ReadParameters(&p, &size));
    EXPECT_EQ(p.resume_message, SHELL_MSG_QUIT);
    EXPECT_STREQ(p.command_line, "exittos -b=");
}

TEST_F(ShellRun, FleeAnsweredNoCarriesOn) {
    // 7 is the code for No. The result is the same as for Yes, since the end of the script closes
    // the window, so only the entries and the missing file show the difference.
    EXPECT_EQ(Run("intro", "frames 2\nanswer 7\ncommand 40003\nframes 5\n"), SHELL_RESULT_QUIT);
    EXPECT_EQ(Entries.size(), 1u) << "nothing after the main menu";
    EXPECT_FALSE(pf::FileExists(kSimParametersFile));
}

TEST_F(ShellRun, ActivationStopsAndResumesTheScreenFunction) {
    // Must be set before the run, because the observer looks at it when the main menu is entered.
    CountFramesOnMainMenu = true;
    EXPECT_EQ(Run("intro", "frames 5\ndeactivate\nwait 500\nactivate\nframes 5\n"), SHELL_RESULT_QUIT);
    // One message for the loss of activation and one for its return. The check also guards the
    // indexing below.
    ASSERT_EQ(FramesAtActivation.size(), 2u);
    EXPECT_GT(FramesAtActivation[0], 0) << "frames ran before the deactivation";
    EXPECT_EQ(FramesAtActivation[1], FramesAtActivation[0]) << "no frame while inactive";
    // The total is read after the run, so it includes the five frames that follow the activation.
    EXPECT_GT(Frames, FramesAtActivation[1]) << "frames resume after activation";
}

TEST_F(ShellRun, MenuCommandsChangeTheMenuState) {
    // The pointer at the top of the full-screen window brings the bar in first.
    EXPECT_EQ(Run("intro", "frames 2\nmouse 100 5\ncommand 40050\ncommand 40084\nframes 3\n"),
              SHELL_RESULT_QUIT);
    // 40050 toggled the tips off, and both the menu item and the flag in Shell must agree on it.
    EXPECT_FALSE(FindShellMenuItem(MENU_QUICK_TIPS)->checked);
    EXPECT_EQ(Shell.quick_tips, 0u);
    EXPECT_FALSE(FindShellMenuItem(MENU_COMBAT_VARIABLES)->greyed) << "the closed page gave its item back";
    EXPECT_EQ(CurrentMenuFunction(), nullptr) << "the page closed with the run and unregistered";
    // The window's bar showed each change as the command was handled, and went with the run.
    ASSERT_EQ(BarsAfterCommand.size(), 2u);
    // The return type is spelled out because the two returns, an address and nullptr, have
    // different types. The result points into the bar passed in, so that bar has to stay alive.
    auto item = [](const pf::MenuBarDesc& bar, uint32_t id) -> const pf::MenuItemDesc* {
        for (const auto& popup : bar.popups)
            for (const auto& i : popup.items)
                if (!i.separator && i.id == id) return &i;
        return nullptr;
    };
    ASSERT_NE(item(BarsAfterCommand[0], MENU_QUICK_TIPS), nullptr) << "no bar during the run";
    EXPECT_FALSE(item(BarsAfterCommand[0], MENU_QUICK_TIPS)->checked);
    ASSERT_NE(item(BarsAfterCommand[1], MENU_COMBAT_VARIABLES), nullptr);
    EXPECT_TRUE(item(BarsAfterCommand[1], MENU_COMBAT_VARIABLES)->greyed) << "an open page greys its own item";
    // Asks the window itself, after the run, and not the shell's own menu table.
    EXPECT_FALSE(pf::GetMenuBar(pf::MainWindow(), nullptr)) << "the bar outlived the run";
}

TEST_F(ShellRun, TwoRunsInOneProcessStartFresh) {
    WriteParameters(SHELL_MSG_CLAN_BASE, 1, "m02 -b=");
    EXPECT_EQ(Run("sim", "frames 2\n"), SHELL_RESULT_QUIT);
    EXPECT_EQ(Shell.screen.mode, 1u);
    EXPECT_EQ(Entries.front(), (Entry{SHELL_MSG_CLAN_BASE, SHELL_MSG_LAUNCH}));
    pf::DeleteFile(kSimParametersFile);
    // Run leaves the list alone, and the comparison below wants the second run's entries only.
    Entries.clear();
    // The star block and the skill base are changed on purpose between the runs. If a start did
    // not set them back, the checks for 0, 100 and 8 below would fail.
    krv::ConfigureStar(1, 4, 2, 2, 30);
    krv::EnemySkillBase = 2;
    EXPECT_EQ(Run("intro", "frames 2\n"), SHELL_RESULT_QUIT);
    EXPECT_EQ(Entries, (std::vector<Entry>{{SHELL_MSG_MAIN_MENU, SHELL_MSG_MAIN_MENU}}));
    // Index -1 asks for the current block, which has to be block 0 again.
    EXPECT_EQ(krv::GetStarBlock(-1), krv::GetStarBlock(0)) << "the friendly block is current again";
    EXPECT_EQ(krv::GetStarBlock(1)->formation, 0u);
    EXPECT_EQ(krv::GetStarBlock(1)->tonnageLimit, 100u);
    EXPECT_EQ(krv::EnemySkillBase, 8);
    // The first run took mode 1 from its parameter file, so a 2 can only come from the new start.
    EXPECT_EQ(Shell.screen.mode, 2u) << "mode of the first run left behind";
    EXPECT_EQ(Shell.screen.argument, nullptr);
    EXPECT_EQ(Shell.follows_mission, 0u);
    EXPECT_TRUE(IsShellCodeWord("kestrel")) << "code words decoded afresh, not scrambled back";
}

TEST_F(ShellRun, ProjectFileIsOpenForTheRunAndClosedAfter) {
    ProjectBuild b{};
    // The byte that Observe reads back at the first screen entry, which shows that the file is
    // open before any screen runs.
    AddProjectResource(&b, "CEL", 1, {0x5A});
    ASSERT_TRUE(WriteProjectFile("krv.prj", b));
    EXPECT_EQ(Run("intro", "frames 2\n"), SHELL_RESULT_QUIT);
    EXPECT_EQ(CelAtEntry, 0x5A) << "screens read the project file";
    EXPECT_EQ(krv::ShellProject, nullptr);
    EXPECT_EQ(ProjectHandle, -1);
    // A second run opens it again: the one reader record was given back.
    CelAtEntry = -1;
    // Needed for more than tidiness: Observe loads the CEL only while the list holds a single
    // entry, so with old entries left CelAtEntry would stay -1.
    Entries.clear();
    EXPECT_EQ(Run("intro", "frames 2\n"), SHELL_RESULT_QUIT);
    EXPECT_EQ(CelAtEntry, 0x5A);
}

TEST_F(ShellRun, NoHeapEndsWith255AndItsMessage) {
    pf::ResetPlatformForTest();
    // Makes the very first heap request fail. ShellMain then stops before it needs a window, which
    // is why null can be passed and Run is not used.
    pf::HeapFailAfter(0);
    int32_t result = ShellMain(nullptr, 0, "intro", 0, nullptr, nullptr);
    // Switched off before the first check, since a failed ASSERT leaves the test at once and later
    // tests would run with a failing heap.
    pf::HeapFailAfter(-1);
    EXPECT_EQ(result, SHELL_RESULT_QUIT);
    ASSERT_EQ(pf::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(pf::RecordedMessageBoxes()[0].caption, "Frostmark Cobaltine");
    EXPECT_EQ(pf::RecordedMessageBoxes()[0].text, "Insufficient memory available.");
}
