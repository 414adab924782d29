// The headless backend and the event script: no window, input from the script, virtual time.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/core_internal.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/script.h"
#include "platform/system.h"

namespace pf {

namespace {
// The keys a keyboard sends with the extended flag: the cursor block beside the main keys, the
// right Ctrl and Alt, the keypad's divide (so a scripted arrow is the arrow, not the keypad's).
bool IsExtendedKey(uint32_t vk) {
    // DeliverScript asks this for the key down and again for the key up, so both halves of a press
    // carry the same flag. NUMPAD8 gives false where UP gives true.
    switch (vk) {
        case VK_UP_KEY:
        case VK_DOWN_KEY:
        case VK_LEFT_KEY:
        case VK_RIGHT_KEY:
        case VK_HOME_KEY:
        case VK_END_KEY:
        case VK_PRIOR_KEY:
        case VK_NEXT_KEY:
        case VK_INSERT_KEY:
        case VK_DELETE_KEY:
        case VK_RCONTROL_KEY:
        case VK_RMENU_KEY:
        case VK_DIVIDE_KEY:
            return true;
        default:
            return false;
    }
}

// Atomic because HlPresent writes them and the readers load them without g_script_lock.
// ClearScript sets both back to zero.
std::atomic<uint64_t> g_shown_count{0}, g_shown_serial{0};  // frames presented, the last one's serial

// What can wait in the event queue. "answer" and "end" have no entry because ParseLine deals with
// them itself, and "key press" has none because it becomes a KeyDown followed by a KeyUp.
enum class Verb {
    Wait,
    Frames,
    KeyDown,
    KeyUp,
    Char,
    Mouse,
    Click,
    Activate,
    Deactivate,
    Close,
    Post,
    Command,
    Png,
    Wav
};

// One queued step. The operands mean different things per verb: a is the wait or frame count, key
// code, character, button, message or command id; b is the mouse y, the wParam, or a key down's
// character plus one; text is the output path of png and wav.
struct Event {
    Verb verb;
    uint64_t a = 0, b = 0, c = 0;
    // Also the x of mouse and click events.
    int64_t sa = 0;  // signed operand (lParam)
    std::string text;
};

// Guards the two queues and the frame gate. It is not recursive, so nothing called while it is
// held may come back into a function here that takes it, such as TakeScriptAnswer.
std::mutex g_script_lock;
std::deque<Event> g_events;
// How many of g_events are "png": each frame's take-back asks, and a walk of the waiting
// events met a cold line per event. Changed under g_script_lock, read without it.
std::atomic<int> g_png_events{0};
// Kept apart from g_events, so an answer is ready as soon as its text is loaded, wherever its line
// stands among the events. Answers are used strictly in the order they were added.
std::deque<int> g_answers;
// Belongs to the "frames" event at the front of the queue only; it is dropped when that gate
// passes, so the next gate takes its own base.
bool g_frames_armed = false;  // the present count the front frame gate counts from is taken
uint64_t g_frames_base = 0;
bool g_close_when_ends = false;
// Remembers that the close was already queued, so HlPump and HeadlessIdle do not both ask for it.
// Adding script text or calling SetCloseWhenScriptEnds(true) arms it again.
bool g_idle_closed = false;
// Idle rounds since the last reset. HeadlessIdle uses the same counter for the wait before the
// close and the wait before the quit.
int g_idle_rounds = 0;

struct KeyName {
    const char* name;
    uint32_t vk;
};
// Names must be in capitals here, since ParseKey raises its input to capitals before comparing.
// Several names may share one code, as ESC and ESCAPE do.
const KeyName kKeyNames[] = {
    {"BACK", VK_BACK_KEY},         {"TAB", VK_TAB_KEY},           {"RETURN", VK_RETURN_KEY},
    {"ENTER", VK_RETURN_KEY},      {"SHIFT", VK_SHIFT_KEY},       {"CONTROL", VK_CONTROL_KEY},
    {"CTRL", VK_CONTROL_KEY},      {"ALT", VK_MENU_KEY},          {"MENU", VK_MENU_KEY},
    {"PAUSE", VK_PAUSE_KEY},       {"ESCAPE", VK_ESCAPE_KEY},     {"ESC", VK_ESCAPE_KEY},
    {"SPACE", VK_SPACE_KEY},       {"PRIOR", VK_PRIOR_KEY},       {"PGUP", VK_PRIOR_KEY},
    {"NEXT", VK_NEXT_KEY},         {"PGDN", VK_NEXT_KEY},         {"END", VK_END_KEY},
    {"HOME", VK_HOME_KEY},         {"LEFT", VK_LEFT_KEY},         {"UP", VK_UP_KEY},
    {"RIGHT", VK_RIGHT_KEY},       {"DOWN", VK_DOWN_KEY},         {"INSERT", VK_INSERT_KEY},
    {"DELETE", VK_DELETE_KEY},     {"LSHIFT", VK_LSHIFT_KEY},     {"RSHIFT", VK_RSHIFT_KEY},
    {"LCONTROL", VK_LCONTROL_KEY}, {"RCONTROL", VK_RCONTROL_KEY}, {"LMENU", VK_LMENU_KEY},
    {"RMENU", VK_RMENU_KEY},       {"CAPITAL", VK_CAPITAL_KEY},   {"SNAPSHOT", VK_SNAPSHOT_KEY},
    {"NUMLOCK", VK_NUMLOCK_KEY},   {"SCROLL", VK_SCROLL_KEY},     {"MULTIPLY", VK_MULTIPLY_KEY},
    {"ADD", VK_ADD_KEY},           {"SUBTRACT", VK_SUBTRACT_KEY}, {"DECIMAL", VK_DECIMAL_KEY},
    {"DIVIDE", VK_DIVIDE_KEY},
};

// Tries the forms in order: lone digit, number, letter, function key, keypad digit, then the name
// table. *vk is written only on success.
bool ParseKey(const std::string& s, uint32_t* vk) {
    if (s.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(s[0]))) {
        // "7" is the key '7' (0x37), not code 7; to give code 7 write "0x7" or "07".
        if (s.size() == 1) {  // a lone digit is the digit key
            *vk = static_cast<uint32_t>(s[0]);
            return true;
        }
        char* end = nullptr;
        unsigned long v = std::strtoul(s.c_str(), &end, 0);
        // Base 0 reads hex only after 0x, so "0x1B" is 27, while "1B" stops at the B and is
        // refused. Codes must fit in 0 to 255.
        if (*end || v > 255) return false;
        *vk = static_cast<uint32_t>(v);
        return true;
    }
    std::string up = s;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Letter keys use their capital's code, so "a" and "A" are both 0x41. This comes before the
    // function keys, so a bare "F" is the letter.
    if (up.size() == 1 && up[0] >= 'A' && up[0] <= 'Z') {
        *vk = static_cast<uint32_t>(up[0]);
        return true;
    }
    if (up.size() >= 2 && up[0] == 'F' && std::isdigit(static_cast<unsigned char>(up[1]))) {
        int n = std::atoi(up.c_str() + 1);
        // F1 is 0x70 and the codes run on from there: F12 gives 0x70 + 11 = 0x7B. A number outside
        // 1 to 24 falls through to the table, where it finds no match.
        if (n >= 1 && n <= 24) {
            *vk = VK_F1_KEY + static_cast<uint32_t>(n - 1);
            return true;
        }
    }
    if (up.size() == 7 && up.compare(0, 6, "NUMPAD") == 0 &&
        std::isdigit(static_cast<unsigned char>(up[6]))) {
        *vk = VK_NUMPAD0_KEY + static_cast<uint32_t>(up[6] - '0');
        return true;
    }
    for (const KeyName& k : kKeyNames) {
        if (up == k.name) {
            *vk = k.vk;
            return true;
        }
    }
    return false;
}

// Accepts decimal, 0x hex and leading-zero octal, with a sign: "0x10" is 16 and "010" is 8. Text
// left over after the number, as in "12x", makes it fail with *out untouched.
bool ParseNumber(const std::string& s, int64_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end) return false;
    *out = v;
    return true;
}

