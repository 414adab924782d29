// The mission text names, the briefing macros, the statistics order, the mission description
// and the movie lists' table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/framework/basic.h"
#include "shell/screens/briefing.h"
#include "shell/screens/career.h"
#include "shell/screens/menupages.h"
#include "shell/screens/missionscene.h"
#include "shell/screens/starcfg.h"

using namespace krv;

namespace {

// Checks the text and table code behind the briefing, statistics, credits and star set-up. Each
// test gets a fresh shell heap, a reset career and a blank pilot in use, with CurPilot pointing at
// the fixture's own record. A test changes pilot_ and the code under test sees it through that
// pointer. Expand copies a macro result out of the shell heap, so it works only between SetUp and
// TearDown.
class Briefing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateShellHeap());
        ResetCareerState();
        pilot_ = PilotRecord{};
        pilot_.inUse = 1;
        CurPilot = &pilot_;
    }
    void TearDown() override {
        // The record dies with the fixture, so the global must not go on pointing at it.
        CurPilot = nullptr;
        DestroyShellHeap();
    }
    // Frees the expanded text after copying it, as the buffer belongs to the caller. A null result
    // becomes "(null)", so a comparison fails with readable text instead of building a string from
    // null.
    std::string Expand(const char* text, const char* caller = "caller") {
        char* out = ExpandBriefingMacros(text, caller);
        std::string s = out ? out : "(null)";
        if (out) ShellFree(out);
        return s;
    }
    PilotRecord pilot_{};
};

// Four characters of the mission name are followed by the suffix. "ab" is filled up to "AB__", and
// the dot of "abc.scn" doesn't come through.
TEST_F(Briefing, TextNamesTakeFourCharactersPaddedAndUpperCase) {
    char name[16];
    const struct {
        const char* mission;
        const char* suffix;
        const char* want;
    } cases[] = {
        {"abc.scn", "BRF1", "ABC_BRF1"}, {"CM05SCN1", "BRF1", "CM05BRF1"}, {"jackscn1", "DBFS", "JACKDBFS"},
        {"", "BRF1", "____BRF1"},        {"ab", "DBFF", "AB__DBFF"},
    };
    for (const auto& c : cases) {
        MissionTextName(c.mission, c.suffix, name);
        EXPECT_STREQ(name, c.want) << c.mission;
    }
}

// Ranks 6 and 5 stand on either side of the limit at mission index 21. For rank 6 the second
// argument picks between two special texts; for rank 5 the name is formed from the mission as
// usual.
TEST_F(Briefing, TheFinalTrialHasItsOwnBriefingForASeniorPilot) {
    char name[16];
    pilot_.missionIndex = 21;
    pilot_.rank = 6;
    BriefingResourceName("CM21SCN1", 0, name);
    EXPECT_STREQ(name, "KTTKBRF1");
    BriefingResourceName("CM21SCN1", 1, name);
    EXPECT_STREQ(name, "KTOSBRF1");
    pilot_.rank = 5;
    BriefingResourceName("CM21SCN1", 0, name);
    EXPECT_STREQ(name, "CM21BRF1") << "rank 5 reads the campaign's own";
}

// The doubled backslashes are C++ escapes, so the code under test sees a single one. The digit
// after r counts up from the pilot's rank: at rank 7, 0 gives that rank's title and 1 the next.
TEST_F(Briefing, MacrosExpandHonorCallerAndRankTitles) {
    pilot_.honor = -250;
    pilot_.rank = 7;
    EXPECT_EQ(Expand("\\h and \\H"), "-250 and -250");
    EXPECT_EQ(Expand("to \\q."), "to caller.");
    EXPECT_EQ(Expand("\\r0/\\r1/\\R2"), "Tessar Colonel/Ombrel Commander/Ombrel Commander")
        << "past the last title the last one stands";
    pilot_.rank = 8;
    EXPECT_EQ(Expand("\\r1"), "Ombrel Commander");
    EXPECT_EQ(Expand("a\\xb"), "a\\xb") << "an unknown code stays as it is";
    EXPECT_EQ(Expand("\\rz!"), "z!") << "after r another character drops the code";
    EXPECT_EQ(Expand("end\\"), "end\\");
}

// The text is 500 characters too long, and the result is one short of the buffer size, which
// leaves room for the closing null.
TEST_F(Briefing, MacroExpansionStopsAtTheBuffer) {
    std::string long_text(kMacroBufferSize + 500, 'x');
    EXPECT_EQ(Expand(long_text.c_str()).size(), size_t(kMacroBufferSize - 1));
}

