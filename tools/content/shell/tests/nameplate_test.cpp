// The clan base pictures: no nameplate a hangar paints lies under a mission-select button of
// the test pilot's clan base.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/screens/clanbase.h"
#include "tools/content/common/content.h"
#include "tools/content/shell/scenes.h"
#include "tools/content/shell/shell_content.h"

using namespace krvc;

// Loads the shell's pictures with real fonts and compares, for the hangar screens only, the
// rectangle of each painted nameplate with the buttons of missions 1 to 21. Plates come from
// HangarNameplate and button corners from the game's own MissionSelectButton, so a change on
// either side shows up here.
TEST(HangarNameplates, ClearOfTheMissionSelectButtons) {
    Fonts fonts;
    ASSERT_TRUE(MakeFont("DejaVuSans.ttf", 10, &fonts.small));
    ASSERT_TRUE(MakeFont("DejaVuSans.ttf", 13, &fonts.medium));
    ASSERT_TRUE(MakeFont("DejaVuSans-Bold.ttf", 18, &fonts.large));
    std::string text;
    ASSERT_TRUE(ReadSource(std::string(KRV_SOURCE_DIR) + "/tools/content/shell/pictures.txt", &text));
    std::vector<ScreenSpec> screens;
    std::map<int32_t, std::vector<uint8_t>> items;
    ASSERT_TRUE(LoadPictures(fonts, text, &screens, &items));
    int plates = 0;
    for (const ScreenSpec& s : screens) {
        if (s.scene != "hangar") continue;
        for (const PictureBox& b : s.boxes) {
            // A box without a label is not counted as a plate.
            if (b.label.empty()) continue;
            ++plates;
            const PlateRect p = HangarNameplate(fonts, b);
            for (int32_t m = 1; m <= 21; ++m) {
                int32_t x = 0, y = 0;
                krv::MissionSelectButton(m, &x, &y);
                // Both rectangles include their edges: with a button at x = 100, a plate ending at
                // 99 is apart, one ending at 100 is not.
                const bool apart = p.x1 < x || p.x0 > x + 118 || p.y1 < y || p.y0 > y + 23;
                EXPECT_TRUE(apart) << "picture " << s.item << ": the plate of " << b.label << " (" << p.x0
                                   << "," << p.y0 << ")-(" << p.x1 << "," << p.y1
                                   << ") lies under the button of mission " << m << " at (" << x << "," << y
                                   << ")";
            }
        }
    }
    // Without this the test would pass with nothing compared.
    EXPECT_GT(plates, 0) << "the hangars paint their nameplates";
}
