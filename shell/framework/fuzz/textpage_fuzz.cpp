// Feeds arbitrary bytes to the page layout as marked-up text, in boxes with and without a
// bottom, and types and shows every page until the text is used up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/framework/basic.h"
#include "shell/framework/font.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/framework/textsprite.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: a box height byte, then pages of text with line breaks, long words and blank runs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string a = std::string(1, char(60)) + "Briefing\r\nThe base lies north.  Destroy it.\r\n\r\n" +
                    std::string(300, 'w') + " end";
    std::string b = std::string(1, char(1)) + "one two three four five six seven eight nine ten\n~centre\n";
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "textpage_seed_",
                                   {std::vector<uint8_t>(a.begin(), a.end()), std::vector<uint8_t>(b.begin(), b.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static krv::ShellFont* font = nullptr;
    if (!font) {
        krv::ResetShellStatics();
        if (!krv::CreateShellHeap() || !krv::CreateShellScreen()) return 0;
        krv::InitColorMaps();
        krv::FontSpec spec;
        spec.height = 7;
        for (int c = 32; c < 128; ++c) {
            spec.widths[c] = 3 + c % 5;
            spec.glyphs[c].assign(size_t(spec.widths[c] * spec.height), uint8_t(c % 3));
        }
        std::vector<uint8_t> bytes = krv::WriteFont(spec);
        auto* copy = static_cast<uint8_t*>(krv::ShellAlloc(bytes.size(), false, "fuzz", __LINE__));
        std::copy(bytes.begin(), bytes.end(), copy);
        font = new krv::ShellFont(copy, uint32_t(bytes.size()), krv::ShellScreenObj);
    }
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    int32_t height = (data[0] & 1) ? -1 : data[0];
    const char* rest = text.c_str();
    for (int pages = 0; rest && *rest && pages < 50; ++pages) {
        krv::Page page(font, krv::ShellScreenObj, krv::ColorMap5, data[0] % 64, 10, 40 + data[0], height);
        const char* next = page.Build(rest);
        if (next == rest) break;  // a page that takes nothing would never end
        if (pages % 2) {
            page.Show();
        } else {
            page.StartTyping();
            for (int i = 0; i < 200 && !page.AllTyped(); ++i) page.TypeStep();
        }
        page.Hide();
        rest = next;
    }
    return 0;
}
