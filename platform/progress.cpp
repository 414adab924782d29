// The modal dialogs of progress.h: a message loop over the dialog's own queue, its timers and
// the main window's queue, with everything a test needs to see recorded.
#include "platform/progress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/system.h"

namespace pf {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRecordedTexts = 256;

struct Posted {
    uint32_t msg;
    WParam wp;
    LParam lp;
};

struct TimerSlot {
    uint32_t interval_ms;
    Clock::time_point due;
};

std::mutex g_lock;  // guards the open list, every queue and the record
std::condition_variable g_wake;
std::vector<DialogRec*> g_open;
std::vector<RecordedDialog> g_record;

}  // namespace

struct DialogRec {
    const DialogTemplate* tmpl = nullptr;
    Window owner = nullptr;
    DialogProc proc = nullptr;
    std::deque<Posted> queue;
    std::map<uint32_t, TimerSlot> timers;
    std::map<int, std::string> texts;
    std::map<int, int> progress;
    void* user = nullptr;
    bool ended = false;
    intptr_t result = 0;
    size_t record_index = 0;
    std::string shown_title;  // what the owner's title last showed
};

namespace {

bool IsOpenLocked(DialogRec* d) {
    return std::find(g_open.begin(), g_open.end(), d) != g_open.end();
}

// With a display the dialog lives in the owner's title: the status text and the percent.
void ShowInTitle(DialogRec* d) {
    if (IsHeadless() || !d->owner) return;
    std::string title = d->tmpl->title;
    for (int i = 0; i < d->tmpl->item_count; ++i) {
        const DialogItem& it = d->tmpl->items[i];
        if (it.kind == DialogItemKind::Text) {
            auto t = d->texts.find(it.id);
            if (t != d->texts.end() && !t->second.empty()) title += " - " + t->second;
        } else if (it.kind == DialogItemKind::Progress) {
            std::lock_guard<std::mutex> lk(g_lock);
            auto p = d->progress.find(it.id);
            if (p != d->progress.end()) title += " " + std::to_string(p->second) + "%";
        }
    }
    if (title != d->shown_title) {
        d->shown_title = title;
        SetWindowTitle(d->owner, title.c_str());
    }
}

// The main window's messages while the dialog is open; Escape and close mean Cancel.
void PumpOwner(DialogRec* d) {
    if (IsHeadless()) return;
    Message m;
    while (!d->ended && Peek(&m, true)) {
        if (m.message == MSG_QUIT) {
            PostQuit(static_cast<int>(m.wparam));  // for the caller's loop, after the dialog
            PostDialogMessage(d, MSG_COMMAND, DIALOG_ID_CANCEL, 0);
            return;
        }
        if ((m.message == MSG_KEYDOWN && m.wparam == VK_ESCAPE_KEY) || m.message == MSG_CLOSE) {
            PostDialogMessage(d, MSG_COMMAND, DIALOG_ID_CANCEL, 0);
            continue;
        }
        Translate(m);
        Dispatch(m);
    }
}

}  // namespace

intptr_t RunModalDialog(Window owner, const DialogTemplate& t, DialogProc proc, LParam init_param) {
    DialogRec* d = new DialogRec;
    d->tmpl = &t;
    d->owner = owner;
    d->proc = proc;
    for (int i = 0; i < t.item_count; ++i)
        if (t.items[i].kind != DialogItemKind::Progress) d->texts[t.items[i].id] = t.items[i].text;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_open.push_back(d);
        RecordedDialog r;
        r.name = t.name;
        g_record.push_back(r);
        d->record_index = g_record.size() - 1;
    }
    std::string old_title;
    proc(d, MSG_INITDIALOG, 0, init_param);
    while (!d->ended) {
        Posted p{};
        bool have = false;
        {
            std::lock_guard<std::mutex> lk(g_lock);
            if (!d->queue.empty()) {
                p = d->queue.front();
                d->queue.pop_front();
                have = true;
            }
        }
        if (have) {
            proc(d, p.msg, p.wp, p.lp);
            continue;
        }
        Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::milliseconds(20);
        for (auto& [id, slot] : d->timers) {
            if (slot.due <= now) {
                slot.due = now + std::chrono::milliseconds(slot.interval_ms);
                uint32_t fire = id;
                proc(d, MSG_TIMER, fire, 0);
                break;  // the procedure may have changed the timers
            }
            next = std::min(next, slot.due);
        }
        if (d->ended) break;
        ShowInTitle(d);
        PumpOwner(d);
        std::unique_lock<std::mutex> lk(g_lock);
        if (d->queue.empty()) g_wake.wait_until(lk, next);
    }
    intptr_t result = d->result;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_open.erase(std::find(g_open.begin(), g_open.end(), d));
        g_record[d->record_index].result = result;
        g_record[d->record_index].open = false;
    }
    if (!IsHeadless() && owner && !d->shown_title.empty()) SetWindowTitle(owner, t.title);
    delete d;
    return result;
}

