// The loader on real files: "dllfile.ini" lines, names that would leave the plug-in folder, the
// fall-back to the built-in rasteriser, and the libsoft.so plug-in file beside the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/soft_core.h"

namespace {

using namespace krv;

std::string WriteList(const char* text) {
    // One file per test: ctest runs the tests of this program side by side.
    const std::string path = std::string(KRV_BINARY_DIR) + "/dllfile_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text, f);
    std::fclose(f);
    return path;
}

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterPlugin();
        SetRasterLog([](const char*) {});
    }
    void TearDown() override {
        FreeRasterPlugin();
        SetRasterLog(nullptr);
    }
};

TEST_F(Loader, FirstTokenOfEachLineIsTriedAndTheLastAcceptedWins) {
    FindRasterPlugin(WriteList("   record.dll more words\n\n\t \nsoft.dll\n").c_str());
    EXPECT_STREQ(RasterChoice.path, "plugin\\soft.dll");
    EXPECT_EQ(RasterChoice.device, 2);
    ASSERT_NE(LoadedRaster.Render, nullptr);
    FreeRasterPlugin();
    EXPECT_EQ(LoadedRaster.Render, nullptr);
    // A second mission binds afresh.
    ResetRasterPlugin();
    FindRasterPlugin(WriteList("record.dll").c_str());
    EXPECT_STREQ(RasterChoice.path, "plugin\\record.dll");
}

TEST_F(Loader, NamesThatLeaveTheFolderAreSkipped) {
    const char* bad[] = {
        "..\\soft.dll", "../soft.dll", "c:soft.dll", "/usr/lib/soft.dll", "averyveryverylongname_soft.dll",
        ".hidden.dll"};
    for (const char* name : bad) {
        ResetRasterPlugin();
        SetRasterLog([](const char*) {});
        FindRasterPlugin(WriteList(name).c_str());
        // Nothing of that name was loaded; the built-in rasteriser stands in.
        EXPECT_STREQ(RasterChoice.path, "plugin\\soft.dll") << name;
        FreeRasterPlugin();
    }
}

TEST_F(Loader, WithoutAnyAcceptablePluginTheBuiltInSoftIsUsed) {
    FindRasterPlugin(WriteList("nothing_here.dll\n").c_str());
    EXPECT_STREQ(RasterChoice.path, "plugin\\soft.dll");
    EXPECT_STREQ(LastRasterLogLine(), "No renderer plug-in accepted: using the built-in soft.dll\n");
}

// Without "dllfile.ini" the search finds the plug-in files beside the program as well (where
// the build puts them), so a run from a data folder of its own does not fall back.
TEST_F(Loader, WithoutAListTheFolderBesideTheProgramIsSearched) {
    const std::string none = std::string(KRV_BINARY_DIR) + "/no_such_list.ini";
    std::remove(none.c_str());
    FindRasterPlugin(none.c_str());
    ASSERT_TRUE(RasterPluginLoaded());
    EXPECT_STREQ(RasterChoice.path, "plugin\\soft.dll");
    EXPECT_NE((void*)LoadedRaster.Render, (void*)&SOFT_Render) << "the plug-in file, not the built-in copy";
    EXPECT_STRNE(LastRasterLogLine(), "No renderer plug-in accepted: using the built-in soft.dll\n");
}

TEST_F(Loader, PluginFileBesideTheProgramIsLoadedAndDraws) {
    // libsoft.so sits in the "plugin" folder beside the test program: it is a module of its own,
    // with its own frame, not the copy linked in here.
    TryRasterPlugin("soft.dll");
    ASSERT_TRUE(RasterPluginLoaded());
    EXPECT_NE((void*)LoadedRaster.Render, (void*)&SOFT_Render);
    RasterDeviceBlock block{};
    RasterFirstDevice(&block);
    RasterVertex v[3] = {};
    const float xy[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    for (int i = 0; i < 3; ++i) {
        v[i].x = xy[i][0];
        v[i].y = xy[i][1];
        v[i].r = v[i].g = v[i].b = 255;
        v[i].fog = 0xFF000000u;
    }
    RasterMaterial m{nullptr, 0};
    RasterRender(RASTER_FLAT, v, 3, &m);
    RasterRenderRefresh();
    int32_t pitch = 0;
    const uint16_t* frame = static_cast<const uint16_t*>(RasterLockDisplay(&pitch));
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame, SOFT_Frame());
    EXPECT_EQ(pitch, 1280);
    EXPECT_EQ(frame[1 * 640 + 1], 0xFFFF);
    EXPECT_EQ(frame[1 * 640 + 9], 0);
    RasterUnlockDisplay();
    RasterLastDevice();
}

TEST_F(Loader, ListingFillsEntriesWithPlainFileNames) {
    RasterPluginEntry e{};
    ASSERT_EQ(ListRasterPlugin("record.dll", &e), 1);
    EXPECT_STREQ(e.file, "record.dll");
    EXPECT_EQ(e.device, 2);
    EXPECT_EQ(ListRasterPlugin("none.dll", &e), 0);
    char path[] = "plugin\\sub\\x.dll";
    StripDirectory(path);
    EXPECT_STREQ(path, "x.dll");
}

}  // namespace
