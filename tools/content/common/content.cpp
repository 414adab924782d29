// The generators' output folder and manifest.
#include "tools/content/common/content.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace krvc {

ContentOut::ContentOut(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    manifest_ = "# written by the content build; do not edit\n";
}

bool ContentOut::Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = std::filesystem::path(folder_) / file;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Unchanged files keep their time stamps, so a rebuild touches only what changed.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == bytes) return true;
    }
    in.close();
    FILE* f = std::fopen(path.string().c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "content: cannot write %s\n", path.string().c_str());
        ok_ = false;
    }
    return ok;
}

void ContentOut::Resource(const std::string& type, int32_t number, const std::vector<uint8_t>& bytes,
                          const std::string& name, int code) {
    std::string file = "res/" + type + "_" + std::to_string(number) + ".bin";
    Write(file, bytes);
    manifest_ += std::to_string(number) + " " + type + " " + file;
    if (!name.empty()) manifest_ += " " + name;
    if (!name.empty() && code) manifest_ += " " + std::to_string(code);
    manifest_ += "\n";
}

void ContentOut::Header(const std::string& type, int bytes) {
    manifest_ += "header " + type + " " + std::to_string(bytes) + "\n";
}

void ContentOut::Loose(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string file = "loose/" + path;
    Write(file, bytes);
    manifest_ += "loose " + file + " " + path + "\n";
}

void ContentOut::Setting(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string file = "loose/" + path;
    Write(file, bytes);
    manifest_ += "setting " + file + " " + path + "\n";
}

bool ContentOut::Finish() {
    // Always written: the manifest is the build's mark that the generator ran.
    std::filesystem::path path = std::filesystem::path(folder_) / "manifest.txt";
    FILE* f = std::fopen(path.string().c_str(), "wb");
    bool ok = f && std::fwrite(manifest_.data(), 1, manifest_.size(), f) == manifest_.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "content: cannot write %s\n", path.string().c_str());
    return ok_ && ok;
}

int RunGenerator(const char* name, int argc, char** argv, const std::function<bool(ContentOut*)>& make) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out folder>\n", name);
        return 2;
    }
    ContentOut out(argv[1]);
    if (!make(&out)) {
        std::fprintf(stderr, "%s: the content could not be made\n", name);
        return 1;
    }
    return out.Finish() ? 0 : 1;
}

bool ReadSource(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "content: cannot read %s\n", path.c_str());
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace krvc
