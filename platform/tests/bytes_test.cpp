// The one little-endian reader and writer: byte order, signedness, and the bounded cursor.
#include "platform/bytes.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// Pins the byte helpers to exact values, from plain loads through reader calls to a buffer written
// and read back. Sequential reads move a cursor while offset reads leave it alone, and both report
// failure through the same lasting ok() flag. The expectations inside a test therefore depend on
// their order.
TEST(Bytes, LoadsAreLittleEndianWithTheirSignedness) {
    const uint8_t b[] = {0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80};
    EXPECT_EQ(LoadU16(b), 0xFFFEu);
    EXPECT_EQ(LoadS16(b), -2);
    EXPECT_EQ(LoadU32(b), 0x1234FFFEu);
    EXPECT_EQ(LoadU32(b + 2), 0x80001234u);
    EXPECT_EQ(LoadS32(b + 2), int32_t(0x80001234u)) << "the top bit makes it negative";
    // 'G' is 0x47 and goes in the low byte, 'P' is 0x50 in the next, giving 0x5047.
    EXPECT_EQ(MakeTag("GP"), 0x5047u) << "short tags end in zero bytes";
    EXPECT_EQ(MakeTag("DTBL"), uint32_t('D' | 'T' << 8 | 'B' << 16 | 'L' << 24));
}

TEST(Bytes, ReaderFailsForGoodAtTheEndAndNeverMovesPastIt) {
    const uint8_t b[] = {1, 2, 3, 4, 5};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.ReadU32(), 0x04030201u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.ReadU16(), 0u) << "two bytes asked, one left";
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 4u) << "a failed read leaves the cursor where it was";
    EXPECT_EQ(r.ReadU8(), 5) << "a shorter read still fits";
    EXPECT_FALSE(r.ok()) << "the failure stays";
}

TEST(Bytes, OffsetReadsAreBoundedWithoutOverflow) {
    const uint8_t b[] = {0x10, 0x20, 0x30, 0x40};
    struct {
        size_t at, n;
        bool fits;
    } cases[] = {
        {0, 4, true},  {3, 1, true},  {4, 0, true},           {4, 1, false},
        {1, 4, false}, {5, 0, false}, {size_t(-1), 2, false}, {2, size_t(-1), false},
    };
    ByteReader r(b, sizeof b);
    for (const auto& c : cases) EXPECT_EQ(r.Has(c.at, c.n), c.fits) << "at " << c.at << " n " << c.n;
    EXPECT_EQ(r.U16At(2), 0x4030u);
    EXPECT_EQ(r.pos(), 0u) << "offset reads leave the cursor";
    // The failed Has() queries above did not clear the flag; only a real read out of range does,
    // as U32At(1) shows by needing bytes 1 to 4 of 4.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.U32At(1), 0u);
    EXPECT_FALSE(r.ok());
    ByteReader empty(nullptr, 12);
    EXPECT_EQ(empty.size(), 0u) << "no data means no bytes, whatever the size says";
}

TEST(Bytes, TextsStopAtTheirFirstNulOrTheirWidth) {
    const uint8_t b[] = {'A', 'B', 0, 'X', 'C', 'D', 'E', 'F'};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.ReadText(4), "AB");
    EXPECT_EQ(r.pos(), 4u) << "the whole field is passed over";
    EXPECT_EQ(r.ReadText(4), "CDEF") << "a full field needs no NUL";
    EXPECT_EQ(r.ReadText(1), "");
    EXPECT_FALSE(r.ok());
}

TEST(Bytes, SubReaderSeesOnlyItsRecord) {
    const uint8_t b[] = {9, 9, 1, 0, 2, 0, 9};
    ByteReader r(b, sizeof b);
    ByteReader rec = r.Sub(2, 4);
    EXPECT_EQ(rec.ReadU16(), 1u);
    EXPECT_EQ(rec.ReadU16(), 2u);
    EXPECT_EQ(rec.ReadU8(), 0u);
    EXPECT_FALSE(rec.ok()) << "the byte after the record is not the record's";
    EXPECT_TRUE(r.ok());
    // Bytes 4 to 7 are asked of 7, so the cut itself fails and marks the parent too, unlike an
    // overrun inside a valid record.
    EXPECT_FALSE(r.Sub(4, 4).ok());
    EXPECT_FALSE(r.ok());
}

TEST(Bytes, WriterPutsAnywhereAndReaderReadsItBack) {
    ByteWriter w;
    w.PutS16(6, -3);  // beyond the end: the gap is zero
    w.PutText(0, 4, "TOOLONG");
    // Appends at offset 8, the end that PutS16 made; the PutText at 0 did not move it. -100000 is
    // 0xFFFE7960, stored as 60 79 FE FF.
    w.WriteS32(-100000);
    w.WriteF32(1.5f);
    // The buffer already holds 16 bytes, so nothing is added.
    w.PadTo(8);
    const std::vector<uint8_t> want = {'T',  'O',  'O',  'L',  0,    0,    0xFD, 0xFF,
                                       0x60, 0x79, 0xFE, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    ASSERT_EQ(w.bytes().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(w.bytes()[i], want[i]) << "byte " << i;
    ByteReader r(w.bytes());
    EXPECT_EQ(r.TextAt(0, 4), "TOOL");
    EXPECT_EQ(r.S16At(6), -3);
    EXPECT_EQ(r.S32At(8), -100000);
    EXPECT_EQ(r.F32At(12), 1.5f);
}

}  // namespace
