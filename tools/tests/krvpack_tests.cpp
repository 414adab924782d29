// The data compiler: a folder and a manifest become a project file that the sim's start-up
// step opens, with its names in the name tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/tarfile.h"
#include "tests/support/scratch_dir.h"
#include "tools/pack/pack.h"

namespace {

// Runs the data compiler on small source trees in a scratch folder and checks the result by
// reading it back, through the sim's resource functions or as plain files. The fixture makes the
// scratch folder the working directory, so the tests can use short relative paths for manifests,
// sources and outputs. Resource state, switches and the sim heap live outside the fixture, so they
// are reset around the tests. The content tests call PackContent several times on the same data
// folder, where each run depends on the stamps and files the one before it left.
class Pack : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = pf::WorkingDirectory();
        // The path is cleared before use, so that files left there by an earlier run cannot
        // satisfy a check.
        dir_ = krv::test::NewScratchPath("pack");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "src" / "pal");
        pf::SetWorkingDirectory(dir_.string());
        // The 768 bytes are checked again as the resource's size after packing.
        Put("src/pal/base.col", std::string(768, '\x07'));
        // The capital letter is deliberate: a manifest below asks for "mission1.bwd", which is
        // found only if the lookup ignores case.
        Put("src/Mission1.bwd", "BWD world");
        Put("src/hud.hdi", "hud");
        krv::ResetResourceState();
        krv::ResetSwitches();
    }
    // Resources are let go before the heap is destroyed, and the old working directory is restored
    // before the scratch folder is removed, since some systems refuse to delete the current
    // directory.
    void TearDown() override {
        krv::LastResource();
        krv::ResetResourceState();
        krv::DestroySimHeap();
        pf::SetWorkingDirectory(old_);
        std::filesystem::remove_all(dir_);
    }
    // Binary mode keeps the bytes as given on every platform. The stream is a temporary, closed at
    // the end of the statement, so the next step sees the whole file. It makes no folders; a test
    // that needs more creates them first.
    void Put(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::filesystem::path dir_;
    // The working directory from before the test, for TearDown to restore.
    std::string old_;
};

// Takes a manifest through the whole path: comment lines, a header line, an unnamed resource, a
// name with the default code and a name with an explicit one.
TEST_F(Pack, ManifestBecomesAProjectThatFirstResourceOpens) {
    Put("krv.manifest",
        "# the demo data\n"
        "header SNDS 6\n"
        "1 PAL pal/BASE.col\n"
        "7 BWD mission1.bwd mission1   # names go to TABL 1\n"
        "3 HUD hud.hdi hud1 6\n");
    std::string error;
    // The manifest lies in the scratch folder and not in src, because PackFolder joins src only to
    // the files the manifest lists.
    ASSERT_EQ(krvpack::PackFolder("src", "krv.manifest", "krv.prj", &error), 0) << error;
    ASSERT_TRUE(krv::CreateSimHeap());
    ASSERT_EQ(krv::FirstResource(), 1);
    int32_t size = 0;
    ASSERT_NE(krv::GetResource(1, "PAL", &size), nullptr);
    EXPECT_EQ(size, 768);
    auto* w = static_cast<const char*>(krv::GetResource(7, "BWD", &size));
    ASSERT_NE(w, nullptr);
    // The string is built with its size because the packed nine bytes have no null at the end.
    EXPECT_EQ(std::string(w, size), "BWD world");
    // Table 1 is the default for BWD. The manifest wrote the name in small letters, so this also
    // checks that case does not matter in the lookup.
    EXPECT_EQ(krv::ResourceNumberByName(1, "MISSION1"), 7);
    EXPECT_EQ(krv::ResourceNumberByName(6, "hud1"), 3);
    EXPECT_NE(krv::FindProjectType(0, "SNDS"), krv::kNoProjectType) << "a header line declares the type";
}

