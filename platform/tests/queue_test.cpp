// The message queue: order, send, quit, translate, default handling, cross-thread posts.
#include <atomic>
#include <thread>

#include "pf_fixture.h"
#include "platform/backend.h"
#include "platform/input.h"

using namespace pf;
using pftest::SeenMessages;

namespace {

// Drives the message queue through its public calls and checks both ends of it. Messages go in by
// Post, PostQuit or the detail::Queue calls and come out by Peek or GetMsg. SeenMessages, the
// fixture's record of what the window procedure received, grows only when Dispatch, Send or a
// window operation runs that procedure, so the tests can tell a message taken from one delivered.
// The last tests cover the cursor count, desktop size and depth, and window placement.
class Queue : public pftest::Platform {};

TEST_F(Queue, PostedMessagesComeOutInOrderAndDispatchToTheProcedure) {
    Window w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WindowProcedure(w), &pftest::RecordingProc);
    // The clock moves first, so the 5 checked in m.time and MessageTime below cannot be a default
    // zero.
    AdvanceTime(5);
    // LParam is cast before the minus: negating the uint32_t itself would wrap, turning 1 into
    // 4294967295 rather than -1.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(Post(w, MSG_USER + i, i, -static_cast<LParam>(i)));

    Message m;
    ASSERT_TRUE(Peek(&m, false));  // a look leaves it queued
    EXPECT_EQ(m.message, MSG_USER);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Peek(&m, true)) << "message " << i;
        EXPECT_EQ(m.message, MSG_USER + i);
        EXPECT_EQ(m.wparam, i);
        EXPECT_EQ(m.lparam, -static_cast<LParam>(i));
        EXPECT_EQ(m.window, w);
        EXPECT_EQ(m.time, 5u);
        Dispatch(m);
    }
    EXPECT_FALSE(Peek(&m, true));
    EXPECT_EQ(MessageTime(), 5u);
    ASSERT_EQ(SeenMessages().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(SeenMessages()[i].msg, MSG_USER + i) << "dispatch " << i;
}

TEST_F(Queue, SendCallsTheProcedureAtOnceAndBypassesTheQueue) {
    Window w = OpenWindow();
    // Queued first on purpose: if Send went through the queue, this older message would be seen
    // before MSG_USER + 7.
    Post(w, MSG_USER + 1, 0, 0);
    EXPECT_EQ(Send(w, MSG_USER + 7, 1, 2), 77);
    ASSERT_EQ(SeenMessages().size(), 1u);
    EXPECT_EQ(SeenMessages()[0].msg, MSG_USER + 7u);
    Message m;
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_USER + 1u);
    EXPECT_EQ(Send(nullptr, MSG_USER + 7, 0, 0), 0);
}

TEST_F(Queue, ThreadQuitEndsGetMsgAndIsDispatchedNowhere) {
    Window w = OpenWindow();
    PostQuit(3);
    Message m;
    // The return value 0 means quit, yet the message is still filled in: no window, and the exit
    // code 3 in wparam.
    EXPECT_EQ(GetMsg(&m), 0);
    EXPECT_EQ(m.window, nullptr);
    EXPECT_EQ(m.wparam, 3u);
    EXPECT_EQ(Dispatch(m), 0);
    EXPECT_TRUE(SeenMessages().empty());

    // A quit addressed to the window is an ordinary message of that window.
    Post(w, MSG_QUIT, 0, 0);
    // GetMsg answers 0 for this quit as well, so only m.window tells the two kinds apart.
    EXPECT_EQ(GetMsg(&m), 0);
    EXPECT_EQ(m.window, w);
    Dispatch(m);
    ASSERT_EQ(SeenMessages().size(), 1u);
    EXPECT_EQ(SeenMessages()[0].msg, MSG_QUIT);
}

TEST_F(Queue, TranslatePutsTheCharacterBeforeLaterMessages) {
    Window w = OpenWindow();
    // Both key messages wait before Translate runs, so the character has to go in ahead of the key
    // up already queued.
    detail::QueueKey('A', true, false, false);
    detail::QueueKey('A', false, false, false);
    Message m;
    ASSERT_TRUE(Peek(&m, true));
    ASSERT_EQ(m.message, MSG_KEYDOWN);
    EXPECT_TRUE(Translate(m));
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_CHAR);
    EXPECT_EQ(m.wparam, static_cast<WParam>('a'));
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_KEYUP);
    EXPECT_FALSE(Translate(m));  // key ups make no character

    // Shift held: the capital; a key that makes no character posts nothing.
    detail::QueueKey(VK_LSHIFT_KEY, true, false, false);
    detail::QueueKey('A', true, false, false);
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.wparam, VK_SHIFT_KEY);  // the generic code
    EXPECT_FALSE(Translate(m));
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_TRUE(Translate(m));
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.wparam, static_cast<WParam>('A'));
    (void)w;
}

