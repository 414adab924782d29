// The modal dialogs of progress.h: a message loop over the dialog's own queue, its timers and
// the main window's queue, with everything a test needs to see recorded.
#include "platform/progress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/sdl/sdl_menu.h"
#include "platform/system.h"

namespace pf {

namespace {

using Clock = std::chrono::steady_clock;

// Limits the texts kept in one dialog's record. Past it SetDialogItemText still changes the dialog
// but no longer adds to the record.
constexpr size_t kMaxRecordedTexts = 256;

struct Posted {
    uint32_t msg;
    WParam wp;
    LParam lp;
};

// After firing, due is set from the current time, so missed rounds are dropped: a 50 ms timer due
// at 100 but served at 130 is next due at 180.
struct TimerSlot {
    uint32_t interval_ms;
    Clock::time_point due;
};

// The mutex is not recursive, and dialog procedures call functions that take it, so RunModalDialog
// releases it before each call of the procedure.
std::mutex g_lock;  // guards the open list, every queue and the record
std::condition_variable g_wake;
std::vector<DialogRec*> g_open;
std::vector<RecordedDialog> g_record;

}  // namespace

// One running dialog, created and deleted by RunModalDialog. Other threads may reach queue,
// progress and record_index, which need g_lock; the remaining fields are also used without it and
// so belong to the thread running the dialog.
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
    // Slot in g_record. ClearRecordedDialogs renumbers it, so it has to be read under g_lock at
    // each use.
    size_t record_index = 0;
    std::string shown_title;  // what the owner's title last showed
    std::vector<uint8_t> frame;  // the panel as last drawn into the window (empty: none yet)
};

// Indices 0 .. 6 of DIALOG_*: the desk behind the panel, the face, ink, the light and shaded
// edges, the title bar and the progress bar's fill.
const Rgb kDialogPalette[256] = {{0, 56, 84},    {192, 192, 192}, {0, 0, 0},  {255, 255, 255},
                                 {128, 128, 128}, {0, 0, 128},     {0, 0, 160}};

