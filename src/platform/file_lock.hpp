#pragma once

#include <filesystem>
#include <optional>

#include "error/error.hpp"
#include "platform/unique_fd.hpp"

namespace vexmoor::platform {

// An advisory lock on a whole file among processes, held while the value
// lives. The system drops it when its holder ends, however it ends, so a
// killed process never leaves it taken.
class FileLock {
public:
    // Opens `path` (created when missing) and takes its lock without
    // waiting: none when another holder has it. Io case when the file cannot
    // be opened.
    static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path);

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

}  // namespace vexmoor::platform
