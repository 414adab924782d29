// The platform core under its headless backend: files, heaps, the queue, the event script,
// virtual time, the single-instance lock and the presenter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Shared by the procedure and the test bodies. SetUp empties it, so indexes and counts in a test
// start from zero.
std::vector<pf::Message> g_seen;  // what the test window procedure received

pf::LResult RecordingProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    pf::Message m;
    m.window = w;
    m.message = msg;
    m.wparam = wp;
    m.lparam = lp;
    g_seen.push_back(m);
    // The odd answer 77 shows that a send hands back the procedure's own result. Other messages
    // take the default handling, which the idle test needs for its window to be destroyed on
    // MSG_CLOSE.
    return msg == pf::MSG_USER + 1 ? 77 : pf::DefaultProc(w, msg, wp, lp);
}

class Platform : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetPlatformForTest();
        g_seen.clear();
        dir_ = krv::test::NewScratchPath("pf");
        // Cleared before it is created, so files left under the same path cannot turn up in a
        // pattern search.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Saved before the move so that TearDown can go back. From here on the relative names used
        // in the tests land in the scratch folder.
        old_ = fs::current_path();
        fs::current_path(dir_);
        pf::SetEnv("KRV_INSTANCE_DIR", dir_.c_str());
    }
    void TearDown() override {
        pf::ResetPlatformForTest();
        // Step out before deleting: with the working folder gone, the next SetUp would throw when
        // it asks for the current path.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    pf::Window OpenWindow(const char* title = "Test Window") {
        pf::WindowClass c;
        c.name = "TestClass";
        c.proc = RecordingProc;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(pf::RegisterWindowClass(c));
        pf::Window w = pf::CreateMainWindow("TestClass", title, pf::STYLE_POPUP, 0, 0, 640, 480);
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Writes exactly one byte, which the FileLength check counts on. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    static void Touch(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fputs("x", f);
        std::fclose(f);
    }
    fs::path dir_, old_;
};