namespace {

using detail::MenuRect;

constexpr int kPanelWidth = 440, kTitleHeight = 18, kMargin = 10, kLineHeight = 14, kBarHeight = 14;
constexpr int kButtonWidth = 80, kButtonHeight = 20, kButtonGap = 8;

struct Laid {
    MenuRect panel;
    std::vector<MenuRect> items;  // one per template item, in its order
};

// Texts and bars one under another in the template's order, the buttons in a row at the
// bottom right; the panel centred in the frame.
Laid LayOut(const DialogTemplate& t) {
    Laid l;
    l.items.resize(size_t(std::max(0, t.item_count)));
    // y runs down inside the panel. With two texts, a bar and a button, the texts land at 28 and
    // 42, the bar at 56 and the button row at 88; the panel is 118 high and sits at (100, 181) in
    // the frame.
    int y = kTitleHeight + kMargin;
    int buttons = 0;
    for (int i = 0; i < t.item_count; ++i) {
        if (t.items[i].kind == DialogItemKind::Button) {
            ++buttons;
            continue;
        }
        const int h = t.items[i].kind == DialogItemKind::Progress ? kBarHeight : kLineHeight;
        l.items[size_t(i)] = {kMargin, y, kPanelWidth - 2 * kMargin, h};
        y += h + (t.items[i].kind == DialogItemKind::Progress ? 8 : 0);
    }
    if (buttons) y += kMargin;
    const int button_row = y;
    if (buttons) y += kButtonHeight;
    y += kMargin;
    l.panel = {(kDialogFrameWidth - kPanelWidth) / 2, std::max(0, (kDialogFrameHeight - y) / 2), kPanelWidth, y};
    // Start of the leftmost button, chosen so that the last one ends at the right margin: two
    // buttons start at 440 - 10 - 160 - 8 = 262 and at 350.
    int x = kPanelWidth - kMargin - buttons * kButtonWidth - (buttons - 1) * kButtonGap;
    for (int i = 0; i < t.item_count; ++i) {
        if (t.items[i].kind != DialogItemKind::Button) continue;
        l.items[size_t(i)] = {x, button_row, kButtonWidth, kButtonHeight};
        x += kButtonWidth + kButtonGap;
    }
    // Items were placed relative to the panel, whose top depends on the finished height. Drawing
    // and hit testing both need frame coordinates.
    for (MenuRect& r : l.items) r.x += l.panel.x, r.y += l.panel.y;
    return l;
}

struct Frame8 {
    uint8_t* px;
    // Clips to the frame, so a panel taller than the frame cannot write outside the pixels, and a
    // rectangle without width or height draws nothing.
    void Fill(const MenuRect& r, uint8_t c) {
        for (int y = std::max(0, r.y); y < std::min(kDialogFrameHeight, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(kDialogFrameWidth, r.x + r.w); ++x)
                px[size_t(y) * kDialogFrameWidth + size_t(x)] = c;
    }
    // A raised (or, sunken, a pressed-in) edge around r.
    void Edge(const MenuRect& r, bool sunken) {
        const uint8_t lit = sunken ? DIALOG_SHADE : DIALOG_LIGHT, dark = sunken ? DIALOG_LIGHT : DIALOG_SHADE;
        Fill({r.x, r.y, r.w, 1}, lit);
        Fill({r.x, r.y, 1, r.h}, lit);
        // The dark sides are drawn last and so take the bottom-left and top-right corners.
        Fill({r.x, r.y + r.h - 1, r.w, 1}, dark);
        Fill({r.x + r.w - 1, r.y, 1, r.h}, dark);
    }
    // Keeps as many characters as widths of "M" fit into max_width; a longer text is cut off, not
    // wrapped.
    void Text(int x, int y, const std::string& s, uint8_t c, int max_width) {
        const size_t fit = size_t(std::max(0, max_width / detail::MenuTextWidth("M")));
        detail::DrawMenuText8(px, kDialogFrameWidth, kDialogFrameHeight, x, y, s.substr(0, fit).c_str(), c);
    }
};

}  // namespace

void DrawDialogFrame(const DialogTemplate& t, const std::map<int, std::string>& texts,
                     const std::map<int, int>& progress, uint8_t* pixels) {
    if (!pixels) return;
    std::fill(pixels, pixels + size_t(kDialogFrameWidth) * kDialogFrameHeight, uint8_t(DIALOG_DESK));
    Frame8 f{pixels};
    const Laid l = LayOut(t);
    f.Fill(l.panel, DIALOG_FACE);
    f.Edge(l.panel, false);
    f.Fill({l.panel.x + 2, l.panel.y + 2, l.panel.w - 4, kTitleHeight - 3}, DIALOG_TITLE);
    f.Text(l.panel.x + 6, l.panel.y + 6, t.title ? t.title : "", DIALOG_LIGHT, l.panel.w - 12);
    for (int i = 0; i < t.item_count; ++i) {
        const DialogItem& it = t.items[i];
        const MenuRect& r = l.items[size_t(i)];
        auto text = texts.find(it.id);
        // A text that was set wins even when it is empty; the template's text serves only ids
        // without an entry.
        const std::string label = text != texts.end() ? text->second : (it.text ? it.text : "");
        switch (it.kind) {
            case DialogItemKind::Text:
                f.Text(r.x, r.y + 3, label, DIALOG_INK, r.w);
                break;
            case DialogItemKind::Progress: {
                f.Fill(r, DIALOG_LIGHT);
                f.Edge(r, true);
                auto p = progress.find(it.id);
                const int percent = p == progress.end() ? 0 : std::clamp(p->second, 0, 100);
                // The fill stays inside a two-pixel border: a bar 420 wide at 50 percent gets 416
                // * 50 / 100 = 208 pixels, and at 0 nothing.
                f.Fill({r.x + 2, r.y + 2, (r.w - 4) * percent / 100, r.h - 4}, DIALOG_BAR);
                break;
            }
            case DialogItemKind::Button: {
                f.Edge(r, false);
                const int w = detail::MenuTextWidth(label.c_str());
                // Centres the label, but never starts it less than 2 pixels from the left edge, so
                // an overlong label loses its end rather than its beginning.
                f.Text(r.x + std::max(2, (r.w - w) / 2), r.y + (r.h - 7) / 2, label, DIALOG_INK, r.w - 4);
                break;
            }
        }
    }
}

// Uses the same LayOut as the drawing, so the clickable areas match the picture. Since 0 means no
// button, a button needs a nonzero id to be clickable.
int DialogButtonAt(const DialogTemplate& t, int x, int y) {
    const Laid l = LayOut(t);
    for (int i = 0; i < t.item_count; ++i)
        if (t.items[i].kind == DialogItemKind::Button && l.items[size_t(i)].Contains(x, y)) return t.items[i].id;
    return 0;
}

namespace {

// The caller holds g_lock. Only the pointer is compared, never followed, so a handle whose dialog
// was already deleted can be passed.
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
            // Progress may be set from another thread, so it is read under the lock; the texts
            // change on this thread only.
            std::lock_guard<std::mutex> lk(g_lock);
            auto p = d->progress.find(it.id);
            if (p != d->progress.end()) title += " " + std::to_string(p->second) + "%";
        }
    }
    // The panel itself in the window, drawn again when anything on it changed.
    std::vector<uint8_t> frame(size_t(kDialogFrameWidth) * kDialogFrameHeight);
    {
        std::lock_guard<std::mutex> lk(g_lock);
        DrawDialogFrame(*d->tmpl, d->texts, d->progress, frame.data());
    }
    // The first frame differs from the empty one and is shown; later ones are presented only when
    // a pixel changed. The lock is already released, so posting threads do not wait for the
    // presenter.
    if (frame != d->frame) {
        d->frame = std::move(frame);
        PresentIndexed(d->frame.data(), kDialogFrameWidth, kDialogFrameHeight, kDialogFrameWidth, kDialogPalette);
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
            // The quit is posted again, so this must return: going on could take the same message
            // from the queue over and over.
            PostQuit(static_cast<int>(m.wparam));  // for the caller's loop, after the dialog
            PostDialogMessage(d, MSG_COMMAND, DIALOG_ID_CANCEL, 0);
            return;
        }
        if ((m.message == MSG_KEYDOWN && m.wparam == VK_ESCAPE_KEY) || m.message == MSG_CLOSE) {
            PostDialogMessage(d, MSG_COMMAND, DIALOG_ID_CANCEL, 0);
            continue;
        }
        if (m.message == MSG_LBUTTONDOWN) {
            // The point is packed as two signed 16-bit halves: 0x00640032 is x 50, y 100, and a
            // half of 0xFFFF is -1. The click ends here even when it hits no button.
            const int x = int(int16_t(uint32_t(m.lparam) & 0xFFFF)), y = int(int16_t(uint32_t(m.lparam) >> 16));
            if (const int id = DialogButtonAt(*d->tmpl, x, y)) PostDialogMessage(d, MSG_COMMAND, WParam(id), 0);
            continue;
        }
        Translate(m);
        Dispatch(m);
    }
}

}  // namespace

