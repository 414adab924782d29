// rend.cfg and dllfile.ini: the first start, the kept record, and the dialog's selection rules.
#include "shell/framework/rendercfg.h"

#include "shell/framework/dialogs.h"
#include "shell/framework/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

// Exercises the choice of renderer from both sides: the files rend.cfg and dllfile.ini in a
// scratch directory, and the calls the selection dialog makes. The choice and the plug-in list are
// kept by the module between calls, so SetUp resets them and a test loads the record before it
// sets a list. The last test covers the movie options dialog, which copies a flag of the global
// Shell into two boxes and writes it back on OK.
class RenderConfig : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.str());
        ResetRenderConfigState();
    }
    void TearDown() override { pf::SetWorkingDirectory(old_); }
    static RasterPluginEntry Entry(const char* file) {
        RasterPluginEntry e{};
        std::snprintf(e.description, sizeof e.description, "%s renderer", file);
        std::snprintf(e.file, sizeof e.file, "%s", file);
        return e;
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so the directory is
    // there for as long as it is the current one.
    test::ScratchDir dir_{"rendcfg"};
    std::string old_;
};

TEST_F(RenderConfig, FirstStartWithoutPluginsWritesAWholeRecordAndAnEmptyChoice) {
    LoadRenderConfig();
    EXPECT_STREQ(RenderChoice(), "") << "no plug-in offered: none named";
    ASSERT_EQ(SaveRenderConfig(), 1);
    std::vector<uint8_t> rend, ini;
    ASSERT_TRUE(pf::ReadWholeFile("rend.cfg", &rend));
    ASSERT_TRUE(pf::ReadWholeFile("dllfile.ini", &ini));
    EXPECT_EQ(rend.size(), 256u);
    // The record has a fixed size, so the bytes behind the name are written as well and have to be
    // zero.
    EXPECT_EQ(std::vector<uint8_t>(256, 0), rend) << "no leftovers after the name";
    EXPECT_TRUE(ini.empty());
}

TEST_F(RenderConfig, AStoredChoiceIsKeptAndHandedOnWithoutALineEnd) {
    char record[256] = {};
    std::strcpy(record, "Soft.DLL");
    ASSERT_TRUE(pf::ReplaceFile("rend.cfg", record, sizeof record));
    LoadRenderConfig();
    EXPECT_STREQ(RenderChoice(), "Soft.DLL");
    ASSERT_EQ(SaveRenderConfig(), 1);
    std::vector<uint8_t> ini;
    ASSERT_TRUE(pf::ReadWholeFile("dllfile.ini", &ini));
    // The whole file is compared: eight characters, with neither a terminator nor the padding of
    // rend.cfg.
    EXPECT_EQ(std::string(ini.begin(), ini.end()), "Soft.DLL");
}

TEST_F(RenderConfig, DialogSelectsTheRecordsPluginAndASelectionChangeSticksThroughCancel) {
    const RasterPluginEntry list[] = {Entry("first.dll"), Entry("soft.dll"), Entry("third.dll")};
    char record[256] = {};
    std::strcpy(record, "SOFT.dll");
    ASSERT_TRUE(pf::ReplaceFile("rend.cfg", record, sizeof record));
    LoadRenderConfig();
    SetRenderPluginsForTest(list, 3);
    // The stored "SOFT.dll" finds "soft.dll", the second entry, so the index is 1.
    EXPECT_EQ(RenderDialogInitialSelection(), 1) << "compared without case";
    RenderDialogSelectionChanged(2);
    EXPECT_EQ(RenderDialogCancel(), 0);
    EXPECT_STREQ(RenderChoice(), "third.dll") << "the change was copied at once";
    // The list has entries 0 to 2, so 7 and -1 lie outside it on either side.
    RenderDialogSelectionChanged(7);
    RenderDialogSelectionChanged(-1);
    EXPECT_STREQ(RenderChoice(), "third.dll") << "no such entry: nothing changes";
    // OK takes the selected index and copies that entry's name. It answers 1, where Cancel answers
    // 0.
    EXPECT_EQ(RenderDialogOk(0), 1);
    EXPECT_STREQ(RenderChoice(), "first.dll");
    ResetRenderConfigState();
    std::strcpy(record, "gone.dll");
    ASSERT_TRUE(pf::ReplaceFile("rend.cfg", record, sizeof record));
    LoadRenderConfig();
    // The list is handed over again because the state was reset after its first use.
    SetRenderPluginsForTest(list, 3);
    EXPECT_EQ(RenderDialogInitialSelection(), 0) << "a name the list does not hold selects entry 0";
}

}  // namespace

namespace {

TEST(MovieOptions, TheBoxesExcludeEachOtherAndOnlyOkSetsLittleMovies) {
    krv::Shell.little_movies = 1;
    krv::MovieOptionsDialog d;
    d.Init();
    EXPECT_TRUE(d.small_checked);
    EXPECT_FALSE(d.stretched_checked);
    d.Click(krv::DLG_MOVIE_STRETCHED);
    EXPECT_FALSE(d.small_checked);
    EXPECT_TRUE(d.stretched_checked);
    // The boxes now say stretched while the global still says small, so a Cancel that stored them
    // would be noticed.
    EXPECT_EQ(d.Command(krv::DLG_CANCEL), krv::DLG_CANCEL);
    EXPECT_EQ(krv::Shell.little_movies, 1u) << "Cancel changes nothing";
    // The same dialog object still holds the clicked state, and OK now turns it into 0.
    EXPECT_EQ(d.Command(krv::DLG_OK), krv::DLG_OK);
    EXPECT_EQ(krv::Shell.little_movies, 0u);
    d.Init();
    EXPECT_TRUE(d.stretched_checked);
    d.Click(krv::DLG_MOVIE_SMALL);
    d.Command(krv::DLG_OK);
    EXPECT_EQ(krv::Shell.little_movies, 1u);
}

}  // namespace
