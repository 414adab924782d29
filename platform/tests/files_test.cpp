// Game file names on a case-sensitive file system, pattern search, atomic replace, settings.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>

#include "pf_fixture.h"
#include "platform/dialog.h"

using namespace pf;

namespace {

// Exercises the platform's file and settings functions on real files, mostly by creating a name in
// one spelling and asking for it in another. Each test that touches the disk works in its own
// pftest::TempDir, and the results are read back through the same platform functions, so the tests
// lean on the case-blind lookup checked first. The working directory, environment variables and
// recorded debug output belong to the whole process, so a test that changes the first two puts
// them back, and the log is cleared before it is examined.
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
    // The comparison is exact, so the result must carry the spelling on disk and forward slashes.
    // In the last case ".." stays in the path and the lookup goes on from the parent: mek becomes
    // Mek, then krvprm.cfg becomes KRVPRM.cfg.
    for (auto& c : cases) EXPECT_EQ(ResolvePath(c.asked), c.real) << c.asked;

    FILE* f = OpenFile(base + "\\MEK\\hunter.mek", "rb");
    ASSERT_NE(f, nullptr);
    // Zeroed and larger than the file, so the six bytes read are followed by a terminator for the
    // string comparison.
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 6u);
    std::fclose(f);
    EXPECT_STREQ(buf, "hunter");
    EXPECT_TRUE(FileExists(base + "/mek/HUNTER.MEK"));
    EXPECT_TRUE(IsDirectory(base + "/MEK"));
    EXPECT_FALSE(IsDirectory(base + "/mek/hunter.mek"));
    EXPECT_EQ(FileLength(base + "/mek/hunter.mek"), 6);
    // A missing file and a folder both give -1, which leaves 0 to mean an empty file.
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
    // Neither file has this spelling, so either may be chosen; the test fixes no preference.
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
    // A pattern must cover the whole name: "?" takes exactly one character, "*" any run, even an
    // empty one. In "a*b*c" the stars take XX and YY from aXXbYYc. The dot in "*.*" is literal, so
    // README does not match.
    for (auto& c : cases)
        EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(Files, FindFilesListsMatchesInNameOrder) {
    pftest::TempDir d;
    ASSERT_EQ(mkdir((d.path() + "/Logos").c_str(), 0755), 0);
    for (const char* n : {"KRVLOGO2.CEL", "krvlogo1.cel", "KrvLogo3.Cel", "KRVLOGO10.CEL", "other.cel"})
        d.Make(std::string("Logos/") + n);
    ASSERT_EQ(mkdir((d.path() + "/Logos/KRVLOGO9.CEL").c_str(), 0755), 0);  // folders are listed too
    // The order ignores case: plain byte order would put krvlogo1.cel last, after the capitals.
    // KRVLOGO10.CEL is left out because "?" cannot take two characters.
    std::vector<std::string> got = FindFiles(d.path() + "\\LOGOS\\krvlogo?.cel");
    std::vector<std::string> want = {"krvlogo1.cel", "KRVLOGO2.CEL", "KrvLogo3.Cel", "KRVLOGO9.CEL"};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(FindFiles(d.path() + "/nodir/*.cel").empty());
    // Five files and one folder; the entries "." and ".." would fit the pattern but must not be
    // listed.
    EXPECT_EQ(FindFiles(d.path() + "/logos/*.*").size(), 6u);

    // A relative pattern searches the working directory.
    std::string old = WorkingDirectory();
    ASSERT_TRUE(SetWorkingDirectory(d.path() + "/LOGOS"));
    EXPECT_EQ(FindFiles("OTHER.*"), std::vector<std::string>{"other.cel"});
    // The list is complete before the first deletion. It also names the folder KRVLOGO9.CEL, which
    // DeleteFile must leave in place for the count below to be 3.
    for (const std::string& n : FindFiles("KRVLOGO?.CEL")) DeleteFile(n);
    EXPECT_EQ(FindFiles("*").size(), 3u);  // KRVLOGO10.CEL, other.cel and the folder
    ASSERT_TRUE(SetWorkingDirectory(old));
}

