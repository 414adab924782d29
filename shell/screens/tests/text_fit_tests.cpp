// Texts of the career screens measured in the fonts the build ships (build/<preset>/data): the
// debriefing's results table keeps every field clear of the next one and its figures under
// their heads; the roster's mission titles stay inside their column of the select panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"
#include "shell/screens/results.h"
#include "sim/util/kernel/settings.h"

using namespace krv;

namespace {

class TextFit : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = std::string(KRV_BINARY_DIR) + "/data";
        ASSERT_TRUE(pf::FileExists(data_ + "/DATABASE.KRV")) << "the content build makes it";
        old_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(data_);
        ResetShellStatics();
        ResetCareerState();
        ResetResultsState();
        ASSERT_TRUE(CreateShellHeap());
        GraphicsDb = OpenShellDatabase("DATABASE.KRV");
        ASSERT_NE(GraphicsDb, nullptr);
        CreateShellFonts();
        ASSERT_GT(FontG->StringWidth("0"), 0) << "the default font item is there";
    }
    void TearDown() override {
        DestroyShellFonts();
        CloseShellDatabase(GraphicsDb);
        GraphicsDb = nullptr;
        DestroyShellHeap();
        ResetResultsState();
        ResetCareerState();
        pf::SetWorkingDirectory(old_);
    }
    std::string data_, old_;
};

// One run of text of a laid-out line: where it starts and ends, in pixels from the page's left.
struct Field {
    int32_t x0, x1;
    std::string text;
};

// Places the fields of one line of results text as the page types it: "\g" sets the position,
// "\b" moves it back, "\t" goes to the next tab stop; a centred line ("\c") yields nothing.
std::vector<Field> LayOut(const std::string& line, const ShellFont& font) {
    std::vector<Field> fields;
    if (line.find("\\c") != std::string::npos) return fields;
    int32_t x = 0;
    Field cur{0, 0, ""};
    auto close = [&] {
        if (!cur.text.empty()) fields.push_back(cur);
        cur = Field{x, x, ""};
    };
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char code = char(std::tolower(static_cast<unsigned char>(line[i + 1])));
            if (code == 'g' || code == 'b') {
                const int32_t n = std::stoi(line.substr(i + 2, 3));
                x = code == 'g' ? n : x - n;
                i += 4;
            } else if (code == 't') {
                x = NextTabStop(x);
                i += 1;
            }
            close();
            continue;
        }
        const int32_t w = font.GlyphWidth(static_cast<uint8_t>(line[i]));
        if (line[i] == ' ' && cur.text.empty()) {  // a blank before a field only moves it
            x += w;
            cur = Field{x, x, ""};
            continue;
        }
        cur.text += line[i];
        x += w;
        cur.x1 = x;
    }
    close();
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

