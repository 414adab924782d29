// Command-line switches of the sim: one table, read by a small loop over the tokens.
#include "sim/util/kernel/switches.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/graphics/display/display.h"
#include "sim/units/units.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/main/console.h"

namespace krv {

// Turns the sim's command line into flags and text values. ParseSimCommandLine copies the line
// into g_line, cuts it into tokens in place and gives each to ApplyToken, which takes it as the
// mission name, as one of two whole-word switches, or as a row of kSwitches picked by its first
// letter. Text values are kept as pointers into g_line, so another parse or ResetSwitches changes
// the text under any pointer saved earlier. An over-long value or unknown switch brings warning
// 10, and parsing goes on with the next token.
int32_t DebugMode = 0;
int32_t DebugConsole = 0;
int32_t WorldTrace = 0;
int32_t SimLogEnabled = 0;
int32_t LooseWorldFiles = 0;
int32_t AutopilotStart = 0;
int32_t NetGameSwitch = 0;
const char* NetGameName = nullptr;
const char* NetPeerName = nullptr;
const char* SupAnimBase = nullptr;
const char* SupAnimSecond = nullptr;
const char* ProjectFilePath = nullptr;
const char* AddonTarPath = nullptr;
const char* EnemyFormation = nullptr;
const char* PlayerFormation = nullptr;

namespace {
// The split command line lives for the whole run; values point into it.
char g_line[kCommandLineMax];

// What a handler may need: its token, with the leading slash or dash still at index 0, and the
// caller's two words, which ParseSimCommandLine makes sure are never null.
struct SwitchContext {
    char* token;
    int32_t* first_word;
    int32_t* second_word;
};

// The value at a fixed position ('=' at index eq), or null.
char* ValueAt(char* token, size_t eq) {
    // The length test keeps the index inside the token. For "/F=30" and eq 2 the result points at
    // "30"; for "/F" it is null.
    return (std::strlen(token) > eq && token[eq] == '=') ? token + eq + 1 : nullptr;
}
// Looser than ValueAt: the equals sign may stand anywhere, so "/NET=abc" gives "abc" just as
// "/N=abc" does.
char* ValueAfterEquals(char* token) {
    char* e = std::strchr(token, '=');
    return e ? e + 1 : nullptr;
}
// A text value within its bound, else warning 10 with the token and null.
const char* Bounded(const SwitchContext& c, char* value, size_t max) {
    if (!value) return nullptr;
    // A value of exactly max characters still passes. The result points into the token, so nothing
    // needs freeing.
    if (std::strlen(value) > max) {
        ReportWarningCode(10, "%s", c.token);
        return nullptr;
    }
    return value;
}

void SwitchNetRole(const SwitchContext& c, int role) {
    // The role is set before the name is looked at, so a missing or refused name still leaves the
    // role chosen.
    NetRole = role;
    if (const char* v = Bounded(c, ValueAt(c.token, 2), kPeerNameMax)) NetPeerName = v;
}
void Switch1(const SwitchContext& c) {
    SwitchNetRole(c, 1);
}
void Switch2(const SwitchContext& c) {
    SwitchNetRole(c, 2);
}
void SwitchB(const SwitchContext& c) {
    if (const char* v = Bounded(c, ValueAfterEquals(c.token), kAnimBaseMax)) SupAnimBase = v;
}
void SwitchC(const SwitchContext& c) {
    *c.first_word = 1;
}
void SwitchD(const SwitchContext&) {
    DebugMode = 1;
}
void SwitchE(const SwitchContext&) {
    WorldTrace = 1;
}
void SwitchF(const SwitchContext& c) {
    int n = 10;
    if (char* v = ValueAt(c.token, 2)) {
        char* end = nullptr;
        long parsed = std::strtol(v, &end, 10);
        // A cap of 181 / 0 has no meaning: /F=0 and a value that is no number are refused.
        if (end == v || parsed < 1 || parsed > 181) {
            ReportWarningCode(10, "%s", c.token);
            return;
        }
        n = int(parsed);
    }
    // The default of 10 gives 181 / 10 = 18, and /F=30 gives 6. The upper bound of 181 keeps the
    // quotient at 1 or more.
    FrameCap = 181 / n;
}
void SwitchG(const SwitchContext& c) {
    if (const char* v = Bounded(c, ValueAfterEquals(c.token), kAnimBaseMax)) SupAnimSecond = v;
}
void SwitchJ(const SwitchContext& c) {
    if (const char* v = Bounded(c, ValueAt(c.token, 2), kSwitchNameMax)) ProjectFilePath = v;
    // Logging goes on even when the path is absent or refused.
    SimLogEnabled = 1;
}
void SwitchL(const SwitchContext&) {
    SimLogEnabled = 1;
}
void SwitchM(const SwitchContext&) {
    ClearConsoleLine();
    DebugConsole = 1;
    DebugMode = 1;
}
void SwitchN(const SwitchContext& c) {
    // NetGame is the run flag that ReadSettingsFile and ReadOptionBytes consult, so this must be
    // set before those records are read for the network values to be forced.
    NetGame = 1;
    NetGameSwitch = 1;
    if (const char* v = Bounded(c, ValueAfterEquals(c.token), kSwitchNameMax)) NetGameName = v;
}
void SwitchO(const SwitchContext& c) {
    char kind = char(std::toupper(uint8_t(c.token[2])));
    // The value starts one place later than in the other fixed-position switches, because the kind
    // letter sits at index 2: "/OE=name" has its equals sign at 3. A kind other than E or F is
    // ignored without a warning.
    const char* v = Bounded(c, ValueAt(c.token, 3), kFormationNameMax);
    if (!v || !c.token[2]) return;
    if (kind == 'E') EnemyFormation = v;
    if (kind == 'F') PlayerFormation = v;
}
void SwitchP(const SwitchContext&) {
    LooseWorldFiles = 1;
}
void SwitchQ(const SwitchContext&) {
    DisableQuadtrees();
}
void SwitchR(const SwitchContext&) {
    AutopilotStart = 1;
}
void SwitchS(const SwitchContext& c) {
    *c.second_word = 0;
}
void SwitchT(const SwitchContext& c) {
    if (const char* v = Bounded(c, ValueAfterEquals(c.token), kSwitchNameMax)) AddonTarPath = v;
}
void SwitchV(const SwitchContext& c) {
    if (std::toupper(uint8_t(c.token[2])) == 'G') return;  // /VG: accepted, no effect
    char* v = ValueAt(c.token, 2);
    // The value must begin with a digit, so a sign or a word leaves the earlier choice in place.
    if (v && std::isdigit(uint8_t(v[0]))) RefreshModeChoice = std::atoi(v);
}
void SwitchX(const SwitchContext& c) {
    // The letter only picks where debug output goes. Without one, or with an unknown one, the mode
    // stays as it was and the rest of the switch still applies.
    if (char* v = ValueAt(c.token, 2)) {
        switch (std::toupper(uint8_t(v[0]))) {
            case 'F':
                SetDebugOutputMode(DEBUG_OUT_FILE);
                break;
            case 'M':
                SetDebugOutputMode(DEBUG_OUT_MONO);
                break;
            case 'S':
                SetDebugOutputMode(DEBUG_OUT_DEBUGGER);
                break;
            default:
                break;
        }
    }
    *c.second_word = 0;
    ClearConsoleLine();
    DebugConsole = 1;
    DebugMode = 1;
}

struct SwitchRow {
    char letter;
    void (*apply)(const SwitchContext&);
};
// Rows are matched by the upper-cased first letter alone, so the rest of a token is seen only by
// its handler. Each letter may appear once, since the search stops at the first match.
const SwitchRow kSwitches[] = {
    {'1', Switch1}, {'2', Switch2}, {'B', SwitchB}, {'C', SwitchC}, {'D', SwitchD},
    {'E', SwitchE}, {'F', SwitchF}, {'G', SwitchG}, {'J', SwitchJ}, {'L', SwitchL},
    {'M', SwitchM}, {'N', SwitchN}, {'O', SwitchO}, {'P', SwitchP}, {'Q', SwitchQ},
    {'R', SwitchR}, {'S', SwitchS}, {'T', SwitchT}, {'V', SwitchV}, {'X', SwitchX},
};

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    // Equal only if both strings ended together, so "d3" does not match "d3d".
    return *a == *b;
}

void ApplyToken(char* token, int32_t* first_word, int32_t* second_word, char* mission_name) {
    // A token without a slash or dash is the mission name, and a later one replaces an earlier
    // one.
    if (token[0] != '/' && token[0] != '-') {
        // A token too long for the mission name is refused, not cut.
        if (std::strlen(token) >= size_t(kMissionNameSize)) {
            ReportWarningCode(10, "%s", token);
            return;
        }
        std::strcpy(mission_name, token);
        return;
    }
    // Whole words are tried before the table; otherwise "/d3d" would match the row for D and turn
    // on debug mode.
    if (EqualNoCase(token + 1, "d3d")) {
        Use3DRenderer = 1;
        return;
    }
    if (EqualNoCase(token + 1, "3dfx")) {
        PluginDisplay = 1;
        return;
    }
    char letter = char(std::toupper(uint8_t(token[1])));
    for (const SwitchRow& row : kSwitches) {
        // The test for a non-zero letter leaves a lone "/" unmatched, so it ends in the warning
        // below.
        if (row.letter == letter && letter) {
            row.apply(SwitchContext{token, first_word, second_word});
            return;
        }
    }
    ReportWarningCode(10, "%s", token);
}
}  // namespace