TEST_F(Platform, NamesResolveWithoutRegardToCase) {
    fs::create_directories("mek");
    Touch("krvmsn.cfg");
    Touch("mek/Storm.MEK");
    EXPECT_EQ(pf::ResolvePath("KRVMSN.CFG"), "krvmsn.cfg");
    // The backslash counts as a separator and each component is matched on its own: MEK finds mek,
    // then storm.mek finds Storm.MEK inside it.
    EXPECT_EQ(pf::ResolvePath("MEK\\storm.mek"), "mek/Storm.MEK");
    // A missing component keeps the letters asked for, so new files get the name given.
    EXPECT_EQ(pf::ResolvePath("Mek\\NEW.mek"), "mek/NEW.mek");
    FILE* f = pf::OpenFile("KrvMsn.Cfg", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(pf::FileExists("MEK/STORM.MEK"));
    EXPECT_EQ(pf::FileLength("mek\\storm.mek"), 1);
    EXPECT_TRUE(pf::DeleteFile("MEK\\STORM.MEK"));
    // Asks the file system for the exact spelling on disk, so the check does not lean on the
    // lookup under test.
    EXPECT_FALSE(fs::exists("mek/Storm.MEK"));
}

TEST_F(Platform, PatternSearchMatchesWithoutRegardToCase) {
    for (const char* n : {"krvlogo0.cel", "KRVLOGO1.CEL", "krvlogo10.cel", "krvlogo.cel", "other.cel"})
        Touch(n);
    // The question mark stands for exactly one character: krvlogo10.cel has two in that place and
    // krvlogo.cel has none, so both stay out.
    std::vector<std::string> found = pf::FindFiles("KRVLOGO?.CEL");
    // Directory order is not fixed, so the names are sorted first. Capitals sort before small
    // letters, which puts KRVLOGO1.CEL ahead of krvlogo0.cel.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"KRVLOGO1.CEL", "krvlogo0.cel"}));

    // The edge cases: a star may match nothing, a question mark must take one character, and the
    // dot in *.* has to be present in the name.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.mek", "STORM.MEK", true}, {"*", "", true},      {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},   {"?", "", false},     {"s??rm.*", "Storm.mek", true},
        {"*.*", "noext", false},      {"**x", "abx", true}, {"abc", "ABC", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(Platform, ReplaceFileWritesWholeAndRoundTrips) {
    const char text[] = "hello";
    // The length 5 leaves out the array's closing zero byte, so the text read back equals "hello"
    // exactly.
    ASSERT_TRUE(pf::ReplaceFile("Out.BIN", text, 5));
    std::vector<uint8_t> back;
    ASSERT_TRUE(pf::ReadWholeFile("out.bin", &back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "hello");
    // No temporary file may remain beside the finished one after a successful replace.
    EXPECT_EQ(pf::FindFiles("*.tmp*").size(), 0u);
}

TEST_F(Platform, HeapDestroyFreesEverythingAndFailuresCanBeInjected) {
    pf::Heap h = pf::HeapCreate(1000000, 0);
    ASSERT_NE(h, nullptr);
    void* kept[10];
    for (int i = 0; i < 10; ++i) kept[i] = pf::HeapAlloc(h, 100 + i, true);
    EXPECT_EQ(pf::HeapBlockCount(h), 10u);
    EXPECT_EQ(pf::HeapSize(h, kept[3]), 103u);
    // Block 9 is 100 + 9 = 109 bytes long, so index 108 is its last byte; the zero fill asked for
    // by the true argument must reach that far.
    EXPECT_EQ(static_cast<unsigned char*>(kept[9])[108], 0);
    EXPECT_TRUE(pf::HeapFree(h, kept[0]));
    EXPECT_EQ(pf::HeapBlockCount(h), 9u);

    pf::Heap other = pf::HeapCreate(0, 0);
    EXPECT_EQ(pf::HeapSize(other, kept[1]), static_cast<size_t>(-1)) << "a block of another heap";
    EXPECT_FALSE(pf::HeapFree(other, kept[1]));
    pf::HeapDestroy(other);
    pf::HeapDestroy(h);  // the nine left are freed with it (ASan would report a leak otherwise)

    // The count includes the heap's own creation: HeapCreate passes as the first allocation, the
    // next HeapAlloc fails, and the one after succeeds because the failure happens once.
    pf::HeapFailAfter(1);
    pf::Heap g = pf::HeapCreate(0, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(pf::HeapAlloc(g, 8, false), nullptr) << "the second allocation from now fails";
    EXPECT_NE(pf::HeapAlloc(g, 8, false), nullptr);
    pf::HeapDestroy(g);

    // The second argument is an upper limit, with 0 meaning none. 60 bytes fit within 64, but 10
    // more would make 70 and are refused.
    pf::Heap bounded = pf::HeapCreate(0, 64);
    EXPECT_NE(pf::HeapAlloc(bounded, 60, false), nullptr);
    EXPECT_EQ(pf::HeapAlloc(bounded, 10, false), nullptr);
    pf::HeapDestroy(bounded);
}

TEST_F(Platform, PostedMessagesComeInOrderAndSendIsImmediate) {
    pf::Window w = OpenWindow();
    pf::Post(w, pf::MSG_USER + 2, 1, 10);
    pf::Post(w, pf::MSG_USER + 3, 2, 20);
    pf::PostQuit(5);
    // Send calls the procedure before it returns, ahead of what waits in the queue.
    EXPECT_EQ(pf::Send(w, pf::MSG_USER + 1, 0, 0), 77);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, pf::MSG_USER + 1);

    pf::Message m;
    ASSERT_TRUE(pf::Peek(&m, false));
    EXPECT_EQ(m.message, pf::MSG_USER + 2) << "peek without removing leaves the message";
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_USER + 2);
    pf::Dispatch(m);
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_USER + 3);
    EXPECT_EQ(m.lparam, 20);
    pf::Dispatch(m);
    EXPECT_EQ(pf::GetMsg(&m), 0) << "the thread quit message ends GetMsg";
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(m.wparam, 5u);
    pf::Dispatch(m);  // a thread message reaches no procedure
    // One sent message plus two dispatched ones make three; the quit message adds nothing.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].wparam, 1u);
    EXPECT_EQ(g_seen[2].wparam, 2u);
    EXPECT_FALSE(pf::Peek(&m, true));
}

TEST_F(Platform, ScriptedKeysCarryTheirCodesAndBits) {
    pf::Window w = OpenWindow();
    // A press gives a key down and a key up, while "key down" gives only the first, so ESCAPE is
    // still held when the key states are read below.
    ASSERT_TRUE(pf::AddScriptText("key press A\nkey down ESCAPE\n"));
    pf::Message m;
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_KEYDOWN);
    EXPECT_EQ(m.wparam, 0x41u);
    EXPECT_EQ(static_cast<uint32_t>(m.lparam), 0x001E0001u) << "repeat 1, scan code 0x1E, key was up";
    // Must run before the next Peek, since it queues the character ahead of the key up. With no
    // shift held, key code 0x41 becomes a small a.
    EXPECT_TRUE(pf::Translate(m));
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_CHAR) << "translation queues the character first";
    EXPECT_EQ(m.wparam, static_cast<pf::WParam>('a'));
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_KEYUP);
    EXPECT_EQ(static_cast<uint32_t>(m.lparam), 0xC01E0001u) << "previous state and transition bits";
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.wparam, static_cast<pf::WParam>(pf::VK_ESCAPE_KEY));
    EXPECT_NE(pf::KeyState(pf::VK_ESCAPE_KEY) & 0x8000, 0);
    EXPECT_EQ(pf::KeyState('A') & 0x8000, 0);
    EXPECT_FALSE(pf::Peek(&m, true));
    EXPECT_TRUE(pf::ScriptFinished());
    (void)w;
}

