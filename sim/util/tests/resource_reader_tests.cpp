// The project-file and tar readers and the name tables, on files made by the writers and on
// damaged copies of them: every count and offset is checked before it is used.
#include <cstring>
#include <functional>

#include "sim/util/kernel/heap.h"
#include "sim/util/tests/resource_fixture.h"

namespace {

using krvtest::Bytes;
using krvtest::Filled;

class ProjectReader : public krvtest::ResourceDir {};

TEST_F(ProjectReader, SizesHeadersAndChunkedReads) {
    krv::ProjectBuild b{};
    krv::ProjectType(&b, "SNDS", 6);
    krv::AddProjectResource(&b, "SNDS", 3, Filled(40000, 1));  // three read pieces
    krv::AddProjectResource(&b, "SNDS", 4, {});                // stored length == header size
    // MUS is listed as a type but has no index: FindProjectType still finds it, while a size query
    // for a resource in it gives -1.
    krv::ProjectType(&b, "MUS")->no_index = true;
    ASSERT_TRUE(krv::WriteProjectFile("krv.prj", b));
    ASSERT_EQ(krv::OpenProjectFile("krv.prj", 0), 0);
    // The refused second open must leave the first one intact, because the lookups below go on
    // using handle 0.
    EXPECT_EQ(krv::OpenProjectFile("krv.prj", 0), -1) << "one project file at a time";
    ASSERT_EQ(krv::LoadProjectIndexes(0), 0);
    // Type positions follow the order in which the types were added to the build.
    EXPECT_EQ(krv::FindProjectType(0, "SNDS"), 0);
    EXPECT_EQ(krv::FindProjectType(0, "MUS"), 1);
    EXPECT_EQ(krv::FindProjectType(0, "snds"), krv::kNoProjectType) << "tags are case-sensitive";
    EXPECT_EQ(krv::GetResourceSize(0, "SNDS", 3), 40000);
    EXPECT_EQ(krv::GetResourceSize(0, "SNDS", 4), 0);
    EXPECT_EQ(krv::GetResourceSize(0, "SNDS", 1), 0) << "an unused slot inside the index is empty";
    // These give -1, unlike the unused slot 1 above, which gives 0. They cover number 0, the first
    // number above the highest one added (5), a far one, a negative one, a type without an index
    // and a type that is not in the file.
    const struct {
        const char* type;
        int32_t number;
    } missing[] = {
        {"SNDS", 0}, {"SNDS", 5}, {"SNDS", 99999}, {"SNDS", -3}, {"MUS", 1}, {"PAL", 1},
    };
    for (const auto& m : missing)
        EXPECT_EQ(krv::GetResourceSize(0, m.type, m.number), -1) << m.type << " " << m.number;
    // ReadResource is passed no capacity, so the buffer must hold everything GetResourceSize
    // reports.
    std::vector<uint8_t> buf(40000);
    ASSERT_EQ(krv::ReadResource(0, "SNDS", 3, buf.data()), 0);
    EXPECT_EQ(buf, Filled(40000, 1)) << "the six header bytes are not part of the resource";
    EXPECT_EQ(krv::ReadResource(0, "PAL", 3, buf.data()), -1);
    krv::CloseProjectFile(0);
    // After the close, handle 0 has no record and its old index must no longer answer: the size
    // that was 40000 is now -1.
    EXPECT_EQ(krv::ProjectFileRecord(0), nullptr);
    EXPECT_EQ(krv::GetResourceSize(0, "SNDS", 3), -1);
}

TEST_F(ProjectReader, MagicAnyCaseAndTheUpdateFlag) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "PAL", 1, Bytes("x"));
    std::vector<uint8_t> img = krv::WriteProjectImage(b);
    // Patching the finished image, whose first four bytes are the magic, gives a spelling that the
    // writer itself does not produce here.
    std::memcpy(img.data(), "proj", 4);
    WriteFile("lower.prj", img);
    ASSERT_EQ(krv::OpenProjectFile("LOWER.PRJ", 0), 0) << "magic and file name in any case";
    krv::CloseProjectFile(0);
    EXPECT_EQ(krv::OpenProjectFile("lower.prj", 1), -1) << "mode 1 does not exist";
    // This open also shows that the refused mode 1 left nothing open, since a second open project
    // would give -1.
    ASSERT_EQ(krv::OpenProjectFile("lower.prj", 2), 0);
    krv::CloseProjectFile(0);
    b.no_update = true;
    WriteFile("locked.prj", krv::WriteProjectImage(b));
    // Mode 2 on a project marked no_update has its own result, -2, so a caller can tell it from a
    // missing or damaged file. Mode 0 on the same file still works.
    EXPECT_EQ(krv::OpenProjectFile("locked.prj", 2), -2);
    EXPECT_EQ(krv::OpenProjectFile("locked.prj", 0), 0);
    krv::CloseProjectFile(0);
    EXPECT_EQ(krv::OpenProjectFile("absent.prj", 0), -1);
}

