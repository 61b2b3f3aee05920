#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "error/error.hpp"
#include "platform/file_lock.hpp"
#include "updater/paths.hpp"

namespace vexmoor::updater {

// The lock file in the data directory. Its lock serialises the updater's
// work among processes: the state's load and save, the check, the
// download, the unpacking and the swap.
std::filesystem::path lock_file_path(const UpdaterPaths& paths);

// Takes the updater lock, trying again for up to `patience` while another
// process holds it: none when it still does then. The data directory is
// made first when missing; Io case when it or the lock file cannot be made.
Result<std::optional<platform::FileLock>> lock_updater(const UpdaterPaths& paths,
                                                       std::chrono::milliseconds patience);

}  // namespace vexmoor::updater
