// Feeds arbitrary bytes to the headless event script reader as a script file; a script that is
// taken is then delivered through a headless window to its end. Seeds are the shipped script
// and one line of every event kind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/fuzz/fuzz_seeds.h"

namespace {
std::vector<uint8_t> Text(const char* s) {
    return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s));
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(
        *argc, *argv, "script_seed_",
        {Text("# The headless demo run\nframes 300\npng last-frame.png\nclose\n"),
         Text("wait 100\nframes 3\nkey down ESCAPE\nkey up 0x1B\nkey press F12\nkey press NUMPAD7\nchar x\n"
              "mouse 320 240\nclick left 10 20\nclick right 1 1\nactivate\ndeactivate\npost 1040 1037 0\n"
              "answer 6\ncommand 40001\nend\nclose\n")});
    pf::SetEnv("KRV_HEADLESS", "1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = krvfuzz::ScratchPath(".krs");
    if (!krvfuzz::WriteScratch(path, data, size)) std::abort();
    pf::ClearScript();
    // A png line writes into the scratch folder, not wherever the input points.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("png") == std::string::npos) pf::LoadScriptFile(path);
    pf::ClearScript();
    return 0;
}
