// The dedu lab screen's save of a user variant: the rules it checks, the slots it fills and a
// write that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/files.h"
#include "shell/screens/dedulab.h"
#include "shell/screens/labscreens.h"
#include "sim/util/tests/resource_fixture.h"

using namespace krvshell;

namespace {

// Returns an empty string when no box was shown, so a missing message fails the caller's
// comparison instead of reading from an empty list.
std::string LastBox() {
    const auto& boxes = pf::RecordedMessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text;
}

class LabSave : public krvtest::ResourceDir {
protected:
    // The screen, the lab module and the recorded boxes are global and outlive a test, so all
    // three are cleared first. The lab state is replaced after the chassis is selected, and the
    // masses are computed last from the tonnage and rating set here. Tonnage is in hundredths:
    // 2000 is 20 tons.
    void SetUp() override {
        ResourceDir::SetUp();
        krv::ResetLabScreenState();
        ResetDeduLabModule();
        pf::ClearRecordedMessageBoxes();
        krv::SelectLabChassis(0, 0);  // the Kestrel
        DeduLabState& s = LabModule().lab;
        s = DeduLabState{};
        s.tonnage = 2000;
        s.engineRating = 100;
        UpdateEngine(s);
        RecomputeTotals(s);
    }
};

TEST_F(LabSave, UnplacedItemsAndTooMuchMassAreRefusedAndKeepTheEditing) {
    DeduLabState& s = LabModule().lab;
    AddUnplaced(s, 5000, 1);
    EXPECT_EQ(krv::SaveUserVariant(), 0);
    EXPECT_NE(LastBox().find("Unassigned criticals detected."), std::string::npos) << LastBox();
    // With the loose item gone, only the mass rule is left to refuse the save.
    RemoveUnplaced(s, 5000);
    s.tonnage = 100;  // one ton: the engine alone is heavier
    EXPECT_EQ(krv::SaveUserVariant(), 0);
    EXPECT_NE(LastBox().find("Chassis can not support"), std::string::npos) << LastBox();
    EXPECT_FALSE(pf::FileExists("mek/kes00usr.mek"));
}

TEST_F(LabSave, SavesIntoTheFirstFreeUserSlot) {
    pf::MakeDirectory("mek");
    ASSERT_TRUE(pf::ReplaceFile("mek/kes00usr.mek", "x", 1));  // slot 100 is taken
    // Selected again now that the file exists, and the tonnage is then set again for the mass
    // check.
    krv::SelectLabChassis(0, 0);
    LabModule().lab.tonnage = 2000;
    ASSERT_EQ(krv::SaveUserVariant(), 1) << LastBox();
    EXPECT_TRUE(pf::FileExists("mek/kes01usr.mek"));
    EXPECT_STREQ(krv::LabShownVariant(), "kes01usr") << "the saved variant is the one shown";
}

// A write that fails shows its message and keeps the edit mode, so no edit is lost.
TEST_F(LabSave, AFailedWriteReturnsZero) {
    // A plain file with the folder's name keeps the folder from being made, so the write must
    // fail.
    ASSERT_TRUE(pf::ReplaceFile("mek", "not a folder", 12));
    EXPECT_EQ(krv::SaveUserVariant(), 0);
    EXPECT_EQ(LastBox(), "Error saving Walkframe.");
    krv::SelectLabChassis(0, 100);
    EXPECT_STREQ(krv::LabShownVariant(), "kes00std") << "no user slot was taken by the failed save";
}

TEST_F(LabSave, AHundredUserVariantsLeaveNoSlot) {
    pf::MakeDirectory("mek");
    // The names run from 00 to 99, which uses up every two-digit slot.
    for (int n = 0; n < 100; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "mek/kes%02dusr.mek", n);
        ASSERT_TRUE(pf::ReplaceFile(name, "x", 1));
    }
    krv::SelectLabChassis(0, 0);
    LabModule().lab.tonnage = 2000;
    // The result is 1 although no variant was saved, so a caller cannot take 1 as proof of a new
    // file; only the box tells.
    EXPECT_EQ(krv::SaveUserVariant(), 1) << "refused for lack of a slot, not for the rules";
    EXPECT_NE(LastBox().find("Too many mechs"), std::string::npos) << LastBox();
}

}  // namespace
