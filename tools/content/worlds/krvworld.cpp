// krvworld: compiles one world-script source.
//   krvworld <source.krw> <out.bwd>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/content/common/content.h"
#include "tools/content/worlds/context.h"

// Compiles wholly in memory before opening the output, so a script that fails to compile leaves an
// earlier output file as it was. Exits with 2 for a wrong argument count and 1 for a failed read,
// compile or write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: krvworld <source.krw> <out.bwd>\n");
        return 2;
    }
    std::string text;
    if (!krvc::ReadSource(argv[1], &text)) return 1;
    std::vector<uint8_t> bwd;
    std::string error;
    if (!krvworld::CompileWorldScript(text, argv[1], krvworld::BuildContext(), &bwd, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    FILE* f = std::fopen(argv[2], "wb");
    // Closing counts as part of the write, since buffered bytes may fail only when flushed there.
    if (!f || std::fwrite(bwd.data(), 1, bwd.size(), f) != bwd.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "krvworld: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
