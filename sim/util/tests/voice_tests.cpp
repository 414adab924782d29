// The CD drive locator over configured disc roots, the voice-file index and the voice loader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/util/kernel/cddrive.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/voicefile.h"
#include "sim/util/resources/voicefile_writer.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own directory tree, with the working directory in wd and the disc roots
// beside it, so a file on a disc is never found by way of the working directory. The found drive
// and the voice index outlive a test, so both are reset before and after.
class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("voice");
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "wd");
        pf::SetWorkingDirectory((dir_ / "wd").string());
        // Empty strings configure a machine without discs. Null would mean no configuration at
        // all, and the roots would then come from the environment of the machine running the
        // tests.
        pf::SetDriveConfig("", "");
        krv::ResetCdDriveState();
        krv::ResetVoiceFileState();
    }
    void TearDown() override {
        // The working directory is left before the tree is deleted, since some systems refuse to
        // remove a current directory.
        pf::SetWorkingDirectory(old_dir_);
        pf::SetDriveConfig(nullptr, nullptr);
        krv::ResetCdDriveState();
        krv::ResetVoiceFileState();
        fs::remove_all(dir_);
    }
    // Disc roots dir_/disc0 .. discN-1 become D:, E:, ...
    std::string MakeDiscs(int n) {
        // The roots are joined with colons in index order. With n = 0 the list stays empty, which
        // means no discs rather than no configuration.
        std::string list;
        for (int i = 0; i < n; ++i) {
            fs::path p = dir_ / ("disc" + std::to_string(i));
            fs::create_directories(p);
            list += (i ? ":" : "") + p.string();
        }
        pf::SetDriveConfig(list.c_str(), "");
        return list;
    }
    // Missing parent folders are made first, and without bytes the file is empty, which is enough
    // for the marker. A failed write ends only this helper, not the test.
    void Touch(const fs::path& p, const std::vector<uint8_t>& bytes = {}) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(pf::ReplaceFile(p.string(), bytes.data(), bytes.size())) << p;
    }
    std::string old_dir_;
    fs::path dir_;
};

TEST_F(VoiceTest, CdDriveTable) {
    struct Case {
        const char* what;
        int discs;
        int marker_on;       // disc index, -1 none
        const char* marker;  // as written on the disc
        int letter, ordinal;
    } cases[] = {
        {"no disc roots", 0, -1, "", 0, 0},
        {"roots without the marker", 2, -1, "", 0, 0},
        {"marker on the only root", 1, 0, "INSTALL/KVEX.DRV", 'D', 1},
        {"marker on the second root", 2, 1, "INSTALL/KVEX.DRV", 'E', 2},
        {"marker in other letter case", 1, 0, "install/Kvex.drv", 'D', 1},
        {"marker of the wrong name", 1, 0, "INSTALL/KVEX.DR", 0, 0},
    };
    for (const Case& c : cases) {
        // Both roots are cleared for each row, or a marker from an earlier row would still be
        // found.
        fs::remove_all(dir_ / "disc0");
        fs::remove_all(dir_ / "disc1");
        MakeDiscs(c.discs);
        if (c.marker_on >= 0) Touch(dir_ / ("disc" + std::to_string(c.marker_on)) / c.marker);
        krv::ResetCdDriveState();
        EXPECT_EQ(krv::FindCdDrive(), c.letter) << c.what;
        // The second reset makes the ordinal lookup search for itself instead of using the drive
        // that FindCdDrive has just cached. D: counts as 1, E: as 2, and 0 means no CD.
        krv::ResetCdDriveState();
        EXPECT_EQ(krv::GetCdDriveOrdinal(), c.ordinal) << c.what;
    }
}

