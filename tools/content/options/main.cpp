// The options content kind: writes the combat variables page's default option bytes as the
// data folder's "krvdif.cfg". The bytes come from the page's own record, so the shipped file
// and the page cannot disagree. The page rewrites the file, so it ships as a setting.
#include <vector>

#include "shell/screens/combatvars.h"
#include "tools/content/common/content.h"

int main(int argc, char** argv) {
    return krvc::RunGenerator("content_options", argc, argv, [](krvc::ContentOut* out) {
        const krvshell::DifficultyConfig defaults;
        out->Setting("krvdif.cfg",
                     std::vector<uint8_t>(defaults.bytes, defaults.bytes + krvshell::kDifficultyBytes));
        return true;
    });
}
