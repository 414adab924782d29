// krvpack: the data compiler.
//   krvpack <folder> <manifest> <out.prj>      builds a project file
//   krvpack --tar <folder> <out.tar> <file>... builds an add-on archive
//   krvpack --names <out.tbl> <name>=<number>... writes one name table resource
//   krvpack --content <data folder> <manifest>... packs the content kinds into krv.prj
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pack/pack.h"

// Picks one of four jobs from the first argument and turns its result into an exit status: 0 for
// success, 1 when the work failed, 2 when the command line is wrong. The option forms are tested
// first, because "--tar src add.tar" also has three arguments and would otherwise be read as
// folder, manifest and output. Failures are reported on standard error, for the packing functions
// with the text they left in error.
int main(int argc, char** argv) {
    std::string error;
    if (argc >= 4 && std::strcmp(argv[1], "--tar") == 0) {
        std::vector<std::string> files(argv + 4, argv + argc);
        if (krvpack::PackTar(argv[2], files, argv[3], &error) != 0) {
            std::fprintf(stderr, "krvpack: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--content") == 0) {
        std::vector<std::string> manifests(argv + 3, argv + argc);
        if (krvpack::PackContent(manifests, argv[2], &error) != 0) {
            std::fprintf(stderr, "krvpack: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--names") == 0) {
        std::vector<krv::NameTableEntry> entries;
        for (int i = 3; i < argc; ++i) {
            const char* eq = std::strchr(argv[i], '=');
            // The distance to the first '=' is the length of the name: "mission10=5" gives 9 and
            // passes, "mission100=5" gives 10 and is refused.
            if (!eq || eq - argv[i] > 9) {
                std::fprintf(stderr,
                             "krvpack: expected <name>=<number> (names of at most 9 characters): %s\n",
                             argv[i]);
                return 2;
            }
            entries.push_back({std::string(argv[i], size_t(eq - argv[i])), int16_t(std::atoi(eq + 1))});
        }
        FILE* f = std::fopen(argv[2], "wb");
        std::vector<uint8_t> t = krv::WriteNameTable(entries);
        // The order of the tests matters: a null f ends the chain before fwrite uses it. fclose
        // counts as well, since buffered bytes may reach the disk only there.
        if (!f || std::fwrite(t.data(), 1, t.size(), f) != t.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "krvpack: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: krvpack <folder> <manifest> <out.prj>\n"
                     "       krvpack --tar <folder> <out.tar> <file>...\n"
                     "       krvpack --names <out.tbl> <name>=<number>...\n"
                     "       krvpack --content <data folder> <manifest>...\n");
        return 2;
    }
    if (krvpack::PackFolder(argv[1], argv[2], argv[3], &error) != 0) {
        std::fprintf(stderr, "krvpack: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
