// The shell's own DirectDraw device (refresh modes 0 to 3), headless: it opens on the object
// behind the host's display object, or on one it makes and stores, gives the host's object back
// alive when it closes, and leaves the display free for the sim's device after it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/present.h"
#include "shell/framework/shell.h"
#include "sim/graphics/display/ddraw.h"
#include "sim/graphics/display/display.h"

using namespace krv;

namespace {

class ShellDirectDraw : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetPlatformForTest();
        pf::DdResetForTest();
        window_ = pf::CreateMainWindow("KrvTest", "test", pf::STYLE_POPUP, 0, 0, 640, 480);
        ResetShellStatics();
    }
    void TearDown() override {
        ShutdownDrawMode();
        ResetDisplayLayer();
        if (host_) pf::ReleaseDisplayObject(host_);
        pf::DestroyMainWindow();
        pf::DdResetForTest();
    }
    // What the sim does at its entry: the display layer with the sim's own rows and hooks.
    static void EnterSimDisplay() {
        ResetDisplayLayer();
        SetDisplayHooks(DisplayHooks{});
    }
    pf::Window window_ = nullptr;
    pf::DisplayObject* host_ = nullptr;
    DisplayFrame view_;
};

TEST_F(ShellDirectDraw, OpensOnTheHostsObjectDrawsAndGivesItBackAlive) {
    host_ = pf::CreateDisplayObject();
    SetShellDirectDraw(host_);
    const pf::DdObject hosts = pf::DdObjectForDisplay(host_);
    ASSERT_NE(hosts, nullptr);
    ASSERT_EQ(DirectDrawObject, hosts);

    ASSERT_EQ(InitDrawMode(2, 0, &view_, 640, 480, 0), 1);
    EXPECT_EQ(CurDisplayDevice, DisplayDevices[SHELL_DEVICE_DDRAW]);
    EXPECT_EQ(DDRAW_Object(), hosts) << "the device made an object of its own";
    EXPECT_EQ(pf::DdLiveObjects(), 1);

    uint8_t palette[768] = {};
    palette[3 * 5] = 63;  // colour 5 red
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, palette, 1), 0);
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    ASSERT_NE(view_.pixels, nullptr);
    view_.pixels[size_t(10) * size_t(view_.maxX + 1) + 20] = 5;
    ASSERT_EQ(CurRefreshMode->present(), 0);
    pf::Frame shown;
    ASSERT_TRUE(pf::LastPresentedFrame(&shown));
    ASSERT_EQ(shown.width, 640);
    EXPECT_EQ(shown.pixels[size_t(10) * 640 + 20], 5);
    EXPECT_EQ(shown.palette[5].r, 252);

    ShutdownDrawMode();
    EXPECT_EQ(DirectDrawObject, nullptr) << "the release keeps the global";
    EXPECT_EQ(pf::DdLiveObjects(), 1) << "the host's object was released";
    EXPECT_EQ(pf::DdLiveSurfaces(), 0) << "the device's surfaces outlive it";
    EXPECT_EQ(pf::DdObjectForDisplay(host_), hosts);
    pf::ReleaseDisplayObject(host_);
    host_ = nullptr;
    EXPECT_EQ(pf::DdLiveObjects(), 0);
}

TEST_F(ShellDirectDraw, WithoutAHostObjectItMakesOneStoresItAndReleasesIt) {
    SetShellDirectDraw(nullptr);
    ASSERT_EQ(DirectDrawObject, nullptr);
    ASSERT_EQ(InitDrawMode(0, 0, &view_, 640, 480, 0), 1);
    EXPECT_NE(DirectDrawObject, nullptr);
    EXPECT_EQ(DirectDrawObject, DDRAW_Object());
    ShutdownDrawMode();
    EXPECT_EQ(DirectDrawObject, nullptr);
    EXPECT_EQ(pf::DdLiveObjects(), 0);
}

TEST_F(ShellDirectDraw, FrontEndMissionFrontEndOnOneHostObject) {
    host_ = pf::CreateDisplayObject();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first front end" : "front end after the mission");
        ResetShellStatics();
        SetShellDirectDraw(host_);
        ASSERT_EQ(InitDrawMode(1, 0, &view_, 640, 480, 0), 1);
        EXPECT_EQ(DDRAW_Object(), pf::DdObjectForDisplay(host_));
        ShutdownDrawMode();

        // The mission's DirectDraw device takes the exclusive level on its own object: the front
        // end must not hold it any more.
        EnterSimDisplay();
        DisplayFrame sim_view;
        ASSERT_EQ(InitDrawMode(2, 0, &sim_view, 640, 480, 0), 1) << "the sim's display did not open";
        EXPECT_NE(DDRAW_Object(), pf::DdObjectForDisplay(host_));
        ShutdownDisplay();
        EXPECT_EQ(pf::DdLiveObjects(), 1) << "only the host's object stays between the runs";
    }
}

TEST_F(ShellDirectDraw, ANewRunForgetsTheObjectAnEarlierRunLeftOpen) {
    SetShellDirectDraw(nullptr);
    ASSERT_EQ(InitDrawMode(2, 0, &view_, 640, 480, 0), 1);
    ASSERT_EQ(pf::DdLiveObjects(), 1);
    // The run ends without closing its display.
    ResetShellStatics();
    EXPECT_EQ(DirectDrawObject, nullptr);
    EXPECT_EQ(pf::DdLiveObjects(), 0) << "the earlier run's object is still open";
    ASSERT_EQ(InitDrawMode(2, 0, &view_, 640, 480, 0), 1);
    EXPECT_EQ(pf::DdLiveObjects(), 1);
}

}  // namespace
