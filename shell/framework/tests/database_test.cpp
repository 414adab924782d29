// The MPack database on the writer's output, on hand-made LZSS streams and on bad input.
#include "shell/framework/database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/database_write.h"
#include "shell/framework/shell.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes small database files into a scratch directory and reads them back through
// TMPackDataBaseObj, comparing contents and return codes. Good files come from WriteMPack, packed
// items from PackLzss or from streams spelled out by hand, and bad files from patched bytes. Items
// are numbered from 1, while the vectors they are built from start at 0. The shell statics are
// reset before each test because some tests change Shell.cd_path, and the heap must exist before
// an item is fetched.
class Database : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStatics();
        ASSERT_TRUE(CreateShellHeap());
    }
    void TearDown() override { DestroyShellHeap(); }

    // The temporary stream closes at the end of its statement, so the file is complete when the
    // path is returned. Binary mode keeps newline bytes from being translated, which would shift
    // the offsets.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Copies the item out and frees the block, which belongs to the caller after a fetch. A failed
    // fetch leaves null and 0 and so gives an empty vector, just as an empty item does; rc tells
    // the two apart.
    static Bytes Item(TMPackDataBaseObj& db, int32_t item, bool packed, int* rc) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        *rc = packed ? db.GetPackedDBItem(item, &data, &size) : db.GetDBItem(item, &data, &size);
        Bytes out(data, data + size);
        if (data) ShellFree(data);
        return out;
    }
    // An item the unpacker reads: the size word and a hand-made stream.
    static Bytes Packed(uint32_t size, const Bytes& stream) {
        // The size word is little-endian: 300 becomes 0x2C, 0x01, 0, 0.
        Bytes b = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        b.insert(b.end(), stream.begin(), stream.end());
        return b;
    }

    test::ScratchDir dir{"mpack"};
};

// Leaves out the terminating zero, so an item made from it ends with its last letter.
Bytes Text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

TEST_F(Database, EntriesCoverTheFileAndMissingItemsGiveOne) {
    std::vector<Bytes> items = {Text("alpha"), {}, Text("gamma!\n"), Bytes(300, 7)};
    Bytes file = WriteMPack(items);
    TMPackDataBaseObj db(Write("db.krv", file).c_str());
    ASSERT_EQ(db.GetItemCount(), 4);
    uint32_t sum = 0;
    for (int i = 1; i <= 4; ++i) {
        ASSERT_NE(db.GetEntry(i), nullptr);
        EXPECT_EQ(db.GetEntry(i)->size, items[size_t(i - 1)].size()) << "item " << i;
        sum += db.GetEntry(i)->size;
    }
    // The sizes are 5, 0, 7 and 300, so the sum is 312. Equality with the bytes after the first
    // offset means there are no gaps or overlaps, the empty item included.
    EXPECT_EQ(sum, file.size() - db.GetEntry(1)->offset) << "the last item runs to the end of the file";
    int rc = -1;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(Item(db, i, false, &rc), items[size_t(i - 1)]) << "item " << i;
        EXPECT_EQ(rc, 0);
    }
    for (int32_t bad : {0, -1, 5}) {
        // The outputs start with junk so that the checks below prove a failed fetch clears them.
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 9;
        EXPECT_EQ(db.GetDBItem(bad, &data, &size), 1) << bad;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(db.GetPackedDBItem(bad, &data, &size), 1) << bad;
        EXPECT_EQ(db.GetEntry(bad), nullptr);
    }
}