// Damaged copies of a good file: each must be refused at open, at the index load, or per
// resource, and never read outside the file.
TEST_F(ProjectReader, DamagedFilesAreRefused) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "PAL", 1, Filled(100, 2));
    krv::AddProjectResource(&b, "CEL", 2, Filled(50, 4));
    const std::vector<uint8_t> good = krv::WriteProjectImage(b);
    // PAL was added first, so its directory entry is the one at PRJ_TYPES. The damage below relies
    // on that order.
    const size_t pal_entry = krv::PRJ_TYPES, pal_index = good.size() - 100 - 50 - (22 + 3 * 8) - (22 + 2 * 8);
    (void)pal_index;
    // Gives the file offset of a type's index, stored as four bytes, low byte first, at entry + 4;
    // bytes 0x9A 0 0 0 would give 154. It reads the undamaged image, so the result holds whatever
    // a case does to its copy.
    auto index_of = [&](size_t entry) {
        return size_t(good[entry + 4] | good[entry + 5] << 8 | good[entry + 6] << 16 | good[entry + 7] << 24);
    };
    // The expected results follow the three stages in order. Once a stage fails the later fields
    // are not looked at, so their zeros mean nothing.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int open;      // expected OpenProjectFile result
        int indexes;   // expected LoadProjectIndexes result when opened
        int32_t pal1;  // expected size of PAL 1 when loaded
    };
    // Offset 16 holds the directory length and offset 24 the type count. A length of 0xFFFFFFFC
    // passes a careless 32-bit check, because adding a start of, say, 24 wraps round to 20. At
    // entry + 8 stands the index length: PAL's index is 22 + 2 * 8 = 38 bytes and slot 1 takes
    // bytes 30 to 37, so a length of 22 + 12 = 34 cuts that slot in half.
    const Case cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, 0, 0, 100},
        {"bad magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, -1, 0, 0},
        {"cut inside the head", [](std::vector<uint8_t>& f) { f.resize(20); }, -1, 0, 0},
        {"directory past the end", [](std::vector<uint8_t>& f) { krv::PutLE32(&f, 16, 0x7FFFFFF0); }, -1, 0,
         0},
        {"directory length wraps", [](std::vector<uint8_t>& f) { krv::PutLE32(&f, 16, 0xFFFFFFFC); }, -1, 0,
         0},
        {"more types than the directory", [](std::vector<uint8_t>& f) { krv::PutLE16(&f, 24, 3); }, -1, 0, 0},
        {"more than 32 types", [](std::vector<uint8_t>& f) { krv::PutLE16(&f, 24, 40); }, -1, 0, 0},
        {"index past the end",
         [&](std::vector<uint8_t>& f) { krv::PutLE32(&f, pal_entry + 8, uint32_t(f.size())); }, 0, -1, 0},
        {"slot past the end",
         [&](std::vector<uint8_t>& f) {
             // Slots are 8 bytes each after a 22-byte index header, so slot 1 starts at 22 + 8
             // with its offset, and its stored length follows at 22 + 12. The new offset still
             // lies inside the file but leaves 10 bytes, fewer than the 6 header and 100 data
             // bytes of PAL 1.
             krv::PutLE32(&f, index_of(pal_entry) + 22 + 8, uint32_t(f.size() - 10));
         },
         0, 0, -1},
        {"stored length past the end",
         [&](std::vector<uint8_t>& f) { krv::PutLE32(&f, index_of(pal_entry) + 22 + 12, 0xFFFFFFF0u); }, 0, 0,
         -1},
        {"index shorter than the slot",
         [&](std::vector<uint8_t>& f) { krv::PutLE32(&f, pal_entry + 8, 22 + 12); }, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // Each case damages a new copy, so no damage carries over into the next one.
        std::vector<uint8_t> img = good;
        c.damage(img);
        WriteFile("bad.prj", img);
        int h = krv::OpenProjectFile("bad.prj", 0);
        EXPECT_EQ(h, c.open) << c.what;
        // Nothing was opened, so there is nothing to load or close.
        if (h < 0) continue;
        EXPECT_EQ(krv::LoadProjectIndexes(0), c.indexes) << c.what;
        if (c.indexes == 0) {
            EXPECT_EQ(krv::GetResourceSize(0, "PAL", 1), c.pal1) << c.what;
            std::vector<uint8_t> buf(128);
            EXPECT_EQ(krv::ReadResource(0, "PAL", 1, buf.data()), c.pal1 > 0 ? 0 : -1) << c.what;
            // The slot cases touch PAL's index only, so a fault in one type must not make another
            // type unreadable.
            EXPECT_EQ(krv::GetResourceSize(0, "CEL", 2), 50) << c.what << ": the other type is untouched";
        }
        // Needed after a failed index load as well: with the project still open, the next case's
        // open would return -1 for the wrong reason.
        krv::CloseProjectFile(0);
    }
}

