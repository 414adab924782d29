// korva run as a child process against the stand-in libraries: the loop, its exits, its
// messages, the parameter file, the logo files and the command-line road.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/tests/host_test_support.h"

namespace {

using namespace hosttest;

const char kDlls[] = "One or more DLLs not found. Please reinstall IRONSTRIDE 2: Vantari.";
// Boxes are compared character for character, double blanks included. A missing shell library
// shows kDlls and then this text; the other library failures that show a box show this text alone.
const char kComponents[] =
    "Frostmark is unable to locate necessary program components.  Please check the \"Start In:\" "
    "directory specified in you Frostmark shortcut, or reinstall Frostmark.";
// Expected when the parameter file is absent; a file that opens but is one byte short gives
// kParamRead instead.
const char kParamOpen[] = "Error opening Ironstride 2 parameter file.";
const char kParamRead[] = "Error reading Ironstride 2 parameter file.";
const char kDepth[] =
    "Your Display Properties setting must be set to a 256-color pallette.  Please change your "
    "settings and restart the game.";

// What the stand-ins write to calls.log (1101 is sent by each entry, 1103 posted by the shell).
std::string ShellLine(const char* mode, int logos) {
    // The mode is "intro" for the first shell and "sim" for a shell that follows a sim run. The
    // logos value is the count at the moment of the call, not at the end of the run.
    return std::string("shell mode=") + mode +
           " args=0,1 window=1 display=1 instance=1 logos=" + std::to_string(logos);
}
std::string SimLine(const std::string& cmdline, int logos) {
    // The brackets make blanks visible, so a command line of one blank shows as [ ].
    return "sim cmdline=[" + cmdline +
           "] args=0,null,1 window=1 display=1 instance=1 logos=" + std::to_string(logos);
}
const char kShellProc[] = "shellproc 1101";
// Expected only where a shell ran before the sim: the message posted during the shell reaches the
// sim's procedure, ahead of 1102. Rows on the command-line road have no such line.
const char kSimPosted[] = "simproc 1103";
const char kSimProc[] = "simproc 1102";

// Rows are filled by position, so a field added or moved here means changing every row.
struct RunCase {
    const char* name;
    Lib shell, sim;
    std::vector<std::string> args;  // korva's arguments
    std::vector<std::string> env;
    bool logos_before;  // KRVLOGO0.CEL and KRVLOGO9.cel exist at start
    // A result of -1, 0x1FF or 0x2FF is seen here as 255.
    int exit_status;    // as the parent sees it: the low byte
    std::vector<std::string> boxes;
    std::vector<std::string> calls;
    int logos_after;
};

// Names the case when gtest prints a failing parameter.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// Must stay above kRunCases, which reads it while being initialized; within one source file such
// objects are built in order of definition.
const std::string kA260(260, 'A');

// In the first row the results 3,255 mean that the first shell returns 3, the sim runs, and the
// second shell returns 255 and ends the program. Shell result 3 goes with two logo files in the
// sim, result 0 with none, and the next shell sees none again. A run that stops on the parameter
// file leaves the two in place. Logos present at the start are gone by the first shell, but stay
// on the command-line road and when the desktop depth is refused.
const RunCase kRunCases[] = {
    {"shell 3 runs the sim with the parameter text, then the shell again with sim",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3,255", "FAKE_SIM_CMDLINE=mission1 -x"},
     true,
     255,
     {},
     {ShellLine("intro", 0), kShellProc, SimLine("mission1 -x", 2), kSimPosted, kSimProc, ShellLine("sim", 0),
      kShellProc},
     0},
    {"two missions in a row",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3,3,255", "FAKE_SIM_CMDLINE=m2"},
     false,
     255,
     {},
     {ShellLine("intro", 0), kShellProc, SimLine("m2", 2), kSimPosted, kSimProc, ShellLine("sim", 0),
      kShellProc, SimLine("m2", 2), kSimPosted, kSimProc, ShellLine("sim", 0), kShellProc},
     0},
    {"shell result 0 also runs the sim",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=0,255"},
     false,
     255,
     {},
     {ShellLine("intro", 0), kShellProc, SimLine("mission1 -x", 0), kSimPosted, kSimProc, ShellLine("sim", 0),
      kShellProc},
     0},
    {"shell 0x1FF ends with its low byte",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=0x1FF"},
     false,
     255,
     {},
     {ShellLine("intro", 0), kShellProc},
     0},
    {"sim 255 ends the program",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3", "FAKE_SIM_RESULTS=255"},
     false,
     255,
     {},
     {ShellLine("intro", 0), kShellProc, SimLine("mission1 -x", 2), kSimPosted, kSimProc},
     0},
    {"sim 0x2FF ends the program",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3", "FAKE_SIM_RESULTS=0x2FF"},
     false,
     255,
     {},
     {ShellLine("intro", 0), kShellProc, SimLine("mission1 -x", 2), kSimPosted, kSimProc},
     0},
    {"missing shell library", Lib::None, Lib::Full, {}, {}, true, 1, {kDlls, kComponents}, {}, 0},
    {"shell without its window procedure", Lib::Broken, Lib::Full, {}, {}, false, 1, {kComponents}, {}, 0},
    {"missing sim library",
     Lib::Full,
     Lib::None,
     {},
     {"FAKE_SHELL_RESULTS=3"},
     false,
     1,
     {kComponents},
     {ShellLine("intro", 0), kShellProc},
     0},
    {"sim without its entry",
     Lib::Full,
     Lib::Broken,
     {},
     {"FAKE_SHELL_RESULTS=3"},
     false,
     1,
     {kComponents},
     {ShellLine("intro", 0), kShellProc},
     0},
    {"missing parameter file",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3", "FAKE_SHELL_PRM=none"},
     false,
     1,
     {kParamOpen},
     {ShellLine("intro", 0), kShellProc},
     2},
    {"parameter file one byte short",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3", "FAKE_SHELL_PRM=short"},
     false,
     1,
     {kParamRead},
     {ShellLine("intro", 0), kShellProc},
     2},
    {"command line without its NUL is cut at 260",
     Lib::Full,
     Lib::Full,
     {},
     {"FAKE_SHELL_RESULTS=3", "FAKE_SHELL_PRM=nonul", "FAKE_SIM_RESULTS=255"},
     false,
     255,
     {},
     {ShellLine("intro", 0), kShellProc, SimLine(kA260, 2), kSimPosted, kSimProc},
     0},
    {"command line goes straight to the sim",
     Lib::Full,
     Lib::Full,
     {"mission2", "-fast"},
     {"FAKE_SIM_RESULTS=7"},
     true,
     7,
     {},
     {SimLine("mission2 -fast", 2), kSimProc},
     2},
    {"a blank command line still skips the shell",
     Lib::Full,
     Lib::Full,
     {" "},
     {},
     true,
     0,
     {},
     {SimLine(" ", 2), kSimProc},
     2},
    {"an empty argument is no command line",
     Lib::Full,
     Lib::Full,
     {""},
     {"FAKE_SHELL_RESULTS=255"},
     true,
     255,
     {},
     {ShellLine("intro", 0), kShellProc},
     0},
    {"sim missing on the command-line road: -1, no message",
     Lib::Full,
     Lib::None,
     {"m"},
     {},
     false,
     255,
     {},
     {},
     0},
    {"desktop in 16 bits ends before anything",
     Lib::Full,
     Lib::Full,
     {},
     {"KRV_DESKTOP_BPP=16"},
     true,
     1,
     {kDepth},
     {},
     2},
    {"desktop in 24 bits, even with a command line",
     Lib::Full,
     Lib::Full,
     {"m"},
     {"KRV_DESKTOP_BPP=24"},
     false,
     1,
     {kDepth},
     {},
     0},
};

class HostRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(HostRun, ExitMessagesCallsAndLogos) {
    const RunCase& c = GetParam();
    CaseDir dir;
    dir.Install(c.shell, c.sim);
    if (c.logos_before) {
        dir.Touch("KRVLOGO0.CEL");
        // The extension differs in case from the other file, so rows that expect 0 need both
        // spellings removed.
        dir.Touch("KRVLOGO9.cel");
    }
    dir.Touch("KRVLOGO10.CEL");  // two characters where the pattern has one: never deleted
    int status = ExitStatus(std::system(KorvaCommand(dir, c.env, c.args, "run").c_str()));
    EXPECT_EQ(status, c.exit_status) << c.name;
    std::vector<std::string> boxes = BoxTexts(dir.root / "run.err");
    EXPECT_EQ(DiffLines(c.boxes, boxes), "") << c.name << " (message boxes)";
    EXPECT_EQ(DiffLines(c.calls, ReadLines(dir.work / "calls.log")), "") << c.name << " (calls.log)";
    int logos = 0;
    for (const auto& e : fs::directory_iterator(dir.work)) {
        std::string n = e.path().filename().string();
        // Seven letters, one character and a four-character extension make 12; KRVLOGO10.CEL has
        // 13 and is not counted.
        if (n.size() == 12 && (n.rfind("KRVLOGO", 0) == 0 || n.rfind("krvlogo", 0) == 0)) ++logos;
    }
    EXPECT_EQ(logos, c.logos_after) << c.name << " (logo files left)";
    EXPECT_TRUE(fs::exists(dir.work / "KRVLOGO10.CEL")) << c.name;
}

// gtest accepts only letters, digits and underscores in these names and needs them unique, so two
// row names must not differ in punctuation alone. "sim 255 ends the program" becomes
// sim_255_ends_the_program.
INSTANTIATE_TEST_SUITE_P(Table, HostRun, ::testing::ValuesIn(kRunCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// A second copy finds the first one's window and goes no further.
TEST(HostInstance, SecondCopyIsRefused) {
    CaseDir dir;
    dir.Install(Lib::Full, Lib::Full);
    fs::path hold = dir.root / "release";
    std::string first =
        KorvaCommand(dir, {"FAKE_SHELL_RESULTS=255", "FAKE_SHELL_HOLD=" + hold.string()}, {}, "first");
    // std::system blocks until its child ends, so the first copy needs a thread of its own while
    // the second is tried.
    std::thread runner([&] { std::system(first.c_str()); });
    fs::path ready = hold.string() + ".ready";
    // Waits up to about ten seconds for the first copy to be inside its shell; a second copy
    // started sooner could win the race.
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready)) << "the first copy never reached its shell";

    // Runs to its end before the release file is written, so the first copy is still held
    // throughout.
    int second = ExitStatus(std::system(KorvaCommand(dir, {"FAKE_SHELL_RESULTS=255"}, {}, "second").c_str()));
    std::ofstream(hold) << "go";
    runner.join();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(DiffLines({"Frostmark is already running."}, BoxTexts(dir.root / "second.err")), "");
    // Only the first copy ran its shell.
    EXPECT_EQ(DiffLines({ShellLine("intro", 0), kShellProc}, ReadLines(dir.work / "calls.log")), "");

    // Once it is gone, a new copy starts.
    int third = ExitStatus(std::system(KorvaCommand(dir, {"FAKE_SHELL_RESULTS=255"}, {}, "third").c_str()));
    EXPECT_EQ(third, 255);
}

// Two copies started at the same moment: exactly one runs its shell and the other is refused,
// every time. The winner holds its shell until the loser has gone (or a while has passed, which
// only happens when both got through).
TEST(HostInstance, TwoStartedTogetherNeverBothRun) {
    CaseDir dir;
    dir.Install(Lib::Full, Lib::Full);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new name each round, since the file from the round before still exists and would
        // release the shell at once.
        fs::path hold = dir.root / ("release" + std::to_string(round));
        // Keeps the comparison below to one round's lines; in the first round there is nothing to
        // remove, which is no error.
        fs::remove(dir.work / "calls.log");
        std::string cmd[2];
        for (int i = 0; i < 2; ++i)
            cmd[i] = KorvaCommand(dir, {"FAKE_SHELL_RESULTS=255", "FAKE_SHELL_HOLD=" + hold.string()}, {},
                                  "copy" + std::to_string(i));
        // ExitStatus gives 0 to 255 or -1000, so -2 can only mean still running. Atomic because
        // the polling loop reads while the threads write.
        std::atomic<int> status[2] = {-2, -2};
        std::thread copies[2];
        for (int i = 0; i < 2; ++i)
            copies[i] = std::thread([&, i] { status[i] = ExitStatus(std::system(cmd[i].c_str())); });
        // Stops once either copy has ended, or after about three seconds.
        for (int i = 0; i < 300 && status[0] == -2 && status[1] == -2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ofstream(hold) << "go";
        for (std::thread& t : copies) t.join();
        int ran = (status[0] == 255) + (status[1] == 255);
        int refused = (status[0] == 1) + (status[1] == 1);
        EXPECT_EQ(ran, 1) << "exit statuses " << status[0] << " and " << status[1];
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(DiffLines({ShellLine("intro", 0), kShellProc}, ReadLines(dir.work / "calls.log")), "");
        // A failed EXPECT does not leave the test by itself; this ends the rounds at the first bad
        // one.
        if (HasFailure()) break;
    }
}

// A temporary that a killed writer left beside a saved file is gone once korva has started;
// the saved file itself is untouched.
TEST(HostStart, LeftoverTemporariesOfDeadWritersAreRemoved) {
    CaseDir dir;
    dir.Install(Lib::Full, Lib::Full);
    // The child exists only to supply the process id of a writer that has ended.
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    // _exit skips the exit handlers and buffered output inherited from the test program.
    if (dead == 0) _exit(0);
    // Until it is waited for, an ended child still holds its process id and could pass for a
    // living writer.
    waitpid(dead, nullptr, 0);
    // For process 4321 the name is krvsnd.cfg.krvtmp4321.0.
    const std::string leftover = "krvsnd.cfg.krvtmp" + std::to_string(dead) + ".0";
    dir.Touch(leftover);
    dir.Touch("krvsnd.cfg");
    int status = ExitStatus(std::system(KorvaCommand(dir, {"FAKE_SHELL_RESULTS=255"}, {}, "run").c_str()));
    EXPECT_EQ(status, 255);
    EXPECT_FALSE(fs::exists(dir.work / leftover));
    EXPECT_TRUE(fs::exists(dir.work / "krvsnd.cfg"));
}

}  // namespace
