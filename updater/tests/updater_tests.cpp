// The updater against a local update service (HTTP and FTP on loopback, started by the tests),
// and its readers of Version.txt and update.txt on their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/dialog.h"
#include "platform/process.h"
#include "platform/progress.h"
#include "platform/script.h"
#include "platform/system.h"
#include "updater/patchlink.h"
#include "updater/updater.h"

namespace {

// A file that cannot be opened reads as "", just like an empty one. The wait for the port file and
// the checks that no patch wrote to the log both count on this.
std::string ReadAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& p, const std::string& text) {
    // The parent folder is made first, so a test can name a file in a folder that does not exist
    // yet. The path must contain a slash.
    std::string dir = p.substr(0, p.find_last_of('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    // An ASSERT can only stand in a function returning void, and it leaves this helper alone: the
    // calling test goes on.
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ofstream(p, std::ios::binary) << text;
}

// ---- Version.txt and update.txt on their own -------------------------------------------------

const char* kThreePatches =
    "[General]\n"
    "NumPatches = 3\n"
    "NumServers=2\n"
    "[Patches]\n"
    "# newest first\n"
    "1.3 p13.exe 300\n"
    "1.2 p12.exe 200\n"
    "1.1 p11.exe 100\n"
    "[Servers]\n"
    "anonymous rover@ * /pub\n"
    "user pw ftp.example.com:2121 /mirror/patches\n";

// The file lists 1.3, 1.2, 1.1 and the reader turns the order round, so index 0 is 1.1 and index 2
// is 1.3. first_needed is the index of the first patch newer than the installed version, here 2.
TEST(VersionFile, PatchesOldestFirstAndTheNeededOnes) {
    VersionInfo vi;
    ASSERT_TRUE(ParseVersionText(kThreePatches, "www.example.com", 1.2, &vi));
    ASSERT_EQ(vi.patches.size(), 3u);
    EXPECT_STREQ(vi.patches[0].name, "p11.exe");
    EXPECT_STREQ(vi.patches[2].name, "p13.exe");
    EXPECT_EQ(vi.patches[2].size, 300u);
    // The sum covers every listed patch (100 + 200 + 300), not only the needed one of 300.
    EXPECT_EQ(vi.total_size, 600u);
    EXPECT_EQ(vi.first_needed, 2) << "installed equal to the middle patch: only the newest is needed";
    ASSERT_EQ(vi.servers.size(), 2u);
    EXPECT_STREQ(vi.servers[0].host, "www.example.com") << "'*' is the host of the version file";
    EXPECT_STREQ(vi.servers[1].host, "ftp.example.com:2121");
    EXPECT_STREQ(vi.servers[1].directory, "/mirror/patches");
    // Just above 1.1, so p11 is behind the installed version and p12, at index 1, comes first. vi
    // still holds the earlier parse, which must not show in the result.
    ASSERT_TRUE(ParseVersionText(kThreePatches, "h", 1.1000001, &vi));
    EXPECT_EQ(vi.first_needed, 1);
    // Newer than every patch: first_needed is then the patch count, 3, the value on which
    // DownloadPatch ends without a dialog.
    ASSERT_TRUE(ParseVersionText(kThreePatches, "h", 2.0, &vi));
    EXPECT_EQ(vi.first_needed, 3);
}

TEST(VersionFile, MalformedAndHostileFilesAreRefused) {
    const std::string good = kThreePatches;
    // Returns the good text with the first match of one piece replaced. The good text is accepted
    // in the test above, so a refusal here comes from that single change; a piece that is not
    // found is reported, as its case would test nothing.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    struct {
        std::string text;
        const char* why;
    } cases[] = {
        {with("[Servers]", "[Server]"), "a missing section"},
        {with("NumPatches = 3", "NumPatches = x"), "a count that is no number"},
        {with("NumPatches = 3", "NumPatches = 4000000000"), "a count beyond the bound"},
        {with("NumPatches = 3", "NumPatches = 4"), "fewer patch lines than the count"},
        {with("1.2 p12.exe 200", "1.2 p12.exe"), "a patch line without its size"},
        {with("1.2 p12.exe 200", "1.2 p12.exe -5"), "a size that is no number"},
        {with("1.2 p12.exe 200", "1.2 p12.exe 0"), "an empty patch"},
        {with("1.2 p12.exe 200", "one p12.exe 200"), "a version that is no number"},
        {with("p12.exe", "../p12.exe"), "a name that leaves the folder"},
        {with("p12.exe", "a/b"), "a name with a separator"},
        {with("p12.exe", "a\\b"), "a name with a backslash"},
        {with("p12.exe", ".."), "a name that is .."},
        {with("p12.exe", "launcher"), "the launcher's own name"},
        {with("p12.exe", "p12.exe.part"), "a partial download's name"},
        {with("p12.exe", std::string(20, 'n')), "a name longer than 19"},
        {with("user pw ftp.example.com:2121 /mirror/patches", "user pw ftp.example.com"),
         "three server fields"},
        {with("ftp.example.com:2121", "ftp.example.com:99999"), "a port beyond 65535"},
        {with("ftp.example.com:2121", "ftp.exa;mple.com"), "a host with a stray character"},
        {with("/mirror/patches", "/mirror/../etc"), "a directory with .."},
        {with("user pw", std::string(20, 'u') + " pw"), "a user name longer than 19"},
        {with("NumServers=2", "NumServers=3"), "fewer server lines than the count"},
    };
    for (const auto& c : cases) {
        VersionInfo vi;
        EXPECT_FALSE(ParseVersionText(c.text.c_str(), "h", 0, &vi)) << c.why;
    }
}

// "[General]" has no line break before it, the server section comes ahead of the patches, and the
// last patch line ends with the text instead of a line break. All three must be read.
TEST(VersionFile, SectionAtTheVeryStartAndCommentLines) {
    VersionInfo vi;
    const char* text =
        "[General]\nNumPatches=1\nNumServers=1\n[Servers]\n# a comment\nu p h.example /d\n"
        "[Patches]\n#c\n1.5 fix.exe 10";
    ASSERT_TRUE(ParseVersionText(text, "h", 1.0, &vi));
    EXPECT_STREQ(vi.patches[0].name, "fix.exe");
    EXPECT_STREQ(vi.servers[0].user, "u");
    EXPECT_EQ(vi.first_needed, 0);
}

TEST(UpdateMessages, LinesEscapesAndComments) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/krv_msgs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string p = std::string(tmpl) + "/update.txt";
    WriteFile(p,
              "// the updater's texts\r\nzero\r\n// between\r\nA\\tB\r\nback\\\\slash\\n\r\nlf onlyX\nlast");
    // The two comment lines take no slot. After the C++ escapes the third message stands in the
    // file as back\\slash\n, which the reader turns into one backslash and a line feed; "last" has
    // no line end and is kept whole.
    std::string slots[5];
    EXPECT_EQ(LoadUpdateMessages(slots, p.c_str(), 5), 1);
    EXPECT_EQ(slots[0], "zero");
    EXPECT_EQ(slots[1], "A\tB");
    EXPECT_EQ(slots[2], "back\\slash\n");
    EXPECT_EQ(slots[3], "lf only") << "a line ending in LF only loses its last character";
    EXPECT_EQ(slots[4], "last");
    // Seven slots for five messages: the call reports failure, yet the slots that had a line are
    // filled and slot 5 stays empty.
    std::string more[7];
    EXPECT_EQ(LoadUpdateMessages(more, p.c_str(), 7), 0) << "fewer lines than asked";
    EXPECT_EQ(more[4], "last");
    EXPECT_EQ(more[5], "");
    EXPECT_EQ(LoadUpdateMessages(more, (std::string(tmpl) + "/none.txt").c_str(), 1), 0);
    // DownloadPatch reads update.txt only while this flag is false, so it is cleared here for the
    // service tests to load their own texts.
    g_messages_read = false;
    std::string cmd = std::string("rm -rf ") + tmpl;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

// ---- against the local update service ------------------------------------------------------

// update.txt of the tests: line n reads "m<n>".
const char* kUpdateTxt = "// texts\nm0\r\nm1\r\nm2\r\nm3\r\nm4\r\nm5\r\nm6\r\nm7\r\nm8\r\n";

// One server process and one root folder serve the whole suite and are kept in static members;
// each test gets its own work folder with its own update.txt, downloads and log. Tests publish
// files with PutFtp and PutVersion, call DownloadPatch, then compare the recorded dialogs, the
// message boxes and the log the patches write.
class UpdateService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skip_ = "";
        const char* candidates[] = {"/usr/bin/python3", "/usr/local/bin/python3"};
        for (const char* c : candidates) {
            if (access(c, X_OK) != 0) continue;
            // An interpreter counts only if it can import the FTP module, which the exit code of
            // this short run tells.
            pf::ProcessId probe = pf::StartProgram(c, {"-c", "import pyftpdlib"}, "");
            if (probe > 0 && pf::WaitProgram(probe) == 0) {
                python_ = c;
                break;
            }
        }
        if (python_.empty()) {
            skip_ = "python3 with pyftpdlib is not installed";
            return;
        }
        char tmpl[] = "/tmp/krv_update_XXXXXX";
        root_ = mkdtemp(tmpl);
        std::string ports = root_ + "/ports";
        // The web and FTP folders that PutVersion and PutFtp fill; they are there before the
        // server starts.
        mkdir((root_ + "/www").c_str(), 0700);
        mkdir((root_ + "/ftp").c_str(), 0700);
        server_ = pf::StartProgram(
            python_, {std::string(KRV_SOURCE_DIR) + "/updater/tests/update_server.py", root_, ports}, "");
        // The server runs alongside the tests and reports its ports through this file. The wait is
        // at most 1000 times 5 ms, about five seconds.
        for (int i = 0; i < 1000 && ReadAll(ports).empty(); ++i) usleep(5000);
        std::istringstream in(ReadAll(ports));
        in >> http_port_ >> ftp_port_ >> silent_port_;
        // The ports start at 0, so a missing or short port file leaves one of them at 0 and the
        // tests are skipped instead of failing.
        if (!http_port_ || !ftp_port_ || !silent_port_) skip_ = "the local update service did not start";
    }
    static void TearDownTestSuite() {
        // The check matters: kill with -1, the value when no server runs, would signal every
        // process the user may signal.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            pf::WaitProgram(server_);
            server_ = -1;
        }
        if (!root_.empty()) {
            std::string cmd = "rm -rf '" + root_ + "'";
            (void)!system(cmd.c_str());
        }
        python_.clear();
    }

    void SetUp() override {
        // The skip returns from SetUp before root_ is used, and the test body is then not run.
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        pf::ResetPlatformForTest();
        pf::ClearRecordedMessageBoxes();
        pf::ClearRecordedDialogs();
        // Without this the first server is drawn at random. With 0 the search follows the order of
        // the version file, which the tests with two servers depend on.
        SetStartServerForTest(0);
        work_ = root_ + "/work_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        WriteFile(work_ + "/update.txt", kUpdateTxt);
        // DownloadPatch opens "update.txt" by its bare name, so the current folder decides which
        // one is read.
        ASSERT_EQ(chdir(work_.c_str()), 0);
        // Moves the user data folder below the work folder; DownloadPatch adds "/downloads" to it,
        // which gives the path that Downloads() returns.
        pf::SetEnv("KRV_DATA_HOME", (work_ + "/data").c_str());
        log_ = work_ + "/log";
    }

    // A patch: a program that notes its name and arguments in the log.
    std::string Patch(const std::string& name, size_t pad = 0) {
        // A shell script that adds one line to the log, such as "p11 -u:launchgame". The padding
        // stands in a comment after the exit, so it changes the size of the patch but not what it
        // does.
        return "#!/bin/sh\necho " + name + " \"$@\" >> " + log_ + "\nexit 0\n#" + std::string(pad, 'x') +
               "\n";
    }
    void PutFtp(const std::string& path, const std::string& body) { WriteFile(root_ + "/ftp" + path, body); }
    // Publishes a version file and returns its address.
    std::string PutVersion(const std::string& name, const std::string& text) {
        WriteFile(root_ + "/www/" + name + "/Version.txt", text);
        return "http://127.0.0.1:" + std::to_string(http_port_) + "/" + name + "/Version.txt";
    }
    std::string Server(const std::string& dir) const {
        // The port is written out because the test server does not listen on the standard FTP
        // port, which a host without one would get.
        return "patch s3cret 127.0.0.1:" + std::to_string(ftp_port_) + " " + dir + "\n";
    }
    // The counts are given apart from the lines; nothing here checks that they agree, so the
    // caller must keep them in step.
    static std::string Version(const std::string& patch_lines, int patches, const std::string& server_lines,
                               int servers) {
        return "[General]\nNumPatches=" + std::to_string(patches) +
               "\nNumServers=" + std::to_string(servers) + "\n[Patches]\n" + patch_lines + "[Servers]\n" +
               server_lines;
    }
    std::string Downloads() const { return work_ + "/data/downloads"; }
    // The names in sorted order with blanks between them, or "" when the folder does not exist, as
    // the error text of ls is thrown away. The listing is written outside the folder it describes.
    std::string LsDownloads() const {
        std::string out;
        std::string cmd = "ls " + Downloads() + " 2>/dev/null > " + work_ + "/ls";
        (void)!system(cmd.c_str());
        std::istringstream in(ReadAll(work_ + "/ls"));
        std::string w;
        while (in >> w) out += (out.empty() ? "" : " ") + w;
        return out;
    }
    // The log is read only after the launcher has ended, since the patches write to it while the
    // launcher runs. EXPECT is used because an ASSERT cannot return from a function with a result.
    std::string WaitForLog(pf::ProcessId pid) {
        EXPECT_GT(pid, 0);
        if (pid > 0) {
            EXPECT_EQ(pf::WaitProgram(pid), 0);
        }
        return ReadAll(log_);
    }
    // Gives "NAME=result" for each dialog in order. DOWNLOADPROGRESS ends with 1234 for a patch
    // that came whole and 0 for a failure or cancel; TRYAGAIN shows the button pressed, 1 to retry
    // and 2 to give up.
    static std::string Dialogs() {
        std::string s;
        for (const auto& d : pf::RecordedDialogs())
            s += (s.empty() ? "" : " ") + d.name + "=" + std::to_string(d.result);
        return s;
    }
    // The retry question is recorded here as well, without a caption, so it appears as "[: m3]".
    static std::string Boxes() {
        std::string s;
        for (const auto& b : pf::RecordedMessageBoxes()) s += "[" + b.caption + ": " + b.text + "]";
        return s;
    }

    static std::string python_, root_, skip_;
    static pf::ProcessId server_;
    static int http_port_, ftp_port_, silent_port_;
    std::string work_, log_;
};
std::string UpdateService::python_, UpdateService::root_, UpdateService::skip_;
pf::ProcessId UpdateService::server_ = -1;
int UpdateService::http_port_ = 0, UpdateService::ftp_port_ = 0, UpdateService::silent_port_ = 0;