// Parses one line; false on a malformed one. Sets *stop on "end".
bool ParseLine(const std::string& raw, std::deque<Event>* out, std::deque<int>* answers, bool* stop) {
    // The comment is cut off before the words are split, so no operand can contain '#', not even a
    // path or the character of a "char" line.
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream in(line);
    std::string verb;
    // Blank and comment-only lines are valid and add nothing.
    if (!(in >> verb)) return true;
    // Three operands are the most a verb takes. The png and wav paths are cut from the line
    // itself, because splitting into words would lose their blanks.
    std::string w[3];
    int n = 0;
    while (n < 3 && in >> w[n]) ++n;
    int64_t x = 0, y = 0, z = 0;
    Event e{};
    // False for a missing operand as well as a bad one, so a known verb with wrong operands
    // matches no branch below and ends in the final else as a malformed line.
    auto num = [&](int i, int64_t* v) { return i < n && ParseNumber(w[i], v); };
    if (verb == "wait" && num(0, &x) && x >= 0) {
        e.verb = Verb::Wait;
        e.a = static_cast<uint64_t>(x);
    } else if (verb == "frames" && num(0, &x) && x >= 0) {
        e.verb = Verb::Frames;
        e.a = static_cast<uint64_t>(x);
    } else if (verb == "key" && n >= 2) {
        uint32_t vk;
        if (!ParseKey(w[1], &vk)) return false;
        e.a = vk;
        // The key down's character from the keyboard layout, kept plus one (0: none given).
        if (n == 3) {
            // Only a key down carries a typed character; "press" may have one because it contains
            // a key down.
            if (w[0] == "up") return false;
            // The stored values are 0 for not given, 1 for "none" and code + 1 otherwise: "key
            // down A a" stores 97 + 1 = 98. A single character is taken literally, so "5" means
            // the character '5' (code 53), and a code needs at least two characters, such as "65"
            // or "0x41".
            if (w[2] == "none")
                e.b = 1;
            else if (w[2].size() == 1)
                e.b = static_cast<unsigned char>(w[2][0]) + 1u;
            else if (num(2, &x) && x >= 1 && x <= 255)
                e.b = static_cast<uint64_t>(x) + 1;
            else
                return false;
        }
        if (w[0] == "down") {
            e.verb = Verb::KeyDown;
        } else if (w[0] == "up") {
            e.verb = Verb::KeyUp;
        } else if (w[0] == "press") {
            e.verb = Verb::KeyDown;
            // The down half is queued here and the same event, turned into the up half, by the
            // shared push_back at the end of the function.
            out->push_back(e);
            e.verb = Verb::KeyUp;
        } else {
            return false;
        }
    } else if (verb == "char" && n >= 1) {
        e.verb = Verb::Char;
        e.a = static_cast<unsigned char>(w[0][0]);
    } else if (verb == "mouse" && num(0, &x) && num(1, &y)) {
        e.verb = Verb::Mouse;
        e.sa = x;
        // A negative y is stored as a large unsigned value; the narrowing to int32_t on delivery
        // turns it back, so -5 arrives as -5.
        e.b = static_cast<uint64_t>(y);
    } else if (verb == "click" && n == 3 && num(1, &x) && num(2, &y)) {
        e.verb = Verb::Click;
        // 9 only marks an unknown button name and is refused on the next line, so it never reaches
        // the queue.
        e.a = w[0] == "left" ? 0 : w[0] == "right" ? 1 : w[0] == "middle" ? 2 : 9;
        if (e.a == 9) return false;
        e.sa = x;
        e.b = static_cast<uint64_t>(y);
    } else if (verb == "activate") {
        e.verb = Verb::Activate;
    } else if (verb == "deactivate") {
        e.verb = Verb::Deactivate;
    } else if (verb == "close") {
        e.verb = Verb::Close;
    } else if (verb == "post" && num(0, &x) && num(1, &y) && num(2, &z)) {
        e.verb = Verb::Post;
        e.a = static_cast<uint64_t>(x);
        e.b = static_cast<uint64_t>(y);
        e.sa = z;
    } else if (verb == "command" && num(0, &x)) {
        e.verb = Verb::Command;
        e.a = static_cast<uint64_t>(x);
    } else if (verb == "png" && n >= 1) {
        // The rest of the line is the path, so it may hold blanks.
        e.verb = Verb::Png;
        // The verb is the first word, so the first "png" found is the verb itself and the search
        // for the path starts after it. At least one operand is known to exist, so both searches
        // find something.
        size_t at = line.find_first_not_of(" \t", line.find("png") + 3);
        // Drops trailing blanks and the '\r' of a CRLF file: "png last frame.png  # done" gives
        // "last frame.png".
        size_t end = line.find_last_not_of(" \t\r");
        e.text = line.substr(at, end - at + 1);
    } else if (verb == "wav" && n >= 1) {
        e.verb = Verb::Wav;
        size_t at = line.find_first_not_of(" \t", line.find("wav") + 3);
        size_t end = line.find_last_not_of(" \t\r");
        e.text = line.substr(at, end - at + 1);
    } else if (verb == "answer" && num(0, &x)) {
        // Goes to the answers and returns at once, so no event is queued for this line.
        answers->push_back(static_cast<int>(x));
        return true;
    } else if (verb == "end") {
        *stop = true;
        return true;
    } else {
        return false;
    }
    out->push_back(e);
    return true;
}

