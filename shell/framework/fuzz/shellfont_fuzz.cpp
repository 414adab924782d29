// Feeds arbitrary bytes to a shell font as its font item and measures and draws texts with it
// into the shell's frame (headless), and lays a page of text out with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/framework/basic.h"
#include "shell/framework/font.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/framework/textsprite.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: fonts of the font writer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    for (int height : {7, 14}) {
        krv::FontSpec spec;
        spec.height = height;
        for (int c = 32; c < 256; ++c) {
            spec.widths[c] = 2 + c % 6;
            // One byte per pixel, with widths from 2 to 7. For c = 65 and height 14 the glyph is 7
            // wide and gets 98 bytes of value 1.
            spec.glyphs[c].assign(size_t(spec.widths[c] * height), uint8_t(c % 4));
        }
        seeds.push_back(krv::WriteFont(spec));
    }
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "shellfont_seed_", seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        krv::ResetShellStatics();
        // On failure ready stays false, so the next input tries the whole setup again.
        if (!krv::CreateShellHeap() || !krv::CreateShellScreen()) return 0;
        krv::InitColorMaps();
        ready = true;
    }
    // The font's destructor hands the block to ShellFree, so it has to come from the shell heap.
    // An empty input still gets one byte.
    auto* copy = static_cast<uint8_t*>(krv::ShellAlloc(size ? size : 1, false, "fuzz", __LINE__));
    std::memcpy(copy, data, size);
    {
        krv::ShellFont font(copy, uint32_t(size), krv::ShellScreenObj);
        const char* texts[] = {"", "Abc xyz", "\x01\xff\x80~", "~centred"};
        for (const char* t : texts) {
            font.StringWidth(t);
            // A negative x starts the text left of the frame.
            font.DrawString(-5, 470, t, nullptr);
            delete font.AddText(630, 3, t, krv::ColorMap5);
        }
        // The third backspace finds nothing typed, and 27 then resets the typing state.
        for (int k : {int('a'), 8, int('b'), 8, 8, 27}) font.TypeKey(600, 460, k, nullptr);
        // Declared after the font it uses, so it is destroyed first.
        krv::Page page(&font, krv::ShellScreenObj, krv::ColorMap8, 20, 20, 200, 100);
        page.Build("one two\\Nthree\\T four \\a07link \\B010back \\G300far\\Cc\\N\\Snext");
        page.Show();
        page.StartTyping();
        // A fixed number of steps bounds the run, whatever widths the font claims.
        for (int i = 0; i < 40; ++i) page.TypeStep();
        page.Hide();
    }
    return 0;
}
