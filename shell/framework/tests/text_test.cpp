// Shell fonts, text sprites and their layers, and text page layout, on a headless screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/framework/database.h"
#include "shell/framework/database_write.h"
#include "shell/framework/textpage.h"
#include "text_fixture.h"
#include "tests/support/scratch_dir.h"

using namespace krv;
using krv::test::ShellText;
using krv::test::TestWidth;

namespace {

TEST_F(ShellText, FontMeasuresAndDrawsALineInTheColourOfItsMap) {
    EXPECT_EQ(font->StringWidth(""), 0);
    EXPECT_EQ(font->StringWidth(nullptr), 0);
    EXPECT_EQ(font->StringWidth("Abc"), TestWidth("Abc"));
    EXPECT_EQ(font->GlyphWidth('\\'), 0) << "no glyph, no width";
    EXPECT_EQ(font->LineHeight(), 8);
    font->DrawString(100, 50, "Hi there", ColorMap5);
    int w = TestWidth("Hi there");
    EXPECT_EQ(FirstInk(50, 5), 100);
    // "Hithere" is 36 pixels wide and each of its 7 glyphs leaves its last column blank: 29
    // columns of 8 rows, 232 pixels. The space takes up width but has no ink.
    EXPECT_EQ(Count(100, 50, 100 + w, 57, 5), (TestWidth("Hithere") - 7) * 8) << "ink less each glyph's gap";
    EXPECT_EQ(Count(0, 0, 639, 479, 1), 0) << "ink 1 maps to 5";
    EXPECT_EQ(Px(100 + w, 50), 0);
    EXPECT_EQ(s->dirty.x0, 100);
    // The dirty rectangle's right and bottom edges are inclusive: 42 pixels from x = 100 end at
    // 141, and 8 rows from y = 50 end at 57.
    EXPECT_EQ(s->dirty.x1, 100 + w - 1);
    EXPECT_EQ(s->dirty.y1, 57);
}

TEST_F(ShellText, SpritesCentreOnTildeEraseAndShowAgain) {
    TextSprite* t = font->AddText(320, 100, "~Centre", ColorMap8);
    EXPECT_STREQ(t->Text(), "Centre");
    // The leading tilde makes x the centre and is dropped from the text. "Centre" is 33 pixels
    // wide, so it starts at 320 - 16 = 304.
    EXPECT_EQ(t->X(), 320 - TestWidth("Centre") / 2);
    EXPECT_EQ(FirstInk(100, 8), t->X());
    EXPECT_TRUE(t->Finished());
    t->Erase();
    EXPECT_EQ(Count(0, 100, 639, 107, 8), 0) << "erased from the clean background";
    EXPECT_FALSE(s->lowerTexts->Contains(t));
    t->Show();
    EXPECT_EQ(FirstInk(100, 8), t->X()) << "drawn again";
    delete t;
    // A null text is taken as an empty string. AddOverlayText puts the sprite in upperTexts, where
    // AddText uses lowerTexts.
    TextSprite* empty = font->AddOverlayText(10, 10, nullptr, ColorMap8);
    EXPECT_STREQ(empty->Text(), "");
    EXPECT_TRUE(s->upperTexts->Contains(empty));
    EXPECT_EQ(Count(0, 0, 639, 479, 8), 0);
    delete empty;
    EXPECT_EQ(s->upperTexts->Count(), 0) << "a deleted sprite leaves its layer";
}

TEST_F(ShellText, TypingFollowsTheInlineCodes) {
    // "ab" in colour 5, a tab to the next stop, then "cd" in the link colour, then a glyph moved
    // back 3 pixels and one placed at 200.
    TextSprite t("ab\\t\\acd \\b003e\\g200f", 10, 30, ColorMap5, font);
    // Update returns true once the text is typed out. The cap of 100 turns a sprite that never
    // finishes into failed checks instead of a hang.
    int steps = 0;
    while (!t.Update() && steps < 100) ++steps;
    int ab = TestWidth("ab");
    EXPECT_EQ(FirstInk(30, 5), 10);
    // "ab" is 5 + 6 = 11 pixels wide, so the next tab stop is 36, measured from the sprite's own
    // x: column 46.
    EXPECT_EQ(FirstInk(30, 1), 10 + 36) << "the tab stop above " << ab;
    // "cd " is 15 wide, which would put the e at 61; \b003 moves it back to 58. The search in the
    // next check starts at 55, past the d, so that it can only meet the e.
    int e_at = 10 + 36 + TestWidth("cd ") - 3;
    EXPECT_EQ(FirstInk(30, 5, 10 + 36 + TestWidth("cd")), e_at) << "the blank resets the colour; \\b moves back";
    EXPECT_EQ(FirstInk(30, 5, e_at + krv::test::TestGlyphWidth('e')), 10 + 200);
    // \g200 counts from the sprite's x, so the f stands at column 210. It is 4 wide, which gives a
    // width of 205.
    EXPECT_EQ(t.Width(), 200 + TestWidth("f") + 1) << "the width grows with the typed extent";
    EXPECT_TRUE(s->upperTexts->Contains(&t)) << "typing puts it on layer 1";
}

TEST_F(ShellText, PageLaysOutLinesTabsLinksAndStopsAtTheBoxBottom) {
    {
        Page page(font, s, ColorMap5, 20, 40, 400, -1);
        // Build returns null when the whole text was laid out, otherwise the text that is left for
        // a following page.
        EXPECT_EQ(page.Build("one two\\Nthree"), nullptr);
        ASSERT_EQ(page.LineCount(), 2);
        EXPECT_STREQ(page.Line(0)->Text(), "one two");
        EXPECT_EQ(page.Line(0)->Y(), 40);
        EXPECT_STREQ(page.Line(1)->Text(), "three");
        EXPECT_EQ(page.Line(1)->Y(), 40 + 10) << "line step is the height + 2";
    }
    {
        Page page(font, s, ColorMap5, 0, 0, 400, -1);
        std::string word40;
        while (TestWidth(word40.c_str()) < 40) word40 += 'c';  // 'c' is 99: 4 + 0 = 4 wide
        ASSERT_EQ(TestWidth(word40.c_str()), 40);
        std::string text = word40 + "\\Tnext";
        page.Build(text.c_str());
        ASSERT_EQ(page.LineCount(), 1);
        page.Show();
        // Tab stops lie 36 apart. The first word ends at 40, past stop 36, so the next word goes
        // to 72.
        EXPECT_EQ(FirstInk(0, 5, 41), 72) << "the word after the tab starts at stop 72";
    }
    {
        Page page(font, s, ColorMap5, 30, 100, 500, -1);
        page.Build("see \\A07here now");
        ASSERT_EQ(page.LinkCount(), 1);
        const PageLink* l = page.Link(0);
        EXPECT_EQ(l->id, 7);
        EXPECT_EQ(l->x1, 30 + TestWidth("see "));
        // The link's span includes the blank after its word: "see " is 23 wide and "here " 28, so
        // it runs from 53 to 81. The two digits after \A are the id.
        EXPECT_EQ(l->x2, l->x1 + TestWidth("here "));
        page.Show();
        EXPECT_EQ(FirstInk(100, 1), 30 + TestWidth("see ")) << "the link word in the link colour";
    }
    {
        // Words of 20 pixels in a box 45 wide: two words a line; a box height that holds the
        // tops of two lines ends the page at the word that would start the third.
        Page page(font, s, ColorMap5, 0, 0, 45, 2 * 10 - 1);
        const char* text = "cccc cccc cccc cccc eeee eeee";
        const char* rest = page.Build(text);
        ASSERT_NE(rest, nullptr);
        EXPECT_STREQ(rest, "eeee eeee");
        EXPECT_EQ(page.LineCount(), 2);
    }
    {
        Page page(font, s, ColorMap5, 0, 0, 300, -1);
        const char* rest = page.Build("  first page\\S second page");
        // \S ends the page early, and the blank after it is skipped too, so the remainder can
        // start a page as it is.
        EXPECT_STREQ(rest, "second page");
        ASSERT_EQ(page.LineCount(), 1);
        EXPECT_STREQ(page.Line(0)->Text(), "first page") << "leading blanks skipped";
    }
}

TEST_F(ShellText, AWordWiderThanTheBoxStandsAloneAndTheLayoutGoesOn) {
    Page page(font, s, ColorMap5, 0, 0, 20, -1);
    // The long word fits on no line, so it has to be placed anyway; a layout that kept looking for
    // room would never get past it. It keeps its trailing blank.
    EXPECT_EQ(page.Build("a averyveryverylongword b"), nullptr);
    ASSERT_EQ(page.LineCount(), 3);
    EXPECT_STREQ(page.Line(1)->Text(), "averyveryverylongword ");
    EXPECT_STREQ(page.Line(2)->Text(), "b");
}

TEST_F(ShellText, CentredLineGetsLeadingBlanks) {
    Page page(font, s, ColorMap5, 0, 0, 200, -1);
    page.Build("\\Cmid\\N");
    ASSERT_EQ(page.LineCount(), 1);
    // Centring is only as fine as a whole blank: "mid" is 14 wide, (200 - 14) / 2 = 93, and 93 / 6
    // gives 15 blanks, so the word starts at 90. The closing \N adds no empty line.
    int blanks = (200 - TestWidth("mid")) / 2 / TestWidth(" ");
    EXPECT_EQ(std::string(page.Line(0)->Text()), std::string(size_t(blanks), ' ') + "mid");
}

TEST_F(ShellText, TypingPageTypesLineAfterLineOneGlyphAStep) {
    Page page(font, s, ColorMap5, 10, 10, 400, -1);
    page.Build("ab\\Ncd");
    page.StartTyping();
    EXPECT_EQ(Count(0, 0, 639, 479, 5), 0) << "nothing before the first step";
    page.TypeStep();
    EXPECT_EQ(FirstInk(10, 5), 10);
    EXPECT_EQ(Count(0, 20, 639, 27, 5), 0) << "the second line waits";
    // Each line costs one step per glyph and one more to notice its end, so "ab" takes three steps
    // and "cd" three more, six in all.
    page.TypeStep();
    page.TypeStep();  // the end of line one
    EXPECT_FALSE(page.AllTyped());
    page.TypeStep();
    EXPECT_EQ(FirstInk(20, 5), 10) << "then the second line";
    page.TypeStep();
    page.TypeStep();
    EXPECT_TRUE(page.AllTyped());
    page.Hide();
    EXPECT_EQ(Count(0, 0, 639, 479, 5), 0) << "hidden";
}

TEST_F(ShellText, TypingGoesOnWhileTheLayerIsRedrawnEveryFrame) {
    // The shell redraws the upper layer every frame; a line typed to its end must stay finished,
    // or the page never gets past it.
    Page page(font, s, ColorMap5, 10, 10, 400, -1);
    page.Build("ab\\Ncd");
    page.StartTyping();
    // Six steps are exactly what the two lines need. If a redraw made a finished line unfinished
    // again, the steps would run out before AllTyped.
    for (int step = 0; step < 6 && !page.AllTyped(); ++step) {
        page.TypeStep();
        // Marking the whole screen dirty makes ShowLayer(1) redraw the typed lines, which sit on
        // the upper layer.
        s->AddDirtyRect(0, 0, 640, 480);
        s->ShowLayer(1);
    }
    EXPECT_TRUE(page.AllTyped()) << "five glyph steps and the line ends type two lines of two";
    EXPECT_EQ(FirstInk(20, 5), 10) << "the second line is there";
}

TEST_F(ShellText, LayersRedrawOnlyWhatTouchesTheDirtyArea) {
    TextSprite* a = font->AddText(10, 10, "left", ColorMap5);
    TextSprite* b = font->AddText(400, 10, "right", ColorMap5);
    // The dirty area left by the two AddText calls must be gone before the frame is blanked, or
    // the layer would redraw the right sprite as well. The fill bypasses the screen's own drawing,
    // so any ink found later came from ShowLayer.
    s->Present();
    std::fill(s->frameView.pixels, s->frameView.pixels + 640 * 480, uint8_t(0));
    s->AddDirtyRect(0, 0, 100, 30);
    s->ShowLayer(0);
    EXPECT_EQ(FirstInk(10, 5), 10);
    EXPECT_EQ(FirstInk(10, 5, 100), -1) << "the sprite outside the dirty area is skipped";
    delete a;
    delete b;
}

TEST(ShellFonts, SlotsFollowTheStartUpOrder) {
    pf::ResetPlatformForTest();
    ResetShellStatics();
    ASSERT_TRUE(CreateShellHeap());
    ASSERT_TRUE(CreateShellScreen());
    test::ScratchDir dir("fonts");
    std::vector<std::vector<uint8_t>> items(34);
    // Item numbers count from 1 and the vector from 0, hence item - 1. Giving each font its item
    // number as ink lets a single pixel tell which item a slot was loaded from.
    for (int item : {28, 29, 30, 32, 33, 34}) items[size_t(item - 1)] = krv::test::TestFontBytes(item);
    std::string path = (dir / "db.krv").string();
    std::vector<uint8_t> file = WriteMPack(items);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    // CreateShellFonts loads from GraphicsDb, so the file must be written and closed, and the
    // database opened, before that call.
    GraphicsDb = new TMPackDataBaseObj(path.c_str());
    CreateShellFonts();
    // These names share one ShellFont with FontG, so the object behind them may be deleted only
    // once.
    EXPECT_EQ(FontCur, FontG);
    EXPECT_EQ(FontA, FontG);
    EXPECT_EQ(FontF, FontG);
    EXPECT_NE(FontB, FontG);
    EXPECT_NE(FontC, FontB);
    // Each font's ink is its item number: the slots hold the items they should.
    const std::pair<ShellFont*, int> slots[] = {{FontG, 34}, {FontB, 29}, {FontC, 30}, {FontD, 32}, {FontE, 33}};
    for (auto [slot, item] : slots) {
        // Every slot draws at the same place, so the last glyph is cleared first. With a null
        // colour map the ink reaches the frame unchanged, and the top left pixel of "A" is inked.
        ShellScreenObj->RestoreRect(0, 0, 640, 480);
        slot->DrawString(0, 0, "A", nullptr);
        EXPECT_EQ(ShellScreenObj->frameView.pixels[0], item) << "slot of item " << item;
    }
    // Torn down in the reverse of the order of creation: fonts, database, screen, heap.
    DestroyShellFonts();
    delete GraphicsDb;
    GraphicsDb = nullptr;
    DestroyShellScreen();
    DestroyShellHeap();
}

}  // namespace
