// Game file names on a case-sensitive file system, pattern search, atomic replace, settings.
#include <sys/stat.h>

#include "pf_fixture.h"
#include "platform/dialog.h"

using namespace pf;

namespace {

class Files : public pftest::Platform {};

TEST_F(Files, NamesResolveWithoutRegardToCaseOrSeparator) {
    pftest::TempDir d;
    ASSERT_EQ(mkdir((d.path() + "/Mek").c_str(), 0755), 0);
    d.Make("Mek/Hunter.MEK", "hunter");
    d.Make("KRVPRM.cfg", "prm");
    const std::string& base = d.path();
    struct {
        std::string asked, real;
    } cases[] = {
        {base + "\\mek\\hunter.mek", base + "/Mek/Hunter.MEK"},
        {base + "/MEK/HUNTER.mek", base + "/Mek/Hunter.MEK"},
        {base + "/krvprm.CFG", base + "/KRVPRM.cfg"},
        // Missing parts keep their letters, so a new file gets the name asked for.
        {base + "/mek/New.Mek", base + "/Mek/New.Mek"},
        {base + "/NoDir/Sub/File.x", base + "/NoDir/Sub/File.x"},
        {base + "/mek/../krvprm.cfg", base + "/Mek/../KRVPRM.cfg"},
    };
    for (auto& c : cases) EXPECT_EQ(ResolvePath(c.asked), c.real) << c.asked;

    FILE* f = OpenFile(base + "\\MEK\\hunter.mek", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 6u);
    std::fclose(f);
    EXPECT_STREQ(buf, "hunter");
    EXPECT_TRUE(FileExists(base + "/mek/HUNTER.MEK"));
    EXPECT_TRUE(IsDirectory(base + "/MEK"));
    EXPECT_FALSE(IsDirectory(base + "/mek/hunter.mek"));
    EXPECT_EQ(FileLength(base + "/mek/hunter.mek"), 6);
    EXPECT_EQ(FileLength(base + "/mek/none.mek"), -1);
    EXPECT_EQ(FileLength(base + "/mek"), -1);
    EXPECT_FALSE(FileExists(""));
}

TEST_F(Files, AnExactNameWinsOverOneThatDiffersInCase) {
    pftest::TempDir d;
    d.Make("data.txt", "lower");
    d.Make("DATA.TXT", "upper");
    EXPECT_EQ(ResolvePath(d.path() + "/DATA.TXT"), d.path() + "/DATA.TXT");
    EXPECT_EQ(ResolvePath(d.path() + "/data.txt"), d.path() + "/data.txt");
    std::string any = ResolvePath(d.path() + "/Data.Txt");
    EXPECT_TRUE(any == d.path() + "/DATA.TXT" || any == d.path() + "/data.txt") << any;
}

TEST_F(Files, PatternsMatchWithoutRegardToCase) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"KRVLOGO?.CEL", "krvlogo1.cel", true},
        {"KRVLOGO?.CEL", "KRVLOGO.CEL", false},
        {"KRVLOGO?.CEL", "KRVLOGO12.CEL", false},
        {"*.mek", "Hunter.MEK", true},
        {"*.mek", "Hunter.MEK.bak", false},
        {"*", "", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*.*", "README", false},
        {"*.*", "a.b", true},
        {"?", "", false},
        {"**x", "abx", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(Files, FindFilesListsMatchesInNameOrder) {
    pftest::TempDir d;
    ASSERT_EQ(mkdir((d.path() + "/Logos").c_str(), 0755), 0);
    for (const char* n : {"KRVLOGO2.CEL", "krvlogo1.cel", "KrvLogo3.Cel", "KRVLOGO10.CEL", "other.cel"})
        d.Make(std::string("Logos/") + n);
    ASSERT_EQ(mkdir((d.path() + "/Logos/KRVLOGO9.CEL").c_str(), 0755), 0);  // folders are listed too
    std::vector<std::string> got = FindFiles(d.path() + "\\LOGOS\\krvlogo?.cel");
    std::vector<std::string> want = {"krvlogo1.cel", "KRVLOGO2.CEL", "KrvLogo3.Cel", "KRVLOGO9.CEL"};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(FindFiles(d.path() + "/nodir/*.cel").empty());
    EXPECT_EQ(FindFiles(d.path() + "/logos/*.*").size(), 6u);

    // A relative pattern searches the working directory.
    std::string old = WorkingDirectory();
    ASSERT_TRUE(SetWorkingDirectory(d.path() + "/LOGOS"));
    EXPECT_EQ(FindFiles("OTHER.*"), std::vector<std::string>{"other.cel"});
    for (const std::string& n : FindFiles("KRVLOGO?.CEL")) DeleteFile(n);
    EXPECT_EQ(FindFiles("*").size(), 3u);  // KRVLOGO10.CEL, other.cel and the folder
    ASSERT_TRUE(SetWorkingDirectory(old));
}

TEST_F(Files, ReplaceFileSwapsTheWholeFileAndLeavesNoTemporary) {
    pftest::TempDir d;
    d.Make("Career.sav", "old contents");
    std::string name = d.path() + "/CAREER.SAV";
    ASSERT_TRUE(ReplaceFile(name, "new", 3));
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWholeFile(d.path() + "/career.sav", &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "new");
    EXPECT_EQ(FindFiles(d.path() + "/*").size(), 1u);
    ASSERT_TRUE(ReplaceFile(name, nullptr, 0));
    EXPECT_EQ(FileLength(name), 0);
    // A folder that does not exist: refused, nothing made.
    EXPECT_FALSE(ReplaceFile(d.path() + "/none/x.sav", "a", 1));
    EXPECT_FALSE(ReadWholeFile(d.path() + "/none/x.sav", &data));
    EXPECT_TRUE(data.empty());
}

TEST_F(Files, RenameDeleteAndMakeDirectory) {
    pftest::TempDir d;
    d.Make("A.TXT", "a");
    EXPECT_TRUE(MakeDirectory(d.path() + "/Sub"));
    EXPECT_TRUE(MakeDirectory(d.path() + "/SUB"));  // already there
    EXPECT_TRUE(RenameFile(d.path() + "/a.txt", d.path() + "/sub/b.txt"));
    EXPECT_TRUE(FileExists(d.path() + "/Sub/b.txt"));
    EXPECT_TRUE(DeleteFile(d.path() + "/SUB/B.TXT"));
    EXPECT_FALSE(DeleteFile(d.path() + "/SUB/B.TXT"));
}

TEST_F(Files, SettingsPersistInTheUserDataFolder) {
    pftest::TempDir d;
    std::string old;
    bool had = GetEnv("KRV_DATA_HOME", &old);
    SetEnv("KRV_DATA_HOME", d.path().c_str());
    EXPECT_EQ(UserDataDirectory(), d.path());
    const char* key = "Software\\Norvance\\Ironstride 2\\1.0";
    std::string s;
    uint32_t n = 0;
    EXPECT_FALSE(SettingGetString(key, "Path", &s));
    ASSERT_TRUE(SettingSetString(key, "Path", "C:\\Games\tIron\nstride\\"));
    ASSERT_TRUE(SettingSetNumber(key, "Version", 0xFFFFFFFFu));
    ASSERT_TRUE(SettingGetString("software\\NORVANCE\\ironstride 2\\1.0", "PATH", &s));
    EXPECT_EQ(s, "C:\\Games\tIron\nstride\\");
    ASSERT_TRUE(SettingGetNumber(key, "version", &n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    EXPECT_FALSE(SettingGetNumber(key, "Path", &n));  // a string is not a number
    EXPECT_FALSE(SettingGetString("Software\\Other", "Path", &s));
    ASSERT_TRUE(SettingSetString(key, "Path", "D:"));
    ASSERT_TRUE(SettingGetString(key, "Path", &s));
    EXPECT_EQ(s, "D:");
    EXPECT_TRUE(FileExists(d.path() + "/settings.txt"));
    SetEnv("KRV_DATA_HOME", had ? old.c_str() : nullptr);
}

}  // namespace