// Compares the whole message, so the wording, the line number and the absence of a label are all
// fixed here. Changing an error text in PackManifests means changing it in this table too.
TEST_F(Pack, BadManifestLinesSayWhichLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 PAL missing.col\n", "line 1: cannot read missing.col"},
        {"\n0 PAL pal/base.col\n", "line 2: resource number outside 1..61439"},
        {"1 TOOLONG pal/base.col\n", "line 1: a type is one to four characters"},
        {"1 PAL ../outside\n", "line 1: file must be a path inside the folder: ../outside"},
        {"1 PAL /etc/passwd\n", "line 1: file must be a path inside the folder: /etc/passwd"},
        {"1 PAL pal\\..\\..\\x\n", "line 1: file must be a path inside the folder: pal\\..\\..\\x"},
        {"1 PAL pal/base.col\n1 PAL pal/base.col\n", "line 2: resource listed twice"},
        {"1 TEXT pal/base.col name\n", "line 1: the type has no name table; give a code"},
        {"1 BWD pal/base.col waytoolongname\n", "line 1: names hold at most 9 characters"},
        {"header SNDS many\n", "line 1: expected: header <TYPE> <bytes>"},
        {"seven PAL pal/base.col\n", "line 1: expected: <number> <TYPE> <file> [<name> [<code>]]"},
        {"1 BWD pal/base.col one\n2 BWD hud.hdi one\n", "line 2: name one given twice in table 1"},
        {"loose hud.hdi hud.hdi\n", "line 1: loose files belong to a data folder build"},
    };
    for (const auto& c : cases) {
        // A fresh build for each case: a failed one keeps what its earlier lines added, as when "1
        // PAL" is listed twice and the first is already stored.
        krv::ProjectBuild b{};
        std::string error;
        EXPECT_NE(krvpack::PackManifest("src", c.text, &b, &error), 0) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The content build: each kind's manifest in its own folder, packed into one project with one
// name table per code, and the loose files copied into the data folder.
TEST_F(Pack, ContentKindsShareOneProjectAndTheirNameTables) {
    // Only the source folders are made here; data/mek is left for PackContent to create.
    std::filesystem::create_directories(dir_ / "stage" / "world" / "loose" / "mek");
    std::filesystem::create_directories(dir_ / "stage" / "fonts");
    Put("stage/world/w.bin", "BWD world");
    Put("stage/world/loose/mek/a.mek", "mek");
    Put("stage/world/manifest.txt", "7 BWD w.bin mission1\nloose loose/mek/a.mek mek/a.mek\n");
    Put("stage/fonts/f.bin", "font");
    Put("stage/fonts/manifest.txt", "8 BWD f.bin mission2\n1 SHP f.bin\n");
    std::string error;
    // PackContent writes krv.prj before it creates folders for loose files, so a missing data
    // folder makes the first write fail.
    ASSERT_EQ(krvpack::PackContent({"stage/world/manifest.txt", "stage/fonts/manifest.txt"}, "data", &error), 1)
        << "the data folder does not exist yet";
    std::filesystem::create_directories(dir_ / "data");
    ASSERT_EQ(krvpack::PackContent({"stage/world/manifest.txt", "stage/fonts/manifest.txt"}, "data", &error), 0)
        << error;
    std::ifstream mek(dir_ / "data" / "mek" / "a.mek");
    std::string text((std::istreambuf_iterator<char>(mek)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "mek");
    // The start-up step looks for krv.prj in the working directory, so that has to be the data
    // folder here.
    pf::SetWorkingDirectory((dir_ / "data").string());
    ASSERT_TRUE(krv::CreateSimHeap());
    ASSERT_EQ(krv::FirstResource(), 1);
    // The two names come from different manifests but must both be in table 1, since the tables
    // are filled across parts.
    EXPECT_EQ(krv::ResourceNumberByName(1, "mission1"), 7);
    EXPECT_EQ(krv::ResourceNumberByName(1, "mission2"), 8);
    // The manifest paths below are relative to the scratch folder again.
    pf::SetWorkingDirectory(dir_.string());

    // The world manifest stays as it was and is read first, so each error is put on the fonts
    // manifest. For a resource listed twice, the message also names world as the earlier owner.
    const struct {
        const char* second;
        const char* error;
    } clashes[] = {
        {"7 BWD f.bin other\n", "fonts: line 1: resource listed twice (also in world)"},
        {"9 BWD f.bin mission1\n", "fonts: line 1: name mission1 given twice in table 1"},
        {"loose f.bin mek/a.mek\n", "fonts: line 1: loose file listed twice: mek/a.mek"},
        {"loose f.bin ../x\n", "fonts: line 1: path must stay inside the data folder: ../x"},
        {"setting f.bin mek/a.mek\n", "fonts: line 1: loose file listed twice: mek/a.mek"},
        {"setting f.bin\n", "fonts: line 1: expected: setting <file> <path in the data folder>"},
    };
    // These runs fail while the manifests are parsed, before PackContent writes to the data
    // folder.
    for (const auto& c : clashes) {
        Put("stage/fonts/manifest.txt", c.second);
        EXPECT_NE(krvpack::PackContent({"stage/world/manifest.txt", "stage/fonts/manifest.txt"}, "data", &error), 0)
            << c.second;
        EXPECT_EQ(error, c.error) << c.second;
    }
}

// Packing again repairs the data folder: a damaged project file and a deleted loose file come
// back, and a file that is as it should be is not written (its time stays).
TEST_F(Pack, PackingAgainRepairsDamagedOrMissingDataAndLeavesTheRest) {
    std::filesystem::create_directories(dir_ / "stage" / "world" / "loose");
    std::filesystem::create_directories(dir_ / "data");
    Put("stage/world/w.bin", "BWD world");
    Put("stage/world/loose/a.mek", "mek");
    Put("stage/world/loose/b.par", "sky");
    Put("stage/world/manifest.txt", "7 BWD w.bin mission1\nloose loose/a.mek a.mek\nloose loose/b.par b.par\n");
    std::string error;
    ASSERT_EQ(krvpack::PackContent({"stage/world/manifest.txt"}, "data", &error), 0) << error;
    // A missing file reads as an empty string, so a check against expected text fails cleanly and
    // needs no separate test for existence.
    auto read = [&](const char* name) {
        std::ifstream in(dir_ / "data" / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string project = read("krv.prj");
    // An hour back is far more than the resolution of file times, so even a rewrite within the
    // same second would show.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(dir_ / "data" / "krv.prj", old_time);
    std::filesystem::last_write_time(dir_ / "data" / "b.par", old_time);
    // Nothing has changed since the first run, so neither file may be written and the old times
    // must survive.
    ASSERT_EQ(krvpack::PackContent({"stage/world/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(std::filesystem::last_write_time(dir_ / "data" / "krv.prj"), old_time) << "an intact project stays";
    EXPECT_EQ(std::filesystem::last_write_time(dir_ / "data" / "b.par"), old_time) << "an intact file stays";

    // Half the project remains: the file exists and can be read, so only the comparison of
    // contents can detect the damage.
    Put("data/krv.prj", project.substr(0, project.size() / 2));
    std::filesystem::remove(dir_ / "data" / "a.mek");
    ASSERT_EQ(krvpack::PackContent({"stage/world/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(read("krv.prj"), project);
    EXPECT_EQ(read("a.mek"), "mek");
    EXPECT_EQ(read("b.par"), "sky");
}

// A setting is the player's once the game changed it: packing again (after its generator ran)
// keeps the player's bytes, while an untouched one takes the newly shipped bytes and a deleted
// one comes back. Plain loose files are still repaired.
TEST_F(Pack, PackingAgainKeepsTheSettingsThePlayerChanged) {
    std::filesystem::create_directories(dir_ / "stage" / "opt" / "loose" / "wubbo");
    std::filesystem::create_directories(dir_ / "data");
    // Writes to the source side, as the generator would; the data folder changes only when
    // PackContent runs or a test puts a file there.
    auto ship = [&](const char* name, const std::string& text) {
        Put(std::string("stage/opt/loose/") + name, text);
    };
    ship("dif.cfg", "shipped dif");
    ship("wubbo/keys.cpc", "shipped keys");
    ship("wubbo/pad.cpc", "shipped pad");
    ship("game.map", "shipped game");
    // Three settings and one plain loose file, so that both rules can be compared in the same run.
    Put("stage/opt/manifest.txt",
        "setting loose/dif.cfg dif.cfg\nsetting loose/wubbo/keys.cpc wubbo/keys.cpc\n"
        "setting loose/wubbo/pad.cpc wubbo/pad.cpc\nloose loose/game.map game.map\n");
    auto read = [&](const std::string& name) {
        std::ifstream in(dir_ / "data" / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string error;
    // The first run finds neither files nor stamps: it writes all four files and records stamps
    // for the three settings.
    ASSERT_EQ(krvpack::PackContent({"stage/opt/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(read("dif.cfg"), "shipped dif");
    EXPECT_EQ(read("wubbo/keys.cpc"), "shipped keys");

    // The game writes two settings; one file is damaged. The generator then ships new bytes
    // for every file.
    Put("data/dif.cfg", "player dif");
    Put("data/wubbo/keys.cpc", "player keys");
    Put("data/game.map", "damaged");
    ship("dif.cfg", "newer dif");
    ship("wubbo/pad.cpc", "newer pad");
    ship("game.map", "newer game");
    // The first pass also rewrites the stamps. Had it stamped the player's bytes, the second pass
    // would take them for shipped ones and replace them.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(krvpack::PackContent({"stage/opt/manifest.txt"}, "data", &error), 0) << error;
        EXPECT_EQ(read("dif.cfg"), "player dif") << "pass " << pass;
        EXPECT_EQ(read("wubbo/keys.cpc"), "player keys") << "pass " << pass;
        EXPECT_EQ(read("wubbo/pad.cpc"), "newer pad") << "untouched, so replaced; pass " << pass;
        EXPECT_EQ(read("game.map"), "newer game") << "not a setting: repaired; pass " << pass;
    }
    // The player's copy put back to what was shipped first is the shipped file again, and is
    // replaced by the newer one; a deleted setting comes back.
    Put("data/dif.cfg", "shipped dif");
    // A missing setting is written whatever its stamp says.
    std::filesystem::remove(dir_ / "data" / "wubbo" / "keys.cpc");
    ASSERT_EQ(krvpack::PackContent({"stage/opt/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(read("dif.cfg"), "newer dif");
    EXPECT_EQ(read("wubbo/keys.cpc"), "shipped keys");

    // A file the game wrote before it was shipped as a setting (no stamp of it) is the player's.
    Put("stage/opt/loose/snd.cfg", "shipped snd");
    // The stamps file exists but has no line for snd.cfg, and the bytes differ from the shipped
    // ones, which is enough to keep the file.
    Put("data/snd.cfg", "player snd");
    Put("stage/opt/manifest.txt", "setting loose/dif.cfg dif.cfg\nsetting loose/snd.cfg snd.cfg\n");
    ASSERT_EQ(krvpack::PackContent({"stage/opt/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(read("snd.cfg"), "player snd");

    // A data folder packed before settings were stamped holds what that build shipped: its
    // settings are replaced once, as every loose file was, and stamped from then on.
    std::filesystem::remove(dir_ / "data" / krvpack::kShippedStamps);
    Put("data/dif.cfg", "old dif");
    ASSERT_EQ(krvpack::PackContent({"stage/opt/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(read("dif.cfg"), "newer dif");
    // The run before wrote the stamps file again, so the same kind of change is now recognised as
    // the player's and kept.
    Put("data/dif.cfg", "player dif");
    ASSERT_EQ(krvpack::PackContent({"stage/opt/manifest.txt"}, "data", &error), 0) << error;
    EXPECT_EQ(read("dif.cfg"), "player dif");
}

// Runs the built tool itself, to cover the argument handling and exit status that the other tests
// pass by. Its relative paths work because the scratch folder is the working directory.
TEST_F(Pack, CommandLineBuildsProjectAndArchive) {
    Put("m.txt", "1 PAL pal/base.col\n");
    std::string tool = std::string(KRV_BINARY_DIR) + "/bin/krvpack";
    ASSERT_EQ(std::system((tool + " src m.txt out.prj").c_str()), 0);
    ASSERT_EQ(std::system((tool + " --tar src add.tar Mission1.bwd pal/base.col").c_str()), 0);
    // The manifest does not exist, so the tool must return a failure status; its message is sent
    // away to keep the test output clear.
    EXPECT_NE(std::system((tool + " src absent.txt out2.prj 2>/dev/null").c_str()), 0);
    ASSERT_EQ(krv::OpenProjectFile("out.prj", 0), 0);
    EXPECT_EQ(krv::LoadProjectIndexes(0), 0);
    EXPECT_EQ(krv::GetResourceSize(0, "PAL", 1), 768);
    krv::CloseProjectFile(0);
    krv::TarArchive* a = krv::OpenTarArchive("add.tar");
    ASSERT_NE(a, nullptr);
    // Mission1.bwd was named first and pal/base.col second, so their indexes are 0 and 1.
    EXPECT_EQ(krv::FindTarEntry(a, "pal/base.col"), 1);
    // "BWD world" is nine bytes long.
    EXPECT_EQ(krv::TarEntrySize(a, 0), 9);
    krv::CloseTarArchive(a);
}

}  // namespace
