// Animation slots with shape strips and Smacker movies, served on a headless screen; the movie
// screen's ends.
#include "shell/framework/anim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/window.h"
#include "shell/framework/movies.h"
#include "shell/framework/screenfn.h"
#include "text_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tools/content/shell/smacker.h"

using namespace krv;
using krv::test::ShellText;

namespace {

// Checks animation slots, the movie screen and the small looping movie against files the tests
// write themselves. Each test gets a scratch directory with an smk folder, writes strips or movies
// whose frames are filled with one colour each, and starts them by name. Serve then advances the
// slots and the virtual clock together, so a single pixel read with Px tells which frame is on the
// screen.
class Slots : public ShellText {
protected:
    void SetUp() override {
        ShellText::SetUp();
        old_ = pf::WorkingDirectory();
        // Names such as smk/strip.shp are relative, so the working directory has to be the scratch
        // directory before anything is written or started.
        pf::SetWorkingDirectory(dir_.str());
        std::filesystem::create_directories(dir_ / "smk");
    }
    void TearDown() override {
        // Slots are freed while the base fixture is still set up, and no slot carries over into
        // the next test.
        FreeAllAnimationSlots();
        pf::SetWorkingDirectory(old_);
        ShellText::TearDown();
    }
    // A strip of n frames of 8 x 6 pixels in colour 20 + frame.
    void WriteStrip(const char* name, int n) {
        std::vector<ShapeFrameSpec> frames(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            frames[size_t(i)].width = 8;
            frames[size_t(i)].height = 6;
            frames[size_t(i)].pixels.assign(48, uint8_t(20 + i));
        }
        std::vector<uint8_t> b = WriteShapeTable(frames);
        // A failed assertion here leaves only this helper; the test itself goes on and fails later
        // at its start call.
        ASSERT_TRUE(pf::ReplaceFile(std::string("smk/") + name + ".shp", b.data(), b.size()));
    }
    // A movie of n frames of 16 x 8 pixels in colour 30 + frame.
    void WriteMovie(const char* name, int n) {
        std::vector<krvc::SmackerFrame> frames(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) frames[size_t(i)].pixels.assign(128, uint8_t(30 + i));
        // Only the first frame carries a palette, 256 entries of three bytes, so n must be at
        // least 1.
        frames[0].palette.assign(768, 20);
        std::vector<uint8_t> b = krvc::WriteSmacker(16, 8, 50, frames);
        ASSERT_TRUE(pf::ReplaceFile(std::string("smk/") + name + ".smk", b.data(), b.size()));
    }
    void Serve(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ServeAnimations();
            s->Present();  // headless: 16 ms of virtual time
        }
    }

    test::ScratchDir dir_{"anim"};
    std::string old_;
};

TEST_F(Slots, ShapeStripAtTenFramesASecondHoldsOnItsLastFrame) {
    WriteStrip("strip", 3);
    ASSERT_EQ(StartAnimation(2, "strip", 100, 50, ANIM_HOLD, 0), 2);
    const AnimationSlot* slot = GetAnimationSlot(2);
    EXPECT_EQ(slot->frame_period, 100) << "frame rate 0 counts as 10";
    EXPECT_EQ(slot->width, 8);
    Serve();
    EXPECT_EQ(Px(100, 50), 20) << "frame 0 drawn";
    EXPECT_EQ(slot->frame, 1) << "the first change comes with the first serve";
    Serve();
    EXPECT_EQ(Px(100, 50), 21);
    // 20 serves are 320 ms, more than three periods of 100 ms, so the strip has reached its last
    // frame and paused there.
    Serve(20);
    EXPECT_EQ(slot->frame, 2);
    EXPECT_EQ(Px(100, 50), 22);
    EXPECT_TRUE(slot->flags & ANIM_PAUSED);
    EXPECT_EQ(IsAnimationRunning(2), 0);
    // The strip has frames 0 to 2, so 3 is the first number out of range.
    SetAnimationFrame(2, 3);
    EXPECT_EQ(slot->frame, 0) << "a frame at the count shows frame 0";
    Serve();
    EXPECT_EQ(Px(100, 50), 20);
    uint32_t flags = slot->flags;
    ShowAnimation(2);
    EXPECT_EQ(slot->flags, flags) << "showing a slot that is not hidden changes nothing";
}

