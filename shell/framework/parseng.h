// Module Parseng: a reader of whitespace-separated text that buffers up to 100 tokens at a time
// (words, "=" and line ends) and lets a caller expect keywords, take tokens and collect lines.
#pragma once

#include <cstdint>
#include <cstdio>

namespace krv {

constexpr int32_t kTokenBatch = 100;
constexpr int32_t kTokenMax = 256;  // a token longer than this is cut

struct TokenStream {
    int32_t capacity;
    int32_t count;
    int32_t read_index;
    FILE* source;
    char** tokens;
};

TokenStream* CreateTokenStream(FILE* source);
void DestroyTokenStream(TokenStream* ts);
int32_t FillTokenStream(TokenStream* ts);  // 0, or 2 at the end of the source
int32_t ReadToken(FILE* source, char* out);  // out holds kTokenMax bytes; 2 at the end
int32_t RefillTokenStream(TokenStream* ts);
// 0 matched (or taken), 1 no match (the token stays, copied out), 2 at the end.
int32_t ExpectToken(TokenStream* ts, const char* expected, char* out);
void SkipLine(TokenStream* ts);
void ReadLine(TokenStream* ts, char* out, size_t out_size);

}  // namespace krv
