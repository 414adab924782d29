// Checking and binding renderer plug-ins, on tables built here: what is refused, what is
// accepted, which module stays bound, and that the table empties when the module goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"

namespace {

using namespace krv;

// A fake module: its description and which entries it exports.
struct FakeModule {
    // The defaults describe a module that should pass, so a test changes only the fields it is
    // about.
    const char* type = "RASTER";
    int32_t device = 2;
    int32_t check = 1;
    std::vector<std::string> missing;
    int freed = 0;
};
// The exported functions get no module argument, so FakeSymbol leaves here the module it was last
// asked about. FakeGetFuncDesc and FakeCheck answer for that one.
FakeModule* g_desc_for = nullptr;

// Up to 256 bytes go into each text buffer, terminator included, so the caller's buffers must be
// that large.
int32_t FakeGetFuncDesc(char* type, int32_t* device, char* description) {
    std::snprintf(type, 256, "%s", g_desc_for->type);
    *device = g_desc_for->device;
    if (description) std::snprintf(description, 256, "fake");
    return 1;
}
int32_t FakeCheck(const char*) {
    return g_desc_for->check;
}
// Every entry other than the two checking functions resolves to this one. The 7 shows that a call
// through the table reached the module, since a call on an empty entry gives 0.
int32_t FakeEntry() {
    return 7;
}

// The missing names are looked at first, so even GetFuncDesc and CheckFunc can be withheld.
void* FakeSymbol(void* module, const char* name) {
    FakeModule* m = static_cast<FakeModule*>(module);
    g_desc_for = m;
    for (const std::string& s : m->missing)
        if (s == name) return nullptr;
    if (!std::strcmp(name, "GetFuncDesc")) return (void*)&FakeGetFuncDesc;
    if (!std::strcmp(name, "CheckFunc")) return (void*)&FakeCheck;
    return (void*)&FakeEntry;
}
// Nothing is deleted, because the modules are locals of the tests; the count tells one release
// from none or two.
void FakeFree(void* module) {
    ++static_cast<FakeModule*>(module)->freed;
}

class Plugins : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterPlugin();
        SetRasterLog([](const char*) {});
    }
    // The test body's locals are gone by now, so a test that binds a FakeModule has to release it
    // before its body ends.
    void TearDown() override {
        ReleaseRasterModule();
        SetRasterLog(nullptr);
    }
};

TEST_F(Plugins, RefusedModulesAreFreedAndLeaveTheTableAlone) {
    // Rows differ in device because the required entries do: LockDisplay is withheld from a type 2
    // module, FirstDevice from a type 1, and Render from a type 0, which needs neither of the
    // others.
    struct Case {
        const char* what;
        const char* type;
        int32_t device, check;
        std::vector<std::string> missing;
    } cases[] = {
        {"another type", "MIXER", 2, 1, {}},
        {"a longer type", "RASTERS", 2, 1, {}},
        {"device 3", "RASTER", 3, 1, {}},
        {"device -1", "RASTER", -1, 1, {}},
        {"a failed check", "RASTER", 1, 0, {}},
        {"no GetFuncDesc", "RASTER", 2, 1, {"GetFuncDesc"}},
        {"no CheckFunc", "RASTER", 2, 1, {"CheckFunc"}},
        {"a display plug-in without LockDisplay", "RASTER", 2, 1, {"LockDisplay"}},
        {"a display plug-in without RefreshDisplay", "RASTER", 2, 1, {"RefreshDisplay"}},
        {"a surface plug-in without FirstDevice", "RASTER", 1, 1, {"FirstDevice"}},
        {"any plug-in without Render", "RASTER", 0, 1, {"Render"}},
    };
    // There is no reset between rows, so anything a refused module left in the table would also
    // show in the rows after it.
    for (const Case& c : cases) {
        FakeModule m;
        m.type = c.type;
        m.device = c.device;
        m.check = c.check;
        m.missing = c.missing;
        EXPECT_EQ(AcceptRasterModule("plugin\\bad.dll", &m, FakeSymbol, FakeFree), 0) << c.what;
        EXPECT_EQ(m.freed, 1) << c.what;
        EXPECT_EQ(LoadedRaster.Render, nullptr) << c.what;
        EXPECT_STREQ(RasterChoice.path, "") << c.what;
        EXPECT_FALSE(RasterPluginLoaded()) << c.what;
    }
    FakeModule m;
    m.missing = {"UnlockDisplay"};
    AcceptRasterModule("plugin\\nolock.dll", &m, FakeSymbol, FakeFree);
    EXPECT_STREQ(LastRasterLogLine(),
                 "Renderer plug-in plugin\\nolock.dll refused: no UnlockDisplay entry for device type 2\n");
}