TEST_F(Database, UnpacksHandMadeStreamsAsTheRingDictates) {
    // Flag bits are taken from the lowest up: 1 is a literal, 0 a two-byte match whose length is
    // the high nibble of the second byte plus 3. In {0x01, 'z', 100, 0x00} bit 0 yields z and bit
    // 1 starts a match of 0 + 3 bytes at ring position 100, giving three zeros. The first output
    // byte goes to ring position 0, which is why the overlapping case finds its A there.
    struct Case {
        const char* what;
        Bytes item;
        Bytes expected;
    } cases[] = {
        {"eight literals behind the flag byte 0xFF", Packed(8, {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}),
         Text("abcdefgh")},
        // Flags 0b011: two literals, then a match at ring position 0 of length 2 + 3 = 5 that
        // overtakes what it writes.
        {"an overlapping match from ring position 0", Packed(7, {0x03, 'A', 'B', 0x00, 0x20}), Text("ABABABA")},
        // The ring starts as zeros: a match at position 100 before anything is written there.
        {"the zero-filled ring", Packed(4, {0x01, 'z', 100, 0x00}), Bytes{'z', 0, 0, 0}},
        // Position 0xABC comes from lo and the low nibble of hi.
        {"a twelve-bit ring position", Packed(3, {0x00, 0xBC, 0x0A}), Bytes{0, 0, 0}},
    };
    std::vector<Bytes> items;
    for (const Case& c : cases) items.push_back(c.item);
    TMPackDataBaseObj db(Write("packed.krv", WriteMPack(items)).c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        int rc = -1;
        EXPECT_EQ(Item(db, int32_t(i + 1), true, &rc), cases[i].expected) << cases[i].what;
        EXPECT_EQ(rc, 0) << cases[i].what;
    }
}

TEST_F(Database, PackerOutputUnpacksToItsInput) {
    Bytes runs(5000, 0);
    // Each value is held for 37 bytes and five values take turns, so the pattern repeats every 185
    // bytes.
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t((i / 37) % 5);
    Bytes noise(9000);
    uint32_t seed = 12345;
    // A fixed seed makes the same bytes on every run. The 32-bit product wraps by design, and the
    // top byte is the one used.
    for (auto& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    Bytes far(10000);  // repeats just inside and just beyond the 4096-byte window
    // From 4096 on, each byte copies the one 4096 back, with its lowest bit flipped where the
    // index is a multiple of 97; the first such index is 4171.
    for (size_t i = 0; i < far.size(); ++i) far[i] = uint8_t(i < 4096 ? i * 7 : far[i - 4096] ^ (i % 97 == 0));
    std::vector<Bytes> inputs = {{}, Text("a"), Text("abcabcabcabcabcabcabcabcabc"), runs, noise, far};
    std::vector<Bytes> items;
    for (const Bytes& in : inputs) items.push_back(PackLzss(in));
    // Index 3 is runs, so this line depends on the order of inputs. The limit is 5000 / 4 = 1250
    // bytes.
    EXPECT_LT(items[3].size(), runs.size() / 4) << "runs pack well";
    TMPackDataBaseObj db(Write("round.krv", WriteMPack(items)).c_str());
    for (size_t i = 0; i < inputs.size(); ++i) {
        int rc = -1;
        Bytes out = Item(db, int32_t(i + 1), true, &rc);
        EXPECT_EQ(rc, 0) << "input " << i;
        // Must stop the test on a mismatch, because the loop below indexes both vectors by out's
        // size.
        ASSERT_EQ(out.size(), inputs[i].size()) << "input " << i;
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ(out[k], inputs[i][k]) << "input " << i << " byte " << k;
    }
}

TEST_F(Database, CorruptStreamsAndTablesAreRefusedWithoutReadingOutside) {
    // The first stream holds two of ten promised bytes. In the second, a literal is followed by a
    // match of 15 + 3 = 18 bytes, although the item declares 4 in total. The third is too short
    // for its four-byte size word, and in the last eight literals cannot fill the declared size.
    struct Case {
        const char* what;
        Bytes item;
    } cases[] = {
        {"a stream that ends early", Packed(10, {0xFF, 'a', 'b'})},
        {"a match past the declared size", Packed(4, {0x01, 'a', 0x00, 0xF0})},
        {"no size word", Bytes{1, 2}},
        {"a size word no stream can reach", Packed(0x7FFFFFFF, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8})},
    };
    std::vector<Bytes> items;
    for (const Case& c : cases) items.push_back(c.item);
    TMPackDataBaseObj db(Write("bad.krv", WriteMPack(items)).c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        int rc = -1;
        EXPECT_TRUE(Item(db, int32_t(i + 1), true, &rc).empty()) << cases[i].what;
        EXPECT_EQ(rc, 1) << cases[i].what;
    }

    Bytes table = WriteMPack({Text("one"), Text("two")});
    Bytes backwards = table;
    // Byte 8 is the low byte of item 2's offset.
    backwards[8] = 0;  // item 2 starts before item 1
    // Claims 0x0FFFFFFF items in a file of eight bytes.
    Bytes huge_count = {0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0};
    Bytes past_end = table;
    past_end[8] = 0xF0;
    for (const Bytes& f : {backwards, huge_count, past_end}) {
        TMPackDataBaseObj bad(Write("table.krv", f).c_str());
        // A refused table leaves an open database with no items, so fetching item 1 then fails
        // like any other missing number.
        EXPECT_EQ(bad.GetItemCount(), 0);
        int rc = -1;
        Item(bad, 1, false, &rc);
        EXPECT_EQ(rc, 1);
    }
}

