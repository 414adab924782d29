// The shell's project-file object on a krv.prj made by the resource writer: lookups by name,
// loads through the shell's cache policy, the world-file chunk walks, and a missing file.
#include "shell/framework/projobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/resources/restypes.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

// Builds a small krv.prj in a scratch directory and reads it back through the shell's project
// object. The helpers lay out tagged chunks behind a world-file head, and WriteProject packs them
// with a name table and a few CEL resources. A test writes the file or leaves it out, opens it,
// works through the global krv::ShellProject and closes it again. The object, its cache and
// ProjectHandle are shared by the whole process, and the object takes its memory from ShellHeap.
// So the fixture creates the heap before a test opens the project, and destroys it after the test
// has closed it.
uint32_t Tag(const char* t) {
    return ResourceTypeWord(t);
}

// The length word counts the 8-byte chunk head and the body but not the padding, while the buffer
// grows to the next multiple of four. A 3-byte body gives length 11 in 12 bytes, so a reader has
// to round up to reach the next chunk.
void PutChunk(std::vector<uint8_t>* out, const char* tag, const std::vector<uint8_t>& body) {
    size_t at = out->size();
    uint32_t length = uint32_t(8 + body.size());
    out->resize(at + ((length + 3) & ~3u), 0);
    PutLE32(out, at, Tag(tag));
    PutLE32(out, at + 4, length);
    std::memcpy(out->data() + at + 8, body.data(), body.size());
}

// A world-file resource: its 12-byte head (second word = total length), then the chunks.
std::vector<uint8_t> Bwd(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks,
                         uint32_t extra_claim = 0) {
    std::vector<uint8_t> out(12, 0);
    PutLE32(&out, 0, Tag("BWD"));
    for (const auto& c : chunks) PutChunk(&out, c.first, c.second);
    // Written last, since the total is known only once the chunks are in. A non-zero extra_claim
    // makes the head promise more bytes than follow.
    PutLE32(&out, 4, uint32_t(out.size()) + extra_claim);
    return out;
}

class ShellProject : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = krv::test::NewScratchPath("prj");
        // Leftovers of an earlier run under the same path would otherwise be opened as the project
        // file.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_dir_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.string());
        pf::ResetPlatformForTest();
        ResetShellProjectState();
        ASSERT_TRUE(CreateShellHeap());
    }
    void TearDown() override {
        DestroyShellHeap();
        // The old directory is restored before the removal, because some systems refuse to delete
        // a directory that is still the current one.
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    static void WriteProject() {
        ProjectBuild b{};
        // The name table is itself a resource, TABL 1. The numbers it gives are those of the BWD
        // resources below, so LoadBwd("m05") ends at BWD 7.
        AddProjectResource(&b, "TABL", 1, WriteNameTable({{"m05", 7}, {"odd", 8}, {"cut", 9}}));
        AddProjectResource(
            &b, "BWD", 7, Bwd({{"PDSC", {1, 2, 3, 4}}, {"SDSC", {0x11}}, {"GPS", {9, 9}}, {"SDSC", {0x22}}}));
        AddProjectResource(&b, "BWD", 8, Bwd({{"SUPS", {1, 2, 3}}, {"PDSC", {5}}}));
        // The GPS chunk needs 9 bytes, padded to 12, so the resource holds 24 bytes while its head
        // claims 4120.
        AddProjectResource(&b, "BWD", 9, Bwd({{"GPS", {1}}}, 4096));  // claims more than it holds
        AddProjectResource(&b, "CEL", 3, {10, 20, 30});
        // As a signed 16-bit value 0x8005 is -32763.
        AddProjectResource(&b, "CEL", 0x8005, {0x85});  // above 0x7FFF: a negative key
        AddProjectResource(&b, "CEL", 0xF001, {0xF1});  // no add-on archive in the shell
        ASSERT_TRUE(WriteProjectFile("krv.prj", b));
    }

    // A missing log reads as an empty string, so a comparison with "" also holds when nothing was
    // ever logged.
    static std::string Symlog() {
        std::vector<uint8_t> bytes;
        if (!pf::ReadWholeFile("symlog.txt", &bytes)) return "";
        return std::string(bytes.begin(), bytes.end());
    }

    std::filesystem::path dir_;
    std::string old_dir_;
};

}  // namespace