TEST_F(Plugins, AcceptedModulesBindByNameAndTheLastOneWins) {
    FakeModule a, b;
    a.type = "raster";  // compared without regard to case
    a.missing = {"LastDevice", "UpdateTexture"};
    ASSERT_EQ(AcceptRasterModule("plugin\\a.dll", &a, FakeSymbol, FakeFree), 1);
    EXPECT_EQ(LoadedRaster.device, 2);
    EXPECT_EQ(LoadedRaster.LastDevice, nullptr);  // optional: accepted, and skipped when called
    EXPECT_EQ(RasterLastDevice(), 0);
    EXPECT_NE(LoadedRaster.Render, nullptr);
    EXPECT_EQ(LoadedRaster.unused, nullptr);
    // The 7 comes from FakeEntry, so the wrapper really calls through the bound table.
    EXPECT_EQ(RasterRenderRefresh(), 7);
    EXPECT_STREQ(RasterChoice.path, "plugin\\a.dll");
    // Device type 0 is accepted without the two entries whose absence gets types 1 and 2 refused.
    b.device = 0;
    b.missing = {"FirstDevice", "LockDisplay"};
    ASSERT_EQ(AcceptRasterModule("plugin\\b.dll", &b, FakeSymbol, FakeFree), 1);
    // Binding b releases a exactly once, and only the module still bound stays unfreed.
    EXPECT_EQ(a.freed, 1);
    EXPECT_EQ(b.freed, 0);
    EXPECT_EQ(RasterChoice.device, 0);
    EXPECT_STREQ(RasterChoice.path, "plugin\\b.dll");
    // Freeing empties the table: a late activation message calls nothing.
    ReleaseRasterModule();
    EXPECT_EQ(b.freed, 1);
    EXPECT_EQ(LoadedRaster.RestoreDevice, nullptr);
    EXPECT_EQ(RasterRestoreDevice(), 0);
    EXPECT_EQ(RasterLockDisplay(nullptr), nullptr);
}

TEST_F(Plugins, BuiltInRecorderTakesEveryCall) {
    // The upper-case name shows that the built-in lookup ignores case.
    void* table = (void*)FindBuiltinRasterPlugin("RECORD.DLL");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(FindBuiltinRasterPlugin("nothing.dll"), nullptr);
    // The recorder passes the same checks as a loaded module, but it is linked in, so there is no
    // free function to give.
    ASSERT_EQ(AcceptRasterModule("plugin\\record.dll", table, BuiltinRasterSymbol, nullptr), 1);
    RasterDeviceBlock block{};
    RenderContext = {1, 640, 480, 0, 0, 0, 639, 479};
    block.context = &RenderContext;
    block.fog_color = 0x40102030;
    block.width = 640;
    block.height = 480;
    block.near_plane = 1;
    block.far_plane = 50000;
    block.flags = 0x202;
    RasterFirstDevice(&block);
    RasterVertex v[2] = {};
    v[0].x = 1.5f;
    v[0].r = 9;
    // The recorder prints only the top byte of the fog word: 0x80 becomes fog=128 in the expected
    // text.
    v[0].fog = 0x80000000u;
    v[1].u = 0.25f;
    RasterMaterial m{nullptr, 254};
    RasterRender(19, v, 2, &m);
    const RasterRect r{0, 480, 640, 0};
    RasterSetState(15, &r);
    RasterRenderRefresh();
    int32_t pitch = 0;
    EXPECT_NE(RasterLockDisplay(&pitch), nullptr);
    // A row is 640 pixels of two bytes, hence 1280.
    EXPECT_EQ(pitch, 1280);
    // Calls appear in the order they were made, with a Render's vertices indented beneath it. Fog
    // colour and flags are printed in hexadecimal, the material word in decimal.
    EXPECT_EQ(RECORD_Stream(),
              "FirstDevice fog=40102030 size=640x480 near=1.0 far=50000.0 flags=202 context=1,640,480 "
              "clip=0,0,639,479\n"
              "Render kind=19 count=2 tex=none word=254\n"
              "  v x=1.500 y=0.000 z=0.000 w=0.00000 e=0 rgba=9,0,0,0 fog=128 uv=0.0000,0.0000\n"
              "  v x=0.000 y=0.000 z=0.000 w=0.00000 e=0 rgba=0,0,0,0 fog=0 uv=0.2500,0.0000\n"
              "SetState 15 rect=0.0,480.0,640.0,0.0\n"
              "RenderRefresh\n"
              "LockDisplay\n");
}

}  // namespace
