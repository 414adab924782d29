// Module Basic: the shell heap of one run, the one fatal allocation check, and the small string
// and file helpers the screens share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/system.h"

namespace krv {

// Private heap of the shell run: created first by ShellMain, destroyed last.
extern pf::Heap ShellHeap;

// Exit code of the process after a fatal allocation failure.
constexpr int kOutOfMemoryExitCode = 0xC002;

// Creates ShellHeap (1,000,000 bytes to start, growable); false when the heap cannot be made.
bool CreateShellHeap();
// Frees everything still on the heap; the handle becomes null.
void DestroyShellHeap();

// A null pointer is fatal: "Out of memory at <line> in <source>" in a box titled "Fatal Error",
// then the process ends with kOutOfMemoryExitCode. Any other pointer comes back unchanged.
void* CheckAllocation(void* pointer, const char* source, int line);
// The hook of the database, holoprojector and text layout: checks nothing.
void* TrackAllocation(void* pointer, const char* source, int line);

// Shell-heap blocks. ShellAlloc passes the result through CheckAllocation with the caller's
// module name and line.
void* ShellAlloc(size_t size, bool zero, const char* source, int line);
void ShellFree(void* p);

// A copy of the text on ShellHeap, or null for an empty text (nothing allocated).
char* AllocateString(const char* text);
char* StringToUpper(char* text);  // in place, returns the text

// The name joined to the data directory; the shell sets none, so the name itself comes back
// (in a buffer of 80 bytes reused by every call).
const char* MakeDataPath(const char* name);
void SetShellDataDirectory(const char* dir);  // tests and tools only

long GetFileLength(FILE* f);  // its length in bytes; the position is kept

// Reads the whole file into *buffer (or a new malloc'ed block when use_given is false); returns
// the still open stream, or null after appending "Couldn't load ID=<path>" to symlog.txt.
FILE* LoadWholeFile(const char* path, long* out_length, void** buffer, bool use_given, size_t given_size);

}  // namespace krv
