// Feeds arbitrary bytes to the updater's message file reader as "update.txt": nine slots are
// filled or the file is refused, and no slot holds more than a line's worth. Seeds are message
// files as they are shipped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "updater/updater.h"

namespace {
std::vector<uint8_t> Text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string lines;
    for (int i = 0; i < kMessageCount; ++i) lines += "// message " + std::to_string(i) + "\r\nLine\\tnumber " + std::to_string(i) + "\\n\r\n";
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "messages_seed_",
                                   {Text(lines), Text("Searching...\nDownloading %s\nRetry?\n\n\nCancel\nYes\nNo\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = krvfuzz::ScratchPath(".txt");
    if (!krvfuzz::WriteScratch(path, data, size)) std::abort();
    std::string slots[kMessageCount];
    LoadUpdateMessages(slots, path.c_str(), kMessageCount);
    for (const std::string& s : slots)
        if (s.size() > size_t(kMessageLineMax)) std::abort();
    return 0;
}