// Parses everything into local queues and only then adds them under the lock. One bad line
// therefore rejects the whole text and leaves the waiting script as it was. Lines after "end" are
// not parsed, so errors there are not reported. Origin is the prefix of the error message.
bool AddLines(const std::string& text, const char* origin) {
    std::deque<Event> events;
    std::deque<int> answers;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool stop = false;
    while (!stop && std::getline(in, line)) {
        ++number;
        if (!ParseLine(line, &events, &answers, &stop)) {
            std::fprintf(stderr, "%s:%d: bad script line: %s\n", origin, number, line.c_str());
            return false;
        }
    }
    std::lock_guard<std::mutex> lk(g_script_lock);
    // Appended after what still waits, so several scripts play one after another.
    g_events.insert(g_events.end(), events.begin(), events.end());
    for (const Event& e : events)
        if (e.verb == Verb::Png) g_png_events.fetch_add(1, std::memory_order_relaxed);
    g_answers.insert(g_answers.end(), answers.begin(), answers.end());
    // New events make an earlier close out of date; both are reset so the close can be asked for
    // again once this text is used up.
    g_idle_closed = false;
    g_idle_rounds = 0;
    return true;
}

// Delivers script events until one produced a message or a gate holds the rest back. In a
// blocking wait no frame can be presented, so a frame gate is then taken as passed.
void DeliverScript(bool blocking) {
    for (;;) {
        Event e;
        {
            std::lock_guard<std::mutex> lk(g_script_lock);
            if (g_events.empty()) return;
            e = g_events.front();
            if (e.verb == Verb::Frames) {
                // Called with g_script_lock held, so it must not take that lock itself.
                uint64_t now = detail::PresentCountForScript();
                // The count starts when the gate reaches the front, not when the script was
                // loaded: "frames 300" first met at a count of 12 opens at 312. Until then the
                // event stays at the front and each call checks it again.
                if (!g_frames_armed) {
                    g_frames_armed = true;
                    g_frames_base = now;
                }
                if (!blocking && now < g_frames_base + e.a) return;
                // Disarmed so that a following gate starts from the count at this moment; two
                // "frames 3" in a row hold for six frames in all.
                g_frames_armed = false;
                g_events.pop_front();
                continue;
            }
            // The event is taken off under the lock and carried out after the lock is released, so
            // the calls below run without it.
            g_events.pop_front();
            if (e.verb == Verb::Png) g_png_events.fetch_sub(1, std::memory_order_relaxed);
        }
        switch (e.verb) {
            case Verb::Wait:
                // Queues no message, so the loop goes straight on: after "wait 100" the next key
                // is delivered in this same call, with the clock already moved.
                AdvanceTime(static_cast<uint32_t>(e.a));
                continue;
            case Verb::Png: {
                // Said on standard error, so whoever started the run knows what it drew.
                Frame f;
                if (!LastPresentedFrame(&f))
                    std::fprintf(stderr, "headless: no frame presented yet, nothing written to %s\n", e.text.c_str());
                else if (!WriteFramePng(f, e.text))
                    std::fprintf(stderr, "headless: the frame could not be written to %s\n", e.text.c_str());
                else
                    std::fprintf(stderr, "headless: %llu frames presented; the last one written to %s\n",
                                 static_cast<unsigned long long>(g_shown_count.load()), e.text.c_str());
                continue;
            }
            case Verb::Wav:
                if (!WriteMixWav(e.text)) std::fprintf(stderr, "wav: cannot write %s\n", e.text.c_str());
                continue;
            case Verb::KeyDown:
                // Undoes the plus one from ParseLine: not given becomes -1 (not known), "none"
                // becomes 0 and 98 becomes 97.
                detail::QueueKey(static_cast<uint32_t>(e.a), true, IsExtendedKey(static_cast<uint32_t>(e.a)),
                                 false, static_cast<int32_t>(e.b) - 1);
                return;
            case Verb::KeyUp:
                detail::QueueKey(static_cast<uint32_t>(e.a), false, IsExtendedKey(static_cast<uint32_t>(e.a)),
                                 false);
                return;
            case Verb::Char:
                detail::QueueChar(static_cast<uint32_t>(e.a));
                return;
            case Verb::Mouse:
                detail::QueueMouseMove(static_cast<int32_t>(e.sa), static_cast<int32_t>(e.b));
                return;
            case Verb::Click:
                // Press and release are queued together, so code that samples the buttons once a
                // frame needs MouseButtonsLatched to notice the click.
                detail::QueueMouseButton(static_cast<int>(e.a), true, false, static_cast<int32_t>(e.sa),
                                         static_cast<int32_t>(e.b));
                detail::QueueMouseButton(static_cast<int>(e.a), false, false, static_cast<int32_t>(e.sa),
                                         static_cast<int32_t>(e.b));
                return;
            case Verb::Activate:
                detail::QueueActivate(true);
                return;
            case Verb::Deactivate:
                detail::QueueActivate(false);
                return;
            case Verb::Close:
                detail::QueueClose();
                return;
            case Verb::Post:
                // The target is whatever the main window is at delivery, not when the script was
                // loaded.
                Post(MainWindow(), static_cast<uint32_t>(e.a), static_cast<WParam>(e.b),
                     static_cast<LParam>(e.sa));
                return;
            case Verb::Command:
                detail::QueueCommand(static_cast<uint32_t>(e.a));
                return;
            // Frames is fully handled under the lock above and does not get this far.
            default:
                return;
        }
    }
}

