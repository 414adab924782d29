// What every content generator shares: it is run as "<generator> <out folder>" by the build,
// writes each resource and loose file it makes into that folder and lists them in the folder's
// manifest.txt, which the last step packs into krv.prj (loose files are copied into the data
// folder). Outputs depend only on the generator and its sources, so a build is reproducible.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace krvc {

class ContentOut {
public:
    explicit ContentOut(std::string folder);
    // A resource of the project file; a name (at most 9 characters) goes into the type's name
    // table, or into TABL code when code is given.
    void Resource(const std::string& type, int32_t number, const std::vector<uint8_t>& bytes,
                  const std::string& name = "", int code = 0);
    // The stored header size of a type.
    void Header(const std::string& type, int bytes);
    // A file in the data folder (path relative to it, '/' separated), where the game reads loose files.
    void Loose(const std::string& path, const std::vector<uint8_t>& bytes);
    // A loose file that the game also writes for the player (settings, control maps, dedus the
    // sim rewrites): a rebuild replaces it only while it still holds what was shipped.
    void Setting(const std::string& path, const std::vector<uint8_t>& bytes);
    // Writes manifest.txt; false (with the reason on stderr) when any file could not be written.
    bool Finish();
    const std::string& folder() const { return folder_; }

private:
    bool Write(const std::string& file, const std::vector<uint8_t>& bytes);
    std::string folder_;
    std::string manifest_;
    bool ok_ = true;
};

// main() of a generator: checks the arguments, runs make and finishes the output.
int RunGenerator(const char* name, int argc, char** argv, const std::function<bool(ContentOut*)>& make);

// Reads a source file of the kind (text sources are read at build time, not compiled in).
bool ReadSource(const std::string& path, std::string* text);

}  // namespace krvc
