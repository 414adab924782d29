// The token reader.
#include "shell/framework/parseng.h"

#include <cstring>

#include "platform/system.h"
#include "shell/framework/basic.h"

namespace krv {

// Cuts a text file into tokens and hands them out one at a time with a keyword test. ReadToken
// splits off one token, with a line end or '=' standing as a token of its own, so "a=b" gives
// three. FillTokenStream stores heap copies in batches, and RefillTokenStream fetches the next
// batch once the current one is used up. ExpectToken, SkipLine and ReadLine all take tokens
// through it, and a taken token is freed at once.
int32_t ReadToken(FILE* source, char* out) {
    int32_t n = 0;
    out[0] = 0;
    for (;;) {
        int c = std::fgetc(source);
        if (c == EOF) {
            out[n] = 0;
            // A word cut off by the end of the file is still delivered; the next call reports the
            // end.
            return n ? 0 : 2;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            if (n == 0) continue;
            // Blanks and tabs after a token are skipped.
            int d;
            while ((d = std::fgetc(source)) == ' ' || d == '\t' || d == '\r') {
            }
            if (d != EOF) std::ungetc(d, source);
            break;
        }
        if (c == '\n' || c == '=') {
            if (n == 0) {
                out[0] = char(c);
                out[1] = 0;
                return 0;
            }
            std::ungetc(c, source);  // it is the next token by itself
            break;
        }
        // The rest of an overlong token is read and dropped, so it does not turn up as a second
        // token.
        if (n + 1 < kTokenMax) out[n++] = char(c);
    }
    while (n > 0 && out[n - 1] == ',') --n;  // trailing commas go
    out[n] = 0;
    return 0;
}

int32_t FillTokenStream(TokenStream* ts) {
    char token[kTokenMax];
    for (int32_t taken = 0; taken < kTokenBatch;) {
        if (ReadToken(ts->source, token) == 2) return 2;
        // A token made only of commas comes back empty and is not stored.
        if (!token[0]) continue;
        if (ts->count == ts->capacity) {
            auto** grown = static_cast<char**>(pf::HeapRealloc(ShellHeap, ts->tokens,
                                                                sizeof(char*) * size_t(ts->capacity + kTokenBatch)));
            if (!grown) {
                std::fprintf(stderr, "Failed to reallocate token array\n");
                pf::ExitProgram(1);
            }
            ts->tokens = grown;
            ts->capacity += kTokenBatch;
        }
        ts->tokens[ts->count++] = AllocateString(token);
        ++taken;
    }
    return 0;
}

TokenStream* CreateTokenStream(FILE* source) {
    // Neither count nor read_index is set here, so the block has to come back zeroed.
    auto* ts = static_cast<TokenStream*>(ShellAlloc(sizeof(TokenStream), true, "Parseng", __LINE__));
    ts->capacity = kTokenBatch;
    ts->source = source;
    ts->tokens = static_cast<char**>(ShellAlloc(sizeof(char*) * kTokenBatch, true, "Parseng", __LINE__));
    FillTokenStream(ts);
    return ts;
}

void DestroyTokenStream(TokenStream* ts) {
    if (!ts) return;
    // Tokens before read_index were already freed by Take. The source file is not closed here.
    for (int32_t i = ts->read_index; i < ts->count; ++i)
        if (ts->tokens[i]) ShellFree(ts->tokens[i]);
    ShellFree(ts->tokens);
    ShellFree(ts);
}

int32_t RefillTokenStream(TokenStream* ts) {
    if (ts->read_index < ts->count) return 0;
    ts->count = 0;
    ts->read_index = 0;
    int32_t rc = FillTokenStream(ts);
    // The end is reported only when nothing was read, so a last, partly filled batch is still
    // used.
    return ts->count > 0 ? 0 : rc;
}

namespace {
// Takes the current token: copied out (when asked), freed, passed.
void Take(TokenStream* ts, char* out) {
    char* t = ts->tokens[ts->read_index];
    if (out) std::strcpy(out, t ? t : "");
    if (t) ShellFree(t);
    ts->tokens[ts->read_index++] = nullptr;
}
const char* Current(TokenStream* ts) {
    const char* t = ts->tokens[ts->read_index];
    return t ? t : "";
}
}  // namespace

int32_t ExpectToken(TokenStream* ts, const char* expected, char* out) {
    if (RefillTokenStream(ts) == 2) return 2;
    if (!expected || !*expected) {
        Take(ts, out);
        return 0;
    }
    if (std::strcmp(expected, "\n") != 0) {
        // Line ends before a keyword are consumed even if the keyword then fails to match.
        while (std::strcmp(Current(ts), "\n") == 0) {
            Take(ts, nullptr);
            if (RefillTokenStream(ts) == 2) return 2;
        }
    }
    // Only the length of expected is compared, so "Arm" also accepts "Armor"; where one keyword
    // begins another, try the longer first.
    if (std::strncmp(Current(ts), expected, std::strlen(expected)) == 0) {
        Take(ts, out);
        return 0;
    }
    if (out) std::strcpy(out, Current(ts));
    return 1;
}

void SkipLine(TokenStream* ts) {
    char token[kTokenMax];
    while (ExpectToken(ts, "", token) == 0)
        if (std::strcmp(token, "\n") == 0) return;
}

void ReadLine(TokenStream* ts, char* out, size_t out_size) {
    if (out && out_size) out[0] = 0;
    char token[kTokenMax];
    while (ExpectToken(ts, "", token) == 0) {
        if (std::strcmp(token, "\n") == 0) return;
        if (!out) continue;
        size_t have = std::strlen(out);
        // Each token gets a blank after it, so the line "x  =  5" is returned as "x = 5 "; text
        // beyond out_size is cut.
        std::snprintf(out + have, out_size - have, "%s ", token);
    }
}

}  // namespace krv