// True means the first pilot stands ahead. Honor of 9000 doesn't make up for a lower rank, and two
// equal pilots give false both ways, which a sort's ordering needs.
TEST_F(Briefing, StatisticsRankByRankThenHonorThenMission) {
    PilotRecord a{}, b{};
    a.rank = 2, b.rank = 1, a.honor = 0, b.honor = 9000;
    EXPECT_TRUE(ComparePilotStanding(&a, &b));
    EXPECT_FALSE(ComparePilotStanding(&b, &a));
    b.rank = 2;
    EXPECT_TRUE(ComparePilotStanding(&b, &a)) << "equal rank: honor";
    a.honor = b.honor = 100, a.missionIndex = 3, b.missionIndex = 5;
    EXPECT_TRUE(ComparePilotStanding(&b, &a)) << "equal honor: the further mission";
    a.missionIndex = 5;
    EXPECT_FALSE(ComparePilotStanding(&a, &b));
    EXPECT_FALSE(ComparePilotStanding(&b, &a)) << "equal";
}

// The record is a 16-byte head of four words followed by 16 bytes for each member's name, hence
// the offsets 16, 32 and 48.
TEST_F(Briefing, StarDescriptionFillsMembersButKeepsItsCount) {
    ResetStarConfig();
    uint8_t body[16 + 3 * 16] = {};
    const uint32_t words[4] = {3, 100, 1, 3};  // skill, tonnage, count 1, maximum 3
    std::memcpy(body, words, sizeof words);
    std::strcpy(reinterpret_cast<char*>(body + 16), "kes00std");
    std::strcpy(reinterpret_cast<char*>(body + 32), "ram00std");
    std::strcpy(reinterpret_cast<char*>(body + 48), "gri00std");
    SetupStarFromBwd(0, body, sizeof body);
    const StarBlock* b = GetStarBlock(0);
    EXPECT_EQ(b->memberCount, 1u);
    EXPECT_EQ(b->maxMembers, 3u);
    EXPECT_STREQ(b->members[2].variant, "gri00std") << "every listed member is filled";
    // A record that claims more members than it holds fills only those it holds.
    ResetStarConfig();
    const uint32_t claims[4] = {3, 100, 3, 3};
    std::memcpy(body, claims, sizeof claims);
    // The length covers the head and one name, so the claimed maximum of 3 has to come down to 1.
    SetupStarFromBwd(0, body, 16 + 16);
    EXPECT_EQ(GetStarBlock(0)->maxMembers, 1u);
    EXPECT_STREQ(GetStarBlock(0)->members[0].variant, "kes00std");
}

TEST_F(Briefing, MovieListsNameMoviesTheShellShips) {
    // Counts the lists that hold anything. Without it the test would pass on a table whose lists
    // are all empty, as the inner loop would compare nothing.
    int lists = 0;
    for (int32_t i = 0; i < kCampaignMissions; ++i) {
        const MissionRecord* r = MissionRecordFor(i);
        ASSERT_NE(r, nullptr);
        for (const MovieList* l : {&r->preMovies, &r->postMovies, &r->nextMovies}) {
            lists += l->count > 0;
            for (uint32_t k = 0; k < l->count; ++k)
                EXPECT_TRUE(std::strcmp(l->names[k], "mtravel") == 0 || std::strcmp(l->names[k], "mraid") == 0)
                    << "mission " << i << ": " << l->names[k];
        }
    }
    EXPECT_GT(lists, 0);
    EXPECT_EQ(MissionRecordFor(10)->nextMovies.count, 1u) << "the raid on the clan base before its defence";
}

// The first line is a heading with its "<" mark. Null stands for an empty line and also for a
// number outside the list, tested just past the end and at -1.
TEST_F(Briefing, CreditLinesStartWithTheGameAndLeaveEmptyLines) {
    ASSERT_NE(CreditLine(0), nullptr);
    EXPECT_STREQ(CreditLine(0), "<IRONSTRIDE");
    EXPECT_EQ(CreditLine(1), nullptr) << "an empty line under the heading";
    EXPECT_EQ(CreditLine(kCreditLines), nullptr);
    EXPECT_EQ(CreditLine(-1), nullptr);
}

}  // namespace
