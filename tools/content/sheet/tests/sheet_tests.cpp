// The contact sheets of the built data: every mesh shows something at every detail level, every
// palette fills its 256 swatches, every HUD picture shows, and every sheet is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/scratch_dir.h"
#include "tools/content/hud/hud.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/sheet/sheet.h"

namespace {

TEST(ContactSheet, EveryMeshAtEveryLevelShowsSomething) {
    const std::filesystem::path out = krv::test::NewScratchPath("sheet");
    std::filesystem::create_directories(out);
    std::vector<krvsheet::SheetResult> results;
    std::string error;
    ASSERT_TRUE(krvsheet::WriteSheets(std::string(KRV_BINARY_DIR) + "/data", out.string(), &results, &error))
        << error;
    size_t meshes = 0, palettes = 0;
    std::map<std::string, int> hud;
    for (const krvsheet::SheetResult& r : results) {
        EXPECT_TRUE(std::filesystem::exists(r.file)) << r.file;
        for (const krvsheet::SheetCell& c : r.cells) {
            if (r.file.find("hud.png") != std::string::npos) {
                hud[c.label] = c.drawn;
            } else if (r.file.find("palettes") != std::string::npos) {
                ++palettes;
                EXPECT_EQ(c.drawn, 256) << c.label;
            } else if (r.file.find("fonts") == std::string::npos) {
                ++meshes;
                // A mesh is framed to fill its cell: a few pixels are not enough.
                EXPECT_GT(c.drawn, 200) << r.file << ": " << c.label << " is (nearly) empty";
            } else {
                EXPECT_GT(c.drawn, 100) << c.label;
            }
        }
    }
    size_t machine_meshes = 0;
    for (const krvmesh::Machine& m : krvmesh::Machines())
        machine_meshes += 1 + m.parts.size() * krvmesh::kDetailLevels;
    EXPECT_GT(meshes, machine_meshes) << "the dedus' meshes and the world's";
    EXPECT_GT(palettes, 0u);
    // Every HUD picture the HUD kind makes is on the HUD sheet, with ink.
    for (const krvhud::HudShape& h : krvhud::HudShapes(KRV_SOURCE_DIR "/tools/content/fonts")) {
        const std::string label = "SHP " + std::to_string(h.number);
        ASSERT_TRUE(hud.count(label)) << label << " (" << h.what << ") is not on the HUD sheet";
        EXPECT_GT(hud[label], 0) << label << " (" << h.what << ") shows nothing";
    }
    std::filesystem::remove_all(out);
}

}  // namespace
