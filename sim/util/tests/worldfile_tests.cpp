// World files: the writer's output walked back, the record checks, and opening by number, by
// name and as a loose file.
#include <cstring>
#include <functional>

#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/tests/resource_fixture.h"
#include "sim/util/world/bwd.h"
#include "sim/util/world/bwd_writer.h"

namespace {

using krvtest::Bytes;

// Writes a small world image and feeds it, whole or damaged, to the record walker, then opens the
// same image by number, by name and as a loose file. SmallWorld supplies the image and the
// fixture's Walk turns a loose copy into a list of tag names, so a test only compares lists. The
// heap has to exist before a file is loaded, and the error state is cleared before each walk whose
// warnings are checked.
std::vector<uint8_t> SmallWorld() {
    krv::BwdCounts d{};
    d.gamepieces = 2;
    d.anim_bytes = 4096;
    krv::BwdFile w = krv::BeginBwdFile(d, "1.22");
    krv::AppendBwdRecord(&w, krv::BwdEmpty("TERR"));
    krv::AppendBwdRecord(&w, krv::BwdGamepiece(7, 1));
    // Head and text make 15 bytes here; the writer pads the record to 16.
    krv::BwdRecord htxt = krv::NewBwdRecord("HTXT", 8 + 7);
    krv::PutBwdText(&htxt, 8, 7, "hello");
    krv::AppendBwdRecord(&w, htxt);
    return krv::FinishBwdFile(&w);
}

class WorldFiles : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        krv::ResetSwitches();
        krv::ResetErrorState();
        ASSERT_TRUE(krv::CreateSimHeap());
    }
    void TearDown() override {
        ResourceDir::TearDown();
        krv::DestroySimHeap();
        krv::ResetSwitches();
    }
    // Walks a loose copy of image; returns the tags seen.
    std::vector<std::string> Walk(const std::vector<uint8_t>& image) {
        WriteFile("walk.bwd", image);
        // Number -2 goes on to the loose file when the name table lacks the name, without the
        // warning 61 that -1 would raise and that would upset the checks on the error text.
        krv::WorldFileKey key{-2, "walk"};
        krv::WorldFileHandle h;
        std::vector<std::string> tags;
        // A failed open gives a list that no expected list equals, so it shows up as a plain
        // mismatch.
        if (!krv::LoadWorldFile(&key, &h)) return {"(not opened)"};
        while (const uint8_t* r = krv::NextWorldRecord(&h))
            tags.push_back(krv::WorldTagName(krv::BwdGet32(r)));
        krv::CloseWorldFile(&h);
        return tags;
    }
};

TEST_F(WorldFiles, WriterOutputWalksBack) {
    std::vector<uint8_t> img = SmallWorld();
    // The head's length field counts the whole file, its own 12 bytes included.
    EXPECT_EQ(krv::BwdGet32(img.data() + 4), img.size());
    EXPECT_EQ(krv::BwdGet32(img.data() + 8), 28u) << "DTBL is the largest record";
    EXPECT_EQ(krv::BwdGet32(img.data() + 12 + 4), 12u) << "REV is 12 bytes";
    EXPECT_EQ(krv::BwdGet32(img.data() + 12 + 12 + 28 + 8 + 12 + 4), 16u) << "HTXT padded to 4";
    EXPECT_EQ(Walk(img), (std::vector<std::string>{"rev", "dtbl", "terrain", "gamepiece", "hidden_text"}));
    // A warning clears the error code once written, so the text tells whether one came.
    EXPECT_STREQ(krv::LastErrorText(), "") << "the walk raised no warning";
}