// ---- the backend -----------------------------------------------------------------------------

bool HlOpen(const char*, int, int, int, int, uint32_t) {
    return true;
}
void HlClose() {}
void HlPlace(int, int, int, int, uint32_t) {}
void HlTitle(const char*) {}
void HlShow(int) {}
void HlPump(bool wait, uint32_t) {
    // Script events are fed only into an empty queue, so the game takes the messages of one event
    // before the next event is delivered.
    if (!detail::QueueIsEmpty()) return;
    DeliverScript(wait);
    bool close_now = false;
    {
        std::lock_guard<std::mutex> lk(g_script_lock);
        // Tested and set under one lock, so the close is queued once. The queueing itself waits
        // until the lock is released.
        if (g_events.empty() && g_close_when_ends && !g_idle_closed) close_now = g_idle_closed = true;
    }
    if (close_now && MainWindow()) detail::QueueClose();
}
void HlPresent(const Frame& f) {
    g_shown_count++;
    g_shown_serial = f.serial;
}
void HlFullscreen(bool) {}
// Nobody can press a button, so the script's next answer is used. Without one, a fixed choice is
// returned so the caller goes on.
int HlBox(const char*, const char*, uint32_t flags) {
    int a;
    if (detail::TakeScriptAnswer(&a)) return a;
    // The low four bits of flags select the button set: both sets with a Yes button give Yes,
    // Retry/Cancel gives Retry, and everything else gives OK.
    return (flags & 0xF) == MB_YESNO_BUTTONS || (flags & 0xF) == MB_YESNOCANCEL_BUTTONS ? ANSWER_YES
           : (flags & 0xF) == MB_RETRYCANCEL_BUTTONS                                    ? ANSWER_RETRY
                                                                                        : ANSWER_OK;
}
void HlCursor(bool) {}
void HlWarp(int32_t, int32_t) {}
void HlClip(bool) {}
// A fixed 640 by 480 screen, so runs do not depend on the machine's display.
int HlWidth() {
    return 640;
}
int HlHeight() {
    return 480;
}
int HlJoyCount() {
    return 0;
}
bool HlJoyCaps(int, JoystickCaps*) {
    return false;
}
bool HlJoyRead(int, JoystickState*) {
    return false;
}

