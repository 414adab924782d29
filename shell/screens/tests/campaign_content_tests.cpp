// The campaign as the build ships it (build/<preset>/data): every mission of the campaign table
// can be flown from the first to the last, so each one's world, briefing, scene set-up with its
// two stars, debriefing texts, pictures and movies are in the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "shell/framework/basic.h"
#include "shell/framework/projobj.h"
#include "shell/screens/briefing.h"
#include "shell/screens/career.h"
#include "shell/screens/results.h"
#include "sim/util/resources/restypes.h"

using namespace krv;

namespace {

// Tests the data made by the content build instead of samples of its own. SetUp enters that data
// directory and opens krv.prj, and the helpers load a resource by name, look into it and release
// it again. Movie looks for loose files under smk, relative to the same directory. The tests walk
// the mission tables row by row, up to the retired row, and ask the helpers for the names the
// screens would use.
class Campaign : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = std::string(KRV_BINARY_DIR) + "/data";
        ASSERT_TRUE(pf::FileExists(data_ + "/krv.prj")) << "the content build makes it";
        // The working directory belongs to the whole process, so TearDown has to put it back or
        // later tests would look for their files in the data directory.
        old_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(data_);
        ASSERT_TRUE(CreateShellHeap());
        project_ = new ShellProjectFile("krv.prj");
        ASSERT_GE(project_->handle, 0);
    }
    // Undoes SetUp in reverse order, so the project file goes while the shell heap still exists.
    void TearDown() override {
        delete project_;
        DestroyShellHeap();
        pf::SetWorkingDirectory(old_);
    }
    // The count of the chunks of one shell tag in a world-file resource, or -1 when the
    // resource is not there.
    int Chunks(const std::string& name, int tag) {
        if (!project_->LoadBwd(name.c_str())) return -1;
        int n = 0;
        // The search goes on from the chunk found last; null starts it at the beginning and also
        // ends the loop.
        for (const uint8_t* c = nullptr; (c = ShellProjectFile::FindTaggedChunk(project_->loaded, tag, c));) ++n;
        project_->ReleaseByName(name.c_str(), project_->name_table, "BWD");
        return n;
    }
    bool HasText(const std::string& name) {
        if (!project_->LoadBwd(name.c_str())) return false;
        const uint8_t* chunk = project_->FindChunk(ResourceTypeWord("ORDR"));
        // The length word counts the chunk's own 8-byte head, so more than 8 means there is some
        // text behind it.
        const bool text = chunk && pf::LoadU32(chunk + 4) > 8;
        project_->ReleaseByName(name.c_str(), project_->name_table, "BWD");
        return text;
    }
    // A text resource's 'ORDR' text, empty when it is not there.
    std::string Text(const std::string& name) {
        if (!project_->LoadBwd(name.c_str())) return {};
        const uint8_t* chunk = project_->FindChunk(ResourceTypeWord("ORDR"));
        std::string text;
        if (chunk && pf::LoadU32(chunk + 4) > 8) {
            const char* body = reinterpret_cast<const char*>(chunk + 8);
            // The length stops at the first null or at the chunk's end, whichever comes first: a
            // length word of 20 allows at most 12 characters. The text is copied here because the
            // resource is released before the function returns.
            text.assign(body, strnlen(body, pf::LoadU32(chunk + 4) - 8));
        }
        project_->ReleaseByName(name.c_str(), project_->name_table, "BWD");
        return text;
    }
    // A null name counts as a missing movie, so a table row without one fails the check instead of
    // crashing it.
    bool Movie(const char* name) { return name && pf::FileExists(std::string("smk/") + name + ".smk"); }

    std::string data_, old_;
    ShellProjectFile* project_ = nullptr;
};