// The only patch equals the installed version, so first_needed is 1, the same as the patch count,
// and the call returns 0 before any dialog.
TEST_F(UpdateService, NothingNewerOpensNoDialog) {
    std::string url = PutVersion("none", Version("1.0 p10 50\n", 1, Server("/good"), 1));
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(DownloadPatch(nullptr, url.c_str(), 1.0), 0) << "run " << run;
        EXPECT_EQ(Dialogs(), "") << "run " << run;
        EXPECT_EQ(Boxes(), "") << "run " << run;
    }
}

// A server "*" is the host the version file came from, without the HTTP port it came through:
// the FTP connection then goes to that host's own FTP port.
TEST_F(UpdateService, StarServerTakesTheVersionHostWithoutItsPort) {
    // The state is set up by hand and ReadVersionInfo called directly, because DownloadPatch
    // empties the version info before it returns.
    g_updater = UpdaterState{};
    g_updater.product = PutVersion("star", Version("1.1 p11 9\n", 1, "patch s3cret * /good\n", 1));
    ASSERT_EQ(ReadVersionInfo(), 1);
    ASSERT_EQ(g_updater.info.servers.size(), 1u);
    EXPECT_STREQ(g_updater.info.servers[0].host, "127.0.0.1");
    EXPECT_STREQ(g_updater.info.servers[0].directory, "/good");
}