TEST_F(VoiceTest, CdDriveCachedOnlyOnceFound) {
    MakeDiscs(1);
    EXPECT_EQ(krv::FindCdDrive(), 0);
    Touch(dir_ / "disc0/INSTALL/KVEX.DRV");
    EXPECT_EQ(krv::FindCdDrive(), 'D') << "a miss is not cached";
    // Only the marker goes and the disc root stays, so the next hit can come only from the cached
    // letter.
    fs::remove_all(dir_ / "disc0/INSTALL");
    EXPECT_EQ(krv::FindCdDrive(), 'D') << "a hit stays for the run";
    EXPECT_EQ(krv::GetCdDriveOrdinal(), 1);
    // Room for 26 drives at four bytes each, plus the closing zero: 26 * 4 + 1 = 105.
    char list[105];
    // Two names of three characters, each with its zero, make 8; the extra zero that ends the list
    // is not counted. In the failing call below it is counted, which gives 9.
    ASSERT_EQ(pf::GetLogicalDriveStrings(sizeof list, list), 8u);
    EXPECT_STREQ(list, "C:\\");
    EXPECT_STREQ(list + 4, "D:\\");
    EXPECT_EQ(list[8], 0);
    EXPECT_EQ(pf::GetDriveType("C:\\"), pf::DRIVE_FIXED);
    EXPECT_EQ(pf::GetDriveType("D:\\"), pf::DRIVE_CDROM);
    EXPECT_EQ(pf::GetDriveType("E:\\"), pf::DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(pf::GetLogicalDriveStrings(8, list), 9u) << "too small a buffer gives the size needed";
}

TEST_F(VoiceTest, MountPointsAndEnvironment) {
    // Folders inside a mount parent are discs in name order, after the listed roots.
    fs::create_directories(dir_ / "media/cdb");
    // This folder is made after cdb but sorts before it, so cda becomes D: and cdb, which has the
    // marker, becomes E:.
    fs::create_directories(dir_ / "media/cda");
    Touch(dir_ / "media/cdb/Install/KVEX.DRV");
    std::string parent = (dir_ / "media").string();
    pf::SetDriveConfig("", parent.c_str());
    EXPECT_EQ(krv::FindCdDrive(), 'E');
    EXPECT_EQ(krv::GetCdDriveOrdinal(), 2);
    EXPECT_EQ(pf::DriveRoot('e'), (dir_ / "media/cdb").string());
    EXPECT_TRUE(pf::FileExists("e:\\install\\kvex.drv")) << "drive names resolve under the root";

    // Without a configuration the environment names the roots.
    std::string root = (dir_ / "media/cdb").string();
    pf::SetEnv("KRV_CD_ROOT", root.c_str());
    pf::SetDriveConfig(nullptr, "");
    // The hit on E: is cached, so without this reset the new roots would not be looked at.
    krv::ResetCdDriveState();
    EXPECT_EQ(krv::FindCdDrive(), 'D');
    // The environment belongs to the whole process and TearDown does not restore it, so the test
    // clears its own setting.
    pf::SetEnv("KRV_CD_ROOT", "");
}

TEST_F(VoiceTest, IndexIgnoresLetterCase) {
    EXPECT_EQ(krv::VoiceNameHash("Alarm1.SFL") % krv::kVoiceBuckets,
              krv::VoiceNameHash("alarm1.sfl") % krv::kVoiceBuckets);
    // The rotation keeps the bits above bit 15: 'a' | 0x20 = 0x61 -> 0xC2, then + 0x62 -> 0x124 -> 0x248.
    EXPECT_EQ(krv::VoiceNameHash("ab"), 0x248u);
    // With 0 as the second argument the call only looks a name up; with 1 it adds the name if it
    // is missing.
    EXPECT_EQ(krv::FindVoiceFile("alarm1.sfl", 0), nullptr);
    krv::VoiceEntry* e = krv::FindVoiceFile("Alarm1.SFL", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(krv::FindVoiceFile("ALARM1.sfl", 0), e);
    EXPECT_EQ(krv::FindVoiceFile("alarm1.sfl", 1), e) << "no second entry";
    EXPECT_EQ(krv::VoiceFileCount(), 1);
    // The name has 16 characters before its closing zero. It is refused even though adding is
    // asked for, and the count stays at 1.
    EXPECT_EQ(krv::FindVoiceFile("sixteen_chars.sf", 1), nullptr) << "a name that does not fit";
    EXPECT_EQ(krv::VoiceFileCount(), 1);

    // A second run starts with an empty index and no CD.
    MakeDiscs(1);
    Touch(dir_ / "disc0/INSTALL/KVEX.DRV");
    ASSERT_EQ(krv::FindCdDrive(), 'D');
    // With the marker gone, the drive can be found afterwards only if ResetSimState failed to drop
    // the cached letter.
    fs::remove_all(dir_ / "disc0/INSTALL");
    krv::ResetSimState();
    EXPECT_EQ(krv::VoiceFileCount(), 0);
    EXPECT_EQ(krv::FindVoiceFile("alarm1.sfl", 0), nullptr);
    EXPECT_EQ(krv::FindCdDrive(), 0);
}

TEST_F(VoiceTest, TooManyVoiceFilesIsFatal) {
    // The index takes exactly kVoiceMaxEntries different names. The next one ends the process, so
    // it is added in a child process.
    for (int i = 0; i < krv::kVoiceMaxEntries; ++i)
        ASSERT_NE(krv::FindVoiceFile(("v" + std::to_string(i) + ".sfl").c_str(), 1), nullptr) << i;
    EXPECT_EXIT(krv::FindVoiceFile("onemore.sfl", 1), ::testing::ExitedWithCode(255),
                "#35: \\s*Too many project file entries");
}

TEST_F(VoiceTest, WorkingDirectoryBeforeCd) {
    std::vector<uint8_t> samples(300);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
    std::vector<uint8_t> image = krv::WriteVoiceImage(samples, 128);
    MakeDiscs(1);
    Touch(dir_ / "disc0/INSTALL/KVEX.DRV");
    // The folder and file are in capitals on the disc, while the lookups below use small letters.
    Touch(dir_ / "disc0/VEXMOOR/ONCD.SFL", image);

    // Only the CD holds voice files: the index lists the CD's folder.
    krv::CollectMissionAudio();
    EXPECT_STREQ(krv::VoiceDirectory(), "D:\\vexmoor");
    int32_t size = 0;
    // The name is given without its extension. The buffer returned holds the whole file image,
    // header included and not decoded, and the caller must hand it back to FreeVoiceFile.
    uint8_t* got = krv::LoadVoiceFile("oncd", &size);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(got, got + size), image);
    krv::FreeVoiceFile(got);

    // With files in the working directory, the CD is not searched.
    krv::ResetVoiceFileState();
    ASSERT_TRUE(pf::MakeDirectory("vexmoor"));
    ASSERT_TRUE(krv::WriteVoiceFile("vexmoor\\Here1.sfl", samples, 64));
    krv::CollectMissionAudio();
    EXPECT_STREQ(krv::VoiceDirectory(), "vexmoor");
    EXPECT_EQ(krv::VoiceFileCount(), 1);
    // The disc still holds this file, but the index was built from the working directory alone.
    EXPECT_EQ(krv::LoadVoiceFile("oncd"), nullptr);
    got = krv::LoadVoiceFile("HERE1", &size);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(got, got + size), krv::WriteVoiceImage(samples, 64));
    krv::FreeVoiceFile(got);

    // A listed file that went away reads as null.
    fs::remove(dir_ / "wd/vexmoor/Here1.sfl");
    EXPECT_EQ(krv::LoadVoiceFile("here1"), nullptr);
}

