// Feeds arbitrary bytes to the MPack reader as a database file and fetches every item raw and
// unpacked, and reads lines and strings from it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/database_write.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: databases of the writer, with empty, short and long items.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<uint8_t> text = {'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', 0};
    std::vector<uint8_t> big(3000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i % 7 ? 'a' + i % 26 : 0);
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "mpack_seed_",
                                   {krv::WriteMPack({text, {}, big}), krv::WriteMPack({text})});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                              "/mpack-fuzz-" + std::to_string(::getpid()) + ".krv";
    if (!krv::ShellHeap && !krv::CreateShellHeap()) return 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        TMPackDataBaseObj db(path.c_str());
        int32_t n = db.GetItemCount();
        for (int32_t i = 0; i <= n + 1 && i < 64; ++i) {
            uint8_t* item = nullptr;
            uint32_t item_size = 0;
            if (db.GetDBItem(i, &item, &item_size) == 0) krv::ShellFree(item);
            if (db.GetPackedDBItem(i, &item, &item_size) == 0) krv::ShellFree(item);
            char line[64];
            db.ReadItemLine(i, 1, line, sizeof line);
            db.ReadItemString(i, 0, line, sizeof line);
            uint8_t bytes[8];
            db.ReadItemBytes(i, 3, bytes, sizeof bytes);
        }
    }
    std::remove(path.c_str());
    return 0;
}
