// The modal dialog's panel as it is drawn into the window when a display exists: its texts,
// its progress bar's fill and its buttons, which a click presses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/progress.h"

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

}  // namespace
