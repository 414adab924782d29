// The data compiler's steps.
#include "tools/pack/pack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files.h"
#include "sim/util/resources/restypes.h"

namespace krvpack {

namespace {
// Turns manifest text into project files, a filled data folder or a tar archive. PackManifests is
// the one parser: PackManifest calls it for a single part, PackFolder writes that result out, and
// PackContent feeds it several parts and then writes the project, the loose files and the stamps,
// in that order. PackTar uses no manifest and shares only the path check and the file reader. The
// packing functions return 0 or 1 and stop at the first failure, whose text goes to error when the
// caller gave one.
struct CodeRow {
    const char* tag;
    int code;
};
// A type that is not listed, such as TEXT, has no default table, so a named resource of it needs
// the code as a fifth word.
const CodeRow kCodes[] = {
    {"BWD", 1},   {"POLY", 2},  {"ANIM", 3}, {"PAL", 4},  {"CPIT", 5}, {"HUD", 6},   {"MGEO", 7}, {"MEK", 8},
    {"SNDS", 10}, {"LUMA", 11}, {"SHP", 12}, {"XYC", 14}, {"MUS", 15}, {"NTXT", 17}, {"PCX", 20},
};

// Only paths below the folder: no absolute path, drive letter or ".." part, with either slash.
bool SafeRelative(std::string path) {
    // The slashes are unified first, so that "pal\..\x" falls into parts even where the backslash
    // is no separator. The path is a copy, and the caller's spelling stays as it was.
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos) return false;
    // Whole parts are compared: "pal/../x" is refused, while a file called "a..b" passes.
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}

// False means that the file could not be opened, and out is then left alone. An empty file is a
// success with no bytes, which lets PackContent tell it from a missing one.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(pf::ResolvePath(path), std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// An empty folder must not become "/file", which would be an absolute path. PackContent passes one
// for a manifest that is named without a folder.
std::string Join(const std::string& folder, const std::string& file) {
    return folder.empty() ? file : folder + "/" + file;
}

// FNV-1a, 64 bits: the stamp of a shipped setting (telling the shipped bytes from a player's).
uint64_t Stamp(const std::vector<uint8_t>& bytes) {
    // The multiplication wraps modulo 2^64, as the hash intends. Stamps are kept from one run to
    // the next, so a change to this function would make the settings shipped earlier look like the
    // player's own.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The stamps file: "<16 hex digits> <path>" a line.
std::map<std::string, uint64_t> ReadStamps(const std::string& path) {
    std::map<std::string, uint64_t> stamps;
    std::vector<uint8_t> text;
    if (!ReadFile(path, &text)) return stamps;
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        // The first blank must follow exactly 16 digits, and at least one character of path must
        // follow the blank: 16 + 1 + 1 = 18 characters is the shortest line accepted. Other lines
        // are skipped without an error.
        if (space != 16 || line.size() <= 17) continue;
        const std::string hex = line.substr(0, 16);
        char* end = nullptr;
        uint64_t h = std::strtoull(hex.c_str(), &end, 16);
        // strtoull stops at the first character that is no hex digit, so the line counts only when
        // it stopped at the end of the 16.
        if (end && *end == 0) stamps[line.substr(17)] = h;
    }
    return stamps;
}

// Base 0 takes decimal, 0x hex and octal with a leading 0, so "010" is 8. The whole word must be a
// number: "7x" fails because end stays on the x. v is written even on failure, so callers use it
// only after a true result.
bool ParseInt(const std::string& s, long* v) {
    char* end = nullptr;
    *v = std::strtol(s.c_str(), &end, 0);
    return !s.empty() && end && *end == 0;
}
}  // namespace

// The comparison is exact, including case. 0 can stand for "none" because the codes start at 1,
// and PackManifests refuses a code below 1.
int DefaultTypeCode(const std::string& tag) {
    for (const CodeRow& r : kCodes)
        if (tag == r.tag) return r.code;
    return 0;
}

