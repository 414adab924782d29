// Timed callback lists (run once per simulated frame for the mission list, and per static
// object by the geometry cache).
#include "sim/util/kernel/timedcb.h"

#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

TimedCallbackList MissionCallbacks = nullptr;

namespace {
TimedCallback* g_current = nullptr;

// The mission list's nodes in the order of its last run, for the next step to ask for.
PrefetchLog<1024> g_walk;

void Unlink(TimedCallbackList* list, TimedCallback* node) {
    if (!list) return;
    if (*list == node) {
        *list = node->next;
        return;
    }
    for (TimedCallback* p = *list; p; p = p->next) {
        if (p->next == node) {
            p->next = node->next;
            return;
        }
    }
}
}  // namespace

void ResetTimedCallbacks() {
    MissionCallbacks = nullptr;
    g_current = nullptr;
    g_walk.Clear();
}

TimedCallback* AddTimedCallback(TimedCallbackList* list, TimedCallbackFn callback, int32_t period,
                                intptr_t argument) {
    auto* node = static_cast<TimedCallback*>(static_malloc(int32_t(sizeof(TimedCallback)), MakeTag("TLIS")));
    if (!node) return nullptr;
    *node = TimedCallback{callback, nullptr, period, GameTicks, GameTicks, *list, 0};
    *list = node;
    g_current = node;
    if (callback && callback(TCB_CREATED, argument, GameTicks, period) == 0) {
        RemoveTimedCallback(list, node);
        return nullptr;
    }
    return node;
}

void RemoveTimedCallback(TimedCallbackList* list, TimedCallback* node) {
    if (!node || node->removed) return;
    node->removed = 1;
    Unlink(list, node);
    g_current = node;
    if (node->callback) node->callback(TCB_REMOVED, 0, GameTicks, node->period);
    if (node->extra) heap_free(node->extra);
    node->extra = nullptr;
}

void RemoveAllTimedCallbacks(TimedCallbackList* list) {
    if (!list) return;
    while (*list) RemoveTimedCallback(list, *list);
}

int32_t NotifyTimedCallback(TimedCallbackList*, TimedCallback* node) {
    if (!node || !node->callback) return 0;
    g_current = node;
    return node->callback(TCB_NOTIFY, 0, GameTicks, node->period);
}

void NotifyTimedCallbacks(TimedCallbackList* list) {
    if (!list) return;
    for (TimedCallback* p = *list; p; p = p->next) NotifyTimedCallback(list, p);
}

namespace {
KRV_FRAME_CODE bool CalledNow(const TimedCallback* node) {
    return node->callback && !node->removed && node->next_due <= GameTicks;
}
}  // namespace

KRV_FRAME_CODE void RunTimedCallbacks(TimedCallbackList* list) {
    if (!list) return;
    const bool kept = list == &MissionCallbacks;
    if (kept) g_walk.Clear();
    TimedCallback* node = *list;
    while (node) {
        if (kept) g_walk.Note(node, sizeof(TimedCallback));
        g_current = node;
        if (CalledNow(node)) {
            node->next_due = GameTicks + node->period;
            if (node->callback(TCB_DUE, 0, GameTicks, node->period) == 0)
                RemoveTimedCallback(list, node);
            else
                node->last_run = GameTicks;
        }
        node = node->next;  // a removed node keeps its link, so the walk goes on past it
    }
}

KRV_FRAME_CODE TimedCallbackFn NextTimedCall(const TimedCallback* node) {
    for (const TimedCallback* p = node ? node->next : nullptr; p; p = p->next)
        if (CalledNow(p)) return p->callback;
    return nullptr;
}

KRV_FRAME_CODE void PrefetchMissionCallbacks() {
    // A node since removed stays in its pool: a prefetch of any address is harmless anyway.
    g_walk.Prefetch();
}

KRV_FRAME_CODE TimedCallback* CurrentTimedCallback() {
    return g_current;
}
KRV_FRAME_CODE void** TimedCallbackData(TimedCallback* node) {
    return node ? &node->extra : nullptr;
}
// The node holds two pointers, so on 64-bit it is larger than the classic 24 bytes; the pool
// plan sizes "TLIS" by what a node really takes.
int32_t TimedCallbackSize() {
    return int32_t(sizeof(TimedCallback));
}

}  // namespace krv
