// Files as the game names them: Windows-style names ('\' separators, any letter case) resolved
// on a case-sensitive file system. Every name goes through ResolvePath before it is opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pf {

// The real path of a game file name: '\' becomes '/', each component is matched without regard
// to case against what exists (the first match in directory order wins when several differ only
// in case); components that do not exist keep the letters they were given, so a new file is
// created under the name asked for. Relative names are relative to the working directory.
std::string ResolvePath(const std::string& name);

FILE* OpenFile(const std::string& name, const char* mode);  // fopen on the resolved path
bool FileExists(const std::string& name);
bool IsDirectory(const std::string& name);
int64_t FileLength(const std::string& name);  // -1 when missing
bool DeleteFile(const std::string& name);
bool RenameFile(const std::string& from, const std::string& to);
bool MakeDirectory(const std::string& name);
// Writes a whole file through a temporary beside it and a rename, so a reader never sees half
// of it and a failed write (reported on standard error and the debug output) leaves the old
// file as it was. KRV_DISK_FULL and KRV_WRITE_STALL inject a full disk or a stalled writer.
bool ReplaceFile(const std::string& name, const void* data, size_t size);
// The same for a saved record: an existing longer file keeps its bytes past the record.
bool WriteRecordFile(const std::string& name, const void* data, size_t size);
// Removes the temporaries that writers which no longer run left in dir; the number removed.
int RemoveLeftoverTemporaries(const std::string& dir);
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out);

// Plain names (no directory part) in a directory that match a pattern with '?' and '*',
// compared without regard to case, listed in name order (case ignored). The pattern may hold a
// directory part ("mek\\*.mek"). A '.' matches only a dot: "*.*" wants one in the name.
std::vector<std::string> FindFiles(const std::string& pattern);
bool MatchPattern(const char* pattern, const char* name);  // case-insensitive '?' and '*'

std::string WorkingDirectory();
bool SetWorkingDirectory(const std::string& dir);

// The folder for the game's own settings and downloads (KRV_DATA_HOME, else
// $XDG_DATA_HOME/ironstride, else ~/.local/share/ironstride); created on first use.
std::string UserDataDirectory();

}  // namespace pf
