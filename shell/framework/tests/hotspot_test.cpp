// Hot spots and their captions, and the popup panel, on a headless screen.
#include "shell/framework/hotspot.h"

#include <gtest/gtest.h>

#include "shell/framework/basic.h"
#include "text_fixture.h"

using namespace krv;
using krv::test::ShellText;

namespace {

// Checks hot spot sets and the popup panel by drawing on the screen s and reading pixels back. A
// HotSpotSet takes its regions from a table of rows or from Add; HitTest then both reports the
// region under a point and shows or erases hover captions, so the order of HitTest calls is part
// of what is tested. The fixture points the global FontC at its own font while a test runs,
// because the captions are drawn with it.
class HotSpots : public ShellText {
protected:
    void SetUp() override {
        ShellText::SetUp();
        FontC = font;  // the captions' font
    }
    void TearDown() override {
        // Cleared before the base teardown, so the global does not carry this test's font past the
        // fixture.
        FontC = nullptr;
        ShellText::TearDown();
    }
};

TEST_F(HotSpots, LastEnabledRegionWinsAndDisabledOnesNeverHit) {
    const HotSpotRow rows[] = {
        {0, 0, 100, 100, 0, 0, nullptr},
        {50, 50, 150, 150, 0, 0, nullptr},
        {-1, -1, -1, -1, 0, 0, nullptr},
    };
    HotSpotSet set(s, nullptr, 0, rows, 3);
    // Regions 0 and 1 share the corner (100,100), and the later one wins. Right and bottom edges
    // belong to a region: (150,150) still hits region 1, while (151,150) misses.
    struct Case {
        int x, y, expected;
    } cases[] = {{10, 10, 0}, {60, 60, 1}, {100, 100, 1}, {150, 150, 1}, {151, 150, -1}, {0, 101, -1}};
    for (const Case& c : cases) EXPECT_EQ(set.HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;
    set.Disable(1);
    EXPECT_EQ(set.HitTest(60, 60), 0) << "the disabled region gives way";
    set.Enable(1);
    EXPECT_EQ(set.HitTest(60, 60), 1);
    // Drops region 1 and those after it, so three rows become one.
    set.RemoveFrom(1);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_EQ(set.HitTest(60, 60), 0);
}

TEST_F(HotSpots, HoverCaptionsComeAndGoAndPermanentLabelsStay) {
    // Row 1 is a label with no area on the screen to hit. Row 2 puts its hover caption at the same
    // place, 300,70, so showing and erasing it damages the label.
    const HotSpotRow rows[] = {
        {100, 100, 200, 130, 300, 50, "Hover"},
        {-1, -1, -1, -1, 300, 70, "<Label"},
        {100, 200, 200, 230, 300, 70, "Over"},
    };
    HotSpotSet set(s, nullptr, 0, rows, 3);
    EXPECT_EQ(FirstInk(70, 6), 300) << "a '<' caption is drawn at once, in colour 6";
    EXPECT_EQ(FirstInk(50, 1), -1);
    EXPECT_EQ(set.HitTest(150, 110), 0);
    EXPECT_EQ(FirstInk(50, 1), 300) << "hover caption in the font's own colour";
    EXPECT_EQ(set.HitTest(150, 210), 2);
    EXPECT_EQ(FirstInk(50, 1), -1) << "gone once the mouse left";
    EXPECT_EQ(set.HitTest(0, 0), -1);
    // The hover caption of region 2 lay over the label: the next serve's layer redraw brings
    // the label back where the erase touched it.
    s->ShowLayer(1);
    EXPECT_EQ(FirstInk(70, 6), 300);
    set.Disable(2);
    EXPECT_EQ(set.HitTest(150, 210), -1);
    EXPECT_EQ(Count(0, 60, 639, 79, 1), 0) << "no hover caption for a disabled region";
    set.Disable(1);
    EXPECT_EQ(FirstInk(70, 6), -1) << "a disabled label is erased";
    set.Enable(1);
    EXPECT_EQ(FirstInk(70, 6), 300) << "and comes back with Enable";
}

// Two buttons under one place (the roster's LAUNCH OLD MISSION and PILOT INFO): whichever is
// disabled, the enabled one's caption is whole afterwards, not cut where the other was erased.
TEST_F(HotSpots, DisablingOneOfTwoLabelsInOnePlaceKeepsTheOtherWhole) {
    const HotSpotRow rows[] = {
        {373, 403, 562, 427, 468, 408, "<~LAUNCH OLD MISSION"},
        {418, 403, 517, 427, 468, 408, "<~PILOT INFO"},
    };
    // Counts colour 6 in the strip that holds both captions, so leftovers or cuts in either change
    // the number.
    auto ink = [&] { return Count(0, 400, 639, 420, 6); };
    int32_t alone[2];
    for (int32_t i = 0; i < 2; ++i) {
        // The set lives for one pass only; its destructor must erase the caption before the next
        // row is measured.
        HotSpotSet one(s, nullptr, 0, &rows[i], 1);
        alone[i] = ink();
        ASSERT_GT(alone[i], 0) << "row " << i << " draws its caption";
    }
    ASSERT_EQ(ink(), 0) << "deleting the sets erased their captions";
    for (int32_t off = 0; off < 2; ++off) {
        HotSpotSet set(s, nullptr, 0, rows, 2);
        set.Disable(off);
        EXPECT_EQ(ink(), alone[1 - off])
            << "row " << off << " disabled: row " << 1 - off << "'s caption alone shows";
        // The point lies in both rectangles, so the answer depends only on which row is disabled.
        EXPECT_EQ(set.HitTest(468, 415), 1 - off);
    }
}

TEST_F(HotSpots, VisibleRegionsDrawTheirOutline) {
    HotSpotSet set(s, nullptr, 1, nullptr, 0);
    set.Add(10, 20, 30, 40, 0, 0, nullptr, 5, 1);
    EXPECT_EQ(Px(10, 20), 1);
    EXPECT_EQ(Px(30, 40), 1);
    EXPECT_EQ(Px(20, 30), 0);
    // HitTest returns the id passed to Add, not the region's index, which would be 0 here.
    EXPECT_EQ(set.HitTest(20, 30), 5) << "the id given";
}

TEST_F(HotSpots, PopupPanelIsCentredAndPutsBackWhatWasUnder) {
    ShapeFrameSpec frame;
    frame.width = 300;
    frame.height = 200;
    frame.fx0 = -150;
    frame.fy0 = -100;
    frame.pixels.assign(300 * 200, 9);
    std::vector<uint8_t> bytes = WriteShapeTable({frame});
    auto* picture = static_cast<uint8_t*>(ShellAlloc(bytes.size(), false, "test", __LINE__));
    std::copy(bytes.begin(), bytes.end(), picture);
    std::fill(s->background.pixels, s->background.pixels + 640 * 480, uint8_t(3));
    s->RestoreFromBackground();
    TextSprite* over = font->AddOverlayText(200, 200, "Text", ColorMap5);
    {
        // The panel is one larger than the 300 by 200 picture each way. Centred, that gives (640 -
        // 301) / 2 = 169 and (480 - 201) / 2 = 139, so the picture's last pixel is at 468,338.
        PopupPanel panel(picture, uint32_t(bytes.size()), s, 7, 7, nullptr);
        EXPECT_EQ(panel.Width(), 301);
        EXPECT_EQ(panel.Height(), 201);
        EXPECT_EQ(panel.X(), 169);
        EXPECT_EQ(panel.Y(), 139);
        panel.Show();
        EXPECT_EQ(Px(169, 139), 9);
        EXPECT_EQ(Px(468, 338), 9);
        EXPECT_EQ(Px(168, 139), 3);
        EXPECT_EQ(FirstInk(200, 5), 200) << "the text layers are drawn over the panel";
        panel.Hide();
        EXPECT_EQ(Px(300, 300), 3) << "hidden: the picture under it is back";
        EXPECT_EQ(FirstInk(200, 5), 200);
    }
    delete over;
}

}  // namespace