// Adds to out line by line, so a failure leaves the resources of the earlier lines in it. Names
// are only collected on the way; they become TABL resources after the last part, because one table
// may gather names from several parts.
int PackManifests(const std::vector<ManifestPart>& parts, krv::ProjectBuild* out, std::vector<LooseFile>* loose,
                  std::string* error) {
    std::map<int, std::vector<krv::NameTableEntry>> tables;
    // Which part listed each resource, so that a clash between two parts names both.
    std::map<std::pair<std::string, int32_t>, std::string> listed_by;
    std::string label;
    int line_no = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = (label.empty() ? "" : label + ": ") + "line " + std::to_string(line_no) + ": " + what;
        return 1;
    };
    for (const ManifestPart& part : parts) {
        label = part.label;
        line_no = 0;
        std::istringstream lines(part.text);
        std::string line;
        while (std::getline(lines, line)) {
            ++line_no;
            // The comment is cut before the line is split into words, so a '#' cannot be part of a
            // file name or a resource name.
            if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string s; words >> s;) w.push_back(s);
            // Blank lines have already been counted, which keeps the reported numbers equal to
            // those in a text editor.
            if (w.empty()) continue;
            if (w[0] == "header") {
                long bytes = 0;
                if (w.size() != 3 || w[1].size() > 4 || !ParseInt(w[2], &bytes) || bytes < 0 || bytes > 0xFFFF)
                    return fail("expected: header <TYPE> <bytes>");
                // The size is stored in 16 bits, hence the limit of 0xFFFF above. The line
                // declares the type even when no resource of it follows.
                krv::ProjectType(out, w[1])->header_size = uint16_t(bytes);
                continue;
            }
            if (w[0] == "loose" || w[0] == "setting") {
                if (!loose) return fail("loose files belong to a data folder build");
                if (w.size() != 3) return fail("expected: " + w[0] + " <file> <path in the data folder>");
                if (!SafeRelative(w[1])) return fail("file must be a path inside the folder: " + w[1]);
                if (!SafeRelative(w[2])) return fail("path must stay inside the data folder: " + w[2]);
                // Loose files and settings share one list, across all parts, so a setting also
                // clashes with a plain loose file that has the same target.
                for (const LooseFile& l : *loose)
                    if (l.to == w[2]) return fail("loose file listed twice: " + w[2]);
                loose->push_back(LooseFile{Join(part.folder, w[1]), w[2], w[0] == "setting"});
                continue;
            }
            long number = 0;
            if (w.size() < 3 || w.size() > 5 || !ParseInt(w[0], &number))
                return fail("expected: <number> <TYPE> <file> [<name> [<code>]]");
            // The message's upper limit is the number just below kTempResourceBase; a change of
            // that constant needs a change of the text.
            if (number < 1 || number >= krv::kTempResourceBase) return fail("resource number outside 1..61439");
            if (w[1].empty() || w[1].size() > 4) return fail("a type is one to four characters");
            if (!SafeRelative(w[2])) return fail("file must be a path inside the folder: " + w[2]);
            std::vector<uint8_t> bytes;
            if (!ReadFile(Join(part.folder, w[2]), &bytes)) return fail("cannot read " + w[2]);
            krv::ProjectTypeBuild* t = krv::ProjectType(out, w[1]);
            // The key is type and number together, so PAL 1 and SHP 1 can both exist. emplace
            // keeps the earlier entry on a clash, and its label names the part that came first.
            auto [at, fresh] = listed_by.emplace(std::make_pair(w[1], int32_t(number)), label);
            if (!fresh)
                return fail("resource listed twice" + (at->second.empty() && label.empty()
                                                           ? std::string()
                                                           : " (also in " + at->second + ")"));
            t->resources[int32_t(number)] = std::move(bytes);
            if (w.size() >= 4) {
                // "8 BWD f.bin mission2" takes code 1 from kCodes; a fifth word replaces the
                // default.
                long code = DefaultTypeCode(w[1]);
                if (w.size() == 5 && !ParseInt(w[4], &code)) return fail("bad type code");
                if (code < 1 || code > 0xFFFF) return fail("the type has no name table; give a code");
                if (w[3].size() > 9) return fail("names hold at most 9 characters");
                // A name table entry holds its number as int16_t, so 32767 is the highest that can
                // be named, although unnamed resources go up to 61439.
                if (number > 0x7FFF) return fail("named resources are numbered below 32768");
                // Names must differ within a table, not within a type: two types given the same
                // code share one table.
                for (const krv::NameTableEntry& e : tables[int(code)])
                    if (e.name == w[3]) return fail("name " + w[3] + " given twice in table " + std::to_string(code));
                tables[int(code)].push_back(krv::NameTableEntry{w[3], int16_t(number)});
            }
        }
    }
    // A table may hold names from several parts, so an error from here on carries no part's label.
    label.clear();
    for (auto& [code, entries] : tables) {
        krv::ProjectTypeBuild* t = krv::ProjectType(out, "TABL");
        // A manifest may list a TABL resource of its own. Without this test the table made from
        // names would silently replace it.
        if (t->resources.count(code)) {
            line_no = 0;
            return fail("TABL " + std::to_string(code) + " is both listed and made from names");
        }
        t->resources[code] = krv::WriteNameTable(entries);
    }
    // Counted after the tables are made, because TABL takes up one of the 32 types itself.
    if (out->types.size() > 32) return fail("more than 32 types");
    return 0;
}

