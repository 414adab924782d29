// The token reader on small texts: tokens, prefix matching, lines and refills.
#include "shell/framework/parseng.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/framework/basic.h"
#include "shell/framework/shell.h"

using namespace krv;

namespace {

// Feeds small texts to the token reader through a temporary file and checks tokens, match results
// and refills. Open needs the shell heap that SetUp creates, and TearDown goes backwards through
// stream, file and heap.
class Tokens : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStatics();
        ASSERT_TRUE(CreateShellHeap());
    }
    void TearDown() override {
        DestroyTokenStream(ts);
        if (f) std::fclose(f);
        DestroyShellHeap();
    }
    // Call it once per test: a second call would overwrite f and ts, and TearDown would release
    // only the later pair.
    void Open(const std::string& text) {
        f = tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        ts = CreateTokenStream(f);
    }
    // Any result other than 0 reads as "<end>", so a failed match and the end of the text look
    // alike here.
    std::string Next() {
        char out[kTokenMax];
        return ExpectToken(ts, "", out) == 0 ? out : "<end>";
    }
    FILE* f = nullptr;
    TokenStream* ts = nullptr;
};

TEST_F(Tokens, WordsEqualsSignsLineEndsAndTrailingCommas) {
    Open("name=value,\n  second\tword,,  \n");
    EXPECT_EQ(ts->count, 7);
    for (const char* want : {"name", "=", "value", "\n", "second", "word", "\n"}) EXPECT_EQ(Next(), want);
    EXPECT_EQ(Next(), "<end>");
}

TEST_F(Tokens, ExpectMatchesByPrefixAndSkipsLineEnds) {
    Open("\n\nvalue 12\nother\n");
    char out[kTokenMax];
    // Skips the two leading line ends; "val" matches the start of "value", and the whole token is
    // copied out.
    EXPECT_EQ(ExpectToken(ts, "val", out), 0);
    EXPECT_STREQ(out, "value");
    EXPECT_EQ(ExpectToken(ts, "13", out), 1);
    EXPECT_STREQ(out, "12") << "no match: copied out and kept";
    EXPECT_EQ(ExpectToken(ts, "12", nullptr), 0);
    EXPECT_EQ(ExpectToken(ts, "\n", out), 0) << "a line end is matched only when asked for";
    char line[64];
    ReadLine(ts, line, sizeof line);
    // ReadLine puts a space after the token, hence the trailing blank.
    EXPECT_STREQ(line, "other ");
    // The results are 0 for a match, 1 for a different token and 2 at the end of the text.
    EXPECT_EQ(ExpectToken(ts, "x", out), 2);
}

TEST_F(Tokens, TwoHundredFiftyTokensComeInFillsOfAHundred) {
    std::string text;
    for (int i = 0; i < 250; ++i) text += "t" + std::to_string(i) + " ";
    Open(text);
    std::vector<int> fills;
    char out[kTokenMax];
    // Empties the stream before each refill, so the recorded counts add up to the 250 tokens.
    do {
        fills.push_back(ts->count);
        while (ts->read_index < ts->count) ExpectToken(ts, "", out);
    } while (RefillTokenStream(ts) == 0 && ts->count > 0);
    EXPECT_EQ(fills, (std::vector<int>{100, 100, 50}));
    EXPECT_STREQ(out, "t249");
    SkipLine(ts);  // at the end: nothing happens
}

}  // namespace
