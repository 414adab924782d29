// The contact sheets of the built data: every mesh shows something at every detail level, every
// palette fills its 256 swatches, and every sheet is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/sheet/sheet.h"

namespace {

TEST(ContactSheet, EveryMeshAtEveryLevelShowsSomething) {
    const std::filesystem::path out = krv::test::NewScratchPath("sheet");
    std::filesystem::create_directories(out);
    std::vector<krvsheet::SheetResult> results;
    std::string error;
    ASSERT_TRUE(krvsheet::WriteSheets(std::string(KRV_BINARY_DIR) + "/data", out.string(), &results, &error)) << error;
    size_t meshes = 0, palettes = 0;
    for (const krvsheet::SheetResult& r : results) {
        EXPECT_TRUE(std::filesystem::exists(r.file)) << r.file;
        for (const krvsheet::SheetCell& c : r.cells) {
            if (r.file.find("palettes") != std::string::npos) {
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
    for (const krvmesh::Machine& m : krvmesh::Machines()) machine_meshes += 1 + m.parts.size() * krvmesh::kDetailLevels;
    EXPECT_GT(meshes, machine_meshes) << "the dedus' meshes and the world's";
    EXPECT_GT(palettes, 0u);
    std::filesystem::remove_all(out);
}

}  // namespace