// Filled by position, so the order must follow the fields of BackendOps. No menu function is
// listed; HandToBackend in menu.cpp checks for one before it calls.
const detail::BackendOps kHeadless = {
    "headless", HlOpen,   HlClose, HlPlace, HlTitle, HlShow,   HlPump,     HlPresent, HlFullscreen,
    HlBox,      HlCursor, HlWarp,  HlClip,  HlWidth, HlHeight, HlJoyCount, HlJoyCaps, HlJoyRead,
};

}  // namespace

namespace detail {

// Points to a static constant; the caller must not free it.
const BackendOps* HeadlessBackend() {
    return &kHeadless;
}

// Counts only png events still waiting in the queue; one that DeliverScript has taken off no
// longer counts.
bool ScriptMaySaveFrames() {
    return g_png_events.load(std::memory_order_relaxed) > 0;
}

void LoadScriptFromEnvironment() {
    std::string path;
    // A run whose script cannot be read would run without its events: it ends here instead.
    if (GetEnv("KRV_SCRIPT", &path) && !path.empty()) {
        if (!LoadScriptFile(path)) {
            std::fprintf(stderr, "platform: the event script %s could not be loaded; the run ends\n", path.c_str());
            ExitProgram(2);
        }
    } else if (GetEnv("KRV_FALLBACK_SCRIPT", &path) && !path.empty()) {
        // A run meant for a window that found no display: without a script it would draw
        // unseen for ever.
        std::fprintf(stderr, "headless: playing the script %s\n", path.c_str());
        if (!LoadScriptFile(path)) {
            std::fprintf(stderr, "platform: the event script %s could not be loaded; the run ends\n", path.c_str());
            ExitProgram(2);
        }
    }
}

uint64_t HeadlessShownCount() {
    return g_shown_count;
}
uint64_t HeadlessShownSerial() {
    return g_shown_serial;
}

// Takes the oldest answer, which is then used up. With none left it returns false and leaves
// *answer alone.
bool TakeScriptAnswer(int* answer) {
    std::lock_guard<std::mutex> lk(g_script_lock);
    if (g_answers.empty()) return false;
    *answer = g_answers.front();
    g_answers.pop_front();
    return true;
}

void HeadlessIdle() {
    // A blocking wait with nothing queued and nothing left in the script: let a little virtual
    // time pass; close the main window once (when asked to, or after a long idle), and in the
    // end quit, so that no headless loop can wait for ever.
    bool finished;
    {
        std::lock_guard<std::mutex> lk(g_script_lock);
        finished = g_events.empty();
    }
    // Rounds count only when both the script and the message queue are empty.
    if (!finished || !QueueIsEmpty()) return;
    AdvanceTime(10);
    ++g_idle_rounds;
    // With g_close_when_ends set, the close comes on the first idle round; otherwise after 100
    // rounds of 10, that is 1000 units of virtual time.
    if (!g_idle_closed && (g_close_when_ends || g_idle_rounds >= 100)) {
        g_idle_closed = true;
        g_idle_rounds = 0;
        if (MainWindow()) QueueClose();
        return;
    }
    // The counter started again at the close, so the program gets another 100 idle rounds to end
    // by itself before the quit is posted.
    if (g_idle_closed && g_idle_rounds >= 100) {
        g_idle_rounds = 0;
        PostQuit(0);
    }
}

}  // namespace detail