TEST_F(WorldFiles, BadRecordsEndTheWalkWithWarning44) {
    const std::vector<uint8_t> good = SmallWorld();
    // Head 12, REV 12 and DTBL 28 put TERR at 52; TERR is a bare 8-byte head, so GP starts at 60.
    const size_t terr = 12 + 12 + 28, gp = terr + 8;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::vector<std::string> tags;
        bool warned;
    };
    // Each case breaks one bound of NextWorldRecord. Length 4 is less than a record head and 32 is
    // more than the largest record, 28. A head length of 60 stops exactly between two records,
    // which is an ordinary end and raises no warning.
    const Case cases[] = {
        {"length 4",
         [&](std::vector<uint8_t>& f) { krv::PutLE32(&f, gp + 4, 4); },
         {"rev", "dtbl", "terrain"},
         true},
        {"above the largest record",
         [&](std::vector<uint8_t>& f) { krv::PutLE32(&f, gp + 4, 32); },
         {"rev", "dtbl", "terrain"},
         true},
        {"head length ends at GP",
         [&](std::vector<uint8_t>& f) { krv::PutLE32(&f, 4, uint32_t(gp)); },
         {"rev", "dtbl", "terrain"},
         false},
        {"head claims more than the data",
         [&](std::vector<uint8_t>& f) {
             // The claim is cut back to the 84 bytes present, so HTXT, 16 bytes from 72, would end
             // at 88 and is refused.
             krv::PutLE32(&f, 4, 100000);
             f.resize(f.size() - 4);
         },
         {"rev", "dtbl", "terrain", "gamepiece"},
         true},
        {"cut inside a record head",
         [&](std::vector<uint8_t>& f) { f.resize(gp + 4); },
         {"rev", "dtbl", "terrain"},
         true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img = good;
        c.damage(img);
        // Without this the text left by one case could pass for the warning of the next.
        krv::ResetErrorState();
        EXPECT_EQ(Walk(img), c.tags) << c.what;
        EXPECT_EQ(std::strncmp(krv::LastErrorText(), "#44: ", 5) == 0, c.warned)
            << c.what << ": " << krv::LastErrorText();
    }
}

TEST_F(WorldFiles, OpenByNumberByNameAndLooseWithTrace) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "BWD", 12, SmallWorld());
    // The table gives the name in small letters and the test asks in capitals, so the lookup has
    // to ignore case.
    krv::AddProjectResource(&b, "TABL", 1, krv::WriteNameTable({{"mission1", 12}}));
    OpenCache(b, krv::ShellResourcePolicy());
    krv::WorldTrace = 1;
    krv::WorldFileHandle h;
    krv::WorldFileKey by_number{12, ""};
    ASSERT_NE(krv::LoadWorldFile(&by_number, &h), nullptr);
    EXPECT_EQ(h.from_cache, 1);
    EXPECT_EQ(h.number, 12);
    krv::CloseWorldFile(&h);
    EXPECT_EQ(krv::CacheEntryCount(), 0) << "the close discards the cached file";
    krv::WorldFileKey by_name{-1, "MISSION1"};
    ASSERT_NE(krv::LoadWorldFile(&by_name, &h), nullptr);
    EXPECT_EQ(h.number, 12);
    krv::CloseWorldFile(&h);
    WriteFile("userstar.bwd", SmallWorld());
    // This name is not in the table, so the open falls through to the working directory.
    krv::WorldFileKey loose{-2, "userstar"};
    ASSERT_NE(krv::LoadWorldFile(&loose, &h), nullptr);
    EXPECT_EQ(h.from_cache, 0);
    EXPECT_EQ(h.number, -1);
    EXPECT_STREQ(h.name, "userstar");
    krv::CloseWorldFile(&h);
    // No record is walked here, so the trace holds the three opens only: the key's name where it
    // has one, else its number.
    EXPECT_EQ(ReadText("krvdebug.txt"), "\nPrj file ID# 12: \nMISSION1: \nuserstar: ");
}

TEST(WorldTags, TableAndVersions) {
    EXPECT_STREQ(krv::WorldTagName(krv::MakeTag("GP")), "gamepiece");
    EXPECT_STREQ(krv::WorldTagName(krv::MakeTag("CLIM")), "planet");
    EXPECT_STREQ(krv::WorldTagName(krv::MakeTag("EQUP")), "EQUP");
    EXPECT_STREQ(krv::WorldTagName(krv::MakeTag("AGP")), "unknown");
    for (int i = 0; i < krv::kWorldTagCount; ++i)
        for (int k = i + 1; k < krv::kWorldTagCount; ++k)
            EXPECT_NE(krv::WorldTagAt(i), krv::WorldTagAt(k)) << i << " " << k;
    // The version word takes the first character as its highest byte, so comparing words orders
    // the texts: 1.21, 1.22, 1.30.
    EXPECT_LT(krv::BwdVersionWord(reinterpret_cast<const uint8_t*>("1.21")), krv::kBwdMinVersion);
    EXPECT_EQ(krv::BwdVersionWord(reinterpret_cast<const uint8_t*>("1.22")), krv::kBwdMinVersion);
    EXPECT_GT(krv::BwdVersionWord(reinterpret_cast<const uint8_t*>("1.30")), krv::kBwdMinVersion);
}

}  // namespace
