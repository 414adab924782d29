// The sim's command line: the mission token and the developer and network switches. The parser
// only records; the modules that own a value act on it later.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kMissionNameSize = 72;   // at most 71 characters
constexpr int kCommandLineMax = 4096;  // longer command lines are cut here
// Bounds of the text values (an over-long value is refused with warning 10).
constexpr int kSwitchNameMax = 255;    // /N, /J, /T
constexpr int kAnimBaseMax = 32;       // /B, /G
constexpr int kPeerNameMax = 63;       // /1, /2
constexpr int kFormationNameMax = 15;  // /OE, /OF

// Flags and values the switches set (all zero / empty at the start of a run).
extern int32_t DebugMode;            // /D, /M, /X
extern int32_t DebugConsole;         // /M, /X
extern int32_t WorldTrace;           // /E
extern int32_t SimLogEnabled;        // /L, /J
extern int32_t LooseWorldFiles;      // /P
extern int32_t AutopilotStart;       // /R
extern int32_t NetGameSwitch;        // /N was given
extern const char* NetGameName;      // /N=name, null when none
extern const char* NetPeerName;      // /1=name, /2=name
extern const char* SupAnimBase;      // /B=name
extern const char* SupAnimSecond;    // /G=name
extern const char* ProjectFilePath;  // /J=path
extern const char* AddonTarPath;     // /T=file
extern const char* EnemyFormation;   // /OE=name
extern const char* PlayerFormation;  // /OF=name

void ResetSwitches();
// Returns 1, or 0 for a null command line (after printing the launch notice). The two words
// are the caller's: /C sets the first to 1, /S and /X set the second to 0.
int ParseSimCommandLine(const char* command_line, int32_t* first_word, int32_t* second_word,
                        char mission_name[kMissionNameSize]);

}  // namespace krv