// The empty label makes errors start with the line number, and the null list makes loose and
// setting lines fail.
int PackManifest(const std::string& folder, const std::string& manifest, krv::ProjectBuild* out,
                 std::string* error) {
    return PackManifests({ManifestPart{folder, manifest, ""}}, out, nullptr, error);
}

int PackContent(const std::vector<std::string>& manifest_files, const std::string& data_folder,
                std::string* error) {
    std::vector<ManifestPart> parts;
    for (const std::string& m : manifest_files) {
        std::vector<uint8_t> text;
        if (!ReadFile(m, &text)) {
            if (error) *error = "cannot read " + m;
            return 1;
        }
        // "stage/world/manifest.txt" gives the folder "stage/world" for its files and the label
        // "world" for its messages.
        std::filesystem::path path(m);
        parts.push_back(ManifestPart{path.parent_path().string(), std::string(text.begin(), text.end()),
                                     path.parent_path().filename().string()});
    }
    krv::ProjectBuild build{};
    std::vector<LooseFile> loose;
    // All manifests are parsed before the first write, so a bad line leaves the data folder as it
    // was.
    if (PackManifests(parts, &build, &loose, error) != 0) return 1;
    // An empty data folder means the working directory; adding the slash regardless would point at
    // the root.
    const std::string base = data_folder.empty() ? std::string() : data_folder + "/";
    // Every file is compared with what it should hold and written only when it differs (or is
    // missing): packing again repairs damaged data and keeps the times of the rest.
    const std::vector<uint8_t> image = krv::WriteProjectImage(build);
    std::vector<uint8_t> old_image;
    if (!(ReadFile(base + "krv.prj", &old_image) && old_image == image) &&
        !pf::ReplaceFile(base + "krv.prj", image.data(), image.size())) {
        if (error) *error = "cannot write " + base + "krv.prj";
        return 1;
    }
    const std::string stamps_path = base + kShippedStamps;
    // A data folder packed before settings were stamped holds what that build shipped, so its
    // settings are replaced as every loose file was then.
    const bool stamped = pf::FileExists(stamps_path);
    // An empty map can come from a missing stamps file or from one without usable lines. The two
    // are treated differently below, which is why stamped is asked for separately, before the file
    // is written again.
    const std::map<std::string, uint64_t> old_stamps = ReadStamps(stamps_path);
    // Built afresh from the settings listed now, so a setting that left the manifests loses its
    // stamp.
    std::map<std::string, uint64_t> stamps;
    for (const LooseFile& l : loose) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(l.from, &bytes)) {
            if (error) *error = "cannot read " + l.from;
            return 1;
        }
        std::filesystem::path to(base + l.to);
        // With an error code the call does not throw. If the folder could not be made, opening the
        // file below fails and reports it.
        std::error_code ec;
        if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path(), ec);
        // Only rewritten when it changed, so that a rebuild keeps the times of files it did not touch.
        std::vector<uint8_t> old;
        const bool present = ReadFile(to.string(), &old);
        if (l.players) {
            auto last = old_stamps.find(l.to);
            // The player's copy is kept when the folder has stamps, the file exists, it differs
            // from the new bytes, and it is not what was shipped last. With a stamp of "shipped
            // dif" and new bytes "newer dif", a file holding "player dif" is kept, and one still
            // holding "shipped dif" is replaced.
            if (stamped && present && old != bytes &&
                (last == old_stamps.end() || last->second != Stamp(old))) {
                // Not what was shipped: the game wrote it for the player, who keeps it.
                if (last != old_stamps.end()) stamps[l.to] = last->second;
                std::printf("krvpack: %s is the player's (it differs from the shipped one): kept\n",
                            to.string().c_str());
                // The old stamp was carried over, not renewed, so a later run still knows what was
                // shipped last. Leaving here also skips the write below.
                continue;
            }
            stamps[l.to] = Stamp(bytes);
            // A player's copy under another case of the name is the one replaced.
            if (present) to = pf::ResolvePath(to.string());
        }
        // This test comes after the stamping, so a setting that needs no write still gets its line
        // in the stamps file.
        if (present && old == bytes) continue;
        FILE* f = std::fopen(to.string().c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Closed even after a short write, and a failure while closing counts, as the last
        // buffered bytes may be written there.
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            if (error) *error = "cannot write " + to.string();
            return 1;
        }
    }
    std::string text;
    // The map is ordered by path, so the same settings give the same text and the comparison below
    // holds from run to run.
    for (const auto& [path, h] : stamps) {
        char hex[20];
        // The zero padding puts the blank at index 16, where ReadStamps expects it. 16 digits, the
        // blank and the final null take 18 of the 20 bytes.
        std::snprintf(hex, sizeof hex, "%016llx ", static_cast<unsigned long long>(h));
        text += hex + path + "\n";
    }
    std::vector<uint8_t> old_text;
    const bool same =
        ReadFile(stamps_path, &old_text) && std::string(old_text.begin(), old_text.end()) == text;
    // When there are no settings and no old stamps, no file is made. When the last setting has
    // gone, the old file is emptied but stays, and the folder still counts as stamped.
    if (!same && !(text.empty() && old_text.empty()) &&
        !pf::ReplaceFile(stamps_path, text.data(), text.size())) {
        if (error) *error = "cannot write " + stamps_path;
        return 1;
    }
    return 0;
}

