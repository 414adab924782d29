// The data compiler's steps: a manifest of resources (number, type, file, optional name) read
// from a source folder into a project-file build, with the name tables made from the names.
//
// Manifest lines ('#' starts a comment):
//   <number> <TYPE> <file> [<name> [<type code>]]   a resource; a name goes into TABL <code>
//   header <TYPE> <bytes>                           stored header size of a type (default 0)
//   loose <file> <path>                             a file copied into the data folder (content
//                                                   builds only), path relative to that folder
//   setting <file> <path>                           a loose file that the game writes too (the
//                                                   player's settings and saves): shipped once,
//                                                   then replaced only while it is still what
//                                                   was shipped
// Files are relative to the folder; absolute paths and ".." are refused.
#pragma once

#include <string>
#include <vector>

#include "sim/util/resources/resource_writer.h"

namespace krvpack {

// The name-table code a type's names go to by default (0: the type has none).
int DefaultTypeCode(const std::string& tag);
// 0 on success; otherwise error holds "line N: ..." and the build is incomplete.
int PackManifest(const std::string& folder, const std::string& manifest, krv::ProjectBuild* out,
                 std::string* error);
// Several manifests packed into one project: each part's files are relative to its folder, its
// label starts its error messages; a resource or a name given by two parts is an error. Loose
// lines are refused when loose is null.
struct ManifestPart {
    std::string folder, text, label;
};
struct LooseFile {
    std::string from;  // the file as read
    std::string to;    // relative to the data folder
    bool players = false;  // a "setting" line: the player's copy wins over a newer shipped one
};
int PackManifests(const std::vector<ManifestPart>& parts, krv::ProjectBuild* out, std::vector<LooseFile>* loose,
                  std::string* error);
// The content build's last step: every kind's manifest (labelled by its folder's name) into
// data_folder/krv.prj, and the loose files copied beside it. 0 on success.
// A loose file is written when it is missing or differs from what it should hold, so packing
// again repairs damaged data. A setting is written when it is missing, or when it still holds
// the bytes shipped last time (their hashes are kept in data_folder/kShippedStamps); one the
// player changed, or one the game wrote before it was shipped, stays, and the step says so on
// standard output. A folder without stamps (packed before there were settings) has its
// settings replaced once.
constexpr const char* kShippedStamps = ".shipped-settings";
int PackContent(const std::vector<std::string>& manifest_files, const std::string& data_folder,
                std::string* error);
// Reads folder/manifest_file, packs it and writes out_path. 0 on success.
int PackFolder(const std::string& folder, const std::string& manifest_file, const std::string& out_path,
               std::string* error);
// A tar archive of files under folder, each member named by its path as given.
int PackTar(const std::string& folder, const std::vector<std::string>& files, const std::string& out_path,
            std::string* error);

}  // namespace krvpack
