// update.txt: the texts of the updater's dialogs, one message a line, "//" lines skipped,
// backslash escapes as in C.
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "updater/updater.h"

// Reads a text file one message at a time through a handle that holds the open file and the
// comment marker. Opening and each message read both finish by skipping comment lines, so the next
// read starts on message text. The loader fills its slots in file order, stops at the first empty
// result and records the outcome in g_messages_read.
struct MessageReader {
    FILE* f = nullptr;
    char marker[13] = {};
};

int SkipCommentLine(MessageReader* r) {
    long at = std::ftell(r->f);
    size_t n = std::strlen(r->marker);
    for (size_t i = 0; i < n; ++i) {
        int c = std::fgetc(r->f);
        if (c == EOF || c != static_cast<unsigned char>(r->marker[i])) {
            // A partial match, such as "/x" against "//", is rewound so that its characters are
            // read as message text.
            std::fseek(r->f, at, SEEK_SET);
            return 0;
        }
    }
    int c;
    while ((c = std::fgetc(r->f)) != EOF && c != '\n') {
    }
    return 1;
}

MessageReader* OpenMessageFile(const char* file_name, const char* comment_marker) {
    // Twelve characters and the terminating NUL exactly fill marker.
    if (!comment_marker || std::strlen(comment_marker) > 12) return nullptr;
    FILE* f = pf::OpenFile(file_name, "rb");
    if (!f) return nullptr;
    MessageReader* r = new MessageReader;
    r->f = f;
    std::strcpy(r->marker, comment_marker);
    while (SkipCommentLine(r)) {
    }
    return r;
}

int ReadMessageLine(MessageReader* r, std::string* slot) {
    static const struct {
        char letter, code;
    } kEscapes[] = {{'a', 7}, {'b', 8}, {'f', 12}, {'n', 10}, {'r', 13}, {'t', 9}, {'v', 11}};
    std::string line;
    int c;
    bool ended_by_newline = false;
    while ((c = std::fgetc(r->f)) != EOF) {
        if (c == '\n') {
            ended_by_newline = true;
            break;
        }
        if (c == '\\') {
            c = std::fgetc(r->f);
            if (c == EOF) break;
            // A character not in the table stands for itself, so a doubled backslash yields one.
            for (const auto& e : kEscapes)
                if (c == e.letter) {
                    c = e.code;
                    break;
                }
        }
        // Characters past the limit are dropped, but reading goes on to the newline so the next
        // call starts on a fresh line.
        if (line.size() < kMessageLineMax) line += static_cast<char>(c);
    }
    // The character before the newline goes with it (the CR of a CR LF line end).
    if (ended_by_newline && !line.empty()) line.pop_back();
    while (SkipCommentLine(r)) {
    }
    // The slot keeps its old value here.
    if (line.empty()) return 0;
    *slot = line;
    return static_cast<int>(line.size());
}

void CloseMessageFile(MessageReader* r) {
    if (!r) return;
    std::fclose(r->f);
    delete r;
}

int LoadUpdateMessages(std::string* slots, const char* file_name, int count) {
    MessageReader* r = OpenMessageFile(file_name, "//");
    int ok = r ? 1 : 0;
    // Slots filled before a failure keep their new text.
    for (int i = 0; ok && i < count; ++i)
        if (ReadMessageLine(r, &slots[i]) == 0) ok = 0;
    CloseMessageFile(r);
    g_messages_read = ok != 0;
    return ok;
}
