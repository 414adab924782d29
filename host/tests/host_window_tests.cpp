// The main window's placement: a bare popup when it covers the screen, else a framed window
// centred on it (the headless screen is 640 x 480).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "korva_win_XXXXXX").string();
        inst_ = mkdtemp(templ.data());
        setenv("KRV_INSTANCE_DIR", inst_.c_str(), 1);
        pf::ResetPlatformForTest();
        ResetHostForTest();
    }
    void TearDown() override {
        pf::ResetPlatformForTest();
        ResetHostForTest();
        std::error_code ec;
        std::filesystem::remove_all(inst_, ec);
    }
    std::string inst_;
};

TEST_F(HostWindow, SmallerThanTheScreenIsFramedAndCentred) {
    ASSERT_EQ(pf::ScreenWidth(), 640);
    ASSERT_EQ(pf::ScreenHeight(), 480);
    const uint32_t framed_style = pf::STYLE_CAPTION | pf::STYLE_SYSMENU | pf::STYLE_MINIMIZEBOX;
    struct Row {
        int width, height;
    } rows[] = {
        {320, 200},  // both smaller
        {600, 480},  // only narrower: the framed height overhangs, the top is negative
        {640, 400},  // only lower
    };
    for (const Row& r : rows) {
        pf::Window w = CreateMainWindow(nullptr, r.width, r.height, 1);
        ASSERT_NE(w, nullptr) << r.width << "x" << r.height;
        pf::Rect framed = pf::AdjustRectForStyle(pf::Rect{0, 0, r.width, r.height}, framed_style);
        int fw = framed.right - framed.left, fh = framed.bottom - framed.top;
        pf::Rect got = pf::WindowRect(w);
        // Halves truncate toward zero, negative ones too.
        EXPECT_EQ(got.left, (640 - fw) / 2) << r.width << "x" << r.height;
        EXPECT_EQ(got.top, (480 - fh) / 2) << r.width << "x" << r.height;
        EXPECT_EQ(got.right - got.left, fw) << r.width << "x" << r.height;
        EXPECT_EQ(got.bottom - got.top, fh) << r.width << "x" << r.height;
        pf::DestroyMainWindow();
    }
    // 600 x 480 framed is 606 x 505: the top is -25 / 2, which is -12.
    pf::Window w = CreateMainWindow(nullptr, 600, 480, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pf::WindowRect(w).top, -12);
}

TEST_F(HostWindow, ScreenSizedIsABarePopup) {
    pf::Window w = CreateMainWindow(nullptr, 640, 480, 0);
    ASSERT_NE(w, nullptr);
    pf::Rect got = pf::WindowRect(w);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 0);
    EXPECT_EQ(got.right, 640);
    EXPECT_EQ(got.bottom, 480);
    pf::DestroyMainWindow();
    // Larger than the screen: still a popup at the origin with the size asked for.
    w = CreateMainWindow(nullptr, 800, 600, 0);
    ASSERT_NE(w, nullptr);
    got = pf::WindowRect(w);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 0);
    EXPECT_EQ(got.right, 800);
    EXPECT_EQ(got.bottom, 600);
}

}  // namespace