TEST_F(Platform, ScriptWaitsFramesMouseCloseAndAnswers) {
    pf::Window w = OpenWindow();
    ASSERT_TRUE(pf::AddScriptText("answer 7\nwait 250\nclick right 10 20\nframes 2\nclose\n"));
    // A line that cannot be parsed is refused, and the script accepted before it still plays on
    // below.
    EXPECT_FALSE(pf::AddScriptText("bogus line\n"));
    uint32_t t0 = pf::TimeMs();
    pf::Message m;
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(pf::TimeMs() - t0, 250u) << "the wait moved virtual time";
    EXPECT_EQ(m.message, pf::MSG_RBUTTONDOWN);
    // The position packs y into the high 16 bits and x into the low 16.
    EXPECT_EQ(m.lparam, (20 << 16) | 10);
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_RBUTTONUP);
    EXPECT_FALSE(pf::Peek(&m, true)) << "the close waits for two frames";
    uint8_t px[4] = {1, 2, 3, 4};
    pf::Rgb pal[256];
    pf::PresentIndexed(px, 2, 2, 2, pal);
    EXPECT_FALSE(pf::Peek(&m, true));
    pf::PresentIndexed(px, 2, 2, 2, pal);
    ASSERT_TRUE(pf::Peek(&m, true));
    EXPECT_EQ(m.message, pf::MSG_CLOSE);
    // The scripted answer 7 comes back as ANSWER_NO and is used up by this box, so the next one
    // falls back to its default.
    EXPECT_EQ(pf::ShowMessageBox(w, "Keep?", "Box", pf::MB_YESNO_BUTTONS), pf::ANSWER_NO);
    EXPECT_EQ(pf::ShowMessageBox(w, "Again?", "Box", pf::MB_YESNO_BUTTONS), pf::ANSWER_YES)
        << "default: first button";
    ASSERT_EQ(pf::RecordedMessageBoxes().size(), 2u);
    EXPECT_EQ(pf::RecordedMessageBoxes()[0].text, "Keep?");
}

TEST_F(Platform, BlockingWaitNeverHangsWhenTheScriptIsSpent) {
    pf::Window w = OpenWindow();
    pf::Message m;
    // Nothing queued and nothing scripted: the idle rule closes the window, then quits.
    ASSERT_EQ(pf::GetMsg(&m), 1);
    EXPECT_EQ(m.message, pf::MSG_CLOSE);
    pf::Dispatch(m);  // the default procedure destroys the window
    EXPECT_EQ(pf::MainWindow(), nullptr);
    bool quit = false;
    // A few other messages may come before the quit, so up to five are read. Nothing in this test
    // calls PostQuit; the end has to come from the platform.
    for (int i = 0; i < 5 && !quit; ++i) quit = pf::GetMsg(&m) == 0;
    EXPECT_TRUE(quit);
    (void)w;
}