TEST_F(TextFit, ResultsFieldsStayApartAndFiguresStandUnderTheirHeads) {
    constexpr int32_t kPageWidth = 469;  // the debriefing's results page
    constexpr int32_t kGap = 3;          // the least blank between two fields of a line
    PilotRoster[0] = PilotRecord{};
    PilotRoster[0].inUse = 1;
    std::snprintf(PilotRoster[0].pilotName, kPilotNameSize, "Aster");
    PilotRoster[0].missionIndex = 1;
    PilotRoster[0].honor = 1234567;
    SelectPilotByIndex(0);

    // Every type and status name, the widest times, a full-length objective name, and a result
    // that writes every honor line.
    MissionResult m{};
    m.outcome = kOutcomeSuccess;
    const ObjectiveEntry entries[] = {
        {1, 1, 3599, "Destroy the Ossary command posts"},
        {0, 2, 2888, "Secondary"},
        {1, 4, 1777, "Tertiary"},
        {1, 8, 59, "Return"},
        {1, 0, 600, "Default"},
        {7, 3, 0, "Unknown"},
        {1, 2, -1, "Did not end"},
    };
    for (const ObjectiveEntry& e : entries) m.entries[m.count++] = e;
    CarResult car{};
    car.playerMechs = 88;
    car.totalMechs = 99;
    car.playerVehicles = 88;
    car.totalVehicles = 99;
    car.friendlyLosses = 2;
    car.hits = 90;
    car.shots = 100;
    uint8_t options[kOptionBytesSize] = {0, 0, 0, 1, 1, 2};
    std::string text;
    BuildResultsText(car, m, &text, options, 400);
    for (const char* needed :
         {"Friendly Unit Deaths:", "Star Underweight Bonus:", "Tertiary Objective Completed:",
          "Hit Percentage:", "Difficulty Multiplier:", "DNF"})
        ASSERT_NE(text.find(needed), std::string::npos) << needed << " in\n" << text;

    int32_t direct = -1, total = -1;
    for (const std::string& line : Lines(text)) {
        const std::vector<Field> f = LayOut(line, *FontG);
        if (!f.empty() && f[0].text == "direct" && f.size() == 2) direct = f[0].x0, total = f[1].x0;
    }
    ASSERT_GE(direct, 0) << text;
    for (const std::string& line : Lines(text)) {
        SCOPED_TRACE(line);
        const std::vector<Field> f = LayOut(line, *FontG);
        for (size_t i = 1; i < f.size(); ++i) {
            EXPECT_LE(f[i - 1].x1 + kGap, f[i].x0) << "\"" << f[i - 1].text << "\" ends at " << f[i - 1].x1
                                                   << ", \"" << f[i].text << "\" starts at " << f[i].x0;
        }
        if (!f.empty()) {
            EXPECT_LE(f.back().x1, kPageWidth) << "\"" << f.back().text << "\"";
        }
        // A counted line's first figure stands under "direct", the second of a kill line under
        // "total"; every honor value ends on the value column.
        const bool kills = line.rfind("Enemy", 0) == 0;
        const bool counted =
            kills || line.find("(x") != std::string::npos || line.rfind("Hit Percentage", 0) == 0;
        if (counted) {
            ASSERT_GE(f.size(), 3u);
            EXPECT_EQ(f[1].x0, direct) << "\"" << f[1].text << "\"";
        }
        if (kills) {
            ASSERT_GE(f.size(), 4u);
            EXPECT_EQ(f[2].x0, total) << "\"" << f[2].text << "\"";
        }
        if (line.find("\\g350\\b") != std::string::npos) {
            EXPECT_EQ(f.back().x1, 350) << "\"" << f.back().text << "\"";
        }
    }
}

TEST_F(TextFit, MissionTitlesStayInsideTheirColumnOfTheSelectPanel) {
    // The buttons (100 wide, titles centred) stand at x 338 and 488 on a panel that ends at 606;
    // a title may pass its button's edges but not reach the other column's titles.
    constexpr int32_t kColumnX[2] = {338, 488}, kButton = 100, kPanelRight = 606, kGap = 6;
    const CampaignMission* table = CampaignMissionTable(0);
    ASSERT_NE(table, nullptr);
    int32_t right_of_first = 0, left_of_second = 640;
    for (int32_t i = 0; i < kCampaignMissions - 1; ++i) {
        const char* title = table[i].title;
        const int32_t w = FontG->StringWidth(title), centre = kColumnX[i < 11 ? 0 : 1] + kButton / 2;
        const int32_t x0 = centre - w / 2, x1 = x0 + w;
        if (i < 11) {
            right_of_first = std::max(right_of_first, x1);
        } else {
            left_of_second = std::min(left_of_second, x0);
        }
        EXPECT_LE(x1, kPanelRight) << title << " ends at " << x1;
    }
    EXPECT_LE(right_of_first + kGap, left_of_second) << "the first column's titles reach " << right_of_first
                                                     << ", the second's start at " << left_of_second;
}
