// The AI transition tables (resource type "AIT", numbers 1..9) and the fixed skill rows: the
// record layout, the names of messages, tasks, states and goal points, the reader with its
// size checks, and the writer that the content build uses from a text source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krv {

// AI messages.
enum : int16_t {
    M_NONE = 0, M_PROX = 1, M_DIST = 2, M_REACH = 3, M_TRUE = 4, M_FALSE = 5, M_DESTROY = 6, M_TGTABLE = 7,
    kAIMessages = 8
};
// AI tasks.
enum : uint8_t { T_NULL = 0, T_CLEAR_STACK = 1, T_PUSH = 2, T_POP = 3, T_NOTIFY = 4, T_EVALUATE = 5, kAITasks = 6 };
// AI states.
enum : int16_t {
    AIS_NOTHING = -1, AIS_IDLE = 0, AIS_AVOID = 1, AIS_TARGET = 2, AIS_ATTACK = 3, AIS_FLEE = 4,
    AIS_FOLLOW = 5, AIS_RECON = 6, AIS_PATROL = 7, AIS_GODIRECT = 8, AIS_CRUISE = 9, AIS_REST = 10,
    AIS_SHUTDOWN = 11, AIS_DEAD = 12, kAIStates = 13
};
// Goal references: below 0x1000 concrete (kind in bits 8..11, index in 0..7), 0x1000 none,
// above symbolic goal points.
enum : uint16_t {
    GOAL_NAV = 0x100, GOAL_GP = 0x200, GOAL_GT = 0x400, GOAL_NONE = 0x1000,
    GOAL_SINGLE = 0x2000, GOAL_SET = 0x4000,
    AGP_HOME = 0x2100, AGP_RBANCHOR = 0x2101, AGP_USER = 0x2200, AGP_MYLEADER = 0x2201, AGP_ME = 0x2202,
    AGP_FRIENDLY = 0x4200, AGP_ENEMY = 0x4201,
};
// Substitution characters in a record's goal and value fields.
enum : uint16_t { SUB_RESULT = '%', SUB_CURRENT = '*', SUB_TARGET = '@' };

extern const char* const kAIMessageNames[kAIMessages];
extern const char* const kAITaskNames[kAITasks];
extern const char* const kAIStateNames[kAIStates];
extern const char* const kAIStateShortNames[kAIStates + 1];  // "nil" first: index state + 1

// The resource: u16 N, N state entries {u16 state, u16 count}, then the 12-byte records.
enum : size_t { AIT_HEAD = 2, AIT_ENTRY = 4, AIT_ENTRY_STATE = 0, AIT_ENTRY_COUNT = 2 };
enum : size_t {
    AITR_MESSAGE = 0, AITR_TEST_GOAL = 2, AITR_TEST_VALUE = 4, AITR_TASK = 6, AITR_NEXT_STATE = 7,
    AITR_NEXT_GOAL = 9, AITR_SIZE = 12
};

struct AITransition {
    int16_t message;
    uint16_t test_goal;
    uint16_t test_value;
    uint8_t task;
    int16_t next_state;
    uint16_t next_goal;
};
struct AIStateEntry {
    int16_t state;
    std::vector<AITransition> records;
};
struct AITable {
    std::vector<AIStateEntry> entries;
};

constexpr int kAITables = 9;  // resources 1..9

// Reads an AIT image; false (nothing kept) when the entry count or any record count runs
// past the image.
bool ParseAITable(const uint8_t* bytes, size_t size, AITable* out);
std::vector<uint8_t> WriteAITable(const AITable& table);

// The text form: "table <n>" starts a table, "state <name>" a state entry, and each record
// line is "<message> <test goal> <test value> <task> <next state> <next goal>". Goals are goal
// point names, the characters % * @, or numbers; '#' starts a comment. Tables by number.
bool CompileAITSource(const std::string& text, std::vector<std::pair<int, AITable>>* tables, std::string* error);

// The fixed skill rows: manoeuvre table, engage range, fire mode, heat, hit chance, (unused),
// precise aim.
constexpr int kSkillRows = 9;
constexpr int kSkillColumns = 7;
extern const int32_t SkillRows[kSkillRows][kSkillColumns];

}  // namespace krv