TEST_F(ShellProject, LoadsThroughTheShellPolicy) {
    WriteProject();
    OpenShellProjectFile("KRV.PRJ");  // found whatever the letter case on disk
    // The qualifier is needed: inside the test the bare name means the fixture class, not the
    // global pointer.
    ShellProjectFile* p = krv::ShellProject;
    ASSERT_NE(p, nullptr);
    ASSERT_GE(p->handle, 0);
    EXPECT_EQ(ProjectHandle, p->handle);
    EXPECT_EQ(p->name_table, 1u);

    EXPECT_EQ(p->LookupId("M05", 1), 7) << "names match in any case";
    EXPECT_EQ(p->LookupId("nope", 1), -1);
    auto* cel = static_cast<const uint8_t*>(p->LoadById(3, "CEL"));
    ASSERT_NE(cel, nullptr);
    EXPECT_EQ(cel[1], 20);
    EXPECT_EQ(p->LoadById(3, "CEL"), cel) << "the same cached block while locked";
    // Releasing gives up a lock but not the entry, which is why the count below still includes the
    // CEL.
    p->ReleaseById(3, "CEL");
    EXPECT_EQ(CacheEntryCount(), 2) << "the CEL and the released name table";

    struct HighCase {
        int32_t number;
        uint8_t first;
    } highs[] = {{0x8005, 0x85}, {0xF001, 0xF1}};
    for (const HighCase& c : highs) {
        auto* r = static_cast<const uint8_t*>(p->LoadById(c.number, "CEL"));
        ASSERT_NE(r, nullptr) << "number " << c.number;
        EXPECT_EQ(r[0], c.first) << "number " << c.number;
        // A key stored with one sign and looked up with the other would miss here and load a
        // second copy.
        EXPECT_EQ(p->LoadById(c.number, "CEL"), r) << "one entry for number " << c.number;
    }
    // The two entries from before plus one for each high number.
    EXPECT_EQ(CacheEntryCount(), 4);

    // Missing ones: null, one symlog line each, never a message box. -1 and -2 skip the cache.
    EXPECT_EQ(p->LoadById(-2, "CEL"), nullptr);
    EXPECT_EQ(p->LoadById(-1, "CEL"), nullptr);
    // Checked before the next load, because number 4 is the first one expected to write to the
    // log.
    EXPECT_EQ(Symlog(), "");
    EXPECT_EQ(p->LoadById(4, "CEL"), nullptr);
    // The unknown name becomes -1 in the lookup, and that number logs nothing, so the log below
    // holds only the line for ID 4.
    EXPECT_EQ(p->LoadByName("nope", 1, "BWD"), nullptr);
    EXPECT_EQ(Symlog(), "Couldn't load ID=4 Type=CEL\n");
    EXPECT_TRUE(pf::RecordedMessageBoxes().empty());

    // From here on p must not be used. The checks below go through the globals and the heap
    // instead.
    CloseShellProjectFile();
    EXPECT_EQ(krv::ShellProject, nullptr);
    EXPECT_EQ(ProjectHandle, -1);
    EXPECT_EQ(CacheEntryCount(), 0) << "the cache is freed with the object";
    EXPECT_EQ(ProjectFileRecord(0), nullptr) << "the file is closed";
    EXPECT_EQ(pf::HeapBlockCount(ShellHeap), 0u) << "directory and indexes went back to the heap";
}

TEST_F(ShellProject, WorldFileChunks) {
    WriteProject();
    OpenShellProjectFile("krv.prj");
    ShellProjectFile* p = krv::ShellProject;
    ASSERT_TRUE(p->LoadBwd("m05"));
    // The 12-byte head and four chunks. Their bodies of 4, 1, 2 and 1 bytes each take 12 bytes
    // once the chunk head and padding are added, 60 in all.
    EXPECT_EQ(p->loaded_size, 12u + 12 + 12 + 12 + 12);
    const uint8_t* pdsc = p->FindChunk(Tag("PDSC"));
    ASSERT_NE(pdsc, nullptr);
    EXPECT_EQ(pdsc, p->loaded + 12);
    EXPECT_EQ(p->FindChunk(Tag("SUPS")), nullptr) << "not in this resource: null after the last chunk";

    // Two SDSC chunks (friendly, then enemy star) read in turn.
    const uint8_t* first = ShellProjectFile::FindTaggedChunk(p->loaded, SHELL_TAG_SDSC, nullptr);
    ASSERT_NE(first, nullptr);
    // Byte 8 is the first body byte, after the tag and the length word.
    EXPECT_EQ(first[8], 0x11);
    const uint8_t* second = ShellProjectFile::FindTaggedChunk(p->loaded, SHELL_TAG_SDSC, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[8], 0x22);
    EXPECT_EQ(ShellProjectFile::FindTaggedChunk(p->loaded, SHELL_TAG_SDSC, second), nullptr);

    // Odd-length bodies: the walk keeps to whole words and still finds what follows.
    ASSERT_TRUE(p->LoadBwd("odd"));
    // The SUPS chunk before it has length 11 and fills 12 bytes. A walk by the bare length would
    // look for PDSC at byte 23 instead of 24.
    const uint8_t* after = p->FindChunk(Tag("PDSC"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after[8], 5);

    // A head claiming more than the resource holds is cut to the resource.
    ASSERT_TRUE(p->LoadBwd("cut"));
    // Only 24 bytes are really there. Trusting the claimed 4120 would send the chunk search past
    // the end of the block.
    EXPECT_EQ(p->loaded_size, 12u + 12);
    EXPECT_EQ(p->FindChunk(Tag("PDSC")), nullptr);

    EXPECT_FALSE(p->LoadBwd("nope"));
    // A failed load also clears the size, so the world file loaded before it does not pass for the
    // current one.
    EXPECT_EQ(p->loaded_size, 0u);
    CloseShellProjectFile();
}

TEST_F(ShellProject, MissingFileAnswersNothingAndSaysNothing) {
    OpenShellProjectFile("KRV.PRJ");
    ShellProjectFile* p = krv::ShellProject;
    ASSERT_NE(p, nullptr) << "the object exists without its file";
    EXPECT_LT(p->handle, 0);
    EXPECT_EQ(ProjectHandle, -1);
    EXPECT_EQ(p->LookupId("m05", 1), -1);
    EXPECT_EQ(p->LoadByName("m05", 1, "BWD"), nullptr);
    EXPECT_FALSE(p->LoadBwd("m05"));
    EXPECT_EQ(p->FindChunk(Tag("PDSC")), nullptr);
    EXPECT_TRUE(pf::RecordedMessageBoxes().empty()) << "no numbered error in the shell";
    CloseShellProjectFile();
}
