// CStringFile on good, missing and malformed strings files; setup's program start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dialog.h"
#include "platform/process.h"
#include "setup/setup.h"
#include "setup/strfile.h"

namespace {

// Writes small strings files and shell scripts into a throwaway folder and checks what CStringFile
// and the setup functions make of them. A TempDir belongs to one test and removes its folder at
// the end; Map and ReadAll turn a lookup or an output file into a plain string to compare. The
// process tests run real scripts that leave a file behind, and where nobody waits for the script
// they poll for that file.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/krv_setup_XXXXXX";
        path_ = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (!path_.empty()) (void)!system(cmd.c_str());
    }
    std::string Write(const std::string& name, const std::string& text, bool exec = false) const {
        std::string p = path_ + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file; a script still open for writing could not be executed.
        std::ofstream(p, std::ios::binary) << text;
        if (exec) chmod(p.c_str(), 0700);
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Folds a failed lookup into "<fail>" so that one comparison covers both outcomes, and frees the
// malloc'ed copy MapString hands over.
std::string Map(CStringFile& f, const char* name) {
    char* s = nullptr;
    if (!f.MapString(name, &s)) return "<fail>";
    std::string r = s;
    std::free(s);
    return r;
}

std::string ReadAll(const std::string& p) {
    // A file that does not exist yet reads as an empty text, which the loop waiting for the
    // splash's mark relies on.
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* kGood =
    "// strings of the splash\r\n"
    "##Title\r\n"
    "// a comment between the name and its text\r\n"
    "Ironstride\r\n"
    "second line\r\n"
    "##my_name2 is the name\r\n"
    "one\r\n"
    "//\r\n"
    "##Empty\r\n"
    "##Last\r\n"
    "the end";

TEST(StringFile, GoodFileMapsEveryName) {
    TempDir d;
    CStringFile f(d.Write("good.str", kGood).c_str(), 0);
    EXPECT_EQ(f.GetError(), nullptr);
    struct {
        const char* name;
        const char* want;
    } cases[] = {
        {"Title", "Ironstride\nsecond line"},  // comment skipped, inner line break kept
        {"my_name2", "one"},                   // the name ends at the first other character
        {"Empty", ""},                         // a name line follows at once
        {"Last", "the end"},
        {"title", "<fail>"},  // names compare with case
        {"my_name2 is", "<fail>"},
    };
    // The failing lookups come last because the error checked below must be the one left by the
    // final case.
    for (const auto& c : cases) EXPECT_EQ(Map(f, c.name), c.want) << "name " << c.name;
    ASSERT_NE(f.GetError(), nullptr);
    EXPECT_STREQ(f.GetError(), "Error: could not find string my_name2 is in the strings file.");
}

TEST(StringFile, MissingAndMalformedFilesGiveTheirErrors) {
    TempDir d;
    struct {
        const char* text;  // null: no file
        const char* error;
    } cases[] = {
        {nullptr, "File not found"},
        {"just text\nno names\n", "Error: strings file has no string names."},
        {"##Good\nx\n## !\ny\n", "Error: unspecified name in strings file."},
        {"##Good\nx\n##Tail_1\n// only a comment\n",
         "Error reading string data for the string by the name of Tail_1."},
    };
    int i = 0;
    for (const auto& c : cases) {
        // The number is raised here, so the write below uses i - 1: the second case gets the path
        // f1 and writes f1. The first case writes nothing, so f0 stays missing.
        std::string p = d.path() + "/f" + std::to_string(i++);
        if (c.text) d.Write("f" + std::to_string(i - 1), c.text);
        CStringFile f(p.c_str(), 0);
        ASSERT_NE(f.GetError(), nullptr) << "file text: " << (c.text ? c.text : "(none)");
        EXPECT_STREQ(f.GetError(), c.error);
        // Two of the texts do contain a proper Good entry, so this shows that one bad entry makes
        // the whole file unusable.
        EXPECT_EQ(Map(f, "Good"), "<fail>") << "an unread file maps nothing";
    }
}

TEST(StringFile, AssignmentCopiesSoEitherMayGoFirst) {
    TempDir d;
    std::string p = d.Write("good.str", kGood);
    CStringFile* a = new CStringFile(p.c_str(), 0);
    CStringFile b("/nonexistent/none.str", 0);
    b = *a;
    EXPECT_EQ(b.GetError(), nullptr) << "the error state is copied too";
    delete a;  // b must not share its buffer
    EXPECT_EQ(Map(b, "Title"), "Ironstride\nsecond line");
    CStringFile c(b);
    // Self-assignment must leave the buffer intact: the lookup in b below would break if it were
    // freed before being copied.
    b = b;
    EXPECT_EQ(Map(c, "Last"), "the end");
    EXPECT_EQ(Map(b, "my_name2"), "one");
}

TEST(StringFile, ShowFlagBoxesEveryPair) {
    TempDir d;
    pf::ClearRecordedMessageBoxes();
    CStringFile f(d.Write("s.str", "##A\nalpha\n##B\nbeta\n").c_str(), 1);
    const auto& boxes = pf::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "'A' = 'alpha'");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[1].text, "'B' = 'beta\n'");  // the last string runs to the end of the file
}

