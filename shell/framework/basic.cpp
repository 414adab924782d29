// Module Basic: the shell heap, the fatal allocation check and the shared string helpers.
#include "shell/framework/basic.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/shell.h"

namespace krv {

// Provides the shell's private heap with its allocation check, plus the text, path and file
// helpers. CreateShellHeap must run before ShellAlloc or AllocateString, because allocation
// failures end the program; DestroyShellHeap invalidates the blocks still in use. LoadWholeFile
// stands apart and uses malloc.
pf::Heap ShellHeap = nullptr;

namespace {
constexpr size_t kShellHeapInitial = 1000000;
char DataPathBuffer[80];
char DataDirectory[80];  // stays empty in the game
}  // namespace

bool CreateShellHeap() {
    ShellHeap = pf::HeapCreate(kShellHeapInitial, 0);
    return ShellHeap != nullptr;
}

void DestroyShellHeap() {
    if (ShellHeap) pf::HeapDestroy(ShellHeap);
    ShellHeap = nullptr;
}

void* CheckAllocation(void* pointer, const char* source, int line) {
    if (pointer) return pointer;
    char text[256];
    std::snprintf(text, sizeof text, "Out of memory at %d in %s", line, source ? source : "");
    pf::ShowMessageBox(ShellWindow, text, "Fatal Error", pf::MB_OK_ONLY);
    pf::ExitProgram(kOutOfMemoryExitCode);
}

void* TrackAllocation(void* pointer, const char*, int) {
    return pointer;
}

void* ShellAlloc(size_t size, bool zero, const char* source, int line) {
    // A missing heap counts as a failed allocation, so calling this before CreateShellHeap is
    // fatal too.
    void* p = ShellHeap ? pf::HeapAlloc(ShellHeap, size, zero) : nullptr;
    return CheckAllocation(p, source, line);
}

void ShellFree(void* p) {
    if (p && ShellHeap) pf::HeapFree(ShellHeap, p);
}

char* AllocateString(const char* text) {
    // Callers must accept null as the empty text. Other copies include the terminator, so "ab"
    // takes 3 bytes, and go back through ShellFree.
    if (!text || !*text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ShellAlloc(n, false, "Basic", __LINE__));
    std::memcpy(copy, text, n);
    return copy;
}

char* StringToUpper(char* text) {
    if (!text) return text;
    // toupper is undefined for negative values other than EOF, hence the cast for characters above
    // 127.
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

const char* MakeDataPath(const char* name) {
    // Zeroing also supplies the terminator, which string::copy below does not write. With the
    // directory "data", "a.txt" becomes "data\a.txt", while a name that already has a separator is
    // left as it is.
    std::memset(DataPathBuffer, 0, sizeof DataPathBuffer);
    if (!name) return DataPathBuffer;
    std::string path = name;
    if (DataDirectory[0] && !std::strchr(name, '\\') && !std::strchr(name, '/'))
        path = std::string(DataDirectory) + "\\" + name;
    // The buffer holds 79 characters: a longer path is cut, never overrun.
    path.copy(DataPathBuffer, sizeof DataPathBuffer - 1);
    return DataPathBuffer;
}

void SetShellDataDirectory(const char* dir) {
    std::snprintf(DataDirectory, sizeof DataDirectory, "%s", dir ? dir : "");
}

long GetFileLength(FILE* f) {
    if (!f) return -1;
    long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long length = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return length;
}

// On success the caller closes the stream and releases a malloc'ed block with free, not ShellFree.
// On failure neither *buffer nor *out_length is set. Only a file that cannot be opened is logged.
FILE* LoadWholeFile(const char* path, long* out_length, void** buffer, bool use_given, size_t given_size) {
    FILE* f = path ? pf::OpenFile(path, "rb") : nullptr;
    if (!f) {
        if (FILE* log = pf::OpenFile("symlog.txt", "a")) {
            std::fprintf(log, "Couldn't load ID=%s\n", path ? path : "");
            std::fclose(log);
        }
        return nullptr;
    }
    long length = GetFileLength(f);
    void* block = nullptr;
    if (use_given) {
        // The given buffer must hold the whole file: a longer file is refused, not overrun.
        if (!buffer || !*buffer || length < 0 || static_cast<size_t>(length) > given_size) {
            std::fclose(f);
            return nullptr;
        }
        block = *buffer;
    } else {
        // An empty file still asks for one byte, since malloc(0) may return null and would look
        // like a failure.
        block = length >= 0 ? std::malloc(length > 0 ? static_cast<size_t>(length) : 1) : nullptr;
        if (!block) {
            std::fclose(f);
            return nullptr;
        }
    }
    // Reading starts at the beginning because GetFileLength put the position back.
    if (std::fread(block, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
        if (!use_given) std::free(block);
        std::fclose(f);
        return nullptr;
    }
    if (!use_given) *buffer = block;
    if (out_length) *out_length = length;
    return f;
}

}  // namespace krv
