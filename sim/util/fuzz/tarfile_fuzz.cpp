// Fuzzes the tar reader with whole archives: every member it lists must be readable in full
// or refused, never read past the file.
#include <vector>

#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/resources/tarfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = krvfuzz::ScratchPath(".tar");
    if (!krvfuzz::WriteScratch(path, data, size)) return 0;
    krv::TarArchive* a = krv::OpenTarArchive(path.c_str());
    if (!a) return 0;
    std::vector<uint8_t> buf;
    for (int i = 0; i < a->count; ++i) {
        int32_t n = krv::SeekTarEntry(a, i);
        if (n < 0) continue;
        if (a->entries[i].position + n > int64_t(size)) __builtin_trap();
        buf.resize(size_t(n) + 1);
        if (krv::ReadTarBytes(a, buf.data(), n) != n) __builtin_trap();
        if (krv::FindTarEntry(a, a->entries[i].name) > i) __builtin_trap();
    }
    krv::CloseTarArchive(a);
    return 0;
}