// Each round delivers one queued message, or else fires at most one due timer, redraws, pumps the
// owner and sleeps. Queued messages go first, so a steady stream of posts holds back timers and
// drawing. The template is kept by pointer and must stay valid until the return.
intptr_t RunModalDialog(Window owner, const DialogTemplate& t, DialogProc proc, LParam init_param) {
    DialogRec* d = new DialogRec;
    d->tmpl = &t;
    d->owner = owner;
    d->proc = proc;
    for (int i = 0; i < t.item_count; ++i)
        if (t.items[i].kind != DialogItemKind::Progress) d->texts[t.items[i].id] = t.items[i].text;
    {
        // The dialog is listed and has its record before MSG_INITDIALOG, so the procedure can
        // already post messages and set texts or progress there.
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
        // Window messages do not signal g_wake, so the sleep is limited to 20 ms to keep the
        // owner's queue served.
        Clock::time_point next = now + std::chrono::milliseconds(20);
        for (auto& [id, slot] : d->timers) {
            if (slot.due <= now) {
                // Rearmed before the call, so that a procedure that kills or resets this timer has
                // the last word.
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
        // The queue is checked again under the lock that the wait releases, so a message posted
        // since the last look is not slept through. An early wake-up merely costs another round.
        if (d->queue.empty()) g_wake.wait_until(lk, next);
    }
    intptr_t result = d->result;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        // Unlisted before the delete below: from here on posts and progress from other threads
        // return false instead of touching freed memory.
        g_open.erase(std::find(g_open.begin(), g_open.end(), d));
        g_record[d->record_index].result = result;
        g_record[d->record_index].open = false;
    }
    if (!IsHeadless() && owner && !d->shown_title.empty()) SetWindowTitle(owner, t.title);
    // The panel was drawn over the owner's picture: the owner paints it again, as a window
    // does when a dialog over it closes.
    if (!d->frame.empty()) detail::QueuePaint();
    delete d;
    return result;
}

// Only marks the end; RunModalDialog leaves its loop once the procedure returns, and messages
// still queued are dropped. The flag is not locked, so this belongs on the dialog's thread.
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
    // The value is clamped first, so 150 after 100 is no change and is not recorded twice. The
    // first position is recorded even when it is 0.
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

// An id already in use is restarted with the new interval. An interval of 0 becomes 1, since a
// timer that is due at once every time would keep the loop from sleeping.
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

// The question has a record but no DialogRec, so PressDialogButton cannot find it. The record is
// added before the box opens, and the lock is released while the box waits for its answer.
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
            // Queued directly because g_lock is already held; PostDialogMessage would lock it a
            // second time.
            d->queue.push_back({MSG_COMMAND, static_cast<WParam>(id), 0});
            g_wake.notify_all();
            return true;
        }
    }
    return false;
}

std::vector<RecordedDialog> RecordedDialogs() {
    std::lock_guard<std::mutex> lk(g_lock);
    // Returns a copy, so the caller can read it while open dialogs go on recording.
    return g_record;
}

void ClearRecordedDialogs() {
    std::lock_guard<std::mutex> lk(g_lock);
    // Open dialogs keep recording into their slots: keep those, drop the finished ones.
    std::vector<RecordedDialog> keep;
    for (DialogRec* d : g_open) {
        keep.push_back(g_record[d->record_index]);
        // The index moves together with its record: if the only open dialog had slot 5, it now
        // records into slot 0.
        d->record_index = keep.size() - 1;
    }
    g_record = std::move(keep);
}

}  // namespace pf