class TarReader : public krvtest::ResourceDir {};

TEST(TarOctal, FieldRules) {
    // Leading spaces are skipped, and a space or NUL after the digits ends the number: octal 17 is
    // 15. A field of spaces is malformed (-1), while a field of NULs counts as 0. The 13-digit row
    // has a width of 12, so the parser has to stop at the width and not look for a terminator.
    const struct {
        const char* field;
        int width;
        int64_t value;
    } cases[] = {
        {"00000001000", 12, 512}, {"   17 ", 6, 15}, {"17\0xx", 5, 15}, {"      ", 6, -1}, {"12a", 3, -1},
        {"0000000000000", 12, 0}, {"777", 3, 511},   {"  7", 3, 7},     {"8", 1, -1},      {"\0\0\0\0", 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(krv::ParseOctalField(c.field, c.width), c.value) << '"' << c.field << '"';
}

TEST_F(TarReader, MemberScanAndPadding) {
    // Each member is a 512-byte header followed by its data, padded to a multiple of 512. The
    // sizes 512 and 513 sit on both sides of that boundary.
    std::vector<krv::TarMember> m = {
        {"skygnd.par", Filled(512, 1), false},
        {"maps/Desert.BWD", Filled(513, 2), false},
        {"folder", {}, true},
        {"hidden.bwd", Filled(3, 3), false},
    };
    ASSERT_TRUE(krv::WriteTarFile("add.tar", m));
    krv::TarArchive* a = krv::OpenTarArchive("add.tar");
    ASSERT_NE(a, nullptr);
    // hidden.bwd is in the file behind the directory member, yet it is not counted.
    ASSERT_EQ(a->count, 2) << "the directory member ends the scan";
    // The position is that of the data, not of the header: the first header fills bytes 0 to 511.
    // The second member's header is at 1024 and its data at 1536.
    EXPECT_EQ(a->entries[0].position, 512);
    EXPECT_EQ(a->entries[1].position, 512 + 512 + 512) << "512 bytes need no padding";
    // The size is the true one, without padding, although these 513 bytes occupy two blocks.
    EXPECT_EQ(krv::TarEntrySize(a, 1), 513);
    EXPECT_EQ(krv::TarEntrySize(a, 2), -1);
    EXPECT_EQ(krv::TarEntrySize(a, -1), -1);
    EXPECT_EQ(krv::FindTarEntry(a, "SKYGND.PAR"), 0);
    EXPECT_EQ(krv::FindTarEntry(a, "maps/desert.bwd"), 1);
    EXPECT_EQ(krv::FindTarEntry(a, "desert.bwd"), -1) << "the folder part is part of the name";
    std::vector<uint8_t> buf(513);
    // Opening an entry returns its size and leaves the file at its first data byte, which is where
    // ReadTarBytes goes on from.
    ASSERT_EQ(krv::OpenTarEntry(a, "MAPS/DESERT.bwd"), 513);
    ASSERT_EQ(krv::ReadTarBytes(a, buf.data(), 513), 513);
    EXPECT_EQ(buf, Filled(513, 2));
    // The read above moved the file position, so the seek goes back to the start of the entry. The
    // request that follows is for far more bytes than the archive has left, and a partial read
    // counts as a failure.
    EXPECT_EQ(krv::SeekTarEntry(a, 1), 513);
    std::vector<uint8_t> big(100000);
    EXPECT_EQ(krv::ReadTarBytes(a, big.data(), int32_t(big.size())), -1) << "a short read fails";
    krv::CloseTarArchive(a);
    EXPECT_EQ(krv::OpenTarArchive("missing.tar"), nullptr);
}

TEST_F(TarReader, AtMostAHundredMembers) {
    std::vector<krv::TarMember> m;
    // Members m0 to m100 are one more than the table takes. The archive still opens, and m100 is
    // left out without an error.
    for (int i = 0; i < 101; ++i) m.push_back({"m" + std::to_string(i), Bytes("x"), false});
    ASSERT_TRUE(krv::WriteTarFile("many.tar", m));
    krv::TarArchive* a = krv::OpenTarArchive("many.tar");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 100);
    EXPECT_EQ(krv::FindTarEntry(a, "m100"), -1);
    krv::CloseTarArchive(a);
}

TEST_F(TarReader, DamagedHeaders) {
    std::string long_name(100, 'n');  // fills the field: no NUL
    std::vector<uint8_t> img = krv::WriteTarImage({
        {long_name, Bytes("long"), false},
        {"bad.size", Bytes("abc"), false},
        {"after", Bytes("ok"), false},
    });
    // The first member takes a header and one data block, so the second header starts at 2 * 512;
    // a tar header keeps its size field at 124. The x makes the octal number malformed.
    std::memcpy(img.data() + 2 * 512 + 124, "12x", 3);
    WriteFile("bad.tar", img);
    krv::TarArchive* a = krv::OpenTarArchive("bad.tar");
    ASSERT_NE(a, nullptr);
    // The string is built up to a NUL, so the reader has to add the terminator that a full
    // 100-byte field lacks.
    EXPECT_EQ(std::string(a->entries[0].name), long_name);
    // The malformed member is kept with size -1; the scan goes on at the next block, its data,
    // whose size field is blank: that ends it.
    ASSERT_EQ(a->count, 2);
    EXPECT_EQ(krv::TarEntrySize(a, 1), -1);
    EXPECT_EQ(krv::SeekTarEntry(a, 1), -1);
    krv::CloseTarArchive(a);

    img = krv::WriteTarImage({{"ok", Bytes("fine"), false}, {"huge", Bytes("h"), false}});
    // Eleven octal sevens are 2^33 - 1 = 8589934591, which does not even fit in 32 bits. The size
    // has to be checked against the archive at full width, before it is narrowed.
    std::memcpy(img.data() + 2 * 512 + 124, "77777777777", 11);  // far more than the file holds
    WriteFile("huge.tar", img);
    a = krv::OpenTarArchive("huge.tar");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->count, 2);
    // The good member in front keeps its size; only the oversized one turns into -1.
    EXPECT_EQ(krv::TarEntrySize(a, 0), 4);
    EXPECT_EQ(krv::TarEntrySize(a, 1), -1) << "a size past the end of the archive is refused";
    krv::CloseTarArchive(a);
}

