#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexmoor::testing {

enum class EntryType { File, Directory, Symlink };

struct ArchiveEntry {
    std::string name;
    std::string content;  // a file's bytes, or a link's target
    EntryType type = EntryType::File;
    int mode = 0644;
};

enum class ArchiveKind { Zip, TarGz, Tar };

// Writes an archive with the entries in this order; throws std::runtime_error
// when libarchive refuses.
void write_archive(const std::filesystem::path& path, ArchiveKind kind,
                   const std::vector<ArchiveEntry>& entries);

// The digest the release manifest publishes: 64 lower-case hex digits.
std::string sha256_hex(const std::string& bytes);

}  // namespace vexmoor::testing
