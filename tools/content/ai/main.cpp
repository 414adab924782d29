// Makes the AI transition tables: "content_ai <out folder>", AIT 1..9 from tables.txt.
#include <cstdio>

#include "sim/units/ai_tables.h"
#include "tools/content/common/content.h"

namespace {

// Compiles the whole source before the first resource is handed over, so a missing file or an
// error in any table returns false with nothing added to out. Each table keeps the number the
// source gave it.
bool Make(krvc::ContentOut* out) {
    std::string text, error;
    if (!krvc::ReadSource("tables.txt", &text)) return false;
    std::vector<std::pair<int, krv::AITable>> tables;
    if (!krv::CompileAITSource(text, &tables, &error)) {
        std::fprintf(stderr, "tables.txt: %s\n", error.c_str());
        return false;
    }
    for (const auto& [number, table] : tables) out->Resource("AIT", number, krv::WriteAITable(table));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("ai", argc, argv, Make);
}