class Names : public krvtest::ResourceDir {
protected:
    // Puts the table under test at TABL 1 and an empty one at TABL 8. The first argument of
    // FindTableName is that TABL number, so the tests can ask for a filled, an empty or an absent
    // table in the same project.
    void OpenWithTables(const std::vector<uint8_t>& table_bwd) {
        krv::ProjectBuild b{};
        krv::AddProjectResource(&b, "TABL", 1, table_bwd);
        krv::AddProjectResource(&b, "BWD", 7, Bytes("world seven"));
        krv::AddProjectResource(&b, "TABL", 8, krv::WriteNameTable({}));
        OpenCache(b, krv::ShellResourcePolicy());
    }
};

TEST_F(Names, TableLookupIsCaseInsensitiveAndBounded) {
    OpenWithTables(krv::WriteNameTable({{"mission1", 7}, {"Desert", 12}, {"ninechars", 3}}));
    EXPECT_EQ(krv::FindTableName(1, "MISSION1"), 7);
    EXPECT_EQ(krv::FindTableName(1, "desert"), 12);
    EXPECT_EQ(krv::FindTableName(1, "ninechars"), 3);
    EXPECT_EQ(krv::FindTableName(1, "mission"), -1);
    EXPECT_EQ(krv::FindTableName(1, "mission1xx"), -1) << "ten characters: compared whole";
    EXPECT_EQ(krv::FindTableName(8, "mission1"), -1) << "count 0";
    EXPECT_EQ(krv::FindTableName(5, "mission1"), -1) << "no table";
    // Tables 1 and 8 are cached once each, however many lookups used them; the absent table 5
    // leaves no entry.
    EXPECT_EQ(krv::CacheEntryCount(), 2);
    // Without this the cached copy of the old table could answer the lookups meant for the damaged
    // one.
    krv::FreeResourceCache();
    krv::InitResourceCache();
    // A count beyond the resource: the whole entries inside it are still found, and a last
    // entry cut by the end of the resource is not read.
    std::vector<uint8_t> t = krv::WriteNameTable({{"mission1", 7}, {"Desert", 12}, {"cutshort", 5}});
    // The count at offset 8 now claims 40 entries where three were written, and the cut below
    // takes 3 bytes off the last of them.
    krv::PutLE16(&t, 8, 40);
    t.resize(t.size() - 3);
    // OpenWithTables writes and opens krv.prj again, and only one project can be open at a time.
    krv::CloseProjectFile(0);
    OpenWithTables(t);
    EXPECT_EQ(krv::FindTableName(1, "mission1"), 7);
    EXPECT_EQ(krv::FindTableName(1, "desert"), 12);
    EXPECT_EQ(krv::FindTableName(1, "cutshort"), -1);
}

