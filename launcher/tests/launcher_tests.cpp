// The launcher's entries: how keys and quotes split the command line, and that the program
// runs its entries in order, each to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/process.h"

namespace {

int Record(const LauncherEntry& e, void* user) {
    auto* seen = static_cast<std::vector<LauncherEntry>*>(user);
    seen->push_back(e);
    return 0;
}

std::vector<LauncherEntry> RunLine(const char* line) {
    std::vector<LauncherEntry> seen;
    EXPECT_EQ(LauncherMain(line, Record, &seen), 0);
    return seen;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& a : v) s += "[" + a + "]";
    return s;
}

TEST(Launcher, EntriesSplitAsTheUpdaterWritesThem) {
    auto seen = RunLine(" /0:\"a.exe\" -u:nolaunchgame /1:\"b.exe\" -u:launchgame");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].program, "a.exe");
    EXPECT_EQ(seen[0].command_text, "a.exe\" -u:nolaunchgame ");
    EXPECT_EQ(Join(seen[0].args), "[-u:nolaunchgame]");
    EXPECT_EQ(seen[1].program, "b.exe");
    EXPECT_EQ(seen[1].command_text, "b.exe\" -u:launchgame");
    EXPECT_EQ(Join(seen[1].args), "[-u:launchgame]");
}

TEST(Launcher, WhereTheListStops) {
    struct Case {
        const char* line;
        const char* programs;  // the programs run, in order, joined by '|'
    } cases[] = {
        {"", ""},
        {"plain words /1:b.exe", ""},                  // no "/0:": nothing runs
        {"/0:\"a.exe -x /1:b.exe y", "b.exe"},         // unclosed quote skips entry 0
        {"/0:a.exe /2:c.exe", "a.exe"},                // keys must follow one another
        {"/0:a.exe one two /1:b.exe", "a.exe|b.exe"},  // an unquoted program is its first word
        {"/0:\"/x/1:y/p\" z /1:b", "/x/1:y/p|b"},      // a key inside a path is not a key
        {"/0:a /1:b /2:c /3:d", "a|b|c|d"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (const auto& e : RunLine(c.line)) got += (got.empty() ? "" : "|") + e.program;
        EXPECT_EQ(got, c.programs) << "command line: " << c.line;
    }
}

TEST(Launcher, ArgumentsAreWordsNotCommands) {
    auto seen = RunLine("/0:\"p\" a;rm -rf $HOME \"two words\" `x` |y");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Join(seen[0].args), "[a;rm][-rf][$HOME][two words][`x`][|y]");
    std::string longarg(LAUNCHER_MAX_FIELD + 1, 'a');
    EXPECT_TRUE(RunLine(("/0:p " + longarg).c_str()).empty()) << "an overlong argument skips the entry";
    EXPECT_TRUE(RunLine(("/0:" + longarg).c_str()).empty()) << "an overlong program skips the entry";
}

// The real program: each entry ends before the next starts.
TEST(Launcher, ProgramRunsEntriesInOrderAndWaits) {
    char tmpl[] = "/tmp/krv_launcher_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string log = dir + "/log";
    auto script = [&](const std::string& name, const std::string& body) {
        std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        return path;
    };
    // The first is slow; the second sees its line already written.
    std::string a = script("a", "sleep 0.2; echo \"a $*\" >> " + log);
    std::string b = script("b", "test -s " + log + " && echo \"b $*\" >> " + log);
    std::string c = script("c", "echo c >> " + log);
    std::string exe = std::string(KRV_BINARY_DIR) + "/bin/launcher";
    pf::ProcessId pid = pf::StartProgram(
        exe, {"/0:\"" + a + "\"", "-u:nolaunchgame", "/1:\"" + b + "\"", "-u:launchgame", "/3:\"" + c + "\""},
        "");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(pf::WaitProgram(pid), 0);
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    // Without "/2:" the list ends at entry 1, whose text runs to the end of the line: c never runs.
    EXPECT_EQ(ss.str(), "a -u:nolaunchgame\nb -u:launchgame /3:" + c + "\n");
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// Every entry that fails is named on standard error, and the list goes on after it.
TEST(Launcher, FailedEntriesAreNamed) {
    auto results = [](const LauncherEntry& e, void* user) -> int {
        static_cast<std::vector<std::string>*>(user)->push_back(e.program);
        if (e.program == "nostart") return -1;
        if (e.program == "fails") return 3;
        return 0;
    };
    std::vector<std::string> ran;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LauncherMain("/0:ok /1:nostart x /2:\"unclosed /3:fails /4:ok", results, &ran), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Join(ran), "[ok][nostart][fails][ok]");
    EXPECT_EQ(err,
              "launcher: entry /1: could not start nostart\n"
              "launcher: entry /2: skipped (an unclosed quote or a field too long)\n"
              "launcher: entry /3: fails ended with status 3\n");
}

}  // namespace