TEST_F(UpdateService, OneNewerPatchIsDownloadedAndLaunched) {
    std::string body = Patch("p11", 3000);
    // The version file must announce exactly this many bytes, or the download is refused. p10 is
    // never put on the server: it is not newer than 1.0 and must not be asked for.
    PutFtp("/good/p11", body);
    std::string url = PutVersion(
        "one", Version("1.1 p11 " + std::to_string(body.size()) + "\n1.0 p10 9\n", 2, Server("/good"), 1));
    // Twice in a row: the second call starts from a clean state and does the same.
    for (int run = 0; run < 2; ++run) {
        pf::ClearRecordedDialogs();
        // Patches append to the log, so the line of the first run would still be there in the
        // second.
        std::remove(log_.c_str());
        EXPECT_EQ(WaitForLog(DownloadPatch(nullptr, url.c_str(), 1.0)), "p11 -u:launchgame\n")
            << "run " << run;
        EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=1234") << "run " << run;
        EXPECT_EQ(Boxes(), "") << "run " << run;
        EXPECT_EQ(ReadAll(Downloads() + "/p11"), body);
        // No "p11.part" is left, as the finished download was renamed.
        EXPECT_EQ(LsDownloads(), "launcher p11") << "run " << run;
        EXPECT_EQ(pf::MainWindow(), nullptr) << "the update window made for the call is gone";
        auto d = pf::RecordedDialogs();
        ASSERT_EQ(d.size(), 1u);
        ASSERT_FALSE(d[0].progress.empty());
        // Progress is copied * 100 / size, which reaches 100 only with the last byte.
        EXPECT_EQ(d[0].progress.back(), 100);
        bool searching = false, downloading = false, cancel_label = false;
        // The record holds each text set while the dialog was open, blinking ones perhaps among
        // them, so the expected texts are looked for anywhere in it. 1001 is the status line and 2
        // the cancel button.
        for (const auto& [id, text] : d[0].texts) {
            searching |= id == 1001 && text == "m1";
            downloading |= id == 1001 && text == "m2";
            cancel_label |= id == 2 && text == "m6";
        }
        EXPECT_TRUE(searching && downloading && cancel_label) << "status and button texts from update.txt";
    }
    struct stat st {};
    ASSERT_EQ(stat(Downloads().c_str(), &st), 0);
    // The mask 077 picks out the permission bits of group and others.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the download folder is private";
}