TEST_F(VoiceTest, NoVoiceFilesAnywhere) {
    krv::CollectMissionAudio();
    EXPECT_EQ(krv::VoiceFileCount(), 0);
    EXPECT_STREQ(krv::VoiceDirectory(), "vexmoor");
    // The file is written after the index was built, so it stays unknown until the files are
    // collected again.
    Touch(dir_ / "wd/vexmoor/late.sfl", krv::WriteVoiceImage({1, 2, 3}, 4));
    EXPECT_EQ(krv::LoadVoiceFile("late"), nullptr) << "a name not in the index never reaches the disk";
}

TEST_F(VoiceTest, BadVoiceImagesAreRefused) {
    std::vector<uint8_t> samples(40, 200);
    samples.resize(48, 128);  // 40 raw samples, then a silent block
    const std::vector<uint8_t> good = krv::WriteVoiceImage(samples, 8);
    // The header takes 14 bytes. The 40 raw samples fill five blocks of one coding byte and 8
    // samples, and the silent block is a coding byte alone: 14 + 45 + 1 = 60.
    ASSERT_EQ(good.size(), 14u + 5 * 9 + 1);
    ASSERT_EQ(krv::CheckVoiceImage(good.data(), good.size()), 1);
    // Each bad image is a copy of the good one with a byte changed. Bytes 8 to 11 hold the block
    // count, 12 and 13 the block length, both low byte first, and byte 14 is the first coding
    // byte.
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 13)},
        {"not SFLX", with(3, 'Y')},
        {"block length 0",
         [&] {
             auto b = with(12, 0);
             b[13] = 0;
             return b;
         }()},
        {"block length 1025",
         [&] {
             // The low byte comes first, so 1 and 4 make 1 + 4 * 256 = 1025.
             auto b = with(12, 1);
             b[13] = 4;
             return b;
         }()},
        {"more blocks than bytes", with(11, 0x10)},
        {"one block too many", with(8, 7)},
        {"last raw block cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"coding 6", with(14, 6)},
        {"4-bit steps past the end", with(14 + 9 * 4, 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(krv::CheckVoiceImage(c.bytes.data(), c.bytes.size()), 0) << c.what;
        Touch(dir_ / "wd/vexmoor/bad.sfl", c.bytes);
        // The index is emptied for each row, so that the file is listed anew and the load really
        // reaches the image check.
        krv::ResetVoiceFileState();
        krv::CollectMissionAudio();
        // Starting from -1 shows that a refused load sets the size to 0 itself.
        int32_t size = -1;
        EXPECT_EQ(krv::LoadVoiceFile("bad", &size), nullptr) << c.what;
        EXPECT_EQ(size, 0) << c.what;
    }
    // Half-rate and quarter-rate blocks store fewer samples.
    std::vector<uint8_t> rated = {'S', 'F', 'L',  'X', 0, 0, 0, 0,    2, 0, 0, 0,
                                  8,   0,   0x45, 1,   2, 3, 4, 0x82, 1, 2, 3};
    // The first block is a coding byte with four data bytes, the second one with three, so 14 + 5
    // + 4 = 23 bytes are just enough and 22 must be refused.
    EXPECT_EQ(krv::CheckVoiceImage(rated.data(), rated.size()), 1);
    EXPECT_EQ(krv::CheckVoiceImage(rated.data(), rated.size() - 1), 0);
}

}  // namespace
