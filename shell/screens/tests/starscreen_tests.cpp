// The star configuration's steps on the friendly star: a member's variant, a dedu moved up a
// place, what a row shows, and stars with no members or with dedus the catalogue lacks.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "shell/framework/basic.h"
#include "shell/framework/shell.h"
#include "shell/screens/career.h"
#include "shell/screens/starcfg.h"
#include "shell/screens/starscreen.h"
#include "sim/util/tests/resource_fixture.h"

namespace {

// Each test starts with an empty friendly star of up to three places and 100 tons, and that block
// is current. TearDown frees the screen's state while the shell heap still exists, then destroys
// the heap and leaves the directory.
class StarScreen : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        ASSERT_TRUE(krv::CreateShellHeap());
        krv::ResetCareerState();
        krv::ResetStarConfig();
        krv::ResetStarScreenState();
        krv::ConfigureStar(0, 0, 3, 0, 100);
    }
    void TearDown() override {
        krv::FreeStarScreenState();
        krv::DestroyShellHeap();
        ResourceDir::TearDown();
    }
    // Adds to the current block, so members go in from 0 upwards, each growing the count by one. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    static void Member(int n, const char* variant, const char* callsign) {
        ASSERT_EQ(krv::SetStarMember(n, variant, callsign, nullptr), -1) << variant;
    }
    static std::string Variant(int n) { return krv::GetStarBlock(0)->members[n].variant; }
    // The file holds a single byte: stepping through the variants finds a user variant by its file
    // name, not by its contents.
    static void UserVariant(const char* name) {
        pf::MakeDirectory("mek");
        ASSERT_TRUE(pf::ReplaceFile(std::string("mek/") + name, "x", 1));
    }
};

TEST_F(StarScreen, VariantsStepThroughStockAndUserVariantsBothWays) {
    UserVariant("kes02usr.mek");
    UserVariant("kes07usr.mek");
    UserVariant("wis01usr.mek");  // another chassis' variant is not offered
    Member(0, "kes", "Leader");
    // The steps start from kes00std. The two user variants follow in order of number, then the
    // list wraps to the stock variant and begins again.
    const char* forward[] = {"kes02usr", "kes07usr", "kes00std", "kes02usr"};
    for (const char* want : forward) {
        ASSERT_TRUE(krv::StepStarMemberVariant(0, 1));
        EXPECT_EQ(Variant(0), want);
    }
    ASSERT_TRUE(krv::StepStarMemberVariant(0, -1));
    EXPECT_EQ(Variant(0), "kes00std") << "back past the first user variant";
    ASSERT_TRUE(krv::StepStarMemberVariant(0, -1));
    EXPECT_EQ(Variant(0), "kes07usr") << "back from the stock variant wraps to the last";
    EXPECT_EQ(krv::GetStarBlock(0)->members[0].catalogueIndex, krv::FindDeduCatalogueRow("kes"));
    // The row counts user variants from 1, so kes07usr is shown as 8.
    EXPECT_STREQ(krv::DescribeStarRow(0).variant, "User variant 8");
}

TEST_F(StarScreen, AVariantWhoseFileIsGoneStepsFromTheStockVariant) {
    UserVariant("kes02usr.mek");
    // A member may name a variant that has no file. As kes05usr is not in the list, a step forward
    // counts from kes00std and lands on the first user variant.
    Member(0, "kes05usr", "Leader");
    ASSERT_TRUE(krv::StepStarMemberVariant(0, 1));
    EXPECT_EQ(Variant(0), "kes02usr");
}

TEST_F(StarScreen, AChassisWithOneVariantOrNoDeduHasNoOtherVariant) {
    Member(0, "kes", "Leader");
    // No user files exist here, so the stock variant is the only one. The step reports false and
    // changes nothing.
    EXPECT_FALSE(krv::StepStarMemberVariant(0, 1));
    EXPECT_EQ(Variant(0), "kes00std");
    EXPECT_FALSE(krv::StepStarMemberVariant(1, 1)) << "member 1 is not in the star";
    EXPECT_FALSE(krv::StepStarMemberVariant(5, 1));
}