TEST_F(UpdateService, WithoutUpdateTxtTheDialogsGoOnWithEmptyTexts) {
    std::string body = Patch("pu");
    PutFtp("/good/pu", body);
    std::string url =
        PutVersion("notxt", Version("1.1 pu " + std::to_string(body.size()) + "\n", 1, Server("/good"), 1));
    std::remove((work_ + "/update.txt").c_str());
    // The messages outlast a call, so both the flag and the texts of earlier tests must go, or the
    // missing file would not be noticed.
    g_messages_read = false;
    for (auto& m : g_messages) m.clear();
    EXPECT_EQ(WaitForLog(DownloadPatch(nullptr, url.c_str(), 1.0)), "pu -u:launchgame\n");
    EXPECT_EQ(Boxes(), "[Internal Error: Could not read update.txt.]");
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=1234");
    g_messages_read = false;  // later tests read theirs
}

// The installed 0.5 leaves three patches to fetch, oldest first, and only the last gets
// -u:launchgame. There is a single server, so this also needs the count of tried servers to return
// to 0 after each success; otherwise the loop would stop after "pa".
TEST_F(UpdateService, SeveralPatchesInOrder) {
    std::string a = Patch("pa"), b = Patch("pb", 10), c = Patch("pc", 20);
    PutFtp("/good/pa", a);
    PutFtp("/good/pb", b);
    PutFtp("/good/pc", c);
    std::string lines = "3.0 pc " + std::to_string(c.size()) + "\n2.0 pb " + std::to_string(b.size()) +
                        "\n1.0 pa " + std::to_string(a.size()) + "\n0.5 old 1\n";
    std::string url = PutVersion("several", Version(lines, 4, Server("/good"), 1));
    EXPECT_EQ(WaitForLog(DownloadPatch(nullptr, url.c_str(), 0.5)),
              "pa -u:nolaunchgame\npb -u:nolaunchgame\npc -u:launchgame\n");
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=1234 DOWNLOADPROGRESS=1234 DOWNLOADPROGRESS=1234");
}

