// The shell frame drawn from the content the build made (build/<preset>/data): a screen picture,
// a text page and playing movies, saved as PNGs in build/<preset>/shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/framework/anim.h"
#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/movies.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/framework/textsprite.h"

using namespace krv;

namespace {

class BuiltContent : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = std::string(KRV_BINARY_DIR) + "/data";
        shots_ = std::string(KRV_BINARY_DIR) + "/shots";
        ASSERT_TRUE(pf::FileExists(data_ + "/DATABASE.KRV")) << "the content build makes it";
        std::filesystem::create_directories(shots_);
        old_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(data_);
        pf::ResetPlatformForTest();
        ResetShellStatics();
        ASSERT_TRUE(CreateShellHeap());
        GraphicsDb = OpenShellDatabase("DATABASE.KRV");
        ASSERT_TRUE(CreateShellScreen());
        s = ShellScreenObj;
        InitColorMaps();
        CreateShellFonts();
    }
    void TearDown() override {
        FreeAllAnimationSlots();
        DestroyShellFonts();
        CloseShellDatabase(GraphicsDb);
        GraphicsDb = nullptr;
        DestroyShellScreen();
        DestroyShellHeap();
        pf::SetWorkingDirectory(old_);
    }
    void Save(const std::string& name) {
        pf::Frame f;
        ASSERT_TRUE(pf::LastPresentedFrame(&f));
        ASSERT_TRUE(pf::WriteFramePng(f, shots_ + "/" + name));
    }
    int Px(int x, int y) const { return s->frameView.pixels[y * 640 + x]; }
    int CountColour(int x0, int y0, int x1, int y1, int v) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += Px(x, y) == v;
        return n;
    }
    // Pixels of the painted lettering: the pictures letter in the fire ramp, 128 .. 191.
    int CountLettering(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += Px(x, y) >= 128 && Px(x, y) <= 191;
        return n;
    }

    std::string data_, shots_, old_;
    ShellScreen* s = nullptr;
};

TEST_F(BuiltContent, PictureTextPageAndMoviesDrawIntoTheShellFrame) {
    // The main menu's picture: its palette and the game's name lettered across its top.
    s->SetBackground(GraphicsDb, 1);
    s->Present();
    EXPECT_GT(CountLettering(180, 8, 460, 50), 1500) << "the game's name";
    EXPECT_EQ(s->palette[3 * 6], 63) << "yellow from the picture's palette";
    Save("shell_picture.png");

    // A text page from the database's text item, in the default font.
    uint8_t* text = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(GraphicsDb->GetDBItem(40, &text, &size), 0);
    {
        Page page(FontCur, s, ColorMap5, 50, 120, 270, 300);
        const char* rest = page.Build(reinterpret_cast<const char*>(text));
        ASSERT_NE(rest, nullptr) << "the text has a second page";
        EXPECT_GE(page.LineCount(), 4);
        EXPECT_GE(page.LinkCount(), 2);
        page.Show();
        s->Present();
        EXPECT_GT(CountColour(50, 120, 320, 420, 5), 200) << "the page's ink";
        EXPECT_GT(CountColour(50, 120, 320, 420, 1), 20) << "the links' ink";
        Save("shell_textpage.png");

        // A looping menu movie in a slot beside the page, served frame by frame.
        ASSERT_EQ(StartAnimation(1, "aintro01", 400, 150, ANIM_LOOP, 0), 1);
        const AnimationSlot* slot = GetAnimationSlot(1);
        for (int i = 0; i < 40; ++i) {
            ServeAnimations();
            s->Present();
        }
        EXPECT_TRUE(IsAnimationRunning(1));
        EXPECT_GT(slot->frame, 1) << "it plays";
        EXPECT_GT(CountLettering(400, 150, 639, 217), 200) << "the movie's lettering over the picture";
        EXPECT_GT(CountColour(50, 120, 320, 420, 5), 200) << "the page stays";
        Save("shell_movie_slot.png");
    }
    ShellFree(text);

    // The intro full screen, as the movie screen plays it.
    ASSERT_EQ(EnterMovieScreen("mintro", SHELL_MSG_MAIN_MENU, SHELL_MSG_MAIN_MENU), 1);
    EXPECT_TRUE(IsFullScreenMovieRunning());
    for (int i = 0; i < 30; ++i) {
        ServeAnimations();
        s->Present();
    }
    EXPECT_GT(CountLettering(0, 0, 639, 60), 200) << "the intro's title";
    Save("shell_movie_fullscreen.png");
}

}  // namespace