TEST_F(Names, ANameLongerThanAnEntryIsFoundByWhatTheEntryHolds) {
    // An entry holds nine characters, so cm00scn1brf2 is stored as cm00scn1b. A longer name
    // matches when its first nine characters equal such a full entry. cm00brf2 has eight, so its
    // end is known and only the exact name matches.
    OpenWithTables(krv::WriteNameTable({{"cm00brf2", 2}, {"cm00scn1brf2", 4}, {"short", 6}}));
    EXPECT_EQ(krv::FindTableName(1, "CM00SCN1BRF2"), 4) << "a twelve-character scene name";
    EXPECT_EQ(krv::FindTableName(1, "cm00scn1b"), 4) << "all the entry holds";
    EXPECT_EQ(krv::FindTableName(1, "cm00scn1"), -1) << "shorter than the entry";
    EXPECT_EQ(krv::FindTableName(1, "cm01scn1brf2"), -1);
    EXPECT_EQ(krv::FindTableName(1, "cm00brf2xx"), -1) << "an entry with room left is no prefix";
    EXPECT_EQ(krv::FindTableName(1, "shortened"), -1);
}

TEST_F(Names, NumberByNameFallsBackToTheArchive) {
    OpenWithTables(krv::WriteNameTable({{"mission1", 7}}));
    EXPECT_EQ(krv::ResourceNumberByName(1, "desert"), -1) << "no archive";
    krv::WriteTarFile("add.tar", {{"skygnd.par", Bytes("p"), false}, {"Desert.bwd", Bytes("d"), false}});
    // The lookup takes the archive from this global, not from an argument.
    krv::AddonArchive = krv::OpenTarArchive("add.tar");
    EXPECT_EQ(krv::ResourceNumberByName(1, "mission1"), 7);
    // Numbers from 0xF000 up stand for archive members: 0xF000 plus the entry index. The name gets
    // the type's extension and is compared without case, so desert becomes desert.bwd and finds
    // entry 1.
    EXPECT_EQ(krv::ResourceNumberByName(1, "desert"), 0xF001);
    EXPECT_EQ(krv::ResourceNumberByName(2, "desert"), -1) << "type 2 has no extension";
    // With its extension this name is longer than a tar name field can be, and the answer is
    // simply not found.
    EXPECT_EQ(krv::ResourceNumberByName(1, std::string(200, 'a').c_str()), -1);
}

TEST(TypeTables, Extensions) {
    EXPECT_STREQ(krv::TypeExtension(1), ".bwd");
    EXPECT_STREQ(krv::TypeExtension(2), "");
    EXPECT_STREQ(krv::TypeExtension(13), ".wtb");
    EXPECT_STREQ(krv::TypeExtension(20), ".pcx");
    // A code without an extension gives an empty string and not a null pointer, so the result can
    // be used as text unchecked.
    for (int code : {0, 9, 16, 18, 19, 21, -1}) EXPECT_STREQ(krv::TypeExtension(code), "") << code;
    EXPECT_STREQ(krv::TagExtension("CEL"), ".xel");
    EXPECT_STREQ(krv::TagExtension("VER"), "");
    // The tag's first letter is the lowest byte: A is 0x41, G 0x47, P 0x50, and the missing fourth
    // letter is 0.
    EXPECT_EQ(krv::ResourceTypeWord("AGP"), 0x00504741u);
}

