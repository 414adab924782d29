// The world files the sizing pass has counted, so a file pulled in twice adds its animation
// counts once.
#include <cstring>

#include "sim/units/units.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

namespace {
// Keeps a linked list of noted files, newest first, which NoteBwdFile extends and FindNotedBwdFile
// searches by number or by name.
struct NotedFile {
    NotedFile* next;
    int16_t number;
    char name[9];
};
NotedFile* g_noted = nullptr;
}  // namespace

void ResetNotedBwdFiles() {
    // Only forgets the nodes; FreeNotedBwdFiles is the call that gives them back to the heap.
    g_noted = nullptr;
}

int NoteBwdFile(int16_t number, const char* name) {
    auto* n = static_cast<NotedFile*>(heap_calloc(sizeof(NotedFile)));
    if (!n) {
        ReportFatal(66, nullptr);
        return 0;
    }
    n->number = number;
    std::strncpy(n->name, name ? name : "", 8);
    n->name[8] = 0;
    n->next = g_noted;
    g_noted = n;
    return 1;
}

int FindNotedBwdFile(int16_t number, const char* name) {
    for (NotedFile* n = g_noted; n; n = n->next) {
        // Entries numbered -1 or -2 are told apart by name, over the eight characters that
        // NoteBwdFile keeps.
        if (n->number == -1 || n->number == -2) {
            if (name && std::strncmp(n->name, name, 8) == 0) return 1;
        } else if (n->number == number) {
            return 1;
        }
    }
    return 0;
}

void FreeNotedBwdFiles() {
    while (g_noted) {
        NotedFile* next = g_noted->next;
        heap_free(g_noted);
        g_noted = next;
    }
}

}  // namespace krv