// The first dialog uses up server 0, which breaks off, and fails with 0. A retry keeps the count
// of tried servers at 1, so the next search begins at server 1, the good one.
TEST_F(UpdateService, DroppedConnectionOffersRetryOnTheNextServer) {
    std::string body = Patch("pd", 20000);
    PutFtp("/drop/pd", body);
    PutFtp("/good/pd", body);
    std::string url = PutVersion("drop", Version("1.1 pd " + std::to_string(body.size()) + "\n", 1,
                                                 Server("/drop") + Server("/good"), 2));
    // No scripted answer: the retry dialog's first button, Retry.
    EXPECT_EQ(WaitForLog(DownloadPatch(nullptr, url.c_str(), 1.0)), "pd -u:launchgame\n");
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=0 TRYAGAIN=1 DOWNLOADPROGRESS=1234");
    auto d = pf::RecordedDialogs();
    ASSERT_EQ(d.size(), 3u);
    // The texts come in the order question, retry button, give-up button.
    EXPECT_EQ(d[1].texts.at(0).second, "m3");
    EXPECT_EQ(d[1].texts.at(1).second, "m7");
    EXPECT_EQ(d[1].texts.at(2).second, "m8");
    EXPECT_EQ(LsDownloads(), "launcher pd") << "the cut-off download left nothing behind";
}

