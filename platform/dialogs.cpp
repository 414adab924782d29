// Message boxes, debugger output and the settings store.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core_internal.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pf {

namespace {

// Shows message boxes, keeps debugger output and stores settings in a text file. Boxes and debug
// lines are appended to in-memory records, and this one lock covers their appending, trimming and
// clearing. Settings have a lock of their own and no cache: a get parses the whole file, and a set
// parses it, changes one entry and writes it all back.
std::mutex g_box_lock;
std::vector<RecordedBox> g_boxes;
std::vector<std::string> g_debug_lines;

// The low four bits of the flags choose the button set, so icon and modality bits do not matter:
// 0x24 (question icon, Yes/No) gives 4 and the answer Yes.
int FirstButton(uint32_t flags) {
    switch (flags & 0xF) {
        case MB_YESNO_BUTTONS:
        case MB_YESNOCANCEL_BUTTONS:
            return ANSWER_YES;
        case MB_RETRYCANCEL_BUTTONS:
            return ANSWER_RETRY;
        default:
            return ANSWER_OK;
    }
}

}  // namespace

int ShowMessageBox(Window owner, const char* text, const char* caption, uint32_t flags) {
    (void)owner;
    const char* t = text ? text : "";
    const char* c = caption ? caption : "";
    int answer;
    if (IsHeadless()) {
        std::fprintf(stderr, "[msgbox] %s: %s\n", c, t);
        if (!detail::TakeScriptAnswer(&answer)) answer = FirstButton(flags);
    } else {
        answer = detail::ActiveBackend()->message_box(t, c, flags);
    }
    // Taken only once the box is answered. Messages dispatched while it is open may call
    // DebugOutput or show another box, and this mutex is not recursive. Nested boxes are therefore
    // recorded in the order of their answers.
    std::lock_guard<std::mutex> lk(g_box_lock);
    g_boxes.push_back({c, t, flags, answer});
    return answer;
}

const std::vector<RecordedBox>& RecordedMessageBoxes() {
    return g_boxes;
}

void ClearRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lk(g_box_lock);
    g_boxes.clear();
}

void DebugOutput(const char* text) {
    if (!text) return;
    std::string v;
    if (GetEnv("KRV_DEBUG_OUTPUT", &v) && v == "1") std::fputs(text, stderr);
    std::lock_guard<std::mutex> lk(g_box_lock);
    // Keep the record bounded: a long run traces a great deal.
    if (g_debug_lines.size() >= 100000)
        g_debug_lines.erase(g_debug_lines.begin(), g_debug_lines.begin() + 50000);
    // After a trim at 100000 lines the newest 50000 remain, and this line becomes number 50001.
    g_debug_lines.push_back(text);
}

const std::vector<std::string>& RecordedDebugOutput() {
    return g_debug_lines;
}

void ClearRecordedDebugOutput() {
    std::lock_guard<std::mutex> lk(g_box_lock);
    g_debug_lines.clear();
}

// ---- settings store --------------------------------------------------------------------------
// One line per value: key path, TAB, value name, TAB, 's' or 'n', TAB, value. Tabs and line
// breaks inside strings are written as \t, \n and \\.

namespace {

std::mutex g_settings_lock;

struct SettingValue {
    char kind = 's';
    std::string text;
};
using SettingsMap = std::map<std::pair<std::string, std::string>, SettingValue>;

std::string SettingsPath() {
    return UserDataDirectory() + "/settings.txt";
}

// Keeps tabs and line breaks out of the stored fields, since LoadSettings splits on them before it
// unescapes. The backslash must be doubled too, or a literal backslash followed by t would come
// back as a tab.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\\')
            o += "\\\\";
        else if (c == '\t')
            o += "\\t";
        else if (c == '\n')
            o += "\\n";
        else
            o += c;
    }
    return o;
}

std::string Unescape(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            // A character other than t or n stands for itself, which turns a doubled backslash
            // back into one. A lone backslash at the end of the text is kept.
            o += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            o += s[i];
        }
    }
    return o;
}

// Key paths compare without regard to case, as the registry's do.
std::string Fold(const char* s) {
    // A null name becomes the empty string, so both address the same entry.
    std::string o = s ? s : "";
    for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

SettingsMap LoadSettings() {
    SettingsMap m;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(SettingsPath(), &data)) return m;
    std::string all(data.begin(), data.end());
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1),
               c = b == std::string::npos ? b : line.find('\t', b + 1);
        // The kind must be exactly one character between the second and third tabs. For a, TAB, b,
        // TAB, n, TAB, 5 the tabs are at 1, 3 and 5, so c equals b + 2 and the kind is at 4. Other
        // lines are skipped.
        if (c == std::string::npos || c != b + 2) continue;
        SettingValue v;
        v.kind = line[b + 1];
        v.text = Unescape(line.substr(c + 1));
        m[{Unescape(line.substr(0, a)), Unescape(line.substr(a + 1, b - a - 1))}] = v;
    }
    return m;
}

bool SaveSettings(const SettingsMap& m) {
    std::string out;
    for (const auto& [k, v] : m)
        out += Escape(k.first) + "\t" + Escape(k.second) + "\t" + v.kind + "\t" + Escape(v.text) + "\n";
    return ReplaceFile(SettingsPath(), out.data(), out.size());
}

bool GetValue(const char* key, const char* name, SettingValue* out) {
    std::lock_guard<std::mutex> lk(g_settings_lock);
    SettingsMap m = LoadSettings();
    auto it = m.find({Fold(key), Fold(name)});
    if (it == m.end()) return false;
    *out = it->second;
    return true;
}

bool SetValue(const char* key, const char* name, char kind, const std::string& text) {
    // Held across load, change and save; otherwise two threads could load the same state and the
    // later save would drop the other's value.
    std::lock_guard<std::mutex> lk(g_settings_lock);
    SettingsMap m = LoadSettings();
    // Replaces the kind along with the text: a number stored over a string makes SettingGetString
    // return false for that name.
    m[{Fold(key), Fold(name)}] = {kind, text};
    return SaveSettings(m);
}

}  // namespace

bool SettingGetString(const char* key_path, const char* value_name, std::string* out) {
    SettingValue v;
    if (!GetValue(key_path, value_name, &v) || v.kind != 's') return false;
    if (out) *out = v.text;
    return true;
}

bool SettingSetString(const char* key_path, const char* value_name, const char* value) {
    return SetValue(key_path, value_name, 's', value ? value : "");
}

bool SettingGetNumber(const char* key_path, const char* value_name, uint32_t* out) {
    SettingValue v;
    if (!GetValue(key_path, value_name, &v) || v.kind != 'n') return false;
    if (out) *out = static_cast<uint32_t>(std::strtoul(v.text.c_str(), nullptr, 10));
    return true;
}

bool SettingSetNumber(const char* key_path, const char* value_name, uint32_t value) {
    return SetValue(key_path, value_name, 'n', std::to_string(value));
}

namespace detail {
// Clears only the in-memory records; the settings file stays as it is.
void ResetDialogsForTest() {
    ClearRecordedMessageBoxes();
    ClearRecordedDebugOutput();
}
}  // namespace detail

}  // namespace pf
