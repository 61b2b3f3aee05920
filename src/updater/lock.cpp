/*
 * Serialises the updater's work among processes with one lock file, polling a non-blocking acquire
 * every 50 ms until it succeeds or the patience runs out.
 */
#include "updater/lock.hpp"

#include <system_error>
#include <thread>

namespace vexmoor::updater {

namespace {

constexpr auto retry_interval = std::chrono::milliseconds(50);

}  // namespace

std::filesystem::path lock_file_path(const UpdaterPaths& paths) { return paths.root / "updater.lock"; }

Result<std::optional<platform::FileLock>> lock_updater(const UpdaterPaths& paths,
                                                       std::chrono::milliseconds patience) {
    std::error_code failure;
    std::filesystem::create_directories(paths.root, failure);
    if (failure) return error::fail(VexMoorError::io_from(failure));
    const auto path = lock_file_path(paths);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        auto lock = TRY(platform::FileLock::try_acquire(path));
        // The deadline is checked only after an attempt, so even zero patience makes exactly one
        // try.
        if (lock || std::chrono::steady_clock::now() >= deadline) return lock;
        std::this_thread::sleep_for(retry_interval);
    }
}

}  // namespace vexmoor::updater
