// The world script's 2D animations and frame projections: what registration takes and refuses,
// the guard on a record without ticks per frame, and freeing.
#include <gtest/gtest.h>

#include "sim/cockpit/anim2d.h"
#include "sim/cockpit/objectives.h"

namespace {

TEST(Anim2d, RegistrationTakesSevenAndRefusesBadRecords) {
    krv::ResetAnim2dState();
    const int16_t shape = 40, none = 0;
    EXPECT_EQ(krv::RegisterAnim2d(0x1, 6, 2, &shape), -1) << "a count other than 1";
    EXPECT_EQ(krv::RegisterAnim2d(0x1, 6, 1, &none), -1) << "no picture";
    EXPECT_EQ(krv::RegisterAnim2d(0x1, 6, 1, nullptr), -1);
    // The three refusals above used no slot, so the first accepted record still gets index 0 and
    // the loop fills the table in order.
    for (int i = 0; i < krv::kAnims2d; ++i) EXPECT_EQ(krv::RegisterAnim2d(0x9, 6, 1, &shape), i);
    EXPECT_EQ(krv::RegisterAnim2d(0x1, 6, 1, &shape), -1) << "an eighth";
    ASSERT_NE(krv::GetAnim2d(3), nullptr);
    EXPECT_EQ(krv::GetAnim2d(3)->shape_number, 40);
    EXPECT_EQ(krv::GetAnim2d(3)->flags, 0x9);
    krv::FreeAnim2d(3);
    EXPECT_EQ(krv::GetAnim2d(3), nullptr);
    // The table is full apart from slot 3, so 3 is the only index a new record can get.
    EXPECT_EQ(krv::RegisterAnim2d(0x1, 6, 1, &shape), 3) << "a freed slot is taken again";
    // Index -1 stands for the whole table: one call empties every slot, the refilled slot 3
    // included.
    krv::FreeAnim2d(-1);
    for (int i = 0; i < krv::kAnims2d; ++i) EXPECT_EQ(krv::GetAnim2d(i), nullptr) << i;
}

TEST(Anim2d, ARecordWithoutTicksPerFrameCannotDivideByZero) {
    krv::ResetAnim2dState();
    const int16_t shape = 40;
    // Both tick counts, 0 and -5, are accepted and stored as 1, so the record stays usable as a
    // divisor.
    const int32_t a = krv::RegisterAnim2d(0x1, 0, 1, &shape), b = krv::RegisterAnim2d(0x1, -5, 1, &shape);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(krv::GetAnim2d(a)->ticks_per_frame, 1);
    EXPECT_EQ(krv::GetAnim2d(b)->ticks_per_frame, 1);
    // Without its picture the animation is dropped at its first draw.
    krv::Bitmap bm;
    const krv::ClipWindow w{&bm, 0, 0, 9, 9};
    // Drawing can free the slot, so a pointer from GetAnim2d must not be kept across a draw.
    krv::DrawAnim2d(&w, a, 0, 0);
    EXPECT_EQ(krv::GetAnim2d(a), nullptr);
    krv::DrawAnim2d(&w, 99, 0, 0);  // outside the table: nothing
}

TEST(FrameProjects, TheFirstRecordEmptiesTheTableOfNinetySix) {
    krv::ResetAnim2dState();
    EXPECT_EQ(krv::GetFrameProject(0), nullptr);
    EXPECT_EQ(krv::RegisterFrameProject(7, 1, 0), 0);
    ASSERT_NE(krv::GetFrameProject(0), nullptr);
    EXPECT_EQ(krv::GetFrameProject(0)->id, 7);
    // Slot 0 is already taken, so the loop fills 1 to 95.
    for (int i = 1; i < krv::kFrameProjects; ++i) EXPECT_EQ(krv::RegisterFrameProject(i + 100, 2, 3), i);
    EXPECT_EQ(krv::RegisterFrameProject(500, 1, 0), -1) << "a ninety-seventh";
    // The refused record carried 1 and 0; finding 2 and 3 here shows it did not overwrite the last
    // slot.
    EXPECT_EQ(krv::GetFrameProject(95)->first, 2);
    EXPECT_EQ(krv::GetFrameProject(95)->second, 3);
}

}  // namespace