// manifest_file is opened as given, without folder in front; folder applies only to the files
// listed inside it. The output is written after the whole manifest has been accepted.
int PackFolder(const std::string& folder, const std::string& manifest_file, const std::string& out_path,
               std::string* error) {
    std::vector<uint8_t> text;
    if (!ReadFile(manifest_file, &text)) {
        if (error) *error = "cannot read " + manifest_file;
        return 1;
    }
    krv::ProjectBuild build{};
    if (PackManifest(folder, std::string(text.begin(), text.end()), &build, error) != 0) return 1;
    if (!krv::WriteProjectFile(out_path, build)) {
        if (error) *error = "cannot write " + out_path;
        return 1;
    }
    return 0;
}

// Reads all members into memory before writing, so a missing file leaves out_path untouched.
// Members keep the order of files, which fixes their index in the archive.
int PackTar(const std::string& folder, const std::vector<std::string>& files, const std::string& out_path,
            std::string* error) {
    std::vector<krv::TarMember> members;
    for (const std::string& f : files) {
        // The name field of a tar header holds 100 bytes, hence the limit.
        if (!SafeRelative(f) || f.size() > 100) {
            if (error) *error = "member must be a path inside the folder of at most 100 characters: " + f;
            return 1;
        }
        std::vector<uint8_t> bytes;
        if (!ReadFile(Join(folder, f), &bytes)) {
            if (error) *error = "cannot read " + f;
            return 1;
        }
        members.push_back(krv::TarMember{f, std::move(bytes), false});
    }
    if (!krv::WriteTarFile(out_path, members)) {
        if (error) *error = "cannot write " + out_path;
        return 1;
    }
    return 0;
}

}  // namespace krvpack
