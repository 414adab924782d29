// The sim's start-up step for resources: the project path, the /T= archive, and the fatal
// error for a missing project file.
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/main/simmain.h"
#include "sim/util/tests/resource_fixture.h"

namespace {

using krvtest::Bytes;

class FirstResourceStep : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        // A mission run starts from fresh state; so does this step, whatever ran before it.
        krv::ResetSimState();
        krv::ResetSwitches();
        ASSERT_TRUE(krv::CreateSimHeap());
    }
    void TearDown() override {
        krv::LastResource();
        ResourceDir::TearDown();
        krv::DestroySimHeap();
        krv::ResetSwitches();
    }
};

TEST_F(FirstResourceStep, OpensTheNamedProjectAndTheArchive) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "PAL", 1, Bytes("palette"));
    ASSERT_TRUE(krv::WriteProjectFile("Game.PRJ", b));
    ASSERT_TRUE(krv::WriteTarFile("add.tar", {{"x.bwd", Bytes("member"), false}}));
    krv::ProjectFilePath = "game.prj";
    krv::AddonTarPath = "add.tar";
    ASSERT_EQ(krv::FirstResource(), 1);
    EXPECT_STREQ(krv::ProjectPath(), "game.prj");
    int32_t size = 0;
    auto* p = static_cast<const char*>(krv::GetResource(1, "PAL", &size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, size), "palette");
    auto* m = static_cast<const char*>(krv::GetResource(0xF000, "BWD", &size));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m, size), "member");
    EXPECT_EQ(krv::PreloadResource(1, "PAL"), 1);
    EXPECT_EQ(krv::PreloadResource(2, "PAL"), 0);
    // A new archive drops every temporary entry, locked or not.
    krv::SwitchTarArchive("absent.tar");
    EXPECT_EQ(krv::CacheEntryCount(), 1);
    EXPECT_EQ(krv::GetResource(0xF000, "BWD", nullptr), nullptr);
}

TEST_F(FirstResourceStep, MissingProjectIsFatalError3) {
    krv::ProjectFilePath = "nothere.prj";
    EXPECT_EXIT(krv::FirstResource(), ::testing::ExitedWithCode(255),
                "#3: \\s*Can't find file \"nothere.prj\"");
}

}  // namespace
