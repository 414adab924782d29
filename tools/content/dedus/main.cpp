// Makes the stock dedu variants: "content_dedus <out folder>", one MEK resource per variant of
// stock.txt, named in name table 8.
#include <cstdio>

#include "tools/content/common/content.h"
#include "tools/content/dedus/dedus.h"

namespace {

// MEK numbers of the stock variants (the demo keeps 1).
constexpr int32_t kFirstMek = 10;

bool Make(krvc::ContentOut* out) {
    std::string text, error;
    std::vector<krvdedu::StockVariant> variants;
    if (!krvc::ReadSource("stock.txt", &text)) return false;
    if (!krvdedu::ParseStock(text, &variants, &error)) {
        std::fprintf(stderr, "stock.txt: %s\n", error.c_str());
        return false;
    }
    int32_t number = kFirstMek;
    for (const krvdedu::StockVariant& v : variants) {
        krv::MekImage image;
        if (!krvdedu::BuildVariant(v, &image, &error)) {
            std::fprintf(stderr, "stock.txt: %s\n", error.c_str());
            return false;
        }
        out->Resource("MEK", number++, krv::WriteMekImage(image, krv::kMekLabTrailerSize), v.name);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("dedus", argc, argv, Make);
}
