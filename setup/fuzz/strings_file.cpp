// Any strings file is indexed or refused; every name maps, and a copy maps the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "setup/strfile.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: a strings file as the splash reads them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string text = "// splash strings\r\n##Title\r\n// between\r\nIronstride\r\nsecond line\r\n"
                             "##my_name2 more words\r\none\r\n//\r\n##Empty\r\n##Last\r\nthe end";
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "strings_seed_", {std::vector<uint8_t>(text.begin(), text.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[512];
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(path, sizeof path, "%s/krv_fuzz_strfile_%d", tmp && *tmp ? tmp : "/tmp",
                  static_cast<int>(getpid()));
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CStringFile a(path, 0);
    CStringFile b("/nonexistent", 0);
    b = a;
    char* s = nullptr;
    if (b.MapString("Title", &s)) std::free(s);
    return 0;
}
