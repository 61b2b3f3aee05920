#pragma once

#include <filesystem>

#include "error/error.hpp"

namespace vexmoor::updater {

// The file the running process was started from.
Result<std::filesystem::path> running_executable_path();

// Copies `replacement` into the executable's directory under a temporary name
// and renames it over `executable`: the swap is atomic, and a running process
// keeps the file it has open. On failure the temporary copy is removed and
// the executable stays as it was. Io case with the operating system's text.
Result<void> replace_executable(const std::filesystem::path& executable,
                                const std::filesystem::path& replacement);

}  // namespace vexmoor::updater