TEST_F(Slots, MovieSlotPlaysLoopsOrEndsAndIsErased) {
    WriteMovie("loop", 3);
    WriteMovie("once", 3);
    s->background.pixels[0] = 0;
    ASSERT_EQ(StartAnimation(1, "loop", 10, 10, ANIM_LOOP, 0), 1);
    ASSERT_EQ(StartAnimation(4, "once", 200, 100, 0, 0), 4);
    // The slot pointers are kept across serves: the flags of a freed slot are read through them
    // below.
    const AnimationSlot* loop = GetAnimationSlot(1);
    const AnimationSlot* once = GetAnimationSlot(4);
    Serve();
    EXPECT_EQ(Px(10, 10), 30);
    bool wrapped = false;
    int last = loop->frame;
    // Runs until the movie that plays once is freed, with 40 serves as the limit so that a failure
    // cannot hang the test. A falling frame number means the loop has wrapped.
    for (int i = 0; i < 40 && once->flags; ++i) {
        Serve();
        if (loop->frame < last) wrapped = true;
        last = loop->frame;
    }
    EXPECT_EQ(once->flags, 0u) << "a movie without loop or hold is freed after its end";
    EXPECT_EQ(Px(200, 100), 0) << "and erased";
    // Another 320 ms, in case the first loop ended before the looping movie wrapped.
    for (int i = 0; i < 20; ++i) {
        Serve();
        if (loop->frame < last) wrapped = true;
        last = loop->frame;
    }
    EXPECT_TRUE(wrapped) << "the loop starts again at frame 1";
    EXPECT_TRUE(IsAnimationRunning(1));
    EXPECT_EQ(StartAnimation(5, "nothing", 0, 0, 0, 0), -1);
    EXPECT_EQ(GetAnimationSlot(5)->flags, 0u) << "a name found nowhere leaves the slot free";
    // The movie exists, so it is the slot number 32 that is refused.
    EXPECT_EQ(StartAnimation(32, "loop", 0, 0, 0, 0), -1);
    EXPECT_EQ(IsAnimationRunning(-1), 0);
}

TEST_F(Slots, MovieScreenThatCannotStartPostsAtOnce) {
    pf::RegisterWindowClass({"SlotsTest", pf::DefaultProc, 0, 0});
    // The messages go to ShellWindow, so a real window is needed for Peek to find them.
    ShellWindow = pf::CreateMainWindow("SlotsTest", "t", pf::STYLE_POPUP, 0, 0, 640, 480);
    EXPECT_EQ(EnterMovieScreen("nowhere", 1031, 1045), 0);
    EXPECT_EQ(CurrentScreenFunction(), nullptr);
    EXPECT_EQ(MovieEndMessage(), uint32_t(SHELL_MSG_FRAME)) << "a failed start changes nothing";
    pf::Message m;
    ASSERT_TRUE(pf::Peek(&m, true));
    // A movie that cannot start posts its end message with its parameter straight away, so the
    // shell still moves on.
    EXPECT_EQ(m.message, 1031u);
    EXPECT_EQ(m.wparam, 1045u);
    WriteMovie("short", 2);
    EXPECT_EQ(EnterMovieScreen("short", 1033, 1049), 1);
    EXPECT_EQ(CurrentScreenFunction(), &MovieScreenFunction);
    EXPECT_EQ(MovieEndMessage(), 1033u);
    FreeAllAnimationSlots();
    // The successful start left its screen function installed, so it is taken out again by hand.
    UnregisterScreenFunction(MovieScreenFunction);
}

}  // namespace

namespace {

TEST_F(Slots, SmallMovieLoopsBackToItsFirstFrame) {
    WriteMovie("logo", 3);
    Movie m("logo", 300, 200);
    ASSERT_FALSE(m.Empty());
    // Movie counts its frames from 1, while a slot's frame starts at 0.
    EXPECT_EQ(m.Frame(), 1);
    EXPECT_EQ(Px(300, 200), 30) << "frame 1 decoded into the frame at once";
    std::vector<int> seen;
    for (int i = 0; i < 30 && seen.size() < 4; ++i) {
        int before = m.Frame();
        m.Step();
        // A step may come before the next frame is due, so only changes are recorded; the limit of
        // 30 steps keeps the loop finite.
        if (m.Frame() != before) seen.push_back(m.Frame());
        s->Present();
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2})) << "after its last frame, frame 1 again";
    // The last change was to frame 2, whose colour is 30 + 1.
    EXPECT_EQ(Px(300, 200), 31);
    Movie none("absent", 0, 0);
    EXPECT_TRUE(none.Empty());
    none.Step();  // nothing happens for an empty movie
}

}  // namespace

namespace {

TEST_F(Slots, AMovieStartedPausedShowsItsFirstPicture) {
    WriteMovie("still", 3);
    ASSERT_EQ(StartAnimation(4, "still", 40, 20, ANIM_PRELOAD, 0), 4);
    // Paused before the first serve, so the picture must come from drawing a slot that never
    // advances.
    SetAnimationFlags(4, ANIM_PAUSED, ANIM_PAUSED);
    Serve(3);
    // Covers the whole 16 x 8 picture at its offset of 40, 20; the assertion stops at the first
    // wrong pixel instead of reporting up to 128.
    for (int32_t y = 20; y < 28; ++y)
        for (int32_t x = 40; x < 56; ++x) ASSERT_EQ(Px(x, y), 30) << "pixel (" << x << "," << y << ") of the paused slot";
    EXPECT_EQ(GetAnimationSlot(4)->frame, 0) << "paused: it did not advance";
}

}  // namespace