// Goes through the mission table up to the retired row and collects failures, so one run names
// every gap it meets. The trace puts the mission's number, resource and title beside each of them.
TEST_F(Campaign, EveryMissionFromTheFirstToTheLastIsInTheData) {
    const CampaignMission* table = CampaignMissionTable(0);
    ASSERT_NE(table, nullptr);
    for (int32_t row = 0; row < kRetiredMission; ++row) {
        const CampaignMission& m = table[row];
        const MissionRecord* r = MissionRecordFor(row);
        // Has to stop the test, because the lines below build strings from the resource name and
        // read through the record.
        ASSERT_TRUE(m.resource && r) << "row " << row;
        SCOPED_TRACE(std::string("mission ") + std::to_string(row) + " " + m.resource + " (" + m.title + ")");
        EXPECT_GE(project_->LookupId(m.resource, project_->name_table), 0) << "its world script";
        EXPECT_TRUE(HasText(r->briefing)) << "its briefing " << r->briefing;
        EXPECT_EQ(Chunks(std::string(m.resource) + "brf2", SHELL_TAG_SDSC), 2) << "its scene set-up: both stars";
        // Two debriefings are asked for, the one for success and the one for outcome 3;
        // DebriefingResourceName turns each outcome into a resource name.
        for (int32_t outcome : {kOutcomeSuccess, 3})
            EXPECT_TRUE(HasText(DebriefingResourceName(m.resource, outcome))) << "debriefing of outcome " << outcome;
        EXPECT_TRUE(Movie(r->briefing)) << "the staging screen's picture";
        EXPECT_TRUE(Movie(r->debriefing)) << "the debriefing's picture of a win";
        for (const MovieList* l : {&r->preMovies, &r->postMovies, &r->nextMovies})
            for (uint32_t k = 0; k < l->count; ++k) EXPECT_TRUE(Movie(l->names[k])) << "movie " << l->names[k];
    }
    EXPECT_EQ(table[kRetiredMission].resource, nullptr) << "the retired row has no mission";
    for (const char* senior : {"KTTKBRF1", "KTOSBRF1"}) EXPECT_TRUE(HasText(senior)) << senior;
    for (const char* end : {"mintro", "mend"}) EXPECT_TRUE(Movie(end)) << end;
    // These two checks ask for a mission that doesn't exist. They would fail if the helpers
    // reported everything as present, and the second expects -1, not a count of 0.
    EXPECT_FALSE(HasText("CM99BRF1")) << "a mission that is not there is not found";
    EXPECT_EQ(Chunks("CM99SCN1brf2", SHELL_TAG_SDSC), -1);
}

// The second clan's career (the clan hall, mode 1): each mission's world and scene set-up are
// there under its own name, and the briefing and debriefing that the screens find by that name
// tell the second clan's side, not the first clan's.
TEST_F(Campaign, TheSecondClanFliesEachMissionWithItsOwnBriefing) {
    const CampaignMission* first = ModeMissionTable(0);
    const CampaignMission* second = ModeMissionTable(1);
    ASSERT_TRUE(first && second);
    for (int32_t row = 0; row < kRetiredMission; ++row) {
        const CampaignMission& m = second[row];
        ASSERT_NE(m.resource, nullptr) << "row " << row;
        SCOPED_TRACE(std::string("mission ") + std::to_string(row) + " " + m.resource);
        EXPECT_GE(project_->LookupId(m.resource, project_->name_table), 0) << "its world script";
        EXPECT_EQ(Chunks(std::string(m.resource) + "brf2", SHELL_TAG_SDSC), 2) << "its scene set-up: both stars";
        char own[16], theirs[16];
        // Both names are made the way the screens make them, from four characters of the mission's
        // resource name, so a second-clan mission must differ there to get its own text.
        MissionTextName(m.resource, "BRF1", own);
        MissionTextName(first[row].resource, "BRF1", theirs);
        const std::string briefing = Text(own), other = Text(theirs);
        // An empty briefing would pass the checks below, since it differs from the other text and
        // holds none of the phrases, so it has to end the test here.
        ASSERT_FALSE(briefing.empty()) << "its briefing " << own;
        EXPECT_NE(briefing, other) << own << " reads as the first clan's " << theirs;
        // Phrases that belong to the first clan's side of the story. Finding one would mean that a
        // briefing was taken over without being fully rewritten.
        for (const char* foreign : {"Ossary raiders", "Ossary survivors", "of Clan Norvance", "Clan Norvance."})
            EXPECT_EQ(briefing.find(foreign), std::string::npos) << own << " speaks of \"" << foreign << "\"";
        for (int32_t outcome : {kOutcomeSuccess, 3})
            EXPECT_TRUE(HasText(DebriefingResourceName(m.resource, outcome))) << "debriefing of outcome " << outcome;
        EXPECT_NE(Text(DebriefingResourceName(m.resource, kOutcomeSuccess)),
                  Text(DebriefingResourceName(first[row].resource, kOutcomeSuccess)))
            << "the words of a win are the second clan's";
    }
    // The counterpart of the phrase check above: here the words have to be found.
    EXPECT_NE(Text("OS01BRF1").find("Norvance raiders"), std::string::npos) << "its enemy is the first clan";
}

TEST_F(Campaign, TheRankAndPlanetPicturesTheScreensNameAreThere) {
    for (const char* rank : {"rankia", "rankib", "rankic", "rankid", "rankie"}) EXPECT_TRUE(Movie(rank)) << rank;
    // Each of the twelve planets needs two movies, for instance "aplan01" and "aplan01c". The
    // longer name takes nine bytes with its null and fits the buffer.
    for (int p = 1; p <= 12; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "aplan%02d", p);
        EXPECT_TRUE(Movie(name)) << name;
        std::strcat(name, "c");
        EXPECT_TRUE(Movie(name)) << name;
    }
    EXPECT_FALSE(Movie("aplan13")) << "a check that finds everything proves nothing";
}

}  // namespace
