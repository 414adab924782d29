// Widget lists: layout of relative rows and sprite sizes, refresh and release.
#include <gtest/gtest.h>

#include "shell/framework/cursor.h"
#include "text_fixture.h"

using namespace krv;
using krv::test::ShellText;

namespace {

// Checks how CreateWidgetList lays out a table that ends with a row of x -1, and what refresh and
// release do to it. The callbacks make a label or return null and count their calls in g_created.
// The fixture sets g_font and clears the count before the test runs, because a callback is handed
// nothing but its row.
ShellFont* g_font = nullptr;
int g_created = 0;

TextSprite* Label(WidgetRecord* r) {
    ++g_created;
    return g_font->AddText(r->x, r->y, static_cast<const char*>(r->value), ColorMap5);
}
TextSprite* NoSprite(WidgetRecord*) {
    ++g_created;
    return nullptr;
}

class Widgets : public ShellText {
protected:
    void SetUp() override {
        ShellText::SetUp();
        g_font = font;
        g_created = 0;
    }
};

TEST_F(Widgets, RelativeRowsAndSizesFromTheSprites) {
    // y = 0x...014 and negative: one previous height (bits 4-11 = 1) plus 4 pixels below.
    const int32_t one_row_plus_4 = int32_t(0xFFFFF014u);
    WidgetRecord table[] = {
        {10, 50, -1, -1, 0, 0, nullptr, Label, nullptr, const_cast<char*>("First"), 0},
        {10, one_row_plus_4, -1, -1, 0, 0, nullptr, Label, nullptr, const_cast<char*>("Second"), 0},
        {10, int32_t(0xFFFFF020u), -1, -1, 0, 0, nullptr, NoSprite, nullptr, nullptr, 0},
        {-1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0},
    };
    // A width or height of -1 is filled in from the sprite, and a coded y is replaced by the real
    // one in the table itself.
    CreateWidgetList(table);
    EXPECT_EQ(table[0].width, krv::test::TestWidth("First"));
    EXPECT_EQ(table[0].height, 8);
    EXPECT_EQ(table[1].y, 50 + 8 + 4);
    EXPECT_EQ(FirstInk(62, 5), 10) << "the second row drawn where it was laid out";
    // 0x020 means two heights and no extra pixels: 62 + 16 = 78.
    EXPECT_EQ(table[2].y, 62 + 2 * 8) << "two rows below";
    EXPECT_EQ(table[2].width, 0) << "no sprite: width 0";
    EXPECT_EQ(table[2].height, 8) << "no sprite: the previous height";
    EXPECT_EQ(g_created, 3);
    RefreshWidgetList(table);
    EXPECT_EQ(g_created, 6) << "every row made again";
    EXPECT_NE(table[0].sprite, nullptr);
    ReleaseWidgetList(table);
    EXPECT_EQ(table[0].sprite, nullptr);
    // ColorMap5 turns the ink into colour 5, so a leftover pixel would be counted here.
    EXPECT_EQ(Count(0, 40, 639, 90, 5), 0) << "released: erased";
}

}  // namespace
