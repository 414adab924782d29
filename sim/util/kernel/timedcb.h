// Timed callback lists: singly linked periodic jobs run in game time. Nodes come from the
// static pool "TLIS" and are never freed one by one.
#pragma once

#include <cstdint>

namespace krv {

enum : int32_t { TCB_CREATED = 0, TCB_DUE = 1, TCB_REMOVED = 2, TCB_NOTIFY = -1 };
using TimedCallbackFn = int32_t (*)(int32_t message, intptr_t argument, int32_t now, int32_t period);

struct TimedCallback {
    TimedCallbackFn callback;
    void* extra;  // a sim-heap block of the job's; freed on removal
    int32_t period;
    int32_t last_run;
    int32_t next_due;
    TimedCallback* next;
    int32_t removed;  // a node is told of its removal at most once
};
using TimedCallbackList = TimedCallback*;

extern TimedCallbackList MissionCallbacks;

void ResetTimedCallbacks();
TimedCallback* AddTimedCallback(TimedCallbackList* list, TimedCallbackFn callback, int32_t period,
                                intptr_t argument);
void RemoveTimedCallback(TimedCallbackList* list, TimedCallback* node);
void RemoveAllTimedCallbacks(TimedCallbackList* list);
int32_t NotifyTimedCallback(TimedCallbackList* list, TimedCallback* node);
void NotifyTimedCallbacks(TimedCallbackList* list);
void RunTimedCallbacks(TimedCallbackList* list);
// The handler that a walk now at node calls next (a node not due or removed is passed over),
// null for none: the walk's own test, so a handler may leave work to the next call of its own.
TimedCallbackFn NextTimedCall(const TimedCallback* node);
// Asks for the mission list's nodes as its last run met them, ahead of the next run. Changes
// nothing.
void PrefetchMissionCallbacks();
TimedCallback* CurrentTimedCallback();
void** TimedCallbackData(TimedCallback* node);
int32_t TimedCallbackSize();

}  // namespace krv