TEST_F(UpdateService, TruncatedPatchIsRefused) {
    std::string body = Patch("pt", 100);
    // Only half of the announced bytes are there. If the server reports that size, nothing is
    // copied; if it reports none, the copy ends short. Both end the dialog with 0.
    PutFtp("/good/pt", body.substr(0, body.size() / 2));
    std::string url =
        PutVersion("trunc", Version("1.1 pt " + std::to_string(body.size()) + "\n", 1, Server("/good"), 1));
    // Retry is offered; with every server tried the box of line 4 ends the call.
    EXPECT_EQ(DownloadPatch(nullptr, url.c_str(), 1.0), 0);
    // The retry is accepted, but the one server has been tried, so no second download dialog
    // opens.
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=0 TRYAGAIN=1");
    EXPECT_EQ(Boxes(), "[: m3][: m4]") << "the retry question, then line 4 without a caption";
    EXPECT_EQ(LsDownloads(), "") << "nothing of the refused patch is kept, no launcher is written";
    EXPECT_EQ(ReadAll(log_), "");
}

TEST_F(UpdateService, MissingPatchAndGivingUp) {
    // The first server refuses its login; the second has no such file.
    std::string refused = "patch wr0ngpw 127.0.0.1:" + std::to_string(ftp_port_) + " /good\n";
    // One search goes through both servers: a failed login or a missing file just moves on to the
    // next, so there is one error box and not two.
    std::string url = PutVersion("missing", Version("1.1 nowhere 100\n", 1, refused + Server("/good"), 2));
    pf::AddScriptText("answer 1\nanswer 2\n");  // the error box, then the retry dialog: give up
    EXPECT_EQ(DownloadPatch(nullptr, url.c_str(), 1.0), 0);
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=0 TRYAGAIN=2");
    // The "m4" box does not follow, although both servers were tried, because giving up ends the
    // call itself.
    EXPECT_EQ(Boxes(), "[Internal Error: Unable to open FTP file.][: m3]");
}

