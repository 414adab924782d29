// The modal dialog's panel as it is drawn into the window when a display exists: its texts,
// its progress bar's fill and its buttons, which a click presses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "platform/system.h"
#include "platform/window.h"
#include "tests/support/scratch_dir.h"

namespace {

const pf::DialogItem kItems[] = {{10, pf::DialogItemKind::Text, "Connecting..."},
                                 {11, pf::DialogItemKind::Progress, ""},
                                 {pf::DIALOG_ID_CANCEL, pf::DialogItemKind::Button, "Cancel"}};
const pf::DialogTemplate kDialog{"DOWNLOADPROGRESS", "Ironstride update", kItems, 3};

struct Drawn {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(pf::kDialogFrameWidth) * pf::kDialogFrameHeight);
    int Count(uint8_t colour, int y0 = 0, int y1 = pf::kDialogFrameHeight) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < pf::kDialogFrameWidth; ++x) n += px[size_t(y) * pf::kDialogFrameWidth + x] == colour;
        return n;
    }
    // The rows that hold a colour, first and last (-1, -1 for none).
    std::pair<int, int> Rows(uint8_t colour) const {
        int first = -1, last = -1;
        for (int y = 0; y < pf::kDialogFrameHeight; ++y)
            for (int x = 0; x < pf::kDialogFrameWidth; ++x)
                if (px[size_t(y) * pf::kDialogFrameWidth + x] == colour) {
                    if (first < 0) first = y;
                    last = y;
                }
        return {first, last};
    }
};

Drawn Draw(const std::map<int, std::string>& texts, const std::map<int, int>& progress) {
    Drawn d;
    pf::DrawDialogFrame(kDialog, texts, progress, d.px.data());
    return d;
}

TEST(DialogFrame, TheProgressBarFillsWithThePercent) {
    const Drawn empty = Draw({}, {}), half = Draw({}, {{11, 50}}), full = Draw({}, {{11, 100}});
    const Drawn beyond = Draw({}, {{11, 250}});
    EXPECT_EQ(empty.Count(pf::DIALOG_BAR), 0);
    ASSERT_GT(full.Count(pf::DIALOG_BAR), 0);
    const auto [top, bottom] = full.Rows(pf::DIALOG_BAR);
    const int inner = full.Count(pf::DIALOG_BAR) / (bottom - top + 1);
    EXPECT_NEAR(half.Count(pf::DIALOG_BAR), full.Count(pf::DIALOG_BAR) / 2, bottom - top + 1);
    EXPECT_EQ(beyond.Count(pf::DIALOG_BAR), full.Count(pf::DIALOG_BAR)) << "a bar beyond its end";
    EXPECT_GT(inner, 300) << "the bar is " << inner << " pixels wide";
}

TEST(DialogFrame, TextsShowAndAButtonClickFindsItsId) {
    const Drawn plain = Draw({}, {}), longer = Draw({{10, "Receiving ironpatch.rtp (120 KB of 800 KB)"}}, {});
    EXPECT_GT(plain.Count(pf::DIALOG_INK), 100) << "the template's text and the button's label";
    EXPECT_GT(longer.Count(pf::DIALOG_INK), plain.Count(pf::DIALOG_INK)) << "the text set does not show";
    EXPECT_GT(plain.Count(pf::DIALOG_TITLE), 0) << "no title bar";
    EXPECT_GT(plain.Count(pf::DIALOG_DESK), 640 * 480 / 2) << "the panel covers the frame";

    // The button's label: ink inside the rectangle the hit test answers to.
    int hits = 0, hit_x = -1, hit_y = -1;
    for (int y = 0; y < pf::kDialogFrameHeight; y += 2)
        for (int x = 0; x < pf::kDialogFrameWidth; x += 2)
            if (pf::DialogButtonAt(kDialog, x, y) == pf::DIALOG_ID_CANCEL) {
                ++hits;
                if (plain.px[size_t(y) * pf::kDialogFrameWidth + x] == pf::DIALOG_INK) hit_x = x, hit_y = y;
            }
    EXPECT_GT(hits, 200) << "the button is too small to click";
    EXPECT_GE(hit_x, 0) << "no label on the button";
    EXPECT_EQ(pf::DialogButtonAt(kDialog, 2, 2), 0) << "a click on the desk pressed a button";
    (void)hit_y;
}

// With a display the panel is drawn over the owner's picture; once the dialog is over the owner
// is asked to paint itself again, as a window is when a dialog over it closes. The backend is
// chosen once per process, so the check runs in a fresh copy of this executable on SDL's dummy
// video driver.
bool IsDialogChild() {
    const char* v = std::getenv("KRV_DIALOG_CHILD");
    return v && std::string(v) == "1";
}

TEST(DialogInWindow, TheOwnerPaintsAgainWhenTheDialogIsOver) {
    if (IsDialogChild()) GTEST_SKIP() << "the child runs the check";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("KRV_HEADLESS");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("DISPLAY", ":krv-dummy", 1);
        setenv("KRV_DIALOG_CHILD", "1", 1);
        execl("/proc/self/exe", "dialog_child", "--gtest_filter=DialogInWindowChild.*",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
}

int Paints(pf::Window w) {
    int paints = 0;
    pf::Message m;
    while (pf::Peek(&m, true)) {
        if (m.message == pf::MSG_PAINT) {
            ++paints;
            pf::ValidateWindow(w);
        }
    }
    return paints;
}

TEST(DialogInWindowChild, TheOwnerPaintsAgain) {
    if (!IsDialogChild()) GTEST_SKIP() << "run by DialogInWindow.TheOwnerPaintsAgainWhenTheDialogIsOver";
    if (pf::StartPlatform() != pf::Backend::Sdl) GTEST_SKIP() << "SDL's dummy video driver is not available";
    const std::string dir = krv::test::NewScratchPath("dialog");
    std::filesystem::create_directories(dir);
    pf::SetEnv("KRV_INSTANCE_DIR", dir.c_str());
    pf::WindowClass c;
    c.name = "DialogTest";
    c.proc = [](pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
        return pf::DefaultProc(w, msg, wp, lp);
    };
    ASSERT_TRUE(pf::RegisterWindowClass(c));
    pf::Window w = pf::CreateMainWindow("DialogTest", "dialog test", pf::STYLE_POPUP | pf::STYLE_VISIBLE, 0,
                                        0, 640, 480);
    ASSERT_NE(w, nullptr);
    Paints(w);
    // A dialog that ends at its first timer, after the panel has been drawn once.
    const intptr_t result = pf::RunModalDialog(
        w, kDialog,
        [](pf::Dialog d, uint32_t msg, pf::WParam, pf::LParam) -> intptr_t {
            if (msg == pf::MSG_INITDIALOG) pf::SetDialogTimer(d, 1, 50);
            if (msg == pf::MSG_TIMER) pf::EndModalDialog(d, 7);
            return 0;
        },
        0);
    EXPECT_EQ(result, 7);
    EXPECT_GE(Paints(w), 1) << "the dialog's panel stays on the owner's picture";
    pf::DestroyMainWindow();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