TEST(Setup, StartProcessTakesFullPathsAndWords) {
    TempDir d;
    std::string prog = d.Write("prog", "#!/bin/sh\nprintf '%s|' \"$@\" > out; pwd >> out\n", true);
    EXPECT_EQ(StartProcess("prog", nullptr), -1) << "a bare name starts nothing";
    EXPECT_EQ(StartProcess(("/" + std::string(300, 'a')).c_str(), nullptr), -1) << "an overlong path";
    // The quotes around the path and the two words must be taken off, while ; and $x must reach
    // the script as plain text. The script then prints its working folder, which has to be the
    // program's own.
    pf::ProcessId pid = StartProcess(("\"" + prog + "\"").c_str(), "one \"two words\" ;three $x");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(pf::WaitProgram(pid), 0);
    char real[4096];
    ASSERT_NE(realpath(d.path().c_str(), real), nullptr);
    EXPECT_EQ(ReadAll(d.path() + "/out"), std::string("one|two words|;three|$x|") + real + "\n");
}

TEST(Setup, StartsTheSplashFromItsFolder) {
    TempDir d;
    ASSERT_EQ(mkdir((d.path() + "/splash").c_str(), 0700), 0);
    d.Write("splash/Splash.EXE", "#!/bin/sh\npwd > started\n", true);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(SetupMainIn(d.path()), 1);
    // Nobody waits for the splash: give it a moment to write its mark.
    std::string mark = d.path() + "/splash/started";
    // At most 200 waits of 10 ms, about two seconds in all; the loop ends as soon as the mark has
    // text.
    for (int i = 0; i < 200 && ReadAll(mark).empty(); ++i) usleep(10000);
    char real[4096];
    ASSERT_NE(realpath((d.path() + "/splash").c_str(), real), nullptr);
    EXPECT_EQ(ReadAll(mark), std::string(real) + "\n");
    ASSERT_EQ(chdir(cwd), 0);
}

// The setup program itself ends with SetupMain's result: 1 once it started the splash.
TEST(Setup, ProgramExitsWithOneAfterStartingTheSplash) {
    TempDir d;
    ASSERT_EQ(mkdir((d.path() + "/splash").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d.path() + "/inst").c_str(), 0700), 0);
    d.Write("splash/splash.exe", "#!/bin/sh\ntouch started\n", true);
    std::string copy = d.path() + "/setup";
    std::string cmd = "cp '" + std::string(SETUP_PROGRAM) + "' '" + copy + "' && env KRV_HEADLESS=1 KRV_INSTANCE_DIR='" +
                      d.path() + "/inst' LD_LIBRARY_PATH='" + SETUP_LIBRARY_DIR + "' '" + copy + "' >/dev/null 2>&1";
    // system returns a wait status, not the exit code, so it is unpacked with the two macros
    // below.
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The script only touches its file, which stays empty, so the loop tests whether it can be
    // opened, not what it holds.
    for (int i = 0; i < 200 && !std::ifstream(d.path() + "/splash/started"); ++i) usleep(10000);
    EXPECT_TRUE(std::ifstream(d.path() + "/splash/started").good()) << "the splash was started";
}

}  // namespace
