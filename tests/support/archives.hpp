#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// One tar entry written byte by byte, for what libarchive's writer will not
// make: a header that declares more than follows, or a sparse entry.
struct CraftedTarEntry {
    std::string name;
    // The size the entry declares: for a sparse entry the whole file, holes
    // included.
    std::uint64_t declared_size = 0;
    // The bytes that follow the header, and for a sparse entry where they
    // stand in the file (none: a plain entry).
    std::string data;
    std::optional<std::uint64_t> sparse_offset;
};

// A gzip-compressed tar stream of that one entry, in the GNU format that
// records a sparse entry's map in its header; only as many bytes as `data`
// holds follow the header, whatever it declares.
void write_crafted_tar_gz(const std::filesystem::path& path, const CraftedTarEntry& entry);

// The digest the release manifest publishes: 64 lower-case hex digits.
std::string sha256_hex(const std::string& bytes);

}  // namespace vexmoor::testing
