// The AIT reader and writer, the text compiler and the skill rows.
#include "sim/units/ai_tables.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/bytes.h"

namespace krv {

// Converts AI state tables between three forms: the binary resource, the AITable in memory and a
// line-based source text. ParseAITable and WriteAITable mirror each other: an entry count, then a
// state and record count for each entry, then all the records in entry order. CompileAITSource
// builds the same structure from text, using the name arrays here, whose positions are the stored
// codes. The small parsers Number, Goal, Named and State share its field checks.
const char* const kAIMessageNames[kAIMessages] = {"NO_MESSAGE", "M_PROX",  "M_DIST",    "M_REACH",
                                                  "M_TRUE",     "M_FALSE", "M_DESTROY", "M_TGTABLE"};
const char* const kAITaskNames[kAITasks] = {"T_NULL", "T_CLEAR_STACK", "T_PUSH", "T_POP", "T_NOTIFY", "T_EVALUATE"};
// Position 9 has no name; Named skips empty names, so source text can reach that state only by
// number.
const char* const kAIStateNames[kAIStates] = {"idle",   "avoid",    "target", "attack", "flee",
                                              "follow", "recon",    "patrol", "godirect", "",
                                              "rest",   "shutdown", "dead"};
const char* const kAIStateShortNames[kAIStates + 1] = {"nil", "idl", "avd", "tgt", "atk", "fle", "fol",
                                                       "rec", "ptl", "god", "res", "shu", "ded", ""};

// Column 1: 0 none, 1 the standard manoeuvre table, 2 a table without rows (counts as none).
const int32_t SkillRows[kSkillRows][kSkillColumns] = {
    {0, 0, 0, 75, 25, 0, 0},     {1, 20000, 0, 75, 25, 0, 0}, {1, 20000, 1, 100, 15, 0, 0},
    {1, 15000, 2, 75, 25, 1, 0}, {1, 15000, 2, 75, 60, 0, 0}, {1, 25000, 0, 75, 100, 0, 0},
    {1, 15000, 0, 80, 85, 0, 1}, {1, 25000, 0, 75, 25, 0, 0}, {2, 30000, 0, 75, 35, 0, 1},
};

// Checks sizes before reading records and fills a local table, so on failure the caller is left
// with an empty one, never a partial one.
bool ParseAITable(const uint8_t* bytes, size_t size, AITable* out) {
    *out = AITable{};
    pf::ByteReader r(bytes, size);
    const uint16_t n = r.ReadU16();
    // The entry heads must fit before their record counts can be read and summed.
    if (!r.ok() || !r.Has(AIT_HEAD, size_t(n) * AIT_ENTRY)) return false;
    size_t total = 0;
    // Two entries with 3 and 4 records make 7, and the check below needs room for all 7.
    for (uint16_t i = 0; i < n; ++i) total += r.U16At(AIT_HEAD + AIT_ENTRY * i + AIT_ENTRY_COUNT);
    const size_t first = AIT_HEAD + AIT_ENTRY * size_t(n);
    // The counts must fit the image: a short resource is refused whole, not read past its end.
    if (!r.Has(first, total * AITR_SIZE)) return false;
    AITable t;
    // This offset runs on across entries, because the records carry no link to their state. With
    // counts 3 and 4, the second entry's records start 3 records after first.
    size_t at = first;
    for (uint16_t i = 0; i < n; ++i) {
        AIStateEntry e;
        e.state = r.S16At(AIT_HEAD + AIT_ENTRY * i + AIT_ENTRY_STATE);
        const uint16_t count = r.U16At(AIT_HEAD + AIT_ENTRY * i + AIT_ENTRY_COUNT);
        for (uint16_t k = 0; k < count; ++k, at += AITR_SIZE) {
            AITransition x;
            x.message = r.S16At(at + AITR_MESSAGE);
            x.test_goal = r.U16At(at + AITR_TEST_GOAL);
            x.test_value = r.U16At(at + AITR_TEST_VALUE);
            x.task = r.U8At(at + AITR_TASK);
            x.next_state = r.S16At(at + AITR_NEXT_STATE);
            x.next_goal = r.U16At(at + AITR_NEXT_GOAL);
            e.records.push_back(x);
        }
        t.entries.push_back(std::move(e));
    }
    if (!r.ok()) return false;
    *out = std::move(t);
    return true;
}

// All entry heads are written before any record, the order ParseAITable expects. Record counts
// come from the vectors, so they cannot disagree with what follows.
std::vector<uint8_t> WriteAITable(const AITable& table) {
    pf::ByteWriter w;
    w.WriteU16(uint16_t(table.entries.size()));
    for (const AIStateEntry& e : table.entries) {
        w.WriteS16(e.state);
        w.WriteU16(uint16_t(e.records.size()));
    }
    for (const AIStateEntry& e : table.entries)
        for (const AITransition& x : e.records) {
            // Taken once per record, since the fields are placed relative to its start while the
            // output grows.
            const size_t at = w.size();
            w.PutS16(at + AITR_MESSAGE, x.message);
            w.PutU16(at + AITR_TEST_GOAL, x.test_goal);
            w.PutU16(at + AITR_TEST_VALUE, x.test_value);
            w.PutU8(at + AITR_TASK, x.task);
            w.PutS16(at + AITR_NEXT_STATE, x.next_state);
            w.PutU16(at + AITR_NEXT_GOAL, x.next_goal);
            // The record's last byte carries no field; writing 0 there brings the record to its
            // full AITR_SIZE.
            w.PutU8(at + AITR_SIZE - 1, 0);
        }
    return w.bytes();
}

namespace {

struct GoalName {
    const char* name;
    uint16_t value;
};
constexpr GoalName kGoalNames[] = {{"agp_home", AGP_HOME},         {"agp_rbanchor", AGP_RBANCHOR},
                                   {"agp_user", AGP_USER},         {"agp_myleader", AGP_MYLEADER},
                                   {"agp_me", AGP_ME},             {"agp_friendly", AGP_FRIENDLY},
                                   {"agp_enemy", AGP_ENEMY},       {"none", GOAL_NONE}};

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: "0x1F" is 31 and "010" is
// 8. The whole word must be used up, so "12x" is refused.
bool Number(const std::string& s, long* v) {
    char* end = nullptr;
    *v = std::strtol(s.c_str(), &end, 0);
    return !s.empty() && end && *end == 0;
}
bool Goal(const std::string& s, uint16_t* v) {
    // These three signs are stored as their character codes, 37, 42 and 64 in ASCII.
    if (s == "%" || s == "*" || s == "@") {
        *v = uint16_t(s[0]);
        return true;
    }
    for (const GoalName& g : kGoalNames)
        if (s == g.name) {
            *v = g.value;
            return true;
        }
    long n;
    // Both signed and unsigned 16-bit spellings are accepted, so -1 and 65535 give the same stored
    // value.
    if (!Number(s, &n) || n < -32768 || n > 65535) return false;
    *v = uint16_t(n);
    return true;
}
// Returns the position of a matching name, or else the word read as a number. That number is not
// checked against count, so each caller tests the range itself.
bool Named(const std::string& s, const char* const* names, int count, long* v) {
    for (int i = 0; i < count; ++i)
        if (names[i][0] && s == names[i]) {
            *v = i;
            return true;
        }
    return Number(s, v);
}
bool State(const std::string& s, int16_t* v) {
    long n;
    // "nothing" is the source text's word for -1, which is allowed as a next state but not as a
    // state heading.
    if (s == "nothing") n = -1;
    else if (!Named(s, kAIStateNames, kAIStates, &n)) return false;
    if (n < -1 || n >= kAIStates) return false;
    *v = int16_t(n);
    return true;
}

}  // namespace

// Reads line by line, each table, state or record line attaching to the latest heading above it.
// On the first bad line it sets error and returns false, leaving the tables read so far in the
// output. Text without any tables succeeds with an empty result.
bool CompileAITSource(const std::string& text, std::vector<std::pair<int, AITable>>* tables, std::string* error) {
    tables->clear();
    std::istringstream in(text);
    std::string line;
    // 0 means no table line has been seen yet; valid numbers start at 1.
    int number = 0;
    for (int line_no = 1; std::getline(in, line); ++line_no) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        // Splitting on whitespace leaves blank and comment-only lines without words, and they are
        // skipped below.
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        auto fail = [&](const char* what) {
            *error = "line " + std::to_string(line_no) + ": " + what;
            return false;
        };
        long n;
        if (w[0] == "table") {
            if (w.size() != 2 || !Number(w[1], &n) || n < 1 || n > kAITables) return fail("table 1 .. 9");
            // Tables may come in any order, but each number only once.
            for (const auto& t : *tables)
                if (t.first == n) return fail("table given twice");
            number = int(n);
            tables->push_back({number, AITable{}});
        } else if (w[0] == "state") {
            int16_t s;
            if (!number) return fail("state outside a table");
            if (w.size() != 2 || !State(w[1], &s) || s < 0) return fail("unknown state");
            tables->back().second.entries.push_back({s, {}});
        } else {
            if (!number || tables->back().second.entries.empty()) return fail("record outside a state");
            // The fields are message, test goal, test value, task, next state and next goal.
            // "M_DIST agp_user 200 T_NULL attack none" gives message 2, value 200, task 0 and next
            // state 3.
            if (w.size() != 6) return fail("a record has six fields");
            AITransition x{};
            long v;
            if (!Named(w[0], kAIMessageNames, kAIMessages, &v) || v < 0 || v >= kAIMessages)
                return fail("unknown message");
            x.message = int16_t(v);
            if (!Goal(w[1], &x.test_goal)) return fail("bad test goal");
            // The test value goes through the goal parser too, so names and signs are valid there.
            if (!Goal(w[2], &x.test_value)) return fail("bad test value");
            // T_EVALUATE has no action: a table must not use it.
            if (!Named(w[3], kAITaskNames, kAITasks, &v) || v < 0 || v >= T_EVALUATE) return fail("unknown task");
            x.task = uint8_t(v);
            if (!State(w[4], &x.next_state)) return fail("unknown next state");
            if (!Goal(w[5], &x.next_goal)) return fail("bad next goal");
            tables->back().second.entries.back().records.push_back(x);
        }
    }
    return true;
}

}  // namespace krv