bool LoadScriptFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot open the event script\n", path.c_str());
        return false;
    }
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
    return AddLines(text, path.c_str());
}

// Errors are reported as "script:3: bad script line", with lines counted from 1 within this text.
bool AddScriptText(const std::string& text) {
    return AddLines(text, "script");
}

// Back to the state before any script, including the wish to close at the end; call
// SetCloseWhenScriptEnds after this, not before.
void ClearScript() {
    std::lock_guard<std::mutex> lk(g_script_lock);
    g_shown_count = 0;
    g_shown_serial = 0;
    g_events.clear();
    g_png_events.store(0, std::memory_order_relaxed);
    g_answers.clear();
    g_frames_armed = false;
    g_close_when_ends = false;
    g_idle_closed = false;
    g_idle_rounds = 0;
}

// True once the last event has been taken off, even if its messages are still queued, and also
// when no script was ever loaded.
bool ScriptFinished() {
    std::lock_guard<std::mutex> lk(g_script_lock);
    return g_events.empty();
}

void SetCloseWhenScriptEnds(bool on) {
    std::lock_guard<std::mutex> lk(g_script_lock);
    g_close_when_ends = on;
    // Asking again arms the close again: a front end that follows a mission in the same process
    // finds the script used up and must still end, though an earlier run was closed already.
    if (on) {
        g_idle_closed = false;
        g_idle_rounds = 0;
    }
}

}  // namespace pf