TEST_F(UpdateService, CancelDuringTheSearch) {
    std::string silent = "patch s3cret 127.0.0.1:" + std::to_string(silent_port_) + " /good\n";
    std::string url = PutVersion("hang", Version("1.1 ph 100\n", 1, silent, 1));
    pf::AddScriptText("answer 2\n");
    // DownloadPatch blocks this thread in its modal dialog, so the button has to be pressed from
    // another. The press fails until the dialog is open, hence the loop.
    std::thread presser([] {
        while (!pf::PressDialogButton("DOWNLOADPROGRESS", 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadPatch(nullptr, url.c_str(), 1.0), 0);
    presser.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(s, 2.0) << "the hanging search is abandoned at once";
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=0 TRYAGAIN=2");
    // The search also ends without a file here, but SearchDone sees the cancel first and shows no
    // error box.
    EXPECT_EQ(Boxes(), "[: m3]") << "a cancel is no error";
}

// A patch name that leaves the folder, a missing server section, a file that was not published and
// an address with ".." must all look alike to the user: one error box, no dialog and nothing
// downloaded.
TEST_F(UpdateService, HostileOrMalformedVersionFilesGiveTheError) {
    std::string hostile = PutVersion("hostile", Version("1.1 ../../evil 10\n", 1, Server("/good"), 1));
    std::string malformed =
        PutVersion("malformed", "[General]\nNumPatches=1\nNumServers=1\n[Patches]\n1.1 p 10\n");
    std::string absent = "http://127.0.0.1:" + std::to_string(http_port_) + "/absent/Version.txt";
    std::string bad_path = "http://127.0.0.1:" + std::to_string(http_port_) + "/../etc/Version.txt";
    for (const std::string& url : {hostile, malformed, absent, bad_path}) {
        // Boxes add up over calls, so each address starts with an empty record.
        pf::ClearRecordedMessageBoxes();
        EXPECT_EQ(DownloadPatch(nullptr, url.c_str(), 1.0), 0) << url;
        EXPECT_EQ(Boxes(), "[Internal Error: Could not get info from Version.txt.]") << url;
        EXPECT_EQ(Dialogs(), "") << url;
    }
    EXPECT_EQ(LsDownloads(), "");
}

TEST_F(UpdateService, CancelDuringTheDownload) {
    std::string body = Patch("ps", 400000);  // about five seconds at the slow folder's pace
    PutFtp("/slow/ps", body);
    std::string url =
        PutVersion("slow", Version("1.1 ps " + std::to_string(body.size()) + "\n", 1, Server("/slow"), 1));
    pf::AddScriptText("answer 2\n");
    std::thread presser([] {
        // Waits for progress above 0, so the cancel falls into the copying and not into the
        // search. One percent of this patch is about 4000 bytes, or four blocks of 1024. After
        // some five seconds the button is pressed anyway.
        for (int i = 0; i < 500; ++i) {
            auto d = pf::RecordedDialogs();
            if (!d.empty() && !d[0].progress.empty() && d[0].progress.back() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pf::PressDialogButton("DOWNLOADPROGRESS", 2);
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadPatch(nullptr, url.c_str(), 1.0), 0);
    presser.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The whole transfer would take about five seconds, so staying below three shows that it was
    // cut off.
    EXPECT_LT(s, 3.0) << "a cancel ends the download at once";
    EXPECT_EQ(Dialogs(), "DOWNLOADPROGRESS=0 TRYAGAIN=2");
    EXPECT_EQ(LsDownloads(), "") << "the partial file is deleted";
}

TEST(Patchlink, ExportsDownloadPatch) {
    // Loads the built library itself, as the other tests call the function directly and would not
    // notice a lost export. The plain name is found because the function has C linkage.
    pf::Module m = pf::LoadModule((std::string(KRV_BINARY_DIR) + "/bin/libpatchlink.so").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(pf::ModuleSymbol(m, "DownloadPatch"), nullptr);
    pf::FreeModule(m);
}

}  // namespace