// Loading by reference needs the sim heap (loose files are read into it) and the pools.
class NamedLoad : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        ASSERT_TRUE(krv::CreateSimHeap());
    }
    void TearDown() override {
        // The base runs first, so the cache and the project are let go while the heap still
        // exists.
        ResourceDir::TearDown();
        krv::DestroySimHeap();
    }
};

TEST_F(NamedLoad, NumberNameTableAndLooseFile) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "TABL", 6, krv::WriteNameTable({{"hud1", 4}}));
    krv::AddProjectResource(&b, "HUD", 4, Bytes("hud four"));
    OpenCache(b, krv::ShellResourcePolicy());
    // Number -1 asks for a lookup by name; the 6 passed below is the TABL resource that holds the
    // names for this type.
    krv::ResourceRef ref{-1, "hud1"};
    int32_t size = 0;
    auto* d = static_cast<const char*>(krv::LoadNamedResource(&ref, "HUD", ".hdi", 6, &size, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d, size), "hud four");
    EXPECT_EQ(ref.number, 4) << "the number is written back";
    // The caller holds the cached resource until it is released, under the number found by the
    // lookup.
    krv::ReleaseResource(4, "HUD");
    // Ten characters, no table entry: the loose file of the first eight plus the extension.
    WriteFile("longname.hdi", Bytes("loose"));
    krv::ResourceRef loose{-1, {}};
    // The ten characters go into a zeroed field, so a NUL follows them; the reduction to
    // longname.hdi is left to the loader.
    std::memcpy(loose.name, "longnameXY", 10);
    d = static_cast<const char*>(krv::LoadNamedResource(&loose, "HUD", ".hdi", 6, &size, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d, size), "loose");
    EXPECT_EQ(loose.number, -1);
    // Data from a loose file is a block on the sim heap, not a cache entry. It is freed directly,
    // and there is no number to release.
    krv::heap_free(const_cast<char*>(d));
    krv::ResourceRef none{-1, "nothing"};
    EXPECT_EQ(krv::LoadNamedResource(&none, "HUD", ".hdi", 6, &size, nullptr), nullptr);
    // A failed load also clears the size, which still held the 5 bytes of the loose file.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(none.number, -1);
    // A full 12-character name without a NUL is read within its field.
    krv::ResourceRef full{-1, {}};
    std::memset(full.name, 'z', sizeof full.name);
    EXPECT_EQ(krv::LoadNamedResource(&full, "HUD", ".hdi", 6, &size, nullptr), nullptr);
}

TEST_F(NamedLoad, PoolCopyReleasesTheCachedOriginal) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "ANIM", 2, Filled(64, 5));
    OpenCache(b, krv::ShellResourcePolicy());
    // The pool has room for 1000 bytes and the animation needs 64, so the copy fits.
    krv::WorldBudgetEntry pools[] = {{krv::MakeTag("ANFL"), 1000}};
    ASSERT_EQ(krv::PlanStaticPools(pools, 1), 1);
    // The number is already known, so the name is not needed: this project has no TABL resource to
    // look it up in.
    krv::ResourceRef ref{2, "walk"};
    int32_t size = 0;
    auto* d = static_cast<const uint8_t*>(krv::LoadNamedResource(&ref, "ANIM", ".3di", 3, &size, "ANFL"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(d, d + size), Filled(64, 5));
    // GetResource takes a hold of its own on the cached original, which is why a release follows.
    EXPECT_NE(d, krv::GetResource(2, "ANIM", nullptr)) << "the result is the pool copy";
    krv::ReleaseResource(2, "ANIM");
    int released = 0;
    // The entry counts as released only when no hold is left. A count of 1 therefore shows that
    // the load gave up its own hold after copying to the pool.
    krv::ForEachReleasedResource([](const krv::CacheEntry*, void* u) { ++*static_cast<int*>(u); }, &released);
    EXPECT_EQ(released, 1);
}

}  // namespace
