// Inside patchlink: the version file's tables, the message lines of update.txt, and the steps
// of a download, shared by the library's files and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/inet.h"
#include "platform/window.h"

// ---- the version file ----------------------------------------------------------------------
enum : int {
    kPatchNameChars = 20,  // a patch file name holds at most 19
    kLoginChars = 20,      // user name, password
    kHostChars = 100,      // host, directory
    kMaxPatches = 256,     // counts above these are a malformed file, not an allocation
    kMaxServers = 64,
    kVersionTextMax = 10240,  // one read of the version file
};

struct PatchEntry {
    char name[kPatchNameChars] = {};
    double version = 0;
    uint32_t size = 0;
};
struct ServerEntry {
    char user[kLoginChars] = {};
    char password[kLoginChars] = {};
    char host[kHostChars] = {};
    char directory[kHostChars] = {};
};
struct VersionInfo {
    std::vector<PatchEntry> patches;  // index 0 the oldest
    std::vector<ServerEntry> servers;
    uint64_t total_size = 0;
    int first_needed = 0;  // patches from here on are newer than the installed version
};

// Fills info from the version text; false for a missing section, a bad or overlong field, a
// count above its bound, a patch name that could leave the download folder, or too few lines.
bool ParseVersionText(const char* text, const char* version_host, double installed, VersionInfo* out);
// A patch name usable as a plain file name in the download folder.
bool IsSafePatchName(const char* name);
// A host ("name" or "name:port") and an FTP directory as the version file may give them.
bool IsSafeHost(const char* host);
bool IsSafeDirectory(const char* dir);
// Splits "host[:port]"; false when the port is not 1 .. 65535.
bool SplitHostPort(const std::string& host, uint16_t default_port, std::string* name, uint16_t* port);

// ---- update.txt ----------------------------------------------------------------------------
enum : int { kMessageCount = 9, kMessageLineMax = 1023 };

struct MessageReader;
MessageReader* OpenMessageFile(const char* file_name, const char* comment_marker);
int ReadMessageLine(MessageReader* r, std::string* slot);  // the length; 0: empty, end or failure
int SkipCommentLine(MessageReader* r);
void CloseMessageFile(MessageReader* r);
int LoadUpdateMessages(std::string* slots, const char* file_name, int count);

// ---- the state of one DownloadPatch call ----------------------------------------------------
struct UpdaterState {
    std::string product;  // at most 256 characters
    double installed = 0;
    VersionInfo info;
    std::string version_host;             // where the version file came from
    int current = 0;                      // the patch being fetched
    int server_attempts = 0;              // servers tried for it
    std::string download_dir;             // private folder of the downloads
    std::vector<std::string> downloaded;  // full paths, in patch order
};
extern UpdaterState g_updater;
extern std::string g_messages[kMessageCount];
extern bool g_messages_read;

// Settings of the update service (the settings store, key kUpdateKey): the host the version
// file is fetched from by product name, and an optional HTTP login for it.
inline constexpr const char* kUpdateKey = "Software\\Norvance\\Updater";
inline constexpr const char* kDefaultUpdateHost = "update.norvance.invalid";

int ReadVersionInfo();         // 1 on success: g_updater.info and version_host are filled
int32_t StartPatchLauncher();  // the launcher's process, -1 or 0 as DownloadPatch returns

// Tests: the start server for the next search (-1: random, as in a normal run).
void SetStartServerForTest(int server);