TEST_F(StarScreen, MovingUpTradesTheDedusAndKeepsThePilotsInTheirPlaces) {
    Member(0, "kes", "Leader");
    Member(1, "ram", "Halvek");
    // Variant and catalogue row change places together, while the callsigns stay. If only one of
    // the two moved, a slot would name one chassis and index another.
    ASSERT_TRUE(krv::MoveStarDeduUp(1));
    const krv::StarBlock* b = krv::GetStarBlock(0);
    EXPECT_EQ(Variant(0), "ram00std");
    EXPECT_EQ(b->members[0].catalogueIndex, krv::FindDeduCatalogueRow("ram"));
    EXPECT_STREQ(b->members[0].callsign, "Leader");
    EXPECT_EQ(Variant(1), "kes00std");
    EXPECT_EQ(b->members[1].catalogueIndex, krv::FindDeduCatalogueRow("kes"));
    EXPECT_STREQ(b->members[1].callsign, "Halvek");
    EXPECT_EQ(b->memberCount, 2u);
    EXPECT_FALSE(krv::MoveStarDeduUp(2)) << "the third place has no dedu";
    EXPECT_FALSE(krv::MoveStarDeduUp(0)) << "nothing is above the leader";
    EXPECT_EQ(Variant(0), "ram00std");
}

// Stars a file or a mission may bring: none of them is read past the catalogue or the slots,
// and the screen opens and closes on each.
TEST_F(StarScreen, EmptyStarsAndUnknownDedusReadAsNone) {
    // Row 1 tells two kinds of missing member apart: a place within max_members but beyond the
    // count is open, while one beyond max_members does not exist for the mission.
    struct Case {
        const char* what;
        uint32_t max_members, count;
        int32_t index;  // member 0's catalogue row
        const char* row0_chassis;
        const char* row1_pilot;
    };
    const Case cases[] = {
        {"an empty star", 3, 0, 0, "None", "Open place"},
        {"a star of one place", 1, 1, 0, "Kestrel  20 T", "No place for this mission"},
        {"a row past the catalogue", 3, 2, 57, "None", "Halvek"},
        {"a negative row", 3, 2, -7, "None", "Halvek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        krv::ResetStarConfig();
        krv::ConfigureStar(0, 0, 3, 0, 100);
        Member(0, "kes", "Leader");
        Member(1, "ram", "Halvek");
        krv::StarBlock* b = krv::GetStarBlock(0);
        // The fields are written directly because ConfigureStar and SetStarMember would not store
        // such values. Both members are first set properly, so only the named fields are odd.
        b->maxMembers = c.max_members;
        b->memberCount = c.count;
        b->members[0].catalogueIndex = c.index;
        EXPECT_STREQ(krv::DescribeStarRow(0).chassis, c.row0_chassis);
        EXPECT_STREQ(krv::DescribeStarRow(1).pilot, c.row1_pilot);
        // A third place that is allowed but empty reads "None"; one the star does not have shows
        // an empty text.
        EXPECT_STREQ(krv::DescribeStarRow(2).chassis, c.max_members > 2 ? "None" : "");
        // Only the two cases with a row outside the catalogue get here. Both steps must refuse and
        // leave the odd row as it is, even though member 1 has a proper dedu.
        if (c.index != 0) {
            EXPECT_FALSE(krv::StepStarMemberVariant(0, 1));
            EXPECT_FALSE(krv::MoveStarDeduUp(1)) << "a dedu cannot trade with none";
            EXPECT_EQ(b->members[0].catalogueIndex, c.index);
        }
        char* argument = nullptr;
        // The screen is entered, run for one frame and quit within each case, so it has to cope
        // with the odd star in all three steps.
        krv::EnterStarConfigScreen(nullptr, 0, &argument, krv::SHELL_MSG_READY_ROOM);
        krv::StarConfigScreenFunction(nullptr, nullptr, nullptr, &argument, krv::SHELL_MSG_FRAME);
        krv::StarConfigScreenFunction(nullptr, nullptr, nullptr, &argument, krv::SHELL_MSG_QUIT);
    }
}

}  // namespace
