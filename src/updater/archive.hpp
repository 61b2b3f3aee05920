#pragma once

#include <cstdint>
#include <filesystem>

#include "error/error.hpp"
#include "updater/manifest.hpp"

namespace vexmoor::updater {

// Larger than any executable we ship; an entry that unpacks to more is not ours.
inline constexpr std::uint64_t max_unpacked_binary_bytes = std::uint64_t{1} << 30;

// Writes the contents of the first regular-file entry whose last path
// component is exactly "vexmoor" to `staged_path`, then finalises it (mode
// 0755, quarantine). Nothing else from the archive is written, so no entry
// name can reach outside `staged_path`. `file.archive_format` picks the
// reader: "zip" or "tar.gz". The staged path gets the whole executable or
// keeps what it held: a failed unpacking leaves no partial file behind. An
// entry that declares, or reaches, more than 1 GiB is refused.
Result<void> unpack_archive(const ManifestFile& file, const std::filesystem::path& archive_path,
                            const std::filesystem::path& staged_path);

}  // namespace vexmoor::updater
