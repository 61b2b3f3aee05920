#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::platform {

// Writes `content` to a temporary file in path's directory, flushes and fsyncs it, then renames it over
// `path` (a symlink at `path` is replaced by the file, its target untouched). On failure the old file stays
// as it was and the temporary file is removed. Io case with the OS text.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace vexmoor::platform