void EndModalDialog(Dialog d, intptr_t result) {
    if (!d) return;
    d->ended = true;
    d->result = result;
}

bool PostDialogMessage(Dialog d, uint32_t msg, WParam wp, LParam lp) {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!IsOpenLocked(d)) return false;
    d->queue.push_back({msg, wp, lp});
    g_wake.notify_all();
    return true;
}

bool SetDialogProgress(Dialog d, int id, int percent) {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!IsOpenLocked(d)) return false;
    percent = std::clamp(percent, 0, 100);
    auto it = d->progress.find(id);
    if (it == d->progress.end() || it->second != percent) {
        d->progress[id] = percent;
        g_record[d->record_index].progress.push_back(percent);
    }
    return true;
}

void SetDialogItemText(Dialog d, int id, const char* text) {
    if (!d) return;
    d->texts[id] = text ? text : "";
    std::lock_guard<std::mutex> lk(g_lock);
    auto& texts = g_record[d->record_index].texts;
    if (texts.size() < kMaxRecordedTexts) texts.emplace_back(id, d->texts[id]);
}

std::string DialogItemText(Dialog d, int id) {
    if (!d) return {};
    auto it = d->texts.find(id);
    return it == d->texts.end() ? std::string() : it->second;
}

void SetDialogTimer(Dialog d, uint32_t id, uint32_t interval_ms) {
    if (!d) return;
    if (interval_ms == 0) interval_ms = 1;
    d->timers[id] = {interval_ms, Clock::now() + std::chrono::milliseconds(interval_ms)};
}

void KillDialogTimer(Dialog d, uint32_t id) {
    if (d) d->timers.erase(id);
}

void SetDialogUserData(Dialog d, void* data) {
    if (d) d->user = data;
}
void* DialogUserData(Dialog d) {
    return d ? d->user : nullptr;
}

int RunQuestionDialog(Window owner, const char* name, const char* text, int button1_id, const char* button1,
                      int button2_id, const char* button2) {
    size_t index;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        RecordedDialog r;
        r.name = name ? name : "";
        r.texts = {{0, text ? text : ""},
                   {button1_id, button1 ? button1 : ""},
                   {button2_id, button2 ? button2 : ""}};
        g_record.push_back(r);
        index = g_record.size() - 1;
    }
    // The box's Retry (or OK / Yes) is the first button, anything else the second.
    int answer = ShowMessageBox(owner, text ? text : "", "", MB_RETRYCANCEL_BUTTONS | MB_ICON_QUESTION);
    int pressed =
        (answer == ANSWER_RETRY || answer == ANSWER_OK || answer == ANSWER_YES) ? button1_id : button2_id;
    std::lock_guard<std::mutex> lk(g_lock);
    g_record[index].result = pressed;
    g_record[index].open = false;
    return pressed;
}

bool PressDialogButton(const char* name, int id) {
    std::lock_guard<std::mutex> lk(g_lock);
    for (DialogRec* d : g_open) {
        if (name && d->tmpl->name == std::string(name)) {
            d->queue.push_back({MSG_COMMAND, static_cast<WParam>(id), 0});
            g_wake.notify_all();
            return true;
        }
    }
    return false;
}

std::vector<RecordedDialog> RecordedDialogs() {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_record;
}

void ClearRecordedDialogs() {
    std::lock_guard<std::mutex> lk(g_lock);
    // Open dialogs keep recording into their slots: keep those, drop the finished ones.
    std::vector<RecordedDialog> keep;
    for (DialogRec* d : g_open) {
        keep.push_back(g_record[d->record_index]);
        d->record_index = keep.size() - 1;
    }
    g_record = std::move(keep);
}

}  // namespace pf