TEST_F(Files, ReplaceFileSwapsTheWholeFileAndLeavesNoTemporary) {
    pftest::TempDir d;
    d.Make("Career.sav", "old contents");
    std::string name = d.path() + "/CAREER.SAV";
    // The name differs in case from Career.sav, so the count of one file below also shows that no
    // second file was made beside it.
    ASSERT_TRUE(ReplaceFile(name, "new", 3));
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWholeFile(d.path() + "/career.sav", &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "new");
    EXPECT_EQ(FindFiles(d.path() + "/*").size(), 1u);
    ASSERT_TRUE(ReplaceFile(name, nullptr, 0));
    EXPECT_EQ(FileLength(name), 0);
    // A folder that does not exist: refused, nothing made.
    EXPECT_FALSE(ReplaceFile(d.path() + "/none/x.sav", "a", 1));
    // The vector still holds "new" from the earlier read, so this shows that a failed read empties
    // it.
    EXPECT_FALSE(ReadWholeFile(d.path() + "/none/x.sav", &data));
    EXPECT_TRUE(data.empty());
}

// The marker keeps a failed read apart from an empty file, which gives an empty string.
std::string FileText(const std::string& path) {
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, &data)) return "(missing)";
    return std::string(data.begin(), data.end());
}

// A record shorter than the file it replaces leaves the old bytes after it; a longer one or a
// missing file gets exactly the record.
TEST_F(Files, RecordWriterKeepsTheOldBytesPastTheRecord) {
    pftest::TempDir d;
    struct {
        const char* old_content;  // null: no file before
        const char* record;
        const char* after;
    } cases[] = {
        {"0123456789", "abc", "abc3456789"},
        {"01", "abcdef", "abcdef"},
        {nullptr, "abc", "abc"},
        {"0123", "abcd", "abcd"},
    };
    for (auto& c : cases) {
        std::string path = d.path() + "/krvsnd.cfg";
        // Clears the file of the previous case; the result is ignored because the first case has
        // none. After the null case the file may be spelled KRVSND.CFG, so this relies on deletion
        // ignoring case.
        DeleteFile(path);
        if (c.old_content) d.Make("krvsnd.cfg", c.old_content);
        ASSERT_TRUE(WriteRecordFile(d.path() + "/KRVSND.CFG", c.record, std::strlen(c.record)));
        EXPECT_EQ(FileText(path), c.after) << "record " << c.record;
        EXPECT_EQ(FindFiles(d.path() + "/*").size(), 1u) << "no temporary stays";
    }
}

// A full disk: the write fails, says so on standard error and in the debug output, and the
// old file keeps every byte; no temporary is left.
TEST_F(Files, FullDiskLeavesTheOldFileAndIsReported) {
    pftest::TempDir d;
    std::string path = d.Make("krvsnd.cfg", "the old settings record");
    ClearRecordedDebugOutput();
    SetEnv("KRV_DISK_FULL", "5");
    testing::internal::CaptureStderr();
    bool record_ok = WriteRecordFile(path, "new record bytes", 16);
    // The length takes in the literal's closing null, making 6 bytes against the 5 set above.
    bool whole_ok = ReplaceFile(path, "whole", 5 + 1);
    std::string err = testing::internal::GetCapturedStderr();
    // Lifted before the checks, so the limit cannot reach the reads below or later tests.
    SetEnv("KRV_DISK_FULL", nullptr);
    EXPECT_FALSE(record_ok);
    EXPECT_FALSE(whole_ok);
    EXPECT_EQ(FileText(path), "the old settings record");
    EXPECT_EQ(FindFiles(d.path() + "/*").size(), 1u) << "the temporary is removed";
    EXPECT_NE(err.find("cannot write " + path), std::string::npos) << err;
    bool logged = false;
    for (const std::string& line : RecordedDebugOutput()) logged |= line.find("cannot write") != std::string::npos;
    EXPECT_TRUE(logged) << "the debug output hears of it";
    // Room enough: the same write goes through.
    SetEnv("KRV_DISK_FULL", "100");
    EXPECT_TRUE(WriteRecordFile(path, "new", 3));
    SetEnv("KRV_DISK_FULL", nullptr);
    EXPECT_EQ(FileText(path), "new old settings record");
}

