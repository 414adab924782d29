// korva beside the real game libraries, run headless as a child process: the command-line road
// runs the real sim, the normal road the real shell.
#include <gtest/gtest.h>

#include "host/tests/host_test_support.h"

namespace {

using namespace hosttest;

// The real korva in the build's bin folder finds libkrvshell.so and libvovira.so beside itself.
// Leak checking is off: what the libraries leave behind is their own tests' business.
std::string RealKorvaCommand(const CaseDir& d, const std::vector<std::string>& env,
                             const std::vector<std::string>& args, const std::string& out_name) {
    std::string cmd = "cd " + Quote(d.work.string()) + " && env -i";
    std::vector<std::string> all = {"KRV_HEADLESS=1", "KRV_INSTANCE_DIR=" + d.inst.string(),
                                    std::string("LD_LIBRARY_PATH=") + HOST_PLATFORM_DIR,
                                    "ASAN_OPTIONS=detect_leaks=0"};
    all.insert(all.end(), env.begin(), env.end());
    for (const std::string& e : all) cmd += " " + Quote(e);
    cmd += " " + Quote(HOST_KORVA_PATH);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote((d.root / (out_name + ".out")).string()) + " 2>" +
           Quote((d.root / (out_name + ".err")).string());
    return cmd;
}

bool IsHostBox(const std::string& line) {
    return line.rfind("[msgbox] ", 0) != 0;
}  // BoxTexts strips the host's caption

TEST(HostRealLibraries, CommandLineRunsTheRealSim) {
    CaseDir dir;
    int status = ExitStatus(std::system(RealKorvaCommand(dir, {}, {"mission1"}, "run").c_str()));
    std::vector<std::string> boxes = BoxTexts(dir.root / "run.err");
    // With no game data in the working folder the sim ends in its fatal error today, which
    // leaves the process with 255 itself. Either way the sim, not the host, spoke: a missing
    // sim on this road ends with 255 too, but silently.
    int sim_boxes = 0;
    for (const std::string& b : boxes) {
        EXPECT_FALSE(IsHostBox(b)) << "host message: " << b;
        if (b.rfind("[msgbox] Ironstride2 Fatal Error:", 0) == 0) ++sim_boxes;
    }
    if (sim_boxes) {
        EXPECT_EQ(status, 255);
    } else {
        // A sim that runs its mission through returns 0 or 255 and leaves its result file.
        EXPECT_TRUE(status == 0 || status == 255) << status;
        EXPECT_TRUE(fs::exists(dir.work / "KRVCAR.CFG")) << "no sign that the sim ran";
    }
}

TEST(HostRealLibraries, NormalRoadRunsTheRealShellUntilTheWindowCloses) {
    CaseDir dir;
    fs::path script = dir.root / "close.krs";
    std::ofstream(script) << "close\n";
    // The shell ends at once without its two databases: two empty ones (a count of 0).
    for (const char* db : {"DATABASE.KRV", "DBSOUND.KRV"}) std::ofstream(dir.work / db).write("\0\0\0\0", 4);
    int status =
        ExitStatus(std::system(RealKorvaCommand(dir, {"KRV_SCRIPT=" + script.string()}, {}, "run").c_str()));
    // 255 without a host message: the shell was loaded and its quit ended the loop (a missing
    // shell, entry or procedure would end with 1 and the host's messages).
    EXPECT_EQ(status, 255);
    for (const std::string& b : BoxTexts(dir.root / "run.err"))
        EXPECT_FALSE(IsHostBox(b)) << "host message: " << b;
}

// One run of korva in a fresh copy of the built data with its n-th heap call failing: its exit
// status and what it wrote to standard error.
struct HeapFailureRun {
    int status;
    std::string err;
    bool failed() const { return err.find("fails on purpose") != std::string::npos; }
    // Killed, or stopped by a sanitizer.
    bool crashed() const {
        return status == -1000 || err.find("runtime error") != std::string::npos ||
               err.find("AddressSanitizer") != std::string::npos;
    }
};
HeapFailureRun RunWithHeapFailure(const CaseDir& dir, int n, const std::vector<std::string>& env,
                                  const std::vector<std::string>& args) {
    fs::remove_all(dir.work);
    fs::copy(fs::path(KRV_BINARY_DIR) / "data", dir.work, fs::copy_options::recursive);
    std::vector<std::string> all = {"KRV_FAIL_HEAP=" + std::to_string(n)};
    all.insert(all.end(), env.begin(), env.end());
    HeapFailureRun r{ExitStatus(std::system(RealKorvaCommand(dir, all, args, "run").c_str())), ""};
    for (const std::string& line : ReadLines(dir.root / "run.err")) r.err += line + "\n";
    return r;
}

// The demo mission's start-up with its n-th heap call failing, for n from the first call to past
// the last (every call at the start, then a sample): no run crashes, and none ends in a
// success unless the resource cache said it found the memory by purging older entries. The
// others end in the sim's fatal error box.
TEST(HostRealLibraries, EveryHeapFailureInTheDemoStartUpEndsInAnError) {
    const fs::path data = fs::path(KRV_BINARY_DIR) / "data";
    ASSERT_TRUE(fs::exists(data / "krv.prj")) << "the demo data is built with the tree";
    CaseDir dir;
    fs::path script = dir.root / "short.krs";
    std::ofstream(script) << "frames 3\nclose\n";
    int runs = 0, fatal = 0, recovered = 0;
    bool reached_the_end = false;
    for (int n = 1; n < 100000; n += n < 40 ? 1 : 47) {
        SCOPED_TRACE("heap call " + std::to_string(n));
        const HeapFailureRun run =
            RunWithHeapFailure(dir, n, {"KRV_DEBUG_OUTPUT=1", "KRV_SCRIPT=" + script.string()}, {"demo1"});
        const int status = run.status;
        const std::string& err = run.err;
        if (!run.failed()) {
            EXPECT_EQ(status, 0) << "the start-up with no failure flies the mission\n" << err;
            reached_the_end = true;
            break;
        }
        ++runs;
        ASSERT_FALSE(run.crashed()) << "status " << status << "\n" << err;
        if (status == 0) {
            ASSERT_NE(err.find("memory found by purging"), std::string::npos) << "a silent success\n" << err;
            ++recovered;
        } else {
            ASSERT_NE(err.find("Ironstride2 Fatal Error"), std::string::npos)
                << "status " << status << " without an error\n"
                << err;
            ++fatal;
        }
    }
    EXPECT_TRUE(reached_the_end);
    EXPECT_GT(fatal, 0);
    std::printf("%d failing runs: %d fatal errors, %d recovered by the cache\n", runs, fatal, recovered);
}

// The front end's start-up (its intro, then the main menu after a click) with its n-th heap call
// failing, for every call: no run crashes or hangs. Each ends in one of the shell's own ends: the
// out-of-memory box (exit code 0xC002, seen as 2), the box that no heap could be made, the
// database's out-of-memory line with exit code 1, the display's exit code 2 for a screen it
// cannot set up (a log line only), or the run's normal end where the shell lives without what
// failed (a project file it could not open).
TEST(HostRealLibraries, EveryHeapFailureInTheFrontEndStartUpEndsInAnError) {
    const fs::path data = fs::path(KRV_BINARY_DIR) / "data";
    ASSERT_TRUE(fs::exists(data / "DATABASE.KRV")) << "the front end's data is built with the tree";
    CaseDir dir;
    fs::path script = dir.root / "menu.krs";
    std::ofstream(script) << "frames 20\nclick left 320 240\nframes 60\nclose\n";
    int boxes = 0, database = 0, display = 0, lived = 0;
    bool reached_the_end = false;
    for (int n = 1; n < 100000; ++n) {
        SCOPED_TRACE("heap call " + std::to_string(n));
        const HeapFailureRun run = RunWithHeapFailure(dir, n, {"KRV_SCRIPT=" + script.string()}, {});
        const int status = run.status;
        const std::string& err = run.err;
        if (!run.failed()) {
            EXPECT_EQ(status, 255) << "the start-up with no failure ends at the script's close\n" << err;
            reached_the_end = true;
            break;
        }
        ASSERT_FALSE(run.crashed()) << "status " << status << "\n" << err;
        const bool out_of_memory_box =
            err.find("[msgbox] Fatal Error: Out of memory at ") != std::string::npos;
        const bool no_heap_box =
            err.find("[msgbox] Frostmark Cobaltine: Insufficient memory available.") != std::string::npos;
        const bool database_line = err.find("Out of memory in TMPackDataBaseObj") != std::string::npos;
        if (out_of_memory_box || no_heap_box) {
            EXPECT_EQ(status, out_of_memory_box ? 2 : 255) << err;
            ++boxes;
        } else if (database_line) {
            EXPECT_EQ(status, 1) << err;
            ++database;
        } else if (status == 2) {
            ++display;
        } else {
            ASSERT_EQ(status, 255) << "an end that is none of the shell's own\n" << err;
            ++lived;
        }
    }
    EXPECT_TRUE(reached_the_end);
    EXPECT_GT(boxes, 0);
    EXPECT_GT(database, 0);
    std::printf("%d boxes, %d database lines, %d display exits, %d runs lived with the failure\n", boxes,
                database, display, lived);
}

// A DISPLAY that names no server: the run goes headless with the fallback script (as play sets
// it) instead of drawing unseen for ever, and says how many frames it drew and where the last
// one went.
TEST(HostRealLibraries, DeadDisplayFallsBackToTheScriptAndSaysWhatItDrew) {
    const fs::path data = fs::path(KRV_BINARY_DIR) / "data";
    ASSERT_TRUE(fs::exists(data / "krv.prj"));
    CaseDir dir;
    fs::remove_all(dir.work);
    fs::copy(data, dir.work, fs::copy_options::recursive);
    fs::path script = dir.root / "fallback.krs";
    std::ofstream(script) << "frames 30\npng shot.png\nclose\n";
    std::string cmd = "cd " + Quote(dir.work.string()) + " && env -i DISPLAY=:987 " +
                      Quote("KRV_INSTANCE_DIR=" + dir.inst.string()) + " " +
                      Quote(std::string("LD_LIBRARY_PATH=") + HOST_PLATFORM_DIR) +
                      " ASAN_OPTIONS=detect_leaks=0 " + Quote("KRV_FALLBACK_SCRIPT=" + script.string()) +
                      " timeout 120 " + Quote(HOST_KORVA_PATH) + " demo1 >" +
                      Quote((dir.root / "run.out").string()) + " 2>" + Quote((dir.root / "run.err").string());
    int status = ExitStatus(std::system(cmd.c_str()));
    std::string err;
    for (const std::string& line : ReadLines(dir.root / "run.err")) err += line + "\n";
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("headless: playing the script " + script.string()), std::string::npos) << err;
    EXPECT_NE(err.find("frames presented; the last one written to shot.png"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dir.work / "shot.png"));
}

}  // namespace
