// Inside the platform layer only: the links between the core's files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/system.h"

namespace pf {

void ResetVirtualClockForTest();

namespace detail {

bool OnMainThread();
// Lets the backend turn native (or scripted) events into messages, and shows a frame that
// another thread presented meanwhile. Main thread only; does nothing elsewhere.
void PumpBackend(bool wait, uint32_t timeout_ms);
bool QueueIsEmpty();
// Dispatches the queued messages that are not input (main thread, while a box is open).
void DispatchWhileModal();
// Shows a frame that another thread presented (main thread only).
void FlushPendingPresent();
// Headless: a blocking wait found nothing to deliver.
void HeadlessIdle();
void LoadScriptFromEnvironment();
// Headless: the next answer the script gives a message box or question; false when none.
bool TakeScriptAnswer(int* answer);
// Headless: the script still holds a "png" event (a frame lent to the presenter must then be
// copied before its owner draws again).
bool ScriptMaySaveFrames();
// Headless: the present count the script's frame gates compare against.
uint64_t PresentCountForScript();

// Tests: a timer on its own thread and the real clock, even in a headless run.
Timer TimerStartReal(uint32_t rate_num, uint32_t rate_den, TimerCallback cb, void* user);
// Headless: how many frames the backend was given to show, and the serial of the last one.
uint64_t HeadlessShownCount();
// Headless: true while a virtual timer callback runs on this thread (a frame it presents does
// not move time on: the timer's own schedule already does).
bool InVirtualTimerCallback();
uint64_t HeadlessShownSerial();

void ResetPresenterForTest();
void ResetDialogsForTest();
void ResetMenuForTest();

}  // namespace detail
}  // namespace pf