TEST_F(Database, LinesAndStringsStopAtTheirEndAndAtTheItemsEnd) {
    Bytes lines = Text("first line\nsecond");
    lines.push_back(0);
    // This byte lies behind the terminating zero and must not show up in a line or string.
    lines.push_back('x');
    TMPackDataBaseObj db(Write("text.krv", WriteMPack({lines, Text("unterminated")})).c_str());
    char buf[256];
    EXPECT_EQ(db.ReadItemLine(1, 0, buf), 0);
    EXPECT_STREQ(buf, "first line");
    // The newline is at offset 10, so 11 starts the second line. A line that ended at a newline
    // returned 0; 2 says that the text ended with it.
    EXPECT_EQ(db.ReadItemLine(1, 11, buf), 2);
    EXPECT_STREQ(buf, "second");
    // A string read runs over the newline and stops at the zero.
    EXPECT_EQ(db.ReadItemString(1, 6, buf), 0);
    EXPECT_STREQ(buf, "line\nsecond");
    EXPECT_EQ(db.ReadItemLine(2, 0, buf), 2) << "the item's end stops the line";
    EXPECT_STREQ(buf, "unterminated");
    // A buffer of 5 takes four letters and the terminator; the cut still counts as success.
    EXPECT_EQ(db.ReadItemString(2, 2, buf, 5), 0);
    EXPECT_STREQ(buf, "term") << "cut to the buffer";
    EXPECT_EQ(db.ReadItemLine(3, 0, buf), 1);
    uint8_t four[4];
    EXPECT_EQ(db.ReadItemBytes(1, 2, four, 4), 0);
    EXPECT_EQ(std::memcmp(four, "rst ", 4), 0);
    // 10 + 4 passes the item's 12 bytes, and the read is refused instead of shortened.
    EXPECT_EQ(db.ReadItemBytes(2, 10, four, 4), 1) << "past the item";
}

TEST_F(Database, AMissingFileOpensFromTheDiscsSmkFolder) {
    test::ScratchDir disc("disc");
    std::filesystem::create_directories(disc / "SMK");
    Bytes file = WriteMPack({Text("from the disc")});
    // The name on the disc is in small letters and the one asked for in capitals, so the lookup
    // has to ignore case.
    std::ofstream((disc / "SMK" / "database.krv").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    pf::SetDriveConfig(disc.str().c_str(), "");
    Shell.cd_path[0] = 'D';
    std::string old = pf::WorkingDirectory();
    // The scratch directory holds no such file, which forces the fallback to the disc.
    pf::SetWorkingDirectory(dir.str());
    TMPackDataBaseObj db("DATABASE.KRV");
    // Directory and drives are put back before the item is read, so an open database must work
    // without them.
    pf::SetWorkingDirectory(old);
    pf::SetDriveConfig(nullptr, nullptr);
    int rc = -1;
    EXPECT_EQ(Item(db, 1, false, &rc), Text("from the disc"));
}

TEST_F(Database, AFileThatExistsNowhereEndsTheProcess) {
    std::string old = pf::WorkingDirectory();
    pf::SetWorkingDirectory(dir.str());
    Shell.cd_path[0] = 0;
    // The constructor exits the process, so it runs in a child and the test itself carries on.
    EXPECT_EXIT({ TMPackDataBaseObj db("DBSOUND.KRV"); }, ::testing::ExitedWithCode(1),
                "Could not open mpack DB: DBSOUND.KRV");
    pf::SetWorkingDirectory(old);
}

}  // namespace
