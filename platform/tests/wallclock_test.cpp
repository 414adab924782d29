// The wall clock of headless runs and the one exit: both must be the same in every run.
#include <setjmp.h>
#include <time.h>

#include "pf_fixture.h"

using namespace pf;

namespace {

class WallClock : public pftest::Platform {};

TEST_F(WallClock, HeadlessCountsFromTheFixedEpochInVirtualTime) {
    ASSERT_TRUE(IsHeadless());
    time_t epoch = time_t(kHeadlessEpoch);
    tm utc{};
    ASSERT_NE(gmtime_r(&epoch, &utc), nullptr);
    char want[40];
    strftime(want, sizeof want, "%a %b %e %H:%M:%S %Y", &utc);
    EXPECT_STREQ(want, "Sun Sep  3 11:40:40 1995") << "the epoch is the stamp the log always carried";

    EXPECT_EQ(WallClockSeconds(), kHeadlessEpoch + TimeMs() / 1000);
    EXPECT_EQ(WallClockText(), "Sun Sep  3 11:40:40 1995");
    AdvanceTime(61999);  // partial seconds are not counted
    EXPECT_EQ(WallClockSeconds(), kHeadlessEpoch + 61);
    WallTime w = WallClockTime();
    EXPECT_EQ(w.year, 1995);
    EXPECT_EQ(w.month, 9);
    EXPECT_EQ(w.day, 3);
    EXPECT_EQ(w.hour, 11);
    EXPECT_EQ(w.minute, 41);
    EXPECT_EQ(w.second, 41);
    EXPECT_EQ(w.weekday, 0);
    AdvanceTime(13 * 3600 * 1000);  // past midnight: the day and weekday turn
    EXPECT_EQ(WallClockText(), "Mon Sep  4 00:41:41 1995");
}

jmp_buf g_exit_jump;
int g_exit_code = -1;
void CatchExit(int code) {
    g_exit_code = code;
    longjmp(g_exit_jump, 1);
}

TEST_F(WallClock, ExitTellsTheHookTheCodeFirst) {
    SetExitHook(CatchExit);
    g_exit_code = -1;
    if (setjmp(g_exit_jump) == 0) {
        ExitProgram(7);
        ADD_FAILURE() << "ExitProgram came back";
    }
    SetExitHook(nullptr);
    EXPECT_EQ(g_exit_code, 7);
}

}  // namespace
