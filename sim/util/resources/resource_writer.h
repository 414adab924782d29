// Writers for the resource formats: the project file, the tar archive and the name table. The
// tests and the data compiler build every data file with these; nothing is copied in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace krv {

struct ProjectTypeBuild {
    std::string tag;       // up to four characters
    uint16_t header_size;  // bytes stored before each resource that are not part of it
    std::map<int32_t, std::vector<uint8_t>> resources;  // number (1..0xEFFF) -> bytes
    bool no_index;                                      // writes the type with index offset 0
};
struct ProjectBuild {
    std::vector<ProjectTypeBuild> types;
    bool no_update;  // flag byte 0xFE
};

ProjectTypeBuild* ProjectType(ProjectBuild* build, const std::string& tag, uint16_t header_size = 0);
void AddProjectResource(ProjectBuild* build, const std::string& tag, int32_t number,
                        const std::vector<uint8_t>& bytes);
std::vector<uint8_t> WriteProjectImage(const ProjectBuild& build);
bool WriteProjectFile(const std::string& path, const ProjectBuild& build);

struct TarMember {
    std::string name;  // at most 100 characters
    std::vector<uint8_t> data;
    bool directory;  // a directory member (type '5', size 0)
};
std::vector<uint8_t> WriteTarImage(const std::vector<TarMember>& members);
bool WriteTarFile(const std::string& path, const std::vector<TarMember>& members);

struct NameTableEntry {
    std::string name;  // at most 9 characters are kept
    int16_t number;
};
std::vector<uint8_t> WriteNameTable(const std::vector<NameTableEntry>& entries);

// Little-endian helpers for writers of record formats.
void PutLE16(std::vector<uint8_t>* out, size_t at, uint16_t v);
void PutLE32(std::vector<uint8_t>* out, size_t at, uint32_t v);

}  // namespace krv