// A writer killed in the middle of its write: the old file is whole, the temporary it left is
// removed by the next start's sweep, and a temporary of a live writer is left alone.
TEST_F(Files, KilledWriterLeavesTheOldFileAndItsTemporaryIsSweptLater) {
    pftest::TempDir d;
    std::string old_content(10000, 'o');
    std::string path = d.Make("KRVCAR.CFG", old_content);
    pid_t child = fork();
    // A failed fork returns -1, and kill with -1 would signal every process this user may signal,
    // so the test must stop here.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child only; the parent's own writes do not stall.
        SetEnv("KRV_WRITE_STALL", "4096");
        std::string record(20000, 'n');
        WriteRecordFile(path, record.data(), record.size());
        _exit(3);  // never reached: the writer stalls
    }
    // Wait until the child's temporary holds what it could write, then kill it.
    std::string tmp;
    // Waits about five seconds at most: 500 rounds of 10 ms. A size of exactly 4096 shows the
    // child has reached its stall, with 20000 bytes to write.
    for (int i = 0; i < 500 && tmp.empty(); ++i) {
        for (const std::string& n : FindFiles(d.path() + "/*"))
            if (n.find(".krvtmp") != std::string::npos && FileLength(d.path() + "/" + n) == 4096)
                tmp = d.path() + "/" + n;
        if (tmp.empty()) usleep(10000);
    }
    kill(child, SIGKILL);
    int status = 0;
    // Collects the child before the sweep; until then its process number would still exist as a
    // zombie. The assertion on tmp comes after this, so a failure leaves no stalled child behind.
    waitpid(child, &status, 0);
    ASSERT_FALSE(tmp.empty()) << "the writer never got half-way";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(FileText(path), old_content) << "the old file is intact";

    // The name carries this process's own number, so its writer is certainly running during the
    // sweep.
    std::string live = d.Make(std::string("x.cfg.krvtmp") + std::to_string(getpid()) + ".9", "mine");
    EXPECT_EQ(RemoveLeftoverTemporaries(d.path()), 1);
    EXPECT_FALSE(FileExists(tmp));
    EXPECT_TRUE(FileExists(live)) << "a running writer's temporary stays";
    EXPECT_EQ(FileText(path), old_content);
}

TEST_F(Files, RenameDeleteAndMakeDirectory) {
    pftest::TempDir d;
    d.Make("A.TXT", "a");
    EXPECT_TRUE(MakeDirectory(d.path() + "/Sub"));
    // Success here must not mean a second folder: the rename and lookups below go through sub, Sub
    // and SUB alike.
    EXPECT_TRUE(MakeDirectory(d.path() + "/SUB"));  // already there
    EXPECT_TRUE(RenameFile(d.path() + "/a.txt", d.path() + "/sub/b.txt"));
    EXPECT_TRUE(FileExists(d.path() + "/Sub/b.txt"));
    EXPECT_TRUE(DeleteFile(d.path() + "/SUB/B.TXT"));
    EXPECT_FALSE(DeleteFile(d.path() + "/SUB/B.TXT"));
}

TEST_F(Files, SettingsPersistInTheUserDataFolder) {
    pftest::TempDir d;
    std::string old;
    // Remembers whether the variable was set at all, so the end of the test can unset it again
    // instead of leaving it empty.
    bool had = GetEnv("KRV_DATA_HOME", &old);
    SetEnv("KRV_DATA_HOME", d.path().c_str());
    EXPECT_EQ(UserDataDirectory(), d.path());
    const char* key = "Software\\Norvance\\Ironstride 2\\1.0";
    std::string s;
    uint32_t n = 0;
    EXPECT_FALSE(SettingGetString(key, "Path", &s));
    // The tab, line break and closing backslash must come back unchanged, though the settings are
    // kept in a text file.
    ASSERT_TRUE(SettingSetString(key, "Path", "C:\\Games\tIron\nstride\\"));
    // The largest 32-bit value, which a signed conversion on the way would spoil.
    ASSERT_TRUE(SettingSetNumber(key, "Version", 0xFFFFFFFFu));
    ASSERT_TRUE(SettingGetString("software\\NORVANCE\\ironstride 2\\1.0", "PATH", &s));
    EXPECT_EQ(s, "C:\\Games\tIron\nstride\\");
    ASSERT_TRUE(SettingGetNumber(key, "version", &n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    EXPECT_FALSE(SettingGetNumber(key, "Path", &n));  // a string is not a number
    EXPECT_FALSE(SettingGetString("Software\\Other", "Path", &s));
    // A second set replaces the value: the shorter string must come back alone.
    ASSERT_TRUE(SettingSetString(key, "Path", "D:"));
    ASSERT_TRUE(SettingGetString(key, "Path", &s));
    EXPECT_EQ(s, "D:");
    EXPECT_TRUE(FileExists(d.path() + "/settings.txt"));
    SetEnv("KRV_DATA_HOME", had ? old.c_str() : nullptr);
}

}  // namespace