// Clears only the variables defined here. Values that switches set in other modules, such as
// NetGame, NetRole and FrameCap, are not touched.
void ResetSwitches() {
    DebugMode = DebugConsole = WorldTrace = SimLogEnabled = 0;
    LooseWorldFiles = AutopilotStart = NetGameSwitch = 0;
    NetGameName = NetPeerName = SupAnimBase = SupAnimSecond = nullptr;
    ProjectFilePath = AddonTarPath = EnemyFormation = PlayerFormation = nullptr;
    g_line[0] = 0;
}

int ParseSimCommandLine(const char* command_line, int32_t* first_word, int32_t* second_word,
                        char mission_name[kMissionNameSize]) {
    int32_t spare1 = 0, spare2 = 0;
    if (!first_word) first_word = &spare1;
    if (!second_word) second_word = &spare2;
    // The default name is set before the null check, so the caller has a valid string even when
    // the result is 0.
    std::strcpy(mission_name, "s.$");
    if (!command_line) {
        std::printf("This program must be launched from KORVA.EXE\n");
        std::fflush(stdout);
        return 0;
    }
    std::snprintf(g_line, sizeof g_line, "%s", command_line);
    char* p = g_line;
    while (*p) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p) break;
        char* token = p;
        while (*p && *p != ' ' && *p != ',') ++p;
        // The separator becomes the token's terminator. At the end of the line p must not advance,
        // or the loop would read past the final zero.
        if (*p) *p++ = 0;
        ApplyToken(token, first_word, second_word, mission_name);
    }
    return 1;
}

}  // namespace krv
