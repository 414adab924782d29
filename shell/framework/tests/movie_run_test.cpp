// Whole shell runs on the headless backend: the intro movie ends by itself or on a click (with
// MovieInterrupted), and the mouse cursor's clicks and double clicks as a screen sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database_write.h"
#include "shell/framework/movies.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "tests/support/scratch_dir.h"
#include "tools/content/shell/smacker.h"

using namespace krv;

namespace {

// Runs the whole shell from ShellMain with a scripted mouse and collects what happened in the
// global g_seen. HostProc sits in front of the shell's window procedure and notes a running movie;
// Observe catches the first main menu message, samples MovieInterrupted and registers
// RecordingScreen, which then logs clicks frame by frame. The tests write an intro or leave it
// out, call Run and read g_seen afterwards, so it has to be cleared before a run whose results are
// to stand alone.
struct Seen {
    bool main_menu = false;
    uint32_t interrupted_at_menu = 99;
    bool movie_ran = false;
    std::vector<std::pair<uint32_t, int>> clicks;  // time, 1 click / 2 double click
};
Seen g_seen;

// Logs clicks on frame calls. On another code it unregisters itself and posts that code to the
// shell window, so the shell can carry on with it.
void RecordingScreen(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    if (code != SHELL_MSG_FRAME) {
        UnregisterScreenFunction(RecordingScreen);
        pf::Post(ShellWindow, code, 0, 0);
        return;
    }
    if (ShellCursor && ShellCursor->LeftClicked())
        g_seen.clicks.push_back({pf::TimeMs(), ShellCursor->DoubleClicked() ? 2 : 1});
}

void Observe(uint32_t message, pf::WParam) {
    // Only the first arrival counts: a later one neither overwrites the sampled flag nor registers
    // the screen twice.
    if (message == SHELL_MSG_MAIN_MENU && !g_seen.main_menu) {
        g_seen.main_menu = true;
        g_seen.interrupted_at_menu = MovieInterrupted;
        RegisterScreenFunction(RecordingScreen);
    }
}

pf::LResult HostProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    // Looked at before the message is passed on, since handling it may end the movie.
    if (IsFullScreenMovieRunning()) g_seen.movie_ran = true;
    return ShellWindowProc(w, msg, wp, lp);
}

class ShellMovieRun : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = pf::WorkingDirectory();
        // Set first, because the database and intro files are written under relative names.
        pf::SetWorkingDirectory(dir_.str());
        pf::SetEnv("KRV_DATA_HOME", (dir_ / "home").string().c_str());
        std::vector<uint8_t> empty = WriteMPack({});
        ASSERT_TRUE(pf::ReplaceFile("DATABASE.KRV", empty.data(), empty.size()));
        ASSERT_TRUE(pf::ReplaceFile("DBSOUND.KRV", empty.data(), empty.size()));
        std::filesystem::create_directories(dir_ / "smk");
        g_seen = Seen{};
        SetScreenEntryObserver(Observe);
    }
    void TearDown() override {
        SetScreenEntryObserver(nullptr);
        pf::ResetPlatformForTest();
        pf::SetWorkingDirectory(old_);
    }
    // Frame i is filled with colour 40 + i, which fits a byte up to 216 frames. The palette goes
    // into frame 0, so at least one frame is needed. At 100 ms a frame, 4 frames last 0.4 seconds.
    void WriteIntro(int frames) {
        std::vector<krvc::SmackerFrame> f(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) f[size_t(i)].pixels.assign(320 * 200, uint8_t(40 + i));
        f[0].palette.assign(768, 30);
        std::vector<uint8_t> b = krvc::WriteSmacker(320, 200, 100, f);
        ASSERT_TRUE(pf::ReplaceFile("smk/mintro.smk", b.data(), b.size()));
    }
    int32_t Run(const std::string& script) {
        // Resetting here gives a second Run in the same test a new window and script as well.
        pf::ResetPlatformForTest();
        pf::RegisterWindowClass({"KorvaTest", HostProc, 0, 0});
        pf::Window w = pf::CreateMainWindow("KorvaTest", "Ironstride 2", pf::STYLE_POPUP, 0, 0, 640, 480);
        EXPECT_TRUE(pf::AddScriptText(script));
        return ShellMain(nullptr, 0, "intro", 0, w, nullptr);
    }

    test::ScratchDir dir_{"movierun"};
    std::string old_;
};

TEST_F(ShellMovieRun, IntroThatPlaysToItsEndLeadsToTheMainMenuUninterrupted) {
    WriteIntro(4);
    Run("frames 60\n");
    EXPECT_TRUE(g_seen.movie_ran);
    EXPECT_TRUE(g_seen.main_menu);
    // The field starts at 99, so 0 also proves that the menu was reached and the flag sampled.
    EXPECT_EQ(g_seen.interrupted_at_menu, 0u);
}

TEST_F(ShellMovieRun, AClickEndsTheIntroAtOnceAndMarksItInterrupted) {
    WriteIntro(200);  // twenty seconds: only the click can end it within the script
    Run("frames 5\nclick left 100 100\nframes 5\n");
    EXPECT_TRUE(g_seen.movie_ran);
    EXPECT_TRUE(g_seen.main_menu);
    EXPECT_EQ(g_seen.interrupted_at_menu, 1u);
}

TEST_F(ShellMovieRun, ASecondRunStartsWithFreshMovieAndSlotState) {
    WriteIntro(200);
    Run("frames 5\nclick left 100 100\nframes 5\n");
    ASSERT_EQ(g_seen.interrupted_at_menu, 1u);
    WriteIntro(3);
    // SetUp clears the record only once per test; without this, main_menu would still be set and
    // Observe would ignore the second run.
    g_seen = Seen{};
    Run("frames 60\n");
    EXPECT_TRUE(g_seen.movie_ran);
    EXPECT_EQ(g_seen.interrupted_at_menu, 0u) << "the flag of the first run is gone";
    EXPECT_EQ(MovieEndMessage(), uint32_t(SHELL_MSG_FRAME));
    EXPECT_EQ(IsFullScreenMovieRunning(), 0);
}

TEST_F(ShellMovieRun, DoubleClicksCountWithin200Milliseconds) {
    // No intro: the main menu comes at once. Presses 150 ms apart make a double click, 250 ms
    // apart none; a third press counts only within 200 ms of the one that opened the window.
    Run("frames 3\nclick left 10 10\nwait 150\nclick left 10 10\nwait 100\nclick left 10 10\n"
        "wait 250\nclick left 10 10\nframes 3\nclick left 700 10\nframes 3\n");
    ASSERT_TRUE(g_seen.main_menu);
    std::string seen;
    for (auto [t, kind] : g_seen.clicks) seen += std::to_string(t) + ":" + std::to_string(kind) + " ";
    ASSERT_EQ(g_seen.clicks.size(), 4u) << "a press outside the client area is not seen; seen " << seen;
    SCOPED_TRACE(seen);
    EXPECT_EQ(g_seen.clicks[0].second, 1);
    EXPECT_EQ(g_seen.clicks[1].second, 2);
    EXPECT_EQ(g_seen.clicks[2].second, 1) << "more than 200 ms after the window's first press";
    EXPECT_EQ(g_seen.clicks[3].second, 1);
}

}  // namespace
