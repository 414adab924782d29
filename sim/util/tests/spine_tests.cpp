// Whole missions through SimMain, headless: the start-up order, the ends of the frame loop, the
// pause on losing the focus, the fatal path and fresh state between runs.
#include <algorithm>

#include "platform/dialog.h"
#include "platform/script.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim_fixture.h"

namespace krvtest {
namespace {

using namespace krv;

// The trace lines of the debugger output in order, starting at the first of want.
void ExpectInOrder(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // The search position moves just past each match, so other trace lines may lie between the
    // wanted ones, but a line wanted twice must be traced twice. Lines are compared whole, with
    // the closing newline where there is one. A miss leaves only this helper, and the calling test
    // goes on.
    size_t at = 0;
    for (const std::string& w : want) {
        auto it = std::find(got.begin() + long(at), got.end(), w);
        ASSERT_NE(it, got.end()) << "trace line missing or out of order: \"" << w << "\"";
        at = size_t(it - got.begin()) + 1;
    }
}

TEST_F(SimFixture, StartUpTracesEveryStepInOrderAndCloseEndsAfterThatFrame) {
    SimRun run;
    run.on_frame = [&](int f) {
        if (f == 4) PostClose();
    };
    ASSERT_EQ(Run("m1 /X=S", run), 0);
    ExpectInOrder(pf::RecordedDebugOutput(), {"FirstNetwork()\n",
                                              "FirstClock()\n",
                                              "StartSupAnim()\n",
                                              "FirstResource()\n",
                                              "InitStaticMem()\n",
                                              "generate_gammas()\n",
                                              "InitRandom()\n",
                                              "FirstAudio()\n",
                                              "FirstRender()\n",
                                              "ResetClocks()\n",
                                              "WinMain(1): pause_timer(TRUE)",
                                              "FirstShots()\n",
                                              "ZeroGamethings()\n",
                                              "ZeroChunx()\n",
                                              "LoadWorld()\n",
                                              "CollectMissionAudio()\n",
                                              "SetRes()\n",
                                              "FirstEnvironment()\n",
                                              "FirstStaticCache()\n",
                                              "CachePreloads()\n",
                                              "AfterWorldLoader()\n",
                                              "FirstGPAnim()\n",
                                              "FirstEyepoint()\n",
                                              "FirstInputs()\n",
                                              "FirstMenu()\n",
                                              "RegisterMenu()...\n",
                                              "DoFirstObjtv()...\n",
                                              "UpdateGeoCache()\n",
                                              "FirstClassFunctions()\n",
                                              "FirstAI()\n",
                                              "SecondRender()\n",
                                              "FirstPerfSetting()\n",
                                              "SimEntranceDbug()\n",
                                              "StopSupAnim()\n",
                                              "InitDrawMode()\n",
                                              "Calling EndTheMission()\n"});
    // The close posted after frame 4 is pumped in frame 5, which is the last.
    EXPECT_EQ(run.frames, 5);
    EXPECT_GE(EndCounter, 3);
    // These are exact lengths, so a field added to or dropped from a saved configuration shows up
    // here as well as in the desktop quit test.
    EXPECT_EQ(Length("KRVCAR.CFG"), 214);
    EXPECT_EQ(Length("krvsnd.cfg"), 84);
    EXPECT_EQ(Length("KRVMSN.CFG"), 2516);
    // 1055 once the loading window is open, 1054 once the loop has ended; the host object is
    // normal while the sim runs and exclusive full screen again at the end.
    auto open = std::find(run.messages.begin(), run.messages.end(), kMsgSimDisplayOpen);
    // Both searches take the first hit in the recorded message list, so comparing the two
    // iterators compares their order in time.
    auto ended = std::find(run.messages.begin(), run.messages.end(), kMsgSimLoopEnded);
    EXPECT_NE(open, run.messages.end());
    EXPECT_NE(ended, run.messages.end());
    EXPECT_LT(open, ended);
    EXPECT_EQ(display_->cooperative_level, pf::COOP_FULLSCREEN | pf::COOP_EXCLUSIVE);
    // One change to normal and one back to exclusive full screen make two; a higher count would
    // mean the level was also switched somewhere in between.
    EXPECT_EQ(display_->level_changes, 2);
    // Everything started is stopped again.
    EXPECT_EQ(ClockStarted, 0);
    EXPECT_EQ(SimHeap, nullptr);
}

TEST_F(SimFixture, QuitToDesktopReturns255AtOnce) {
    SimRun run;
    run.on_frame = [](int f) {
        if (f == 2) QuitToDesktop = 1;
    };
    // The result tells the two ways out apart: 255 for leaving to the desktop, 0 for an ordinary
    // close.
    EXPECT_EQ(Run("m1", run), 255);
    EXPECT_EQ(run.frames, 3);  // the key dispatcher of frame 3 sees it and ends the mission
    EXPECT_EQ(EndCounter, 666 + 1);
    EXPECT_EQ(Length("KRVCAR.CFG"), 214);
}

TEST_F(SimFixture, QuitMessageToTheWindowEndsTheMissionLikeAClose) {
    SimRun run;
    run.on_frame = [&](int f) {
        if (f == 2) pf::Post(window_, pf::MSG_QUIT, 0, 0);
        // If the quit message were ignored, the flag would be set after frame 51 and the run would
        // return 255, which fails the check for 0.
        if (f > 50) QuitToDesktop = 1;  // a hung mission fails the test instead of the run
    };
    EXPECT_EQ(Run("m1", run), 0);
    // The message takes the same path as a posted close: sent after frame 2, it is pumped in frame
    // 3, which is then the last.
    EXPECT_EQ(run.frames, 3);
}

TEST_F(SimFixture, LosingTheFocusPausesASinglePlayerMission) {
    SimRun run;
    int32_t ticks_when_paused = -1;
    run.on_frame = [&](int f) {
        // A first parameter of 0 means the application loses the focus, 1 that it gets it back.
        // Sent after frame 3, the message is handled in frame 4, so the paused state is checked
        // from there on.
        if (f == 3) pf::Post(window_, pf::MSG_ACTIVATEAPP, 0, 0);
        if (f == 4) {
            // While inactive the pump blocks until a message comes: feed one per frame.
            pf::AddScriptText("post 1024 0 0\npost 1024 0 0\npost 1024 0 0\npost 1024 0 0\n");
            EXPECT_EQ(AppActive, 0);
            EXPECT_EQ(Paused, 1);
            EXPECT_EQ(AudioPaused(), 1);
            EXPECT_NE(PauseBits() & 0x200, 0u);
            ticks_when_paused = GameTicks;
        }
        if (f == 8) {
            EXPECT_EQ(GameTicks, ticks_when_paused) << "game time moved while paused";
            // The step of a paused frame must be zero too, not only the total unchanged.
            EXPECT_EQ(FrameTicks, 0);
            pf::Post(window_, pf::MSG_ACTIVATEAPP, 1, 0);
        }
        if (f == 9) {
            // The activation sent after frame 8 has been pumped by now, and the close posted here
            // makes frame 10 the last one.
            EXPECT_EQ(Paused, 0);
            EXPECT_EQ(AudioPaused(), 0);
            PostClose();
        }
    };
    EXPECT_EQ(Run("m1 /X=S", run), 0);
    EXPECT_EQ(run.frames, 10);
    ExpectInOrder(pf::RecordedDebugOutput(),
                  {"WinMain(4): pause_timer(TRUE)", "WinMain(3): pause_timer(false)"});
}

TEST_F(SimFixture, ThePauseKeyPausesAndTheNextKeyResumes) {
    SimRun run;
    int32_t ticks_when_paused = -1, paused_at = -1, resumed_at = -1;
    run.on_frame = [&](int f) {
        if (f == 3) pf::AddScriptText("key press P\n");
        // The hook watches the paused state instead of counting on a fixed frame, and the negative
        // start value makes it note only the first paused frame. The script that ends the pause is
        // therefore added just once.
        if (Paused && paused_at < 0) {
            paused_at = f;
            ticks_when_paused = GameTicks;
            // A few frames later any key ends the pause.
            pf::AddScriptText("frames 5\nkey press K\n");
        }
        if (paused_at >= 0 && !Paused && resumed_at < 0) {
            resumed_at = f;
            EXPECT_EQ(PauseRequested, 0);
            EXPECT_EQ(PauseKeyChannel, 0);
            EXPECT_EQ(AudioPaused(), 0);
        }
        // Three more frames run before the close, so that the game clock has time to move past the
        // value saved at the pause.
        if (resumed_at >= 0 && f == resumed_at + 3) {
            EXPECT_GT(GameTicks, ticks_when_paused) << "game time stands still after the pause";
            PostClose();
        }
        // A pause that never begins or never ends leaves the loop here, and the result 255 then
        // fails the check for 0.
        if (f > 100) QuitToDesktop = 1;
    };
    EXPECT_EQ(Run("m1 /X=S", run), 0);
    ASSERT_GE(paused_at, 0) << "the pause key did not pause";
    // The script waits five frames before the second key, which sets the lower bound. If the
    // mission never resumed, resumed_at is still -1 and fails the same comparison.
    EXPECT_GE(resumed_at, paused_at + 5) << "the pause ended before the next key, or never";
    ExpectInOrder(pf::RecordedDebugOutput(),
                  {"WinMain(4): pause_timer(TRUE)", "WinMain(3): pause_timer(false)"});
}

TEST_F(SimFixture, NetworkPlayerIsNotPausedByLosingTheFocus) {
    SimRun run;
    run.on_frame = [&](int f) {
        if (f == 2) pf::Post(window_, pf::MSG_ACTIVATEAPP, 0, 0);
        // No messages are fed here, unlike in the single-player test. An inactive pump that
        // blocked would already hang in frame 4, so getting this far is part of the check.
        if (f == 4) {
            EXPECT_EQ(Paused, 0);
            PostClose();
        }
    };
    EXPECT_EQ(Run("m1 /1", run), 0);
}

TEST_F(SimFixture, NoGamepieceIsFatalError33WithBoxLogLineAndExit255) {
    SimRun run;
    run.pretend_gamepiece = false;
    // The mission runs in a child process, since the fatal path ends the process. Changes to
    // globals or to run stay in the child, so only the exit code, the error output and files on
    // disk can be checked. The expected text is matched as a regular expression.
    EXPECT_EXIT(Run("m1 /L", run), ::testing::ExitedWithCode(255),
                "Ironstride2 Fatal Error: \nFMK VOVIRA.EXE - fatal error #33: No gamepiece found in mission");
    std::string log = ReadText("krv.log");
    // Finding the text at position 0 with rfind limited to 0 is a prefix test: the log must begin
    // with this heading.
    EXPECT_EQ(log.rfind("KRV.EXE $Date: 1995/09/03 11:40:40 $  ", 0), 0u) << log;
    // The newlines on both sides require the error to stand on a line of its own in the log.
    EXPECT_NE(log.find("\nFMK VOVIRA.EXE - fatal error #33: No gamepiece found in mission\n"),
              std::string::npos)
        << log;
}

TEST_F(SimFixture, NullCommandLineReturnsZeroWithNothingLeftRunning) {
    SimRun run;
    // A null command line ends the run before the first frame, and still counts as success.
    EXPECT_EQ(Run(nullptr, run), 0);
    EXPECT_EQ(SimHeap, nullptr);
    EXPECT_EQ(run.frames, 0);
}

TEST_F(SimFixture, BlankFrameFailureStopsTheClockAndDropsTheHeap) {
    SimRun run;
    // This test calls SimMain directly because it needs its own hook after each step. The hooks
    // and the run are locals whose addresses are handed out, so they must stay alive until SimMain
    // returns.
    krv::SimHooks hooks{};
    g_run = &run;
    // The lambda captures nothing and works only through globals. Step names are compared by
    // content, as they arrive as plain character pointers.
    hooks.after_step = [](const char* step, void*) {
        // The mission file is empty, so a gamepiece is pretended once the world is loaded;
        // otherwise the run would end in fatal error 33 instead.
        if (std::string(step) == "LoadWorld") NumGamepieces = 1;
        if (std::string(step) == "StopSupAnim") AppActive = 0;  // the frame cannot be locked
    };
    SetSimHooks(&hooks);
    WriteEmptyMission("m1");
    // A failed lock of the display buffer is not a fatal error: the run still returns 0, and the
    // checks below show that it cleans up.
    EXPECT_EQ(SimMain(nullptr, 0, "m1 /X=S", nullptr, 1, window_, display_), 0);
    ExpectInOrder(pf::RecordedDebugOutput(),
                  {"StopSupAnim()\n", "Varlo Blackout: LockDisplayBuffer failed.\n"});
    EXPECT_EQ(ClockStarted, 0);
    EXPECT_EQ(SimHeap, nullptr);
}

TEST_F(SimFixture, TwoMissionsInOneProcessStartFresh) {
    SimRun first;
    first.on_frame = [](int f) {
        if (f == 1) {
            // The cap is kept as ticks per frame, 180 divided by the option: 180 / 5 = 36 here,
            // and /F=10 in the last test gives 18.
            EXPECT_EQ(FrameCap, 36);
            EXPECT_EQ(DebugOutputMode(), DEBUG_OUT_DEBUGGER);
            QuitToDesktop = 1;
        }
    };
    // The first run ends with the quit flag, the cap and the debug switches all set, which gives
    // the second run something stale to trip over.
    ASSERT_EQ(Run("first /F=5 /X=S /D", first), 255);

    SimRun second;
    second.on_frame = [&](int f) {
        if (f == 1) {
            EXPECT_EQ(FrameCap, 0);
            EXPECT_EQ(DebugOutputMode(), DEBUG_OUT_NONE);
            EXPECT_EQ(DebugMode, 0);
            // A flag left over from the first run would end this one early with 255.
            EXPECT_EQ(QuitToDesktop, 0);
            EXPECT_EQ(CloseRequested, 0);
            EXPECT_EQ(Paused, 0);
            EXPECT_NE(MissionState & 0x80000000u, 0u);
            PostClose();
        }
    };
    EXPECT_EQ(Run("second", second), 0);
    EXPECT_EQ(second.frames, 2);
}

TEST_F(SimFixture, FrameCapPacesTheFramesInGameTicks) {
    SimRun run;
    std::vector<int32_t> frame_ticks;
    run.on_frame = [&](int f) {
        // Entry i belongs to frame i + 1, which is why the loop below starts at index 1 to skip
        // frame 1 and prints i + 1. The close after frame 6 lets frame 7 run, so seven values are
        // recorded.
        frame_ticks.push_back(FrameTicks);
        if (f == 6) PostClose();
    };
    ASSERT_EQ(Run("m1 /F=10", run), 0);
    // Frame 1 starts the game bank; every later frame waits for at least 18 ticks.
    for (size_t i = 1; i < frame_ticks.size(); ++i) EXPECT_GE(frame_ticks[i], 18) << "frame " << i + 1;
}

}  // namespace
}  // namespace krvtest