TEST_F(Queue, DefaultCloseDestroysTheWindowAfterTellingItsProcedure) {
    Window w = OpenWindow();
    Post(w, MSG_CLOSE, 0, 0);
    Post(w, MSG_USER + 9, 0, 0);  // still queued when the window goes
    Message m;
    ASSERT_EQ(GetMsg(&m), 1);
    Dispatch(m);
    ASSERT_EQ(SeenMessages().size(), 2u);
    EXPECT_EQ(SeenMessages()[0].msg, MSG_CLOSE);
    EXPECT_EQ(SeenMessages()[1].msg, MSG_DESTROY);
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_FALSE(Post(w, MSG_USER, 0, 0));
    ASSERT_EQ(GetMsg(&m), 1);
    // A copy is kept because the next GetMsg overwrites m; it is dispatched twice, once with no
    // window left and once with a new one.
    Message stale = m;
    EXPECT_EQ(stale.message, MSG_USER + 9u);
    EXPECT_EQ(Dispatch(stale), 0);
    EXPECT_EQ(GetMsg(&m), 0);  // the quit its procedure posted on MSG_DESTROY
    // Another main window may be made after the first is gone; the old one's messages are
    // not its messages.
    Window again = OpenWindow();
    ASSERT_NE(again, nullptr);
    // The new handle must differ from the old, or the stale message would reach the new window's
    // procedure.
    EXPECT_NE(again, w);
    Dispatch(stale);
    EXPECT_EQ(SeenMessages().size(), 2u);
}

TEST_F(Queue, OnlyOneMainWindowAndOnlyOfARegisteredClass) {
    // Tried while no window exists, so the null can only come from the unknown class and not from
    // the one-window rule.
    EXPECT_EQ(CreateMainWindow("NoSuchClass", "t", 0, 0, 0, 10, 10), nullptr);
    Window w = OpenWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(OpenWindow(), nullptr);
    EXPECT_EQ(MainWindow(), w);
}

TEST_F(Queue, PaintIsCoalescedAndComesWhenNothingElseWaits) {
    Window w = OpenWindow();
    // Two requests make one MSG_PAINT, and the message posted after them still comes out first.
    detail::QueuePaint();
    detail::QueuePaint();
    Post(w, MSG_USER, 0, 0);
    Message m;
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_USER);
    ASSERT_TRUE(Peek(&m, true));
    EXPECT_EQ(m.message, MSG_PAINT);
    EXPECT_FALSE(Peek(&m, true));
    // Validating the window withdraws a paint that is still pending.
    detail::QueuePaint();
    ValidateWindow(w);
    EXPECT_FALSE(Peek(&m, true));
}

TEST_F(Queue, PostFromAnotherThreadWakesAWaitingGetMsg) {
    Window w = OpenWindow();
    // The delay lets the main thread reach GetMsg first. Nothing between here and the join may
    // return early, as an ASSERT would: destroying a joinable std::thread ends the process.
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Post(w, MSG_USER + 5, 0, 0);
    });
    // Headless idle rounds may close the window first on a slow machine; the post must arrive
    // all the same, before any quit.
    Message m;
    bool got = false;
    while (!got && GetMsg(&m) != 0) got = m.message == MSG_USER + 5;
    poster.join();
    EXPECT_TRUE(got);
}

TEST_F(Queue, CursorCountAndDesktopDepth) {
    // Each call returns the count after its change, starting from 0: -1, -2, -1, 0.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ScreenWidth(), 640);
    EXPECT_EQ(ScreenHeight(), 480);
    std::string old;
    // The caller's setting is put back at the end; had keeps an unset variable apart from an empty
    // one. The checks between are EXPECTs so that a failure still reaches the restore.
    bool had = GetEnv("KRV_DESKTOP_BPP", &old);
    SetEnv("KRV_DESKTOP_BPP", nullptr);
    EXPECT_EQ(ScreenBitsPerPixel(), 8);
    SetEnv("KRV_DESKTOP_BPP", "16");
    EXPECT_EQ(ScreenBitsPerPixel(), 16);
    SetEnv("KRV_DESKTOP_BPP", had ? old.c_str() : nullptr);
}

TEST_F(Queue, PlacementGoesThroughTheProcedureThatMayOverruleIt) {
    Window w = OpenWindow();
    ASSERT_TRUE(SetWindowPlacement(w, 10, 20, 300, 200, STYLE_CAPTION));
    ASSERT_FALSE(SeenMessages().empty());
    EXPECT_EQ(SeenMessages().back().msg, MSG_WINDOWPOSCHANGING);
    Rect r = WindowRect(w);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // Right and bottom are position plus size: 10 + 300 and 20 + 200.
    EXPECT_EQ(r.right, 310);
    EXPECT_EQ(r.bottom, 220);
    // A caption style grows the rectangle outwards by an amount left open here; a popup has no
    // border and keeps it unchanged.
    Rect g = AdjustRectForStyle({0, 0, 640, 480}, STYLE_CAPTION);
    EXPECT_LT(g.top, 0);
    EXPECT_GT(g.right, 640);
    Rect p = AdjustRectForStyle({0, 0, 640, 480}, STYLE_POPUP);
    EXPECT_EQ(p.right, 640);
    EXPECT_EQ(p.top, 0);
}

}  // namespace
