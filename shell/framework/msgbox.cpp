// The shell's message box on the platform's dialogs, and the shell's registry values.
#include "shell/framework/msgbox.h"

#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {
// Shows the shell's message box from one packed text, and loads and saves three shell settings.
// ShellMessageBox splits the text into LineBuffer, with Lines pointing at the used rows and null
// for the others, and counts the button labels to choose the platform's buttons. Lines and
// WasQuestion outlive the call so that the last box can be queried, until the next box or
// ResetShellMessageBox.
char LineBuffer[3][256];
const char* Lines[3];
bool WasQuestion = false;
}  // namespace

int ShellMessageBox(const char* text, int) {
    for (auto& line : Lines) line = nullptr;
    if (!text) text = "";
    const char* hash = std::strchr(text, '#');
    size_t body_length = hash ? static_cast<size_t>(hash - text) : std::strlen(text);
    int count = 0;
    // Up to three lines are taken and further ones dropped; each is cut to 255 characters. The
    // test allows start to equal body_length, so "A|" gives "A" and an empty second line, and an
    // empty text still gives one line.
    for (size_t start = 0; count < 3 && start <= body_length;) {
        const char* bar = static_cast<const char*>(std::memchr(text + start, '|', body_length - start));
        size_t end = bar ? static_cast<size_t>(bar - text) : body_length;
        std::snprintf(LineBuffer[count], sizeof LineBuffer[count], "%.*s", static_cast<int>(end - start),
                      text + start);
        Lines[count] = LineBuffer[count];
        ++count;
        if (!bar) break;
        start = end + 1;
    }
    if (count == 1) {  // a single line is shown in the middle
        std::memcpy(LineBuffer[1], LineBuffer[0], sizeof LineBuffer[0]);
        Lines[1] = LineBuffer[1];
        Lines[0] = nullptr;
    }
    // The labels' own words are not shown, only counted: "Quit?#Yes|No" has one '#' and one '|'
    // after the body, which makes 2 and a Yes/No box. Another count gives a plain OK box.
    int labels = 0;
    if (hash)
        for (const char* c = hash; *c; ++c)
            if (*c == '#' || *c == '|') ++labels;
    WasQuestion = labels == 2;

    // Three lines of 255 characters, two line breaks and the final zero need 768 bytes.
    char shown[800] = {};
    for (int i = 0; i < 3; ++i) {
        if (!Lines[i]) continue;
        if (shown[0]) std::strncat(shown, "\n", sizeof shown - std::strlen(shown) - 1);
        std::strncat(shown, Lines[i], sizeof shown - std::strlen(shown) - 1);
    }
    int answer = pf::ShowMessageBox(ShellWindow, shown, kShellBoxTitle,
                                    WasQuestion ? pf::MB_YESNO_BUTTONS : pf::MB_OK_ONLY);
    if (!WasQuestion) return 0;
    // An answer other than Yes or OK counts as No.
    return answer == pf::ANSWER_YES || answer == pf::ANSWER_OK ? 0 : 1;
}

const char* ShellMessageBoxLine(int index) {
    return index >= 0 && index < 3 && Lines[index] ? Lines[index] : "";
}
bool ShellMessageBoxWasQuestion() {
    return WasQuestion;
}

void ResetShellMessageBox() {
    for (auto& line : Lines) line = nullptr;
    std::memset(LineBuffer, 0, sizeof LineBuffer);
    WasQuestion = false;
}

// The three pointers must be valid. The result speaks only for LittleMovies, the last value read.
int LoadShellRegistry(uint32_t* quick_tips, uint32_t* show_dialog, uint32_t* little_movies) {
    struct Value {
        const char* name;
        uint32_t* out;
    } values[] = {{"QuickTips", quick_tips}, {"ShowDialog", show_dialog}, {"LittleMovies", little_movies}};
    bool last_ok = false;
    for (auto& v : values) {
        uint32_t stored = 0;
        last_ok = pf::SettingGetNumber(kShellRegistryKey, v.name, &stored);
        if (!last_ok) stored = 1;
        // Comparing the pointers singles out the LittleMovies row; only there is a stored
        // 0xFFFFFFFF turned into 1.
        if (v.out == little_movies && stored == 0xFFFFFFFFu) stored = 1;
        *v.out = stored;
    }
    return last_ok ? 1 : 0;
}

int SaveShellRegistry(uint32_t quick_tips, uint32_t show_dialog, uint32_t little_movies) {
    struct Value {
        const char* name;
        uint32_t value;
        const char* failure;
    } values[] = {
        {"QuickTips", quick_tips, "Could not save quickTips registry Ironstride2 key: %d\n"},
        {"ShowDialog", show_dialog, "Could not save showDialog registry Ironstride2 key: %d\n"},
        {"LittleMovies", little_movies, "Could not save littleMovies registry Ironstride2 key: %d\n"}};
    for (auto& v : values) {
        // The first failure stops the saving; values written before it stay written.
        if (!pf::SettingSetNumber(kShellRegistryKey, v.name, v.value)) {
            DebugLog(v.failure, 0);
            return 0;
        }
    }
    return 1;
}

}  // namespace krv