std::atomic<int> g_ticks{0};
void CountTick(void*) {
    g_ticks++;
}

TEST_F(Platform, VirtualTimersFireAtTheirRate) {
    g_ticks = 0;
    ASSERT_EQ(pf::TimeMs(), 0u);
    // The rate is a fraction, 1193180 / 6556 calls a second. Call 182 falls due at 182 * 6556 /
    // 1193180, just past one second, so 181 have fired by then.
    pf::Timer t = pf::TimerStart(1193180, 6556, CountTick, nullptr);  // 181.9988 Hz
    ASSERT_NE(t, nullptr);
    pf::AdvanceTime(1000);
    EXPECT_EQ(g_ticks.load(), 181) << "the 182nd call is due 10 us after the second";
    pf::Sleep(5000);
    // Sleep moves virtual time too. Six seconds give 1091.99 periods, hence 1091 calls; dropping
    // the remainder at each second would give only 6 * 181 = 1086.
    EXPECT_EQ(g_ticks.load(), 1091);
    pf::TimerStop(t);
    pf::AdvanceTime(1000);
    EXPECT_EQ(g_ticks.load(), 1091) << "a stopped timer does not fire";
    EXPECT_EQ(pf::TimerStart(0, 1, CountTick, nullptr), nullptr);
}

TEST_F(Platform, AnotherProcessSeesTheMainWindow) {
    EXPECT_FALSE(pf::FindOtherWindow("TestClass", "Test Window"));
    pf::Window w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(pf::FindOtherWindow("TestClass", "Test Window")) << "our own window is not another's";
    // The child starts with a copy of the parent's memory, its window included, yet must see that
    // window as belonging to another process.
    pid_t child = fork();
    if (child == 0) {
        // Each query owns one bit, so the exit status tells which ones matched: 1 + 2 = 3 means
        // the first two and neither of the others.
        int code = (pf::FindOtherWindow("TestClass", "Test Window") ? 1 : 0) |
                   (pf::FindOtherWindow("TestClass", nullptr) ? 2 : 0) |
                   (pf::FindOtherWindow("TestClass", "Other title") ? 4 : 0) |
                   (pf::FindOtherWindow("NoSuchClass", nullptr) ? 8 : 0);
        // Ends the child here without returning into gtest; otherwise it would run TearDown and
        // delete the folder the parent still uses.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "found by class and title, and by class alone";
}

TEST_F(Platform, PaletteWritesShowAtOnceAndFramesBecomePng) {
    uint8_t px[6] = {0, 1, 2, 2, 1, 0};
    pf::Rgb pal[256] = {};
    pal[1] = {10, 20, 30};
    uint64_t before = pf::PresentCount();
    pf::PresentIndexed(px, 3, 2, 3, pal);
    EXPECT_EQ(pf::PresentCount(), before + 1);
    pf::Rgb red = {255, 0, 0};
    pf::SetPresentPalette(1, 1, &red);
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.width, 3);
    EXPECT_EQ(f.pixels, std::vector<uint8_t>(px, px + 6));
    EXPECT_EQ(f.palette[1].r, 255) << "the palette change reached the shown frame";
    ASSERT_TRUE(pf::WriteFramePng(f, "frame.png"));
    std::vector<uint8_t> png;
    ASSERT_TRUE(pf::ReadWholeFile("frame.png", &png));
    // The 8-byte signature and the 25-byte IHDR chunk make 33, so the fixed offsets below lie
    // inside the data. Bytes 19 and 23 are the low ends of the big-endian width and height.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(png[19], 3) << "IHDR width";
    EXPECT_EQ(png[23], 2) << "IHDR height";
    EXPECT_EQ(png[25], 3) << "palette colour type";

    uint16_t wide[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // The row length is in bytes: two pixels of two bytes each make 4.
    pf::Present16(wide, 2, 2, 4, pf::PixelKind::Rgb565);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.kind, pf::PixelKind::Rgb565);
    ASSERT_TRUE(pf::WriteFramePng(f, "wide.png"));
}

}  // namespace
