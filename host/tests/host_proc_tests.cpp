// The host's operations called in-process: forwarding to the running library and to the default
// procedure between runs, the trace lines, the whole result of HostMain, the window it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "host/host.h"
#include "host/tests/host_test_support.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

using namespace hosttest;

class HostInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Install(Lib::Full, Lib::Full);
        setenv("KRV_MODULE_DIR", dir_.bin.c_str(), 1);
        setenv("KRV_INSTANCE_DIR", dir_.inst.c_str(), 1);
        unsetenv("KRV_DESKTOP_BPP");
        unsetenv("FAKE_SHELL_PRM");
        pf::ResetPlatformForTest();
        ResetHostForTest();
        old_dir_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.work.string());
    }
    void TearDown() override {
        pf::SetWorkingDirectory(old_dir_);
        unsetenv("FAKE_SHELL_RESULTS");
        unsetenv("FAKE_SIM_RESULTS");
        unsetenv("KRV_DESKTOP_BPP");
        pf::ResetPlatformForTest();
        ResetHostForTest();
    }
    std::vector<std::string> Calls() const { return ReadLines(dir_.work / "calls.log"); }

    CaseDir dir_;
    std::string old_dir_;
};

bool Traced(const std::string& line) {
    const auto& all = pf::RecordedDebugOutput();
    return std::find(all.begin(), all.end(), line) != all.end();
}

TEST_F(HostInProcess, ForwardsToTheRunningLibraryAndToTheDefaultBetweenRuns) {
    setenv("FAKE_SHELL_RESULTS", "3", 1);
    setenv("FAKE_SIM_RESULTS", "0", 1);
    pf::Window w = CreateMainWindow(nullptr, 640, 480, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pf::WindowProcedure(w), &HostWindowProc);
    EXPECT_EQ(CurrentLibraryProc(), nullptr);
    // Before any run the default procedure answers (it reports a background as erased).
    EXPECT_EQ(HostWindowProc(w, pf::MSG_ERASEBKGND, 0, 0), 1);

    EXPECT_EQ(RunShell(w, "intro", 1), 3);
    EXPECT_EQ(CurrentLibraryProc(), nullptr) << "the shell's procedure outlived its run";
    EXPECT_EQ(DiffLines({"shell mode=intro args=0,1 window=1 display=1 instance=1 logos=0", "shellproc 1101"},
                        Calls()),
              "");
    EXPECT_TRUE(Traced("Entering Shell...\n"));
    EXPECT_TRUE(Traced("Returned from Shell, retval=3.\n"));

    // Between runs nothing of the freed library is called.
    EXPECT_EQ(HostWindowProc(w, pf::MSG_USER + 77, 0, 0), 0);
    pf::Message m{};
    m.window = w;
    m.message = pf::MSG_USER + 77;
    pf::Dispatch(m);
    EXPECT_EQ(Calls().size(), 2u) << "a message between runs reached a library";

    EXPECT_EQ(RunSim(w, "abc -d", nullptr, 1), 0);
    EXPECT_EQ(CurrentLibraryProc(), nullptr);
    EXPECT_TRUE(Traced("Entering Sim...\n"));
    EXPECT_TRUE(Traced("Returned from Sim, retval=0.\n"));
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "sim cmdline=[abc -d] args=0,null,1 window=1 display=1 instance=1 logos=2");
}

TEST_F(HostInProcess, HostMainReturnsTheWholeResult) {
    setenv("FAKE_SHELL_RESULTS", "3,0x1FF", 1);
    EXPECT_EQ(HostMain(nullptr, nullptr, "", 10), 0x1FF);
    ASSERT_NE(pf::MainWindow(), nullptr);
    // The screen is no larger than the window: a popup covering it.
    pf::Rect r = pf::WindowRect(pf::MainWindow());
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    // Shell, its procedure, sim, the shell's posted message, the sim's own, shell, its procedure.
    EXPECT_EQ(Calls().size(), 7u);
}

TEST_F(HostInProcess, WrongDepthEndsBeforeAnyWindow) {
    setenv("KRV_DESKTOP_BPP", "16", 1);
    dir_.Touch("KRVLOGO1.CEL");
    EXPECT_EQ(HostMain(nullptr, nullptr, "", 10), 1);
    EXPECT_EQ(pf::MainWindow(), nullptr);
    ASSERT_EQ(pf::RecordedMessageBoxes().size(), 1u);
    const pf::RecordedBox& box = pf::RecordedMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Frostmark Cobaltine..");
    EXPECT_EQ(box.flags, pf::MB_ICON_HAND);
    EXPECT_TRUE(pf::FileExists("KRVLOGO1.CEL"));
}

TEST_F(HostInProcess, DeleteLogoFilesCountsWhatItDeletes) {
    EXPECT_EQ(DeleteLogoFiles(), 0);
    for (const char* n : {"KRVLOGO0.CEL", "krvlogo7.cel", "KRVLOGO.CEL", "KRVLOGO12.CEL", "XKRVLOGO1.CEL"})
        dir_.Touch(n);
    EXPECT_EQ(DeleteLogoFiles(), 2);
    EXPECT_TRUE(pf::FileExists("KRVLOGO.CEL"));
    EXPECT_TRUE(pf::FileExists("KRVLOGO12.CEL"));
    EXPECT_TRUE(pf::FileExists("XKRVLOGO1.CEL"));
}

TEST(HostCommandLine, ArgumentsJoinWithSingleBlanks) {
    struct Row {
        std::vector<const char*> argv;
        const char* want;
    } rows[] = {
        {{"korva"}, ""},
        {{"korva", ""}, ""},
        {{"korva", " "}, " "},
        {{"korva", "m1", "-x", "-y"}, "m1 -x -y"},
        {{"korva", "a b", ""}, "a b "},
    };
    for (const Row& r : rows)
        EXPECT_EQ(JoinCommandLine(int(r.argv.size()), r.argv.data()), r.want) << "argc " << r.argv.size();
}

}  // namespace
