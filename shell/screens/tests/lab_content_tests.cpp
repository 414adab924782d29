// The dedu lab's content as the build made it (build/<preset>/data): every chassis' spoken
// description is its own clip of the sound database, after the campaign's speeches and before
// the second clan's.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/files.h"
#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/screens/career.h"
#include "shell/screens/starcfg.h"

using namespace krv;

namespace {

class LabContent : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = std::string(KRV_BINARY_DIR) + "/data/DBSOUND.KRV";
        ASSERT_TRUE(pf::FileExists(path)) << "the content build makes it";
        ASSERT_TRUE(CreateShellHeap());
        db = new TMPackDataBaseObj(path.c_str());
    }
    void TearDown() override {
        delete db;
        DestroyShellHeap();
    }
    // The item's bytes, empty when there is none.
    std::string Item(int32_t item) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        std::string bytes;
        if (db->GetDBItem(item, &data, &size) == 0 && data) bytes.assign(reinterpret_cast<char*>(data), size);
        ShellFree(data);
        return bytes;
    }
    TMPackDataBaseObj* db = nullptr;
};

TEST_F(LabContent, EveryChassisSpeaksItsOwnDescriptionAboveTheSpeeches) {
    std::set<int32_t> items;
    for (int row = 0; row < kDeduCatalogueRows; ++row) {
        const DeduCatalogueRow& r = DeduCatalogue[row];
        SCOPED_TRACE(r.code);
        EXPECT_GT(r.voiceItem, 44) << "items 1 .. 44 are the briefings and success speeches";
        EXPECT_TRUE(items.insert(r.voiceItem).second) << "item " << r.voiceItem << " is shared";
        const std::string wav = Item(r.voiceItem);
        ASSERT_GT(wav.size(), 20000u) << "item " << r.voiceItem << " is not a spoken sentence";
        EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0) << "item " << r.voiceItem;
        // Not silence: the description is spoken (8-bit samples around 128).
        size_t loud = 0;
        for (size_t i = 44; i < wav.size(); ++i)
            if (uint8_t(wav[i]) > 128 + 16 || uint8_t(wav[i]) < 128 - 16) ++loud;
        EXPECT_GT(loud, 1000u) << "item " << r.voiceItem << " is silent";
    }
    // The speeches are still where the briefing looks for them.
    EXPECT_EQ(Item(1).compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(Item(44).compare(0, 4, "RIFF"), 0);
}

// The second clan's spoken briefings and success speeches: where the staging screen and the
// debriefing of the clan hall look for them, each its own, not the first clan's.
TEST_F(LabContent, TheSecondClanSpeaksItsOwnBriefingsAndSuccesses) {
    for (int32_t row = 0; row < kRetiredMission; ++row) {
        const MissionRecord* r = MissionRecordFor(row);
        ASSERT_NE(r, nullptr);
        for (int32_t item : {r->briefingSound, r->successSound}) {
            SCOPED_TRACE("mission " + std::to_string(row) + ", item " + std::to_string(item));
            const int32_t own = ModeSpokenItem(1, item);
            EXPECT_GT(own, kDeduCatalogueRows + 44) << "past the chassis descriptions";
            const std::string wav = Item(own);
            ASSERT_GT(wav.size(), 20000u) << "item " << own << " is not a spoken sentence";
            EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
            EXPECT_NE(wav, Item(ModeSpokenItem(0, item))) << "the second clan says the first clan's words";
        }
    }
}

}  // namespace
