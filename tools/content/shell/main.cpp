// The shell's content generator: the two MPack databases and the movies, into the data folder.
// "--seeds <folder>" instead writes the fuzz targets' seeds (a database with raw and packed
// items, the shell fonts, the page texts) into <folder>/<target>/.
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "shell/framework/database_write.h"
#include "tools/content/common/content.h"
#include "tools/content/shell/shell_content.h"

namespace {

bool Put(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    return pf::ReplaceFile(file.string(), bytes.data(), bytes.size());
}

int WriteSeeds(const std::filesystem::path& dir) {
    std::vector<uint8_t> font;
    if (!krvc::MakeFont("DejaVuSans.ttf", 13, &font)) return 1;
    const std::string text = "First line\\Nsecond \\A07link \\Tnext\\Cmid\\N\\B010back \\G200far\\Spage two";
    std::vector<uint8_t> text_bytes(text.begin(), text.end());
    std::vector<uint8_t> picture(3000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i / 40);
    bool ok = Put(dir / "fuzz_mpack_fuzz" / "seed.krv",
                  krv::WriteMPack({text_bytes, krv::PackLzss(picture), {}, font})) &&
              Put(dir / "fuzz_shellfont_fuzz" / "dejavu13.fnt", font) &&
              Put(dir / "fuzz_textpage_fuzz" / "page.txt", [&] {
                  std::vector<uint8_t> b = {40};  // the first byte shapes the box: 80 wide, 40 high
                  b.insert(b.end(), text_bytes.begin(), text_bytes.end());
                  return b;
              }());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return WriteSeeds(argv[2]);
    return krvc::RunGenerator("content_shell", argc, argv, krvc::MakeShellContent);
}
